// The third window, "Z80 Debugger": disassembly with a breakpoint margin,
// breakpoints list, status line, call stack, registers strip and memory
// pane, all painted from the views of monitor/debug_views.h. Commands go to
// the emulator's DebugController directly; the run loop carries them out.
//
// Create one per emulator at start-up (hidden). It watches the run from a
// timer, refreshes at every stop and step and once a second while running,
// and shows itself at the first stop at a breakpoint. ShowWindow() is what
// a "Debugger..." menu item calls.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QFrame>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "monitor/debug_views.h"
#include "monitor/z80mon.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QScrollBar;
class QTimer;
class QTreeWidget;

namespace primo {

class Emulator;

// Paints rows of spans with their attributes, in the fixed font; an optional
// left margin shows breakpoint marks. Reports clicks, the context menu and
// the wheel by row index; knows nothing of what the rows mean.
class RowsView : public QFrame {
 public:
  RowsView(int visibleRows, int columns, bool margin, QWidget* parent = nullptr);
  void SetRows(std::vector<ViewRow> rows);
  const std::vector<ViewRow>& rows() const { return rows_; }
  // Rows that fit the current height.
  int VisibleRows() const;
  // The top-left point of row `index`, in the margin or on the text.
  QPoint RowPoint(int index, bool inMargin) const;

  std::function<void(int row, bool inMargin)> onClick;
  std::function<void(int row, QPoint globalPos)> onContextMenu;
  std::function<void(int steps)> onWheel;  // positive: towards higher addresses
  std::function<void()> onResize;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int RowAt(int y) const;
  int Top() const;

  std::vector<ViewRow> rows_;
  int marginWidth_ = 0;
};

// Adds a breakpoint, watchpoint or port break. OK keeps the dialog open and
// says what is wrong while the entry is refused; nothing changes until it
// is accepted.
class BreakpointDialog : public QDialog {
 public:
  BreakpointDialog(DebugModel& model, const SymbolTable& symbols, int32_t address, QWidget* parent = nullptr);

  QComboBox* kind() const { return kind_; }
  QLineEdit* where() const { return where_; }
  QLineEdit* condition() const { return condition_; }
  QLineEdit* ignoreCount() const { return ignore_; }
  QComboBox* access() const { return access_; }
  QLabel* error() const { return error_; }
  // What OK does: adds the entry and closes, or shows why not.
  void TryAccept();

 private:
  DebugModel& model_;
  const SymbolTable& symbols_;
  QComboBox* kind_;
  QLineEdit* where_;
  QLineEdit* condition_;
  QLineEdit* ignore_;
  QComboBox* access_;
  QLabel* error_;
};

class DebuggerWindow : public QWidget {
 public:
  explicit DebuggerWindow(Emulator& emulator, QWidget* parent = nullptr);
  ~DebuggerWindow() override;

  // Shows the window in front, current.
  void ShowWindow();
  // Rebuilds every pane from the machine's state.
  void Refresh();
  // The timer's check: a new stop or step refreshes and may open the window.
  void Poll();

  // The monitor's own run commands, when the program joins the windows: they
  // keep the "Speed" options in step and start the loop. Unset (the tests),
  // the commands go to the run control directly.
  std::function<void(MonitorCommand)> runCommand;
  // The selected line changed (-1: none).
  std::function<void(int32_t)> onSelect;

  // ---- commands (buttons, F-keys, menus) ----
  void ContinueRun();
  void PauseRun();
  void StepInto();
  void StepOver();
  void StepOut();
  // F9: at the selected line, or at PC when none is selected.
  void ToggleBreakpoint();
  void ToggleBreakpointAt(int32_t address);
  void RunToCursor();
  // An address or label; says why when it is neither.
  void GoTo(const std::string& text);
  BreakpointDialog* OpenAddDialog();
  void RemoveSelectedBreakpoint();
  void WriteMemory();

  // ---- for the tests ----
  RowsView* disassembly() const { return code_; }
  RowsView* registers() const { return registers_; }
  RowsView* callStack() const { return stack_; }
  RowsView* memory() const { return memory_; }
  QTreeWidget* breakpointList() const { return breakpoints_; }
  QLabel* statusLine() const { return status_; }
  QLabel* message() const { return message_; }
  QAction* runToCursorAction() const { return runToCursor_; }
  QComboBox* memoryFollow() const { return follow_; }
  QLineEdit* memoryAddress() const { return memoryAddress_; }
  QLineEdit* editAddress() const { return editAddress_; }
  QLineEdit* editBytes() const { return editBytes_; }
  int32_t selected() const { return selected_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Whether the machine stands still: paused, or the run not started.
  bool Paused() const;
  void Say(const std::string& message);
  void RefreshCode();
  void RefreshBreakpoints();
  void RefreshMemory();
  // After a command: a step runs at once when no run loop would carry it out.
  void AfterCommand();

  Emulator& emulator_;
  DebugController& debug_;
  RowsView* code_;
  QScrollBar* codeScroll_;
  QLineEdit* goTo_;
  RowsView* registers_;
  RowsView* stack_;
  QTreeWidget* breakpoints_;
  QLabel* status_;
  QLabel* message_;
  RowsView* memory_;
  QComboBox* follow_;
  QLineEdit* memoryAddress_;
  QLineEdit* editAddress_;
  QLineEdit* editBytes_;
  QAction* runToCursor_;
  QAction* toggle_;
  QTimer* poll_;

  int32_t codeStart_ = 0;
  bool followPc_ = true;
  int32_t selected_ = -1;
  int32_t memoryFixed_ = 0;
  RegisterWatch watch_;
  std::vector<std::string> shownBreakpoints_;
  // What the last poll saw: paused, the stop, PC and T-states.
  std::vector<int64_t> seen_;
  QElapsedTimer lastRefresh_;
  bool openedAtBreakpoint_ = false;
};

}  // namespace primo
