// The two real windows on the offscreen platform, clicked through: start-up
// texts, the run loop under "STEP", reports, register entry, memory views,
// keys, the picture, menus and closing. Each case runs a fresh program in a
// temporary directory with a ROM image made here.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>

#include "program/emulator.h"
#include "monitor/hex.h"
#include "platform/qt/debugger_window.h"
#include "platform/qt/machine_window.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/widgets.h"
#include "program_run.h"

using namespace primo;

namespace {

// 0000 LD A,0FFh / LD (0E800h),A   first screen byte fully set
// 0005 IN A,(14) / LD (08000h),A   the "A" key's matrix position, copied out
// 000A JR 0005h
const QByteArray kKeyEchoRom = QByteArray::fromHex("3EFF3200E8DB0E32008018F9");
// 0000 an ED opcode this core does not implement, then JR $.
const QByteArray kMissingOpRom = QByteArray::fromHex("ED0018FE");
constexpr int kEchoAddress = 0x8000;

QByteArray CountingRom(int size) {
  QByteArray rom(size, '\0');
  for (int i = 0; i < size; ++i) rom[i] = static_cast<char>(i);
  return rom;
}

// The characters of the views that line up in columns (hex rows, trace
// lines) whose advance differs from a digit's; empty when columns line up.
QString UnevenAdvances(const QFont& font) {
  const QFontMetrics metrics(font);
  const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
  QString uneven;
  for (const QChar c : QString("0123456789ABCDEF :,()'+-abcdefghijklmnopqrstuvwxyzGHIJKLMNOPQRSTUVWXYZ"))
    if (metrics.horizontalAdvance(c) != digit) uneven += c;
  return uneven;
}

// One run of the program, with the monitor and machine controls at hand.
class Session : public ProgramRun {
 public:
  using ProgramRun::ProgramRun;

  template <class T>
  T* Monitor(const char* name) {
    T* w = monitor().findChild<T*>(name);
    if (!w) qWarning("no %s in the monitor window", name);
    return w;
  }
  template <class T>
  T* Machine(const char* name) {
    T* w = machine().findChild<T*>(name);
    if (!w) qWarning("no %s in the machine window", name);
    return w;
  }
  QString Box(const char* name) { return Monitor<QLineEdit>(name)->text(); }
  QString Label(const char* name) { return Monitor<QLabel>(name)->text(); }
  QAction* MachineAction(const char* name) { return Machine<QAction>(name); }

  // Types into a monitor box as a user would: clear, type, optionally Enter.
  void Type(const char* name, const QString& text, bool enter) {
    QLineEdit* box = Monitor<QLineEdit>(name);
    monitor().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&monitor()));
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_Backspace);
    if (!text.isEmpty()) QTest::keyClicks(box, text);
    if (enter) QTest::keyClick(box, Qt::Key_Return);
  }

  // Presses "STEP" and calls the steps in turn every few milliseconds while
  // the loop runs (a step returns true when it is done); after the last one
  // `closeWith` is closed, which must end the loop. Returns false when the
  // steps did not finish within `limitMs` (the window is closed anyway).
  bool Run(const std::vector<std::function<bool()>>& steps, QWidget* closeWith, int limitMs = 5000) {
    size_t next = 0;
    bool finished = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      while (next < steps.size() && steps[next]()) ++next;
      finished = next == steps.size();
      if (finished || clock.elapsed() > limitMs) {
        poll.stop();
        closeWith->close();
      }
    });
    poll.start(5);
    monitor().stepAction()->trigger();
    // The loop starts from the event queue and runs inside this wait.
    const bool ended = QTest::qWaitFor([&] { return host().QuitRequested() && !emulator().monitor().Running(); },
                                       limitMs + 5000);
    return ended && finished;
  }
};

// Panels "Hide Panels" hides, by object name.
const char* const kHiddenPanels[] = {
    "MainRegisters", "AlternRegisters", "Registers16", "SpecialRegisters", "InterruptControll",
    "MainF",         "AlternF",         "Hexmon",      "Peek",             "Port",
    "TraceLog",      "Speed",           "SpeedOuter",  "List2Panel",
};

// The 1-based columns of a line box, among the first `count`, behind which
// some pixel has `background`.
std::vector<int> MarkedColumns(QLineEdit* box, int count, const QColor& background) {
  const QImage image = box->grab().toImage();
  const int middle = box->height() / 2;
  std::vector<int> marked;
  int x = 0;
  for (int column = 1; column <= count; ++column) {
    // The cursor moves past a character half way across it.
    while (x < box->width() && box->cursorPositionAt(QPoint(x, middle)) < column) ++x;
    const int centre = x * image.width() / box->width();
    for (int y = 0; y < image.height(); ++y) {
      if (QColor(image.pixel(centre, y)) == background) {
        marked.push_back(column);
        break;
      }
    }
  }
  return marked;
}

QStringList ActionTexts(const QList<QAction*>& actions) {
  QStringList texts;
  for (const QAction* a : actions) texts << a->text();
  return texts;
}

}  // namespace

class WindowsTest : public QObject {
  Q_OBJECT

 private slots:
  void startUpShowsInitialState();
  void startUpMachineWindow();
  void stepRunsFramesDrawsAndReadsKeys();
  void missingOpcodeBoxHoldsTheLoop();
  void registerEntryAndReset();
  void registerEntryTooLargeIsRefused();
  void nmiShowsAfterRefresh();
  void hidePanelsAndBack();
  void hexMonitorScrollAndPeek();
  void keysOnThePicture();
  void machineMenusAndRenderOptions();
  void snapshotSaveChooseAndLoad();
  void programListAndMemoryDump();
  void toolsListSaveAndTraceLogBox();
  void traceMismatchMarksItsColumns();
  void recordTraceCarriesACheckMark();
  void runControlMenusAndKeys();
  void loadProgramSaveMemoryAndList2();
  void closingIdleEndsTheProgram();
  void closingWhileRunningEndsTheEventLoop();
  void hostServices();
};

void WindowsTest::startUpShowsInitialState() {
  Session s(kKeyEchoRom);
  QCOMPARE(s.monitor().windowTitle(), QString("Z80 Core"));
  QVERIFY(s.monitor().isVisible());
  QVERIFY(s.machine().isVisible());
  QCOMPARE(s.Box("Text4"), QString("primo64a.rom"));
  // Power-on registers after start-up.
  for (const char* name : {"textA", "textB", "textL", "Texta2", "TextL2"}) QCOMPARE(s.Box(name), QString("255"));
  for (const char* name : {"textah", "textbh", "textlh", "texta2h", "textl2h"}) QCOMPARE(s.Box(name), QString("FF"));
  QCOMPARE(s.Box("TextPC"), QString("0"));
  QCOMPARE(s.Box("textPCh"), QString("0000"));
  QCOMPARE(s.Box("textSP"), QString("65535"));
  QCOMPARE(s.Box("textiyh"), QString("FFFF"));
  QCOMPARE(s.Box("TFlag7"), QString("1"));
  QCOMPARE(s.Label("TFlag15"), QString("S"));
  QCOMPARE(s.Label("TFlag24"), QString("C'"));
  QCOMPARE(s.Box("textPchs"), QString("C3D8"));
  QCOMPARE(s.Box("Textmnemonik"), QString("NOP"));
  QCOMPARE(s.Box("Text7"), QString::number(static_cast<uint8_t>(kKeyEchoRom[0])));
  QCOMPARE(s.Label("Label1"), QString("Cpu :                    X"));
  QCOMPARE(s.Label("Label2"), QString("0"));
  QCOMPARE(s.Label("Text5"), QString("Last Instruction"));
  QCOMPARE(s.Box("Text30"), QString("0"));
  QCOMPARE(s.Box("Text17"), QString("0"));
  QVERIFY(s.Monitor<QCheckBox>("Check3")->isChecked());
  QVERIFY(s.Monitor<QRadioButton>("Option3")->isChecked());
  QCOMPARE(s.Monitor<QRadioButton>("Option4")->text(), QString("Step by Step"));
  QCOMPARE(s.Monitor<QPushButton>("Command3")->text(), QString("Reset"));
  QCOMPARE(s.Monitor<QPushButton>("Command6")->text(), QString("NMI"));
  QCOMPARE(s.Monitor<QPushButton>("Command5")->text(), QString("INT"));
  QCOMPARE(s.Monitor<QCheckBox>("Check2")->text(), QString("Hide Panels"));

  LinesView* header = s.Monitor<LinesView>("Picture11");
  QCOMPARE(header->lines(), std::vector<std::string>{std::string(kHexMonHeader)});
  for (const QWidget* view : {static_cast<QWidget*>(header), static_cast<QWidget*>(s.Monitor<LinesView>("Picture2")),
                              static_cast<QWidget*>(s.Monitor<QLineEdit>("textLOG"))}) {
    const QString uneven = UnevenAdvances(view->font());
    QVERIFY2(uneven.isEmpty(), qPrintable(view->objectName() + " in " + QFontInfo(view->font()).family() +
                                          ": these characters differ in width from '0': " + uneven));
  }

  QStringList captions;
  for (const QGroupBox* g : s.monitor().findChildren<QGroupBox*>())
    if (!g->title().isEmpty()) captions << g->title();
  captions.sort();
  QStringList expected = {"Main Registers",  "Altern Registers", "16 bit Registers", "Special Registers",
                          "Interrupt Controll", "Main F Register", "Altern F Register", "Hexmon",
                          "peek",            "Port",             "Speed"};
  expected.sort();
  QCOMPARE(captions, expected);

  QCOMPARE(ActionTexts(s.monitor().menuBar()->actions()),
           QStringList({"File", "Simulation", "Rate", "Tools", "Options", "Help", "STEP"}));
  QCOMPARE(ActionTexts(s.Monitor<QMenu>("cFile")->actions()),
           QStringList({"Memory Dump", "Load Program", "Save Memory"}));
}

void WindowsTest::startUpMachineWindow() {
  Session s(kKeyEchoRom);
  QCOMPARE(s.machine().windowTitle(), QString("Primo A64"));
  QCOMPARE(s.machine().client()->size(), QSize(561, 433));
  PictureView* picture = s.machine().picture();
  QCOMPARE(picture->geometry(), QRect(24, 24, 512, 384));
  QCOMPARE(picture->focusPolicy(), Qt::StrongFocus);
  QCOMPARE(s.machine().focusWidget(), static_cast<QWidget*>(picture));
  QCOMPARE(s.machine().client()->palette().color(QPalette::Window), QColor(128, 128, 255));

  QCOMPARE(ActionTexts(s.machine().menuBar()->actions()), QStringList({"File", "HW", "FPS", "HW", "?"}));
  QCOMPARE(ActionTexts(s.Machine<QMenu>("xfile")->actions()),
           QStringList({"Load PSS", "Save PSS", QString::fromUtf8("Open Snapshot\u2026"),
                        QString::fromUtf8("Save Snapshot As\u2026"), QString::fromUtf8("Save Screenshot\u2026")}));
  QCOMPARE(ActionTexts(s.Machine<QMenu>("xhw")->actions()), QStringList({"Restart", "Pause", "Sound", "Full Screen"}));
  QCOMPARE(ActionTexts(s.Machine<QMenu>("xfps")->actions()), QStringList({"25", "50"}));
  QCOMPARE(ActionTexts(s.Machine<QMenu>("cHW")->actions()), QStringList({"50Hz"}));
  QCOMPARE(ActionTexts(s.Machine<QMenu>("xhelp")->actions()), QStringList({"About"}));
  QVERIFY(s.MachineAction("xsound")->isChecked());
  QVERIFY(s.MachineAction("set50")->isChecked());
  QVERIFY(!s.MachineAction("set25")->isChecked());
  QVERIFY(!s.MachineAction("c50Hz")->isChecked());
  QVERIFY(!s.MachineAction("xpssload")->isCheckable());

  const QStringList options = {"Disable", "VbPset", "Picbits", "DiBits"};
  for (int i = 0; i < 4; ++i) {
    auto* radio = s.Machine<QRadioButton>(qPrintable(QStringLiteral("Option%1").arg(i + 1)));
    QCOMPARE(radio->text(), options[i]);
    QCOMPARE(radio->isChecked(), i == 2);
  }
  QVERIFY(s.Machine<QGroupBox>("Frame1")->isHidden());
  QCOMPARE(s.Machine<QGroupBox>("Frame1")->title(), QString("Open"));
  QVERIFY(s.Machine<QGroupBox>("Frame2")->isHidden());
  QCOMPARE(s.Machine<QPushButton>("Command1")->text(), QString("alap"));
  QCOMPARE(s.Machine<QLineEdit>("Text1")->text(), QString("59392"));
}

void WindowsTest::stepRunsFramesDrawsAndReadsKeys() {
  Session s(kKeyEchoRom);
  PictureView* picture = s.machine().picture();
  const QRgb green = qRgb(0, 255, 0);
  const QRgb black = qRgb(0, 0, 0);
  QRgb topLeft = 0;
  QRgb below = 0;
  QString caption;
  QString speed;
  int echoWhileHeld = -1;
  const auto echo = [&] { return s.cpu().Mem[kEchoAddress] & 1; };

  const bool ok = s.Run(
      {
          // A frame drawn: the first screen byte is a green bar at the top left.
          [&] {
            const QImage shown = picture->grab().toImage();
            topLeft = shown.pixel(0, 0);
            below = shown.pixel(0, 200);
            return topLeft == green;
          },
          // Both one-second timers have fired while running.
          [&] {
            caption = s.machine().windowTitle();
            speed = s.Label("Label2");
            return speed != "0" && caption.startsWith("Primo A64  Fps: ") && caption.mid(16).toInt() > 0;
          },
          [&] {
            QTest::keyPress(picture, Qt::Key_A);
            return true;
          },
          [&] {
            echoWhileHeld = echo();
            return echoWhileHeld == 1;
          },
          [&] {
            QTest::keyRelease(picture, Qt::Key_A);
            return true;
          },
          [&] { return echo() == 0; },
      },
      &s.machine());
  QVERIFY2(ok, qPrintable(QStringLiteral("caption \"%1\", speed \"%2\", echo %3").arg(caption, speed).arg(echoWhileHeld)));
  QCOMPARE(topLeft, green);
  QCOMPARE(below, black);
  QVERIFY(speed.toDouble() > 0);
  // Closing the machine window ended the loop and closed both windows.
  QVERIFY(s.host().QuitRequested());
  QVERIFY(!s.monitor().isVisible());
  QVERIFY(!s.machine().isVisible());
}

void WindowsTest::missingOpcodeBoxHoldsTheLoop() {
  Session s(kMissingOpRom);
  QString title;
  QString text;
  QString panelPc;
  bool application = false;
  bool stepByStep = false;
  int32_t heldAt = -1;
  int32_t tstatesHeld = -1;
  QElapsedTimer shown;
  QMessageBox* box = nullptr;

  const bool ok = s.Run(
      {
          [&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return false;
            title = box->windowTitle();
            text = box->text();
            application = box->windowModality() == Qt::ApplicationModal;
            stepByStep = s.Monitor<QRadioButton>("Option4")->isChecked();
            panelPc = s.Box("textPCh");
            heldAt = s.cpu().PC;
            tstatesHeld = s.cpu().TStates;
            shown.start();
            return true;
          },
          // While the box is open nothing runs.
          [&] { return shown.elapsed() > 100; },
          [&] {
            if (s.cpu().PC != heldAt || s.cpu().TStates != tstatesHeld) return false;
            box->button(QMessageBox::Ok)->click();
            return true;
          },
          // Then the run is paused where the report was made...
          [&] { return !QApplication::activeModalWidget() && s.emulator().debugger().Paused(); },
          [&] {
            if (s.cpu().PC != heldAt || s.cpu().TStates != tstatesHeld) return false;
            s.monitor().action(MonitorCommand::cContinue)->trigger();
            return true;
          },
          // ...and Continue goes on past it.
          [&] { return s.cpu().TStates != tstatesHeld && !s.Monitor<QRadioButton>("Option4")->isChecked(); },
      },
      &s.monitor());
  QVERIFY2(ok, qPrintable(text));
  QCOMPARE(title, QString("primo64a"));
  QVERIFY2(text.contains("Missing operate !") || text.contains("Illegal opcode !"), qPrintable(text));
  QVERIFY2(text.contains("\nED0\n") && text.endsWith("ED-0"), qPrintable(text));
  QVERIFY(!text.contains('\r'));
  QVERIFY(application);
  QVERIFY(stepByStep);
  QCOMPARE(panelPc, QString::fromStdString(Hex4(heldAt)));
  QVERIFY(!s.machine().isVisible());
}

void WindowsTest::registerEntryAndReset() {
  Session s(kKeyEchoRom);
  s.Type("textah", "3c", true);
  QCOMPARE(s.cpu().A, 60);
  QCOMPARE(s.Box("textA"), QString("255"));  // not redrawn until the next refresh
  s.Type("textiyh", "12G4", true);
  QCOMPARE(s.cpu().IY, 0x12);
  // Typing without Enter writes nothing.
  s.Type("textah", "7", false);
  QCOMPARE(s.cpu().A, 60);

  QTest::mouseClick(s.Monitor<QPushButton>("Command3"), Qt::LeftButton);
  QCOMPARE(s.cpu().A, 255);
  QCOMPARE(s.cpu().IY, 65535);
  QCOMPARE(s.Box("textah"), QString("FF"));
  QCOMPARE(s.Box("textiyh"), QString("FFFF"));
  QCOMPARE(s.Monitor<LinesView>("Picture11")->lines().size(), size_t{2});
}

void WindowsTest::registerEntryTooLargeIsRefused() {
  Session s(kKeyEchoRom);
  QString title;
  QString text;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    title = box->windowTitle();
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  s.Type("textah", "1FF", true);
  QCOMPARE(title, QString("primo64a"));
  QVERIFY2(text.contains("1FF"), qPrintable(text));
  QCOMPARE(s.cpu().A, 255);
  QVERIFY(!s.host().InModal());
}

void WindowsTest::nmiShowsAfterRefresh() {
  Session s(kKeyEchoRom);
  QTest::mouseClick(s.Monitor<QPushButton>("Command6"), Qt::LeftButton);
  QCOMPARE(s.cpu().PC, 0x66);
  QCOMPARE(s.cpu().SP, 65533);
  QCOMPARE(s.Box("textPCh"), QString("0000"));  // the panel is a snapshot
  s.emulator().monitor().ReDraw();
  QCOMPARE(s.Box("textPCh"), QString("0066"));
  QCOMPARE(s.Box("TextPC"), QString("102"));
  QCOMPARE(s.Box("textsph"), QString("FFFD"));
  // INT does nothing.
  QTest::mouseClick(s.Monitor<QPushButton>("Command5"), Qt::LeftButton);
  QCOMPARE(s.cpu().PC, 0x66);
}

void WindowsTest::hidePanelsAndBack() {
  Session s(kKeyEchoRom);
  auto* check2 = s.Monitor<QCheckBox>("Check2");
  const auto panelsHidden = [&](bool hidden) {
    for (const char* name : kHiddenPanels)
      if (s.Monitor<QGroupBox>(name)->isHidden() != hidden) return false;
    return true;
  };
  QVERIFY(panelsHidden(false));
  // On the box itself: the widget is wider than box and caption.
  const QPoint box(8, check2->height() / 2);
  QTest::mouseClick(check2, Qt::LeftButton, {}, box);
  QVERIFY(check2->isChecked());
  QVERIFY(panelsHidden(true));
  // The instruction panel and the window body stay.
  QVERIFY(!s.Monitor<QGroupBox>("InstructionPanel")->isHidden());
  QVERIFY(!s.Monitor<QLineEdit>("Text4")->isHidden());
  QVERIFY(s.Monitor<QLineEdit>("textInstCount")->isVisible());
  QTest::mouseClick(check2, Qt::LeftButton, {}, box);
  QVERIFY(!check2->isChecked());
  QVERIFY(panelsHidden(false));
}

void WindowsTest::hexMonitorScrollAndPeek() {
  Session s(CountingRom(256));
  auto* picture2 = s.Monitor<LinesView>("Picture2");
  s.Type("Text30", "16", true);
  QCOMPARE(picture2->lines().size(), size_t{11});
  QCOMPARE(QString::fromStdString(picture2->lines()[0]),
           QString("00010: 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F "));
  QCOMPARE(QString::fromStdString(picture2->lines()[10]).left(7), QString("000B0: "));

  // The scroll bar sets the address only; Enter shows the rows.
  s.Monitor<QScrollBar>("VScroll1")->setValue(2);
  QCOMPARE(s.Box("Text30"), QString("32"));
  QCOMPARE(QString::fromStdString(picture2->lines()[0]).left(7), QString("00010: "));
  QTest::keyClick(s.Monitor<QLineEdit>("Text30"), Qt::Key_Return);
  QCOMPARE(QString::fromStdString(picture2->lines()[0]).left(7), QString("00020: "));

  // With the box unticked Enter leaves the rows alone.
  QTest::mouseClick(s.Monitor<QCheckBox>("Check3"), Qt::LeftButton);
  s.Type("Text30", "64", true);
  QCOMPARE(QString::fromStdString(picture2->lines()[0]).left(7), QString("00020: "));

  s.Type("Text17", "200", false);
  QCOMPARE(s.Box("Text21"), QString("200"));
  // An emptied peek box reads "0" again.
  s.Type("Text17", "", false);
  QCOMPARE(s.Box("Text17"), QString("0"));
  QCOMPARE(s.Box("Text21"), QString("0"));
}

void WindowsTest::keysOnThePicture() {
  Session s(kKeyEchoRom);
  PictureView* picture = s.machine().picture();
  auto& port = s.cpu().PortIn;
  QTest::keyPress(picture, Qt::Key_A);
  QCOMPARE(port[14] & 1, 1);
  QTest::keyRelease(picture, Qt::Key_A);
  QCOMPARE(port[14] & 1, 0);
  QTest::keyPress(picture, Qt::Key_Shift, Qt::ShiftModifier);
  QCOMPARE(port[3] & 1, 1);
  QTest::keyRelease(picture, Qt::Key_Shift, Qt::NoModifier);
  QCOMPARE(port[3] & 1, 0);
  QTest::keyPress(picture, Qt::Key_Period, Qt::KeypadModifier);
  QCOMPARE(port[43] & 1, 1);
  QTest::keyPress(picture, Qt::Key_Control, Qt::ControlModifier);
  QCOMPARE(port[7] & 1, 1);
  // A key without a place of its own, Shift held: the emulated Shift.
  QTest::keyPress(picture, Qt::Key_F1, Qt::ShiftModifier);
  QCOMPARE(port[3] & 1, 1);
}

void WindowsTest::runControlMenusAndKeys() {
  Session s(kKeyEchoRom);
  QMenu* simulation = s.Monitor<QMenu>("cSimulation");
  QCOMPARE(ActionTexts(simulation->actions()),
           QStringList({"Continue", "Pause", "Step Into", "Step Over", "Step Out", "Run to Cursor",
                        "Toggle Breakpoint", "Record Trace\u2026", "Breakpoints\u2026", "Debugger\u2026"}));
  QCOMPARE(ActionTexts(s.Monitor<QMenu>("cHelp")->actions()), QStringList({"About", "Keyboard"}));
  QCOMPARE(s.monitor().runActions(), simulation->actions());
  QCOMPARE(s.monitor().action(MonitorCommand::cStepOut)->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F11));

  // "Debugger..." calls the hook when one is set, and nothing otherwise.
  s.monitor().action(MonitorCommand::cDebugger)->trigger();
  int opened = 0;
  s.monitor().openDebugger = [&] { ++opened; };
  s.monitor().action(MonitorCommand::cDebugger)->trigger();
  QCOMPARE(opened, 1);

  // F9 at PC sets a breakpoint and takes it away again; the machine window
  // keeps F9 for the machine.
  s.monitor().activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&s.monitor()));
  const DebugModel& model = s.emulator().debugger().Model();
  QTest::keyClick(&s.monitor(), Qt::Key_F9);
  QCOMPARE(model.Breakpoints().size(), size_t{1});
  QCOMPARE(model.Breakpoints()[0].address, 0);
  QTest::keyClick(&s.monitor(), Qt::Key_F9);
  QVERIFY(model.Breakpoints().empty());

  // "Step by Step" and STEP: one instruction; F11 the next, F10 over it,
  // F5 on; "HW -> Pause" in the machine window pauses and shows it.
  s.Monitor<QRadioButton>("Option4")->click();
  bool pausedShown = false;
  const bool ok = s.Run(
      {
          [&] { return s.emulator().debugger().Paused() && s.cpu().PC == 2; },
          [&] {
            if (s.Box("textPCh") != "0002") return false;  // panels refreshed after the step
            QTest::keyClick(&s.monitor(), Qt::Key_F11);
            return true;
          },
          [&] { return s.emulator().debugger().Paused() && s.cpu().PC == 5; },
          [&] {
            QTest::keyClick(&s.monitor(), Qt::Key_F10);
            return true;
          },
          [&] { return s.emulator().debugger().Paused() && s.cpu().PC == 7; },
          [&] {
            QTest::keyClick(&s.monitor(), Qt::Key_F5);
            return true;
          },
          [&] { return !s.emulator().debugger().Paused() && s.cpu().FrameCount >= 1; },
          [&] {
            s.MachineAction("xstart")->trigger();
            return true;
          },
          [&] {
            pausedShown = s.MachineAction("xstart")->isChecked() && s.Monitor<QRadioButton>("Option4")->isChecked();
            return s.emulator().debugger().Paused();
          },
      },
      &s.monitor());
  QVERIFY(ok);
  QVERIFY(pausedShown);
}

void WindowsTest::loadProgramSaveMemoryAndList2() {
  Session s(kKeyEchoRom, {{"prog.obj", QByteArray::fromHex("C30300C9")},
                          {"prog.sym", QByteArray("start\tEQU 00003H\n")}});
  s.monitor().chooseFile = [](MonitorCommand command) {
    return command == MonitorCommand::cLoadProgram ? QStringLiteral("prog.obj") : QStringLiteral("part.bin");
  };
  s.monitor().action(MonitorCommand::cLoadProgram)->trigger();
  QCOMPARE(s.cpu().Mem[3], 0xC9);
  QCOMPARE(s.emulator().debugger().Symbols().LabelAt(3), std::string("start"));

  // Save Memory: the range dialog, then the file.
  QTimer::singleShot(50, [] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    dialog->findChild<QLineEdit*>("SaveMemoryStart")->setText("1");
    dialog->findChild<QLineEdit*>("SaveMemoryEnd")->setText("start");
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  s.monitor().action(MonitorCommand::cSaveMemory)->trigger();
  QFile part("part.bin");
  QVERIFY(part.open(QIODevice::ReadOnly));
  QCOMPARE(part.readAll(), QByteArray::fromHex("0300C9"));

  // A double click on the empty List2 writes the (empty) list.
  QVERIFY(s.emulator().monitor().List2.empty());
  auto* list2 = s.Monitor<QListWidget>("List2");
  QTest::mouseDClick(list2->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
  QVERIFY(QFileInfo::exists("out.opc"));
}

void WindowsTest::machineMenusAndRenderOptions() {
  Session s(kKeyEchoRom);
  Primo64a& machine = s.emulator().machine();
  auto* timer2 = s.Machine<QTimer>("Timer2");
  QCOMPARE(timer2->interval(), 20);  // "50": the real speed
  s.MachineAction("set25")->trigger();
  QVERIFY(s.MachineAction("set25")->isChecked());
  QVERIFY(!s.MachineAction("set50")->isChecked());
  QCOMPARE(timer2->interval(), 40);
  // The monitor's "Real" paces at 50 frames a second whatever "FPS" says.
  s.Monitor<QRadioButton>("Option2")->click();
  QCOMPARE(timer2->interval(), 20);
  s.Monitor<QRadioButton>("Option3")->click();
  QCOMPARE(timer2->interval(), 40);
  // Choosing the checked "25" again keeps it checked.
  s.MachineAction("set25")->trigger();
  QVERIFY(s.MachineAction("set25")->isChecked());
  s.MachineAction("xsound")->trigger();
  QVERIFY(!s.MachineAction("xsound")->isChecked());
  QVERIFY(!machine.xsound);
  s.MachineAction("c50Hz")->trigger();
  QVERIFY(s.MachineAction("c50Hz")->isChecked());
  QVERIFY(machine.c50Hz);

  QTest::mouseClick(s.Machine<QRadioButton>("Option4"), Qt::LeftButton);
  QCOMPARE(machine.renderMode, RenderMode::DiBits);
  QVERIFY(!s.Machine<QRadioButton>("Option3")->isChecked());
  // A change made by the logic shows in the window.
  machine.renderMode = RenderMode::Disable;
  s.machine().Sync();
  QVERIFY(s.Machine<QRadioButton>("Option1")->isChecked());
  QVERIFY(!s.Machine<QRadioButton>("Option4")->isChecked());

  // The OUT hook's background toggle: black, then red, shown by the next
  // refresh of the window.
  machine.ToggleBackground();
  s.machine().Sync();
  QTRY_COMPARE(s.machine().client()->palette().color(QPalette::Window), QColor(0, 0, 0));
  machine.ToggleBackground();
  s.machine().Sync();
  QTRY_COMPARE(s.machine().client()->palette().color(QPalette::Window), QColor(255, 0, 0));
}

void WindowsTest::snapshotSaveChooseAndLoad() {
  Session s(kKeyEchoRom);
  s.cpu().A = 0x42;
  s.MachineAction("xpsssave")->trigger();
  QCOMPARE(QFileInfo("out.pss").size(), qint64{49702});

  auto* frame1 = s.Machine<ClickFrame>("Frame1");
  auto* file1 = s.Machine<QListWidget>("File1");
  s.MachineAction("xpssload")->trigger();
  QCOMPARE(s.cpu().A, 255);  // "Load PSS" resets first
  QVERIFY(!frame1->isHidden());
  QCOMPARE(file1->count(), 1);
  QCOMPARE(file1->item(0)->text(), QString("out.pss"));
  // A click on the frame outside the list closes it without loading.
  QTest::mouseClick(frame1, Qt::LeftButton, {}, QPoint(5, frame1->height() - 5));
  QVERIFY(frame1->isHidden());
  QCOMPARE(s.cpu().A, 255);

  s.MachineAction("xpssload")->trigger();
  QVERIFY(!frame1->isHidden());
  const QRect item = file1->visualItemRect(file1->item(0));
  QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, item.center());
  QVERIFY(frame1->isHidden());
  QCOMPARE(s.machine().focusWidget(), static_cast<QWidget*>(s.machine().picture()));  // keys go to the screen again
  QCOMPARE(s.cpu().A, 0x42);
  QCOMPARE(s.Box("textah"), QString("42"));  // the monitor refreshed after the load
}

void WindowsTest::programListAndMemoryDump() {
  Session s(kKeyEchoRom, {{"prog.obj", QByteArray::fromHex("010203")}});
  auto* file1 = s.Monitor<QListWidget>("File1");
  QCOMPARE(file1->count(), 1);
  QCOMPARE(file1->item(0)->text(), QString("prog.obj"));
  const QRect item = file1->visualItemRect(file1->item(0));
  QTest::mouseClick(file1->viewport(), Qt::LeftButton, {}, item.center());
  QCOMPARE(s.cpu().Mem[0], 1);
  QCOMPARE(s.cpu().Mem[2], 3);
  QVERIFY(file1->isHidden());

  s.Monitor<QAction>("cMemDump")->trigger();
  QFile dump("mem.bin");
  QVERIFY(dump.open(QIODevice::ReadOnly));
  const QByteArray bytes = dump.readAll();
  QCOMPARE(bytes.size(), 131072);
  QCOMPARE(bytes.left(3), QByteArray::fromHex("010203"));
}

void WindowsTest::toolsListSaveAndTraceLogBox() {
  Session s(kKeyEchoRom, {{"z80opcodes.txt", "00 NOP\r\n"}});
  s.Monitor<QAction>("cTools")->trigger();
  QVERIFY(QFileInfo::exists("z80opcodes2.txt"));

  s.emulator().monitor().List2 = {"NOP", " LD A,B "};
  s.monitor().Sync();
  auto* list2 = s.Monitor<QListWidget>("List2");
  QCOMPARE(list2->count(), 2);
  const QPoint first = list2->visualItemRect(list2->item(0)).center();
  QTest::mouseClick(list2->viewport(), Qt::LeftButton, {}, first);  // the press a double click starts with
  QTest::mouseDClick(list2->viewport(), Qt::LeftButton, {}, first);
  QFile out("out.opc");
  QVERIFY(out.open(QIODevice::ReadOnly));
  QCOMPARE(out.readAll(), QByteArray("  NOP\r\n  LD A,B\r\n"));

  // No "trace.log" here: the box says so and the tick goes away again.
  QString text;
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    text = box->text();
    box->button(QMessageBox::Ok)->click();
  });
  auto* check1 = s.Monitor<QCheckBox>("Check1");
  QTest::mouseClick(check1, Qt::LeftButton, {}, QPoint(8, check1->height() / 2));
  QVERIFY2(text.contains("trace.log"), qPrintable(text));
  QVERIFY(!check1->isChecked());
}

// LD A,5Ah against a reference that expects A = 00 and Z = 0: the two
// lines of the trace panel mark A's two columns and Z's, and the debugger
// window's status line names the line and the fields.
void WindowsTest::traceMismatchMarksItsColumns() {
  std::string reference(kTraceSampleLine);
  reference.replace(29, 2, "00");    // A, columns 30-31
  reference.replace(33, 1, "0");     // flag Z, column 34
  reference.replace(70, 4, "FFFF");  // SP as after power-on
  Session s(QByteArray::fromHex("3E5A18FE"), {{"trace.log", QByteArray::fromStdString(reference + "\r\n")}});
  DebuggerWindow debugger(s.emulator());
  s.Monitor<QCheckBox>("Check1")->click();
  QVERIFY(s.emulator().monitor().Check1);
  const QColor marked(255, 170, 90);
  std::vector<int> markedOk, markedState;
  QString status;
  const bool ok = s.Run(
      {
          [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box->text() != "LOG NOT EQUAL") return false;
            box->button(QMessageBox::Ok)->click();
            return true;
          },
          [&] {
            if (QApplication::activeModalWidget() || !s.emulator().debugger().Paused()) return false;
            markedOk = MarkedColumns(s.Monitor<QLineEdit>("textLOGok"), 50, marked);
            markedState = MarkedColumns(s.Monitor<QLineEdit>("textLOG"), 50, marked);
            debugger.Refresh();
            status = debugger.statusLine()->text();
            return true;
          },
      },
      &s.monitor());
  QVERIFY(ok);
  QCOMPARE(markedOk, (std::vector<int>{30, 31, 34}));
  QCOMPARE(markedState, (std::vector<int>{30, 31, 34}));
  QCOMPARE(status, QString("Paused: Trace mismatch at line 1: A expected 00, got 5A; flag Z expected 0, got 1"));
  // The boxes still hold the plain lines.
  QCOMPARE(s.Box("textLOGok").toStdString(), s.emulator().monitor().textLOGok);
  QCOMPARE(s.Box("textLOG").toStdString(), s.emulator().monitor().textLOG);
  // Once a line matches again the marks go.
  s.emulator().monitor().TraceDiffColumns.clear();
  s.monitor().Sync();
  QCOMPARE(MarkedColumns(s.Monitor<QLineEdit>("textLOG"), 50, marked), std::vector<int>{});
}

void WindowsTest::recordTraceCarriesACheckMark() {
  Session s(kKeyEchoRom);
  QAction* record = s.monitor().action(MonitorCommand::cRecordTrace);
  QString answer;
  int asked = 0;
  s.monitor().chooseFile = [&](MonitorCommand command) {
    ++asked;
    return command == MonitorCommand::cRecordTrace ? answer : QString();
  };
  // A cancelled dialog starts nothing and leaves no mark.
  record->trigger();
  QCOMPARE(asked, 1);
  QVERIFY(record->isCheckable());
  QVERIFY(!record->isChecked());
  answer = "rec.log";
  record->trigger();
  QVERIFY(record->isChecked());
  QVERIFY(s.emulator().monitor().RecordTraceChecked);
  // Chosen again it stops without asking, and the file is there.
  record->trigger();
  QCOMPARE(asked, 2);
  QVERIFY(!record->isChecked());
  QVERIFY(!s.emulator().monitor().RecordTraceChecked);
  QVERIFY(QFileInfo::exists("rec.log"));
}

void WindowsTest::closingIdleEndsTheProgram() {
  Session s(kKeyEchoRom);
  s.monitor().close();
  QVERIFY(s.host().QuitRequested());
  QVERIFY(!s.monitor().isVisible());
  QVERIFY(!s.machine().isVisible());
  // Once ending, a report shows nothing and returns at once.
  s.host().MessageBox("late", "");
  QVERIFY(!QApplication::activeModalWidget());
}

// The program's own path: the loop runs inside QApplication::exec, and
// closing a window must end both the loop and exec.
void WindowsTest::closingWhileRunningEndsTheEventLoop() {
  Session s(kKeyEchoRom);
  bool ranFrames = false;
  QTimer::singleShot(0, s.monitor().stepAction(), &QAction::trigger);
  QTimer::singleShot(300, &s.machine(), [&] {
    ranFrames = s.emulator().monitor().Running() && s.cpu().FrameCount > 0;
    s.machine().close();
  });
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(2); });
  watchdog.start(10000);
  const int code = QApplication::exec();
  watchdog.stop();
  QCOMPARE(code, 0);
  QVERIFY(ranFrames);
  QVERIFY(!s.emulator().monitor().Running());
  QVERIFY(!s.monitor().isVisible());
}

void WindowsTest::hostServices() {
  QtHost host;
  QElapsedTimer clock;
  clock.start();
  host.Tone(440, 30);  // silent without an audio device, but it still takes its time
  QVERIFY(clock.elapsed() >= 30);
  QVERIFY(clock.elapsed() < 2000);
  QVERIFY(!host.MidiOpen(-1));
  QVERIFY(!host.MidiOpen(100000));  // no such port: refused, nothing thrown
  host.MidiShortMsg(0x7F3C90);     // not open: ignored
  host.SetClipboardText("A:300");
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("A:300"));
}

int main(int argc, char** argv) {
  // The windows need no display; run offscreen unless told otherwise.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setApplicationName("primo64a");
  WindowsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "windows_test.moc"
