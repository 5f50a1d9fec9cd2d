// The debugger window on the offscreen platform, over the assembled test
// program debug_view with its labels: the disassembly rows, a breakpoint
// set by a click in the margin, the F-keys, the add dialog refusing bad
// entries, Run to Cursor and the memory edit. No run loop runs here: the
// test carries out what the commands ask with the controller's RunFrame.
//
// With PRIMO_DEBUGGER_SCREENSHOT=FILE the last case also saves the window
// as a PNG (the README's picture is made so).
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "platform/qt/debugger_window.h"
#include "platform/qt/qt_host.h"
#include "program/emulator.h"

using namespace primo;

namespace {

class Session {
 public:
  Session() {
    const std::string base = std::string(PRIMO_TEST_PROGRAM_DIR) + "/debug_view";
    if (!LoadImage(base + ".bin", {"program", kMemSize}, emulator.cpu().Mem).ok()) qFatal("no %s.bin", base.c_str());
    if (!emulator.debugger().Symbols().Load(base + ".sym").ok) qFatal("no %s.sym", base.c_str());
    window.resize(1180, 800);
    window.Refresh();
  }

  int32_t At(const char* label) { return *emulator.debugger().Symbols().AddressOf(label); }
  DebugController& debug() { return emulator.debugger(); }

  // What the run loop would do: run until the controller stops, then the
  // window's timer check.
  bool RunUntilStop() {
    for (int frame = 0; frame < 100; ++frame) {
      if (debug().RunFrame()) {
        window.Poll();
        return true;
      }
    }
    return false;
  }

  // The index of the code row of `address` (not its label row), or -1.
  int CodeRow(int32_t address) {
    const auto& rows = window.disassembly()->rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].address == address && !(rows[i].attributes & kRowLabel)) return static_cast<int>(i);
    return -1;
  }

  QtHost host;
  Emulator emulator{host};
  DebuggerWindow window{emulator};
};

}  // namespace

class DebuggerTest : public QObject {
  Q_OBJECT

 private slots:
  void showsTheProgramWithLabelsAndPc() {
    Session s;
    QCOMPARE(s.window.windowTitle(), QString("Z80 Debugger"));
    const auto& rows = s.window.disassembly()->rows();
    QVERIFY(!rows.empty());
    QCOMPARE(QString::fromStdString(rows[0].Text()), QString("0000  C3 20 00     JP start"));
    QCOMPARE(rows[0].attributes, uint8_t{kRowCurrent});

    s.window.GoTo("main_loop");
    std::vector<std::string> texts;
    for (const ViewRow& row : s.window.disassembly()->rows()) texts.push_back(row.Text());
    QCOMPARE(texts.at(0), std::string("main_loop:"));
    QCOMPARE(texts.at(1), std::string("0034  CD 39 00     CALL outer"));
    QCOMPARE(texts.at(2), std::string("0037  18 FB        JR main_loop"));
    QCOMPARE(texts.at(3), std::string("outer:"));

    // The wheel moves by whole instructions, also back up.
    const auto wheel = [&](int notches) {
      RowsView* code = s.window.disassembly();
      const QPointF at = code->RowPoint(2, false);
      QWheelEvent event(at, code->mapToGlobal(at), {}, QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(code, &event);
      return s.window.disassembly()->rows().front().address;
    };
    s.window.GoTo("start");
    QCOMPARE(wheel(-1), 0x29);  // three instructions on
    QCOMPARE(wheel(1), s.At("start"));

    s.window.GoTo("nowhere");
    QCOMPARE(s.window.message()->text(), QString("unknown label \"nowhere\""));
  }

  void aClickInTheMarginTogglesABreakpointAndTheRunOpensTheWindowThere() {
    Session s;
    QVERIFY(!s.window.isVisible());
    s.window.GoTo("main_loop");
    const int row = s.CodeRow(s.At("main_loop"));
    QVERIFY(row >= 0);
    RowsView* code = s.window.disassembly();
    QTest::mouseClick(code, Qt::LeftButton, {}, code->RowPoint(row, true));
    QCOMPARE(s.debug().Model().Breakpoints().size(), size_t{1});
    QCOMPARE(s.debug().Model().Breakpoints()[0].address, s.At("main_loop"));
    QVERIFY(code->rows()[row].attributes & kRowBreakpoint);
    QCOMPARE(s.window.breakpointList()->topLevelItemCount(), 1);
    QCOMPARE(s.window.breakpointList()->topLevelItem(0)->text(3), QString("0034h (main_loop)"));

    // Unticked in the list: listed, not stopping.
    s.window.breakpointList()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!s.debug().Model().Breakpoints()[0].enabled);
    QVERIFY(code->rows()[row].attributes & kRowDisabled);
    s.window.breakpointList()->topLevelItem(0)->setCheckState(0, Qt::Checked);

    QVERIFY(s.RunUntilStop());
    QVERIFY(s.window.isVisible());  // opened by the first stop at a breakpoint
    QCOMPARE(s.window.statusLine()->text(), QString("Paused: Breakpoint 1 at 0034h (main_loop)"));
    const uint8_t marks = code->rows()[s.CodeRow(s.At("main_loop"))].attributes;
    QCOMPARE(marks & (kRowCurrent | kRowBreakpoint), kRowCurrent | kRowBreakpoint);

    QTest::mouseClick(code, Qt::LeftButton, {}, code->RowPoint(s.CodeRow(s.At("main_loop")), true));
    QVERIFY(s.debug().Model().Breakpoints().empty());
    QCOMPARE(s.window.breakpointList()->topLevelItemCount(), 0);
  }

  void fKeysStepAndContinue() {
    Session s;
    s.window.show();
    s.window.ToggleBreakpointAt(s.At("main_loop"));
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.emulator.cpu().PC, s.At("main_loop"));

    QTest::keyClick(&s.window, Qt::Key_F11);  // into CALL outer: runs at once, no loop runs
    QCOMPARE(s.emulator.cpu().PC, s.At("outer"));
    QCOMPARE(s.window.statusLine()->text(), QString("Paused: Step done at 0039h (outer)"));
    // PC and SP drawn as changed by the step.
    std::string changed;
    for (const ViewRow& row : s.window.registers()->rows())
      for (size_t i = 1; i < row.spans.size(); ++i)
        if (row.spans[i].attributes & kRowChanged) changed += row.spans[i - 1].text;
    QVERIFY2(changed.find("PC") != std::string::npos && changed.find("SP") != std::string::npos, changed.c_str());

    QTest::keyClick(&s.window, Qt::Key_F10);  // LD B,02h
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.emulator.cpu().PC, s.At("loop"));
    QTest::keyClick(&s.window, Qt::Key_F10);  // over the whole DJNZ loop
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.emulator.cpu().PC, s.At("loop") + 2);
    QTest::keyClick(&s.window, Qt::Key_F11);  // into CALL inner
    QCOMPARE(s.emulator.cpu().PC, s.At("inner"));
    QCOMPARE(s.window.callStack()->rows().size(), size_t{2});
    QTest::keyClick(&s.window, Qt::Key_F11, Qt::ShiftModifier);  // out of inner
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.emulator.cpu().PC, s.At("inner") - 1);  // the RET after CALL inner

    // F9 sets a breakpoint on the selected line; F5 runs on to it.
    s.window.GoTo("inner");
    QTest::keyClick(&s.window, Qt::Key_F9);
    QCOMPARE(s.debug().Model().Breakpoints().size(), size_t{2});
    QTest::keyClick(&s.window, Qt::Key_F5);
    QCOMPARE(s.debug().State(), DebugController::RunState::Running);
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.window.statusLine()->text(), QString("Paused: Breakpoint 1 at 0034h (main_loop)"));
    s.debug().Continue();
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.window.statusLine()->text(), QString("Paused: Breakpoint 2 at 0041h (inner)"));
  }

  void runToCursorRunsToTheSelectedLine() {
    Session s;
    s.window.show();
    s.window.GoTo("inner");
    s.window.runToCursorAction()->trigger();
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.emulator.cpu().PC, s.At("inner"));
    QCOMPARE(s.window.statusLine()->text(), QString("Paused: Reached 0041h (inner)"));
  }

  void theAddDialogSaysWhatIsWrongAndAddsNothingUntilRight() {
    Session s;
    s.window.show();
    BreakpointDialog* dialog = s.window.OpenAddDialog();
    QVERIFY(dialog->isVisible());
    dialog->where()->setText("main_loop");
    dialog->condition()->setText("A == ");
    dialog->TryAccept();
    QVERIFY(dialog->isVisible());
    QVERIFY2(dialog->error()->text().contains("A =="), qPrintable(dialog->error()->text()));
    QVERIFY(s.debug().Model().Breakpoints().empty());

    dialog->condition()->setText("A == 3Ch");
    dialog->where()->setText("nowhere");
    dialog->TryAccept();
    QCOMPARE(dialog->error()->text(), QString("unknown label \"nowhere\""));
    dialog->where()->setText("main_loop");
    dialog->ignoreCount()->setText("-1");
    dialog->TryAccept();
    QCOMPARE(dialog->error()->text(), QString("\"-1\" is no ignore count: give a whole number from 0"));
    QVERIFY(s.debug().Model().Breakpoints().empty());

    dialog->ignoreCount()->setText("2");
    QPointer<BreakpointDialog> open(dialog);
    dialog->TryAccept();
    QTRY_VERIFY(open.isNull());  // closed and deleted
    QCOMPARE(s.debug().Model().Breakpoints().size(), size_t{1});
    QCOMPARE(s.debug().Model().Breakpoints()[0].condition.Text(), std::string("A == 3Ch"));
    QCOMPARE(s.debug().Model().Breakpoints()[0].ignoreCount, int64_t{2});
    QCOMPARE(s.window.breakpointList()->topLevelItem(0)->text(4), QString("A == 3Ch"));

    dialog = s.window.OpenAddDialog();
    dialog->kind()->setCurrentIndex(1);
    dialog->where()->setText("counter-0FFFFFh");
    dialog->TryAccept();
    QVERIFY2(dialog->error()->text().contains("0FFFFFh"), qPrintable(dialog->error()->text()));
    dialog->where()->setText("counter-table");
    dialog->TryAccept();
    QCOMPARE(s.debug().Model().Watchpoints().size(), size_t{1});
    QCOMPARE(s.window.breakpointList()->topLevelItemCount(), 2);

    s.window.RemoveSelectedBreakpoint();  // nothing selected: says so, removes nothing
    QCOMPARE(s.window.message()->text(), QString("Select an entry of the list to remove."));
    s.window.breakpointList()->setCurrentItem(s.window.breakpointList()->topLevelItem(1));
    s.window.RemoveSelectedBreakpoint();
    QVERIFY(s.debug().Model().Watchpoints().empty());
    QCOMPARE(s.debug().Model().Breakpoints().size(), size_t{1});
    QCOMPARE(s.window.breakpointList()->topLevelItemCount(), 1);
  }

  // Stopped two calls and an RST deep with a watch on the counter: the
  // picture of the README when asked for.
  void memoryEditsAndTheWholeWindow() {
    Session s;
    s.window.show();
    s.debug().Model().AddWatchpoint(s.At("counter"), s.At("counter") + 1, Access::Write);
    s.window.ToggleBreakpointAt(s.At("rst8"));
    s.window.ToggleBreakpointAt(s.At("main_loop"));
    QVERIFY(s.RunUntilStop());
    s.debug().Continue();
    QVERIFY(s.RunUntilStop());
    QCOMPARE(s.emulator.cpu().PC, s.At("rst8"));
    QCOMPARE(s.window.callStack()->rows().size(), size_t{3});

    s.window.editAddress()->setText("table");
    s.window.editBytes()->setText("zz");
    s.window.WriteMemory();
    QCOMPARE(s.window.message()->text(),
             QString("\"zz\" is no byte: write hex bytes from 00 to FF (3C 4F) or a text in quotes"));
    s.window.editBytes()->setText("\"PRIMO\"");
    s.window.WriteMemory();
    QCOMPARE(s.window.message()->text(), QString());
    QCOMPARE(s.emulator.cpu().ReadMem(s.At("table")), int32_t{'P'});
    s.window.memoryAddress()->setText("counter");
    QTest::keyClick(s.window.memoryAddress(), Qt::Key_Return);
    QCOMPARE(s.window.memory()->rows().at(0).address, s.At("counter") & 0xFFF0);
    QVERIFY(s.window.memory()->rows().at(0).Text().find("PRIMO") != std::string::npos);

    QTest::keyClick(&s.window, Qt::Key_F11);  // INC A: A and flags turn red
    s.window.GoTo("rst8");
    const QByteArray file = qgetenv("PRIMO_DEBUGGER_SCREENSHOT");
    if (!file.isEmpty()) QVERIFY(s.window.grab().save(QString::fromLocal8Bit(file)));
  }
};

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("primo64a");
  DebuggerTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "debugger_test.moc"
#include "platform/files.h"
