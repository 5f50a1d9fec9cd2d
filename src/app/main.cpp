// primo64a: the Primo A64 emulator and its Z80 monitor, as two Qt windows.
// The monitor's start-up loads "primo64a.rom" from the current directory.
// A file given on the command line (a .pss snapshot, an .obj program or a
// .rom image) is opened once the machine has started. The windows' places
// are remembered in the user's settings.
//
// For documentation pictures only: --screenshot FILE saves the screen with
// both windows, --screenshot-monitor FILE the monitor window alone, after
// --run has pressed "STEP" (if given) and --after MS milliseconds (default
// 3000) have passed; then the program ends.
#include <QAction>
#include <optional>
#include <QApplication>
#include <QCommandLineParser>
#include <QPixmap>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <cstdio>

#include "program/emulator.h"
#include "platform/qt/debugger_window.h"
#include "platform/qt/machine_window.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/open_file.h"
#include "platform/qt/qt_host.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("primo64a");

  QCommandLineParser parser;
  parser.addHelpOption();
  const QCommandLineOption screenshot("screenshot", "Save the screen with both windows to FILE and exit.", "FILE");
  const QCommandLineOption screenshotMonitor("screenshot-monitor", "Save the monitor window to FILE and exit.",
                                             "FILE");
  const QCommandLineOption run("run", "Press \"STEP\" at once (with --screenshot).");
  const QCommandLineOption after("after", "Wait MS milliseconds before the screenshots (default 3000).", "MS",
                                 "3000");
  parser.addOptions({screenshot, screenshotMonitor, run, after});
  parser.addPositionalArgument("FILE", "A snapshot (.pss), program (.obj) or ROM image (.rom) to open.", "[FILE]");
  parser.process(app);
  if (parser.positionalArguments().size() > 1) {
    std::fprintf(stderr, "primo64a: give at most one FILE\n");
    return 2;
  }

  primo::QtHost host;
  primo::Emulator emulator(host);
  primo::MonitorWindow monitor(emulator.monitor(), host);
  primo::MachineWindow machine(emulator.machine(), host);
  host.Attach(&monitor, &machine);
  host.RememberPlaces(QSettings(QSettings::IniFormat, QSettings::UserScope, "primo64a", "primo64a").fileName());
  host.SetOpenFile([&](const std::string& path) { primo::OpenFile(emulator, host, path); });
  // Hidden until asked for, or until the run first stops at a breakpoint.
  primo::DebuggerWindow debugger(emulator);
  monitor.openDebugger = [&] { debugger.ShowWindow(); };
  debugger.runCommand = [&](primo::MonitorCommand command) {
    if (QAction* action = monitor.action(command)) action->trigger();
  };
  debugger.onSelect = [&](int32_t address) {
    emulator.monitor().DebuggerCursor = address >= 0 ? std::optional<int32_t>(address) : std::nullopt;
  };
  emulator.Start();
  if (host.QuitRequested()) return 0;
  if (!parser.positionalArguments().isEmpty()) {
    host.Handle([&] { host.OpenFile(parser.positionalArguments().front().toStdString()); });
    if (host.QuitRequested()) return 0;
  }

  int status = 0;
  if (parser.isSet(screenshot) || parser.isSet(screenshotMonitor)) {
    bool ok = false;
    const int delay = parser.value(after).toInt(&ok);
    QTimer::singleShot(ok && delay >= 0 ? delay : 3000, &app, [&] {
      if (parser.isSet(screenshot)) {
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        if (!screen.save(parser.value(screenshot))) status = 1;
      }
      if (parser.isSet(screenshotMonitor) && !monitor.grab().save(parser.value(screenshotMonitor))) status = 1;
      if (status != 0) std::fprintf(stderr, "primo64a: cannot write the screenshot\n");
      host.Quit();
    });
    if (parser.isSet(run)) monitor.stepAction()->trigger();
  }
  const int code = QApplication::exec();
  return status != 0 ? status : code;
}
