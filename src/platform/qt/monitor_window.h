// The monitor window "Z80 Core": register panels, flags, the instruction and
// counter panel, the hex monitor, peek, trace-log lines, speed panel, lists
// and the menu bar with "STEP". Mirrors a Z80mon and forwards its events.
#pragma once

#include <QList>
#include <QMainWindow>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "monitor/z80mon.h"

#include "platform/qt/mirror.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QTimer;

namespace primo {

class QtHost;

class MonitorWindow : public QMainWindow {
 public:
  MonitorWindow(Z80mon& monitor, QtHost& host, QWidget* parent = nullptr);
  ~MonitorWindow() override;

  // Copies the changed members into the widgets.
  void Sync();

  QAction* stepAction() const { return step_; }
  // The action of a menu entry (nullptr for the menu titles).
  QAction* action(MonitorCommand command) const;
  // The "Simulation" actions with their keys (F5, F9, F10, F11, Shift+F11):
  // another window adds them to itself to take the same keys.
  QList<QAction*> runActions() const;

  // "Simulation -> Debugger..." and "Breakpoints...": set by whoever owns
  // the debugger window; unset, the items do nothing ("Breakpoints..."
  // falls back on openDebugger).
  std::function<void()> openDebugger;
  std::function<void()> openBreakpoints;
  // Asks for the file of "Load Program" (open), "Save Memory" or "Record
  // Trace" (save); an empty result cancels. A file dialog unless a test replaces it.
  std::function<QString(MonitorCommand command)> chooseFile;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* Box(std::string_view name, std::string& member, int chars);
  // A panel that "Hide Panels" hides, with its caption.
  QGroupBox* Panel(size_t index);
  // A register panel: label, decimal box and hex box of each of its rows
  // of the register table.
  QGroupBox* RegisterPanel(size_t index);
  QWidget* BuildInterrupt();
  QWidget* BuildFlags(size_t index, int first);
  QWidget* BuildInstructionPanel();
  QWidget* BuildHexmon();
  QWidget* BuildTraceLog();
  QWidget* BuildSpeed();
  void BuildMenus();
  void WireRegisterEntry();
  // The items whose input comes from a dialog or another window.
  void AskTheDesktop(MonitorCommand command);
  QString ChooseFileDialog(MonitorCommand command);
  void AskSaveMemory();

  Z80mon& monitor_;
  QtHost& host_;
  Mirror mirror_;
  QAction* step_ = nullptr;
  std::map<MonitorCommand, QAction*> actions_;
  QListWidget* list2_ = nullptr;
  QTimer* timer1_ = nullptr;
};

}  // namespace primo
