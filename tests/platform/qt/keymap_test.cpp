// Qt key events to Windows virtual-key codes and the modifier mask.
#include <QtTest>

#include "platform/qt/keymap.h"
#include "platform/qt/tone_player.h"

using primo::ShiftMaskFromQt;
using primo::VirtualKeyFromQt;

// Data-driven tests: each `_data` slot fills a table, and QtTest runs the paired slot once per
// row, with QFETCH taking each column by name and type.
class KeymapTest : public QObject {
  Q_OBJECT

 private slots:
  void virtualKey_data();
  void virtualKey();
  void shiftMask_data();
  void shiftMask();
  void squareWave();
  void heldKeysMatchReleasesByScanCode();
};

namespace {
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;
constexpr Qt::KeyboardModifiers kShift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;
// X11 key codes (evdev + 8) of a few physical keys.
constexpr quint32 kScan1 = 10;
constexpr quint32 kScan7 = 16;
constexpr quint32 kScanA = 38;
constexpr quint32 kScan102nd = 94;
}  // namespace

void KeymapTest::virtualKey_data() {
  // Every row must stream its values in this column order: key, modifiers, scan, expected.
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<quint32>("scan");
  QTest::addColumn<int>("expected");

  // A scan code of 0 means none is known, so only the Qt key and modifiers decide. Letters give
  // their uppercase ASCII code, 'A' = 65.
  QTest::newRow("A") << int(Qt::Key_A) << kNone << 0u << 65;
  QTest::newRow("Z") << int(Qt::Key_Z) << kNone << 0u << 90;
  QTest::newRow("Shift+A is still A") << int(Qt::Key_A) << kShift << 0u << 65;
  // Digits give their ASCII codes, 48 for 0 through 57 for 9.
  QTest::newRow("0") << int(Qt::Key_0) << kNone << 0u << 48;
  QTest::newRow("9") << int(Qt::Key_9) << kNone << 0u << 57;
  // Without a scan code a shifted digit is mapped back on the US layout.
  QTest::newRow("Shift+1 gives !") << int(Qt::Key_Exclam) << kShift << 0u << 49;
  QTest::newRow("Shift+0 gives )") << int(Qt::Key_ParenRight) << kShift << 0u << 48;
  // Without the keypad flag an asterisk is the shifted 8 and gives 56. With it (row 71) the same
  // Qt key gives 106.
  QTest::newRow("Shift+8 gives * (not the keypad)") << int(Qt::Key_Asterisk) << kShift << 0u << 56;
  // With one, the physical key decides whatever the layout printed on it.
  QTest::newRow("German Shift+7 gives /") << int(Qt::Key_Slash) << kShift << kScan7 << 55;
  QTest::newRow("French 1 key gives &") << int(Qt::Key_Ampersand) << kNone << kScan1 << 49;
  // This key value lies outside the Latin letters, so only kScanA lets it map to 65.
  QTest::newRow("letter of a non-Latin layout") << 0x0424 << kNone << kScanA << 65;

  QTest::newRow("Left") << int(Qt::Key_Left) << kNone << 0u << 37;
  QTest::newRow("Up") << int(Qt::Key_Up) << kNone << 0u << 38;
  QTest::newRow("Right") << int(Qt::Key_Right) << kNone << 0u << 39;
  QTest::newRow("Down") << int(Qt::Key_Down) << kNone << 0u << 40;
  QTest::newRow("Space") << int(Qt::Key_Space) << kNone << 0u << 32;
  QTest::newRow("Return") << int(Qt::Key_Return) << kNone << 0u << 13;
  // Keypad Enter and main Return share code 13.
  QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << kKeypad << 0u << 13;
  QTest::newRow("Backspace") << int(Qt::Key_Backspace) << kNone << 0u << 8;
  QTest::newRow("End") << int(Qt::Key_End) << kNone << 0u << 35;
  // A modifier key's own event gives Shift 16, Ctrl 17 and Alt 18.
  QTest::newRow("Shift") << int(Qt::Key_Shift) << kShift << 0u << 16;
  QTest::newRow("Ctrl") << int(Qt::Key_Control) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0u << 17;
  QTest::newRow("Alt") << int(Qt::Key_Alt) << Qt::KeyboardModifiers(Qt::AltModifier) << 0u << 18;
  // Function keys run consecutively, F1 = 112 through F12 = 123.
  QTest::newRow("F1") << int(Qt::Key_F1) << kNone << 0u << 112;
  QTest::newRow("F12") << int(Qt::Key_F12) << kNone << 0u << 123;

  // The keypad decimal key gives 110 whether the layout prints '.' or ','.
  QTest::newRow("keypad .") << int(Qt::Key_Period) << kKeypad << 0u << 110;
  QTest::newRow("keypad , (decimal comma)") << int(Qt::Key_Comma) << kKeypad << 0u << 110;
  QTest::newRow("keypad *") << int(Qt::Key_Asterisk) << kKeypad << 0u << 106;
  QTest::newRow("keypad 5") << int(Qt::Key_5) << kKeypad << 0u << 101;
  // With NumLock off the keypad reports navigation keys, and Home keeps the main Home's 36 despite
  // the keypad flag.
  QTest::newRow("keypad Home (NumLock off)") << int(Qt::Key_Home) << kKeypad << 0u << 36;

  // Both symbols on one punctuation key share a code. ';' and ':' both give 186, and '/' and '?'
  // both give 191.
  QTest::newRow(";") << int(Qt::Key_Semicolon) << kNone << 0u << 186;
  QTest::newRow(":") << int(Qt::Key_Colon) << kShift << 0u << 186;
  QTest::newRow("=") << int(Qt::Key_Equal) << kNone << 0u << 187;
  QTest::newRow(",") << int(Qt::Key_Comma) << kNone << 0u << 188;
  QTest::newRow("-") << int(Qt::Key_Minus) << kNone << 0u << 189;
  QTest::newRow(".") << int(Qt::Key_Period) << kNone << 0u << 190;
  QTest::newRow(">") << int(Qt::Key_Greater) << kShift << 0u << 190;
  QTest::newRow("/") << int(Qt::Key_Slash) << kNone << 0u << 191;
  QTest::newRow("?") << int(Qt::Key_Question) << kShift << 0u << 191;
  QTest::newRow("`") << int(Qt::Key_QuoteLeft) << kNone << 0u << 192;
  QTest::newRow("[") << int(Qt::Key_BracketLeft) << kNone << 0u << 219;
  QTest::newRow("\\") << int(Qt::Key_Backslash) << kNone << 0u << 220;
  QTest::newRow("|") << int(Qt::Key_Bar) << kShift << 0u << 220;
  QTest::newRow("]") << int(Qt::Key_BracketRight) << kNone << 0u << 221;
  QTest::newRow("}") << int(Qt::Key_BraceRight) << kShift << 0u << 221;
  QTest::newRow("'") << int(Qt::Key_Apostrophe) << kNone << 0u << 222;
  QTest::newRow("\"") << int(Qt::Key_QuoteDbl) << kShift << 0u << 222;

  // The 102nd key: by its scan code whatever it prints, else an unshifted <.
  QTest::newRow("102nd key <") << int(Qt::Key_Less) << kNone << kScan102nd << 226;
  QTest::newRow("102nd key Shift >") << int(Qt::Key_Greater) << kShift << kScan102nd << 226;
  QTest::newRow("102nd key UK \\") << int(Qt::Key_Backslash) << kNone << kScan102nd << 226;
  // With no scan code, the shift state tells the two '<' cases apart. Unshifted '<' counts as the
  // 102nd key (226), while shifted '<' is US Shift+comma and gives 188.
  QTest::newRow("unshifted < without scan code") << int(Qt::Key_Less) << kNone << 0u << 226;
  QTest::newRow("US Shift+, gives <") << int(Qt::Key_Less) << kShift << 0u << 188;

  // A Qt key with no counterpart maps to 0.
  QTest::newRow("no Windows key") << int(Qt::Key_VolumeUp) << kNone << 0u << 0;
}

void KeymapTest::virtualKey() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(quint32, scan);
  QFETCH(int, expected);
  QCOMPARE(VirtualKeyFromQt(key, modifiers, scan), expected);
}

void KeymapTest::shiftMask_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<bool>("press");
  QTest::addColumn<int>("expected");

  // Expected masks use Shift = 1, Ctrl = 2 and Alt = 4, so Shift with Ctrl on row 120 gives 3.
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers alt = Qt::AltModifier;
  QTest::newRow("A alone") << int(Qt::Key_A) << kNone << true << 0;
  QTest::newRow("A with Shift and Ctrl") << int(Qt::Key_A) << (kShift | ctrl) << true << 3;
  // Releasing an ordinary key still reports the modifiers held with it.
  QTest::newRow("A with Alt") << int(Qt::Key_A) << alt << false << 4;
  // Platforms differ in whether a modifier's own event carries its flag.
  QTest::newRow("Shift down, flag missing") << int(Qt::Key_Shift) << kNone << true << 1;
  QTest::newRow("Shift up, flag still set") << int(Qt::Key_Shift) << kShift << false << 0;
  QTest::newRow("Shift up, Ctrl still held") << int(Qt::Key_Shift) << (kShift | ctrl) << false << 2;
  QTest::newRow("Ctrl down") << int(Qt::Key_Control) << kNone << true << 2;
  QTest::newRow("Ctrl down with Shift held") << int(Qt::Key_Control) << kShift << true << 3;
  QTest::newRow("Alt down") << int(Qt::Key_Alt) << kNone << true << 4;
  // KeypadModifier contributes no bit to the mask.
  QTest::newRow("keypad flag is not a modifier") << int(Qt::Key_Period) << kKeypad << true << 0;
}

void KeymapTest::shiftMask() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(bool, press);
  QFETCH(int, expected);
  QCOMPARE(ShiftMaskFromQt(key, modifiers, press), expected);
}

void KeymapTest::squareWave() {
  // 1000 Hz at 8000 samples/s: four samples high, four low.
  const QByteArray wave = primo::TonePlayer::SquareWave(1000, 2, 8000);
  // 2 ms at 8000 samples/s is 16 samples of two bytes each, so 32 bytes.
  QCOMPARE(wave.size(), 16 * 2);
  const auto* s = reinterpret_cast<const int16_t*>(wave.constData());
  for (int i = 0; i < 16; ++i) {
    // The period is 8 samples, so i / 4 even marks the high half: samples 0–3 and 8–11 high, 4–7
    // and 12–15 low.
    const bool high = (i / 4) % 2 == 0;
    QVERIFY2(high ? s[i] > 0 : s[i] < 0, qPrintable(QStringLiteral("sample %1").arg(i)));
  }
  // High and low levels have equal magnitude and opposite sign.
  QCOMPARE(s[0], static_cast<int16_t>(-s[4]));
  // No pitch is silence of the same length; a negative length is none.
  const QByteArray silent = primo::TonePlayer::SquareWave(0, 2, 8000);
  // 0 Hz gives the same 16 samples, all zero, which is 32 zero bytes.
  QCOMPARE(silent, QByteArray(32, '\0'));
  QCOMPARE(primo::TonePlayer::SquareWave(440, -5, 8000).size(), 0);
}

// Keypad "." pressed with NumLock on (110) and released with it off (Delete,
// 46): the release must still let go of 110.
void KeymapTest::heldKeysMatchReleasesByScanCode() {
  constexpr quint32 kScanKeypadPoint = 91;
  constexpr quint32 kScanQ = 24;
  primo::HeldKeys held;
  QCOMPARE(held.Press(kScanKeypadPoint, 110), 110);
  QCOMPARE(held.Press(kScanQ, 'Q'), int('Q'));
  // Pressing an already held scan code returns the code stored at its first press, 110, not the
  // new 46. Count stays 2.
  QCOMPARE(held.Press(kScanKeypadPoint, 46), 110);  // auto-repeat after the NumLock change
  QCOMPARE(held.Count(), size_t{2});
  QCOMPARE(held.Release(kScanKeypadPoint, 46), 110);
  // The first release forgot the entry, so the second finds nothing and echoes 46.
  QCOMPARE(held.Release(kScanKeypadPoint, 46), 46);  // no longer held: its own code
  QCOMPARE(held.Release(kScanQ, 'Q'), int('Q'));
  QCOMPARE(held.Count(), size_t{0});
  // Without scan codes nothing is remembered.
  QCOMPARE(held.Press(0, 65), 65);
  QCOMPARE(held.Release(0, 66), 66);
  QCOMPARE(held.Count(), size_t{0});
  held.Press(kScanQ, 'Q');
  // Clear forgets every held key, so the release that follows returns its own 'W' instead of the
  // stored 'Q'.
  held.Clear();
  QCOMPARE(held.Release(kScanQ, 'W'), int('W'));
}

// Runs the slots without constructing a QApplication.
QTEST_APPLESS_MAIN(KeymapTest)
#include "keymap_test.moc"
