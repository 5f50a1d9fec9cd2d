// The program on a desktop: windows that fit a 1366 x 768 screen and are
// remembered, the keyboard that stays with the machine and lets go when the
// window does, full screen, files opened by name or dropped, screenshots and
// the machine window's Restart and About. Runs on an offscreen screen of
// that size; each case is a fresh program in a temporary directory.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "machine/primo64a.h"
#include "platform/qt/machine_window.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/open_file.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/widgets.h"
#include "platform/qt/window_places.h"
#include "program/emulator.h"
#include "program_run.h"

using namespace primo;

namespace {

// Must match the offscreen screen that main sets up. The layout tests measure windows against it.
const QRect kScreen(0, 0, 1366, 768);
// 0000 JR $: the machine waits, memory stays as the test sets it.
const QByteArray kIdleRom = QByteArray::fromHex("18FE");
// Indices into cpu().PortIn. In these tests, bit 0 of the entry is 1 while the key at that index
// is held and 0 once it is released.
constexpr int kPositionA = 14;
constexpr int kPositionKeypadPoint = 43;
// What a title bar needs beside its text for the window buttons.
constexpr int kTitleButtons = 100;

// One run of the program on the idle ROM, with its places remembered in
// `settings` when one is given and files opened as the program opens them.
class Program : public ProgramRun {
 public:
  // With an empty settings path, places are not remembered, so every run starts from the default
  // layout. settings is captured by value because the lambda may run after the constructor
  // argument is gone.
  explicit Program(const QString& settings = {})
      : ProgramRun(kIdleRom, {}, [settings](ProgramRun& run) {
          if (!settings.isEmpty()) run.host().RememberPlaces(settings);
          // The open-file handler is stored in the host and called later, so it captures a pointer
          // to this run instead of the lambda's parameter.
          ProgramRun* const self = &run;
          run.host().SetOpenFile([self](const std::string& path) { OpenFile(self->emulator(), self->host(), path); });
        }) {}

  // Looks the action up by its object name in the machine window. The result is null when no such
  // action exists.
  QAction* Action(const char* name) { return machine().findChild<QAction*>(name); }

  // Runs `action`, answering the message box it opens; returns the box's
  // title and text ("" when none opened).
  std::pair<QString, QString> Box(const std::function<void()>& action) {
    // Stays empty when the action opens no box, so a caller checking .second against "" is
    // asserting that no message was shown.
    std::pair<QString, QString> seen;
    // Ours alone: gone with this call when no box opened.
    QTimer answer;
    answer.setSingleShot(true);
    // A zero-timeout single-shot timer fires the next time an event loop runs. A message box's
    // modal loop is such a loop, so the handler runs while the box is open, records it and clicks
    // OK to end the action.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      QMessageBox* box = host().OpenMessageBox();
      if (!box) return;
      seen = {box->windowTitle(), box->text()};
      // Wide enough for its title.
      if (box->width() < box->fontMetrics().horizontalAdvance(box->windowTitle()) + kTitleButtons)
        seen.first += " (cut)";
      box->button(QMessageBox::Ok)->click();
    });
    // Started before action(), because action() does not return until the box it opens is closed.
    answer.start(0);
    action();
    return seen;
  }
};

QString Describe(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Builds the key event directly so that it carries a chosen scan code, which QTest's key helpers
// do not set.
void SendKey(QWidget* to, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, quint32 scanCode) {
  QKeyEvent event(type, key, modifiers, scanCode, 0, 0);
  QApplication::sendEvent(to, &event);
}

}  // namespace

class DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void besidePlaces_data();
  void besidePlaces();
  void windowsFitA1366x768Screen();
  void placesAreRememberedWhereTheyFit();
  void corruptSettingsAreIgnored();
  void keyboardStaysWithTheMachine();
  void keysAreReleasedWhenTheWindowIsLeft();
  void releaseFollowsThePressAcrossNumLock();
  void fullScreenByMenuAndAltEnter();
  void filesOpenByKind();
  void badFilesAreReportedAndChangeNothing_data();
  void badFilesAreReportedAndChangeNothing();
  void droppedFileOpens();
  void screenshotIsThePictureAsShown();
  void restartAndAbout();
};

void DesktopTest::besidePlaces_data() {
  QTest::addColumn<QRect>("avoid");
  QTest::addColumn<QSize>("size");
  QTest::addColumn<QPoint>("expected");  // (-1, -1): no room
  const QSize machine(580, 480);
  // The gap is 8 pixels. Right: 700 + 8 = 708. Left: 666 − 8 − 580 = 78. Below: 200 + 8 = 208.
  // Slid up: 400 + 480 would pass 768, so y = 768 − 480 = 288. None: the right edge would be at
  // 1208 + 580 > 1366, the left gap is only 200, below 708 + 480 > 768, above 100 − 8 < 480.
  QTest::newRow("right") << QRect(0, 0, 700, 740) << machine << QPoint(708, 0);
  QTest::newRow("left, when the right is full") << QRect(666, 0, 700, 740) << machine << QPoint(78, 0);
  QTest::newRow("below a short wide window") << QRect(0, 0, 1300, 200) << machine << QPoint(0, 208);
  QTest::newRow("slid up to stay on the screen") << QRect(0, 400, 700, 300) << machine << QPoint(708, 288);
  QTest::newRow("no room anywhere") << QRect(200, 100, 1000, 600) << machine << QPoint(-1, -1);
}

void DesktopTest::besidePlaces() {
  QFETCH(QRect, avoid);
  QFETCH(QSize, size);
  QFETCH(QPoint, expected);
  const auto place = BesidePlace(avoid, size, kScreen, 8);
  QCOMPARE(place.value_or(QPoint(-1, -1)), expected);
  if (place) QVERIFY(!QRect(*place, size).intersects(avoid));
  // KeepOnScreen shifts a rect without resizing it. (−50, −20) moves to (0, 0), and a 100 x 100
  // rect at (1300, 700) moves to (1366 − 100, 768 − 100) = (1266, 668).
  QCOMPARE(KeepOnScreen(QRect(-50, -20, 100, 100), kScreen).topLeft(), QPoint(0, 0));
  QCOMPARE(KeepOnScreen(QRect(1300, 700, 100, 100), kScreen).topLeft(), QPoint(1266, 668));
}

void DesktopTest::windowsFitA1366x768Screen() {
  // First confirms that main's screen configuration took effect, since every later check assumes
  // this size.
  QCOMPARE(QGuiApplication::primaryScreen()->availableGeometry(), kScreen);
  Program p;
  const QRect monitor = p.monitor().frameGeometry();
  const QRect machine = p.machine().frameGeometry();
  QVERIFY2(kScreen.contains(monitor), qPrintable(Describe(monitor)));
  QVERIFY2(kScreen.contains(machine), qPrintable(Describe(machine)));
  QVERIFY(!monitor.intersects(machine));
  // Whatever does not fit scrolls: the trace panel at the bottom is there,
  // inside the scroll area, at its full size.
  auto* scroll = p.monitor().findChild<QScrollArea*>("MonitorScroll");
  QVERIFY(scroll);
  QWidget* trace = p.monitor().findChild<QWidget*>("TraceLog");
  QVERIFY(trace && scroll->widget()->isAncestorOf(trace));
  // The scrolled content is not squeezed below its minimum size hint, so whatever does not fit
  // scrolls instead of shrinking.
  QVERIFY(scroll->widget()->height() >= scroll->widget()->minimumSizeHint().height());
  scroll->ensureWidgetVisible(trace);
  QVERIFY(trace->visibleRegion().boundingRect().height() > 0);
}

void DesktopTest::placesAreRememberedWhereTheyFit() {
  QTemporaryDir settingsDir;
  const QString settings = settingsDir.filePath("places.ini");
  QRect monitorPlace;
  {
    Program p(settings);
    // Three runs share one settings file, with places saved when each Program goes out of scope.
    // The second run must restore both windows exactly. The third must drop the off-screen place
    // and lay the windows out on screen and apart.
    p.machine().move(760, 200);
    monitorPlace = p.monitor().frameGeometry();
  }
  {
    Program p(settings);
    QCOMPARE(p.machine().pos(), QPoint(760, 200));
    QCOMPARE(p.monitor().frameGeometry(), monitorPlace);
    // A place off every screen (a screen that is gone) is not restored.
    p.machine().move(3000, 200);
  }
  {
    Program p(settings);
    QVERIFY(kScreen.contains(p.machine().frameGeometry()));
    QVERIFY(!p.machine().frameGeometry().intersects(p.monitor().frameGeometry()));
  }
}

void DesktopTest::corruptSettingsAreIgnored() {
  QTemporaryDir settingsDir;
  const QString settings = settingsDir.filePath("places.ini");
  const QByteArray variants[] = {
      QByteArray("\\x00\\xff[monitor\\nframe=@Rect(\\x01\\n", 20),
      QByteArray("[machine]\\nframe=@Rect(nonsense)\\nsize=-5\\n[monitor]\\nframe=12\\n"),
  };
  // Both variants, one made of raw bytes cut at 20 and one well formed with values of the wrong
  // types, must give windows on screen that do not overlap. The later run proves the bad file was
  // overwritten by a good save.
  for (const QByteArray& bytes : variants) {
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    {
      Program p(settings);
      QVERIFY(kScreen.contains(p.monitor().frameGeometry()));
      QVERIFY(kScreen.contains(p.machine().frameGeometry()));
      QVERIFY(!p.machine().frameGeometry().intersects(p.monitor().frameGeometry()));
      p.machine().move(770, 210);
    }
    // Saving replaced it with a good one.
    Program p(settings);
    QCOMPARE(p.machine().pos(), QPoint(770, 210));
  }
}

void DesktopTest::keyboardStaysWithTheMachine() {
  Program p;
  p.machine().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&p.machine()));
  PictureView* picture = p.machine().picture();
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picture));
  // Every widget in the machine window's client area except the picture has NoFocus, so a click on
  // a button or radio button cannot take the keyboard away from the machine.
  for (QWidget* w : p.machine().client()->findChildren<QWidget*>())
    if (w != picture) QCOMPARE(w->focusPolicy(), Qt::NoFocus);
  QVERIFY(p.machine().keyboardFrame()->isVisible());
  QVERIFY(p.machine().keyboardFrame()->geometry().contains(picture->geometry()));

  // Clicking a render option leaves the keyboard with the screen.
  QTest::mouseClick(p.machine().findChild<QRadioButton*>("Option4"), Qt::LeftButton);
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(picture));
  QTest::keyPress(QApplication::focusWidget(), Qt::Key_A);
  // The key event reaches the emulated keyboard through the focused picture, setting bit 0 at
  // kPositionA on press and clearing it on release.
  QCOMPARE(p.cpu().PortIn[kPositionA] & 1, 1);
  QTest::keyRelease(QApplication::focusWidget(), Qt::Key_A);
  QCOMPARE(p.cpu().PortIn[kPositionA] & 1, 0);
}

void DesktopTest::keysAreReleasedWhenTheWindowIsLeft() {
  Program p;
  p.machine().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&p.machine()));
  QTest::keyPress(p.machine().picture(), Qt::Key_A);
  QTest::keyPress(p.machine().picture(), Qt::Key_Control, Qt::ControlModifier);  // its own release never lets go
  QCOMPARE(p.cpu().PortIn[kPositionA] & 1, 1);
  QCOMPARE(p.cpu().PortIn[7] & 1, 1);
  // Activating another window must clear every key position, including Control, and hide the
  // keyboard frame.
  p.monitor().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&p.monitor()));
  for (int position = 0; position < kKeyPositions; ++position) QCOMPARE(p.cpu().PortIn[position] & 1, 0);
  QVERIFY(!p.machine().keyboardFrame()->isVisible());
  // Back to the machine: the screen has the keyboard again.
  p.machine().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&p.machine()));
  QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(p.machine().picture()));
  QVERIFY(p.machine().keyboardFrame()->isVisible());
}

void DesktopTest::releaseFollowsThePressAcrossNumLock() {
  Program p;
  constexpr quint32 kScanKeypadPoint = 91;
  PictureView* picture = p.machine().picture();
  // The press and the release share the same scan code but carry different Qt keys. Position 43 is
  // cleared only if the release is matched to its press by scan code and not by key.
  SendKey(picture, QEvent::KeyPress, Qt::Key_Period, Qt::KeypadModifier, kScanKeypadPoint);
  QCOMPARE(p.cpu().PortIn[kPositionKeypadPoint] & 1, 1);
  // NumLock went off meanwhile: the same key comes up as keypad Delete.
  SendKey(picture, QEvent::KeyRelease, Qt::Key_Delete, Qt::KeypadModifier, kScanKeypadPoint);
  QCOMPARE(p.cpu().PortIn[kPositionKeypadPoint] & 1, 0);
}

void DesktopTest::fullScreenByMenuAndAltEnter() {
  Program p;
  QAction* full = p.Action("xfullscreen");
  // The checkable action mirrors the full-screen state, whether the change comes from the action,
  // from Alt+Enter or from a direct showFullScreen call.
  full->trigger();
  QVERIFY(p.machine().isFullScreen());
  QVERIFY(full->isChecked());
  p.machine().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&p.machine()));
  // Alt+Enter leaves full screen and is kept back from the machine, as the PortIn check below
  // shows.
  QTest::keyClick(p.machine().picture(), Qt::Key_Return, Qt::AltModifier);
  QVERIFY(!p.machine().isFullScreen());
  QVERIFY(!full->isChecked());
  QCOMPARE(p.cpu().PortIn[55] & 1, 0);  // Enter did not reach the machine
  // Left by the window manager: the mark follows.
  p.machine().showFullScreen();
  QVERIFY(full->isChecked());
}

void DesktopTest::filesOpenByKind() {
  Program p;
  Cpu& cpu = p.cpu();
  cpu.PC = 0x4321;
  cpu.Mem[0x5000] = 0x77;
  // Each kind is chosen by extension, and ".OBJ" shows that case is ignored. A snapshot restores
  // PC and memory. An object file goes into memory at address 0 without a reset. A ROM resets the
  // machine and its name appears in the monitor's Text4.
  QVERIFY(SaveSnapshot(cpu, "game.pss").ok);
  Program::WriteFile("prog.OBJ", QByteArray::fromHex("AABBCC"));
  Program::WriteFile("other.rom", QByteArray::fromHex("3E0118FE"));

  // Cleared after saving, so that finding 0x77 again proves the snapshot load restored it.
  cpu.Mem[0x5000] = 0;
  QCOMPARE(p.Box([&] { p.host().OpenFile("game.pss"); }).second, QString());
  QCOMPARE(cpu.PC, 0x4321);
  QCOMPARE(cpu.Mem[0x5000], 0x77);

  QCOMPARE(p.Box([&] { p.host().OpenFile("prog.OBJ"); }).second, QString());
  QCOMPARE(cpu.Mem[0], 0xAA);
  QCOMPARE(cpu.Mem[2], 0xCC);

  QCOMPARE(p.Box([&] { p.host().OpenFile("other.rom"); }).second, QString());
  QCOMPARE(p.emulator().monitor().Text4, std::string("other.rom"));
  QCOMPARE(cpu.PC, 0);
  QCOMPARE(cpu.Mem[0], 0x3E);
  QCOMPARE(cpu.Mem[0x5000], 0);  // a reset, not a load over what was there
}

void DesktopTest::badFilesAreReportedAndChangeNothing_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("reason");
  QTest::newRow("missing") << "gone.pss" << "no such file";
  QTest::newRow("unknown kind") << "notes.txt" << "not a snapshot";
  // huge.obj is kMemSize + 1 bytes, so this reason assumes kMemSize is 131072.
  QTest::newRow("too large") << "huge.obj" << "131073 bytes";
  QTest::newRow("a directory") << "folder.pss" << "not a file";
  QTest::newRow("unreadable") << "mem.obj" << "error";
  QTest::newRow("snapshot too short") << "short.pss" << "100 bytes";
}

void DesktopTest::badFilesAreReportedAndChangeNothing() {
  QFETCH(QString, name);
  QFETCH(QString, reason);
  Program p;
  Program::WriteFile("notes.txt", "text");
  Program::WriteFile("huge.obj", QByteArray(kMemSize + 1, '\x11'));
  Program::WriteFile("short.pss", QByteArray(100, '\0'));
  QVERIFY(QDir().mkdir("folder.pss"));
  // Reading it fails whoever we are.
  std::filesystem::create_symlink("/proc/self/mem", "mem.obj");

  Cpu& cpu = p.cpu();
  // Distinct values are set before the open. Each failure must show the name and its reason in an
  // uncut box and leave the CPU, memory and the loaded ROM name as they were.
  cpu.Mem[0] = 0x55;
  cpu.PC = 0x1234;
  cpu.A = 0x99;
  const auto [title, text] = p.Box([&] { p.host().OpenFile(name.toStdString()); });
  QVERIFY2(text.contains(name), qPrintable(text));
  QVERIFY2(text.contains(reason, Qt::CaseInsensitive), qPrintable(text));
  QVERIFY(!title.endsWith("(cut)"));
  QCOMPARE(cpu.Mem[0], 0x55);
  QCOMPARE(cpu.PC, 0x1234);
  QCOMPARE(cpu.A, 0x99);
  QCOMPARE(p.emulator().monitor().Text4, std::string("primo64a.rom"));
}

void DesktopTest::droppedFileOpens() {
  Program p;
  Program::WriteFile("prog.obj", QByteArray::fromHex("0102"));
  // Both windows accept the drag and load the file on drop. Mem[1] is cleared before each window
  // so that every drop proves its own load.
  for (QWidget* window : {static_cast<QWidget*>(&p.machine()), static_cast<QWidget*>(&p.monitor())}) {
    p.cpu().Mem[1] = 0;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath("prog.obj"))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window, &drop);
    QCOMPARE(p.cpu().Mem[1], 0x02);
  }
  // A bad one dropped is reported like one named on the command line.
  QMimeData bad;
  bad.setUrls({QUrl::fromLocalFile(QDir::current().absoluteFilePath("gone.pss"))});
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&p.machine(), &enter);
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &bad, Qt::LeftButton, Qt::NoModifier);
  // Wrapped in Box because the failed open shows a message box, which would otherwise block the
  // test.
  const auto [title, text] = p.Box([&] { QApplication::sendEvent(&p.machine(), &drop); });
  QVERIFY2(text.contains("gone.pss"), qPrintable(title + "/" + text));
}

void DesktopTest::screenshotIsThePictureAsShown() {
  Program p;
  Primo64a& machine = p.emulator().machine();
  for (int i = 0; i < 8; ++i) p.cpu().Mem[kScreenBase + i] = 0xF0;
  // ReDraw and Sync bring the picture up to date with the memory written above before it is saved
  // and grabbed.
  machine.ReDraw();
  p.machine().Sync();
  QVERIFY(p.machine().SaveScreenshot("shot.png"));
  QImage shot("shot.png");
  QCOMPARE(shot.size(), p.machine().picture()->size());
  const QImage shown = p.machine().picture()->grab().toImage();
  // Counts pixels that differ between the saved file and the widget's own rendering, so any
  // scaling or colour conversion in the screenshot would show up here.
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x) differing += shot.pixel(x, y) != shown.pixel(x, y);
  QCOMPARE(differing, 0);
  QCOMPARE(QColor(shot.pixel(0, 0)), QColor(0, 255, 0));
  QCOMPARE(QColor(shot.pixel(8, 0)), QColor(0, 0, 0));

  // The failing save returns false and shows a box naming the path. The QVERIFY runs inside the
  // action, while the box is answered by the timer.
  const auto [title, text] = p.Box([&] { QVERIFY(!p.machine().SaveScreenshot("no/such/dir/shot.png")); });
  QVERIFY2(text.contains("no/such/dir/shot.png"), qPrintable(text));
}

void DesktopTest::restartAndAbout() {
  Program p;
  p.cpu().PC = 0x1234;
  p.cpu().A = 0x12;
  p.Action("xrestart")->trigger();
  // Restart puts the CPU back into reset state: PC becomes 0 and A becomes 255, not the 0x12 set
  // above.
  QCOMPARE(p.cpu().PC, 0);
  QCOMPARE(p.cpu().A, 255);
  const auto [title, text] = p.Box([&] { p.Action("xabout")->trigger(); });
  QCOMPARE(title, QString("About Primo A64"));  // not " (cut)"
  QVERIFY2(text.startsWith("Primo A64 1."), qPrintable(text));
  const QString longTitle = "A title far longer than the short text of its message box";
  // A title much longer than the box's text must still be shown whole, so the box is widened to
  // fit its title.
  QCOMPARE(p.Box([&] { p.host().MessageBox("OK?", longTitle.toStdString()); }).first, longTitle);
}

// The offscreen screen is made 1366 x 768 before the application starts.
int main(int argc, char** argv) {
  QTemporaryDir configDir;
  const QString config = configDir.filePath("screen.json");
  {
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    // The offscreen platform plugin reads this JSON when QApplication starts, so the file has to
    // be written before then. Its size comes from kScreen, so both always agree.
    file.write(QStringLiteral(R"({"screens": [{"name": "laptop", "x": 0, "y": 0, "width": %1, "height": %2,
                                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                   .arg(kScreen.width())
                   .arg(kScreen.height())
                   .toUtf8());
  }
  // Always overrides any QT_QPA_PLATFORM value that is already set, so that the layout tests
  // always run on this screen.
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toUtf8());
  QApplication app(argc, argv);
  QApplication::setApplicationName("primo64a");
  DesktopTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_test.moc"
