// The monitor window "Z80 Core": register panels, flags, the instruction and
// counter panel, the hex monitor, peek, trace-log lines, speed panel, lists
// and the menu bar with "STEP". Mirrors a Z80mon and forwards its events.
#pragma once

#include <QMainWindow>
#include <string>
#include <string_view>

#include "platform/qt/mirror.h"

class QAction;
class QGroupBox;
class QLineEdit;
class QTimer;

namespace primo {

class QtHost;
class Z80mon;

class MonitorWindow : public QMainWindow {
 public:
  MonitorWindow(Z80mon& monitor, QtHost& host, QWidget* parent = nullptr);
  ~MonitorWindow() override;

  // Copies the changed members into the widgets.
  void Sync();

  QAction* stepAction() const { return step_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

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

  Z80mon& monitor_;
  QtHost& host_;
  Mirror mirror_;
  QAction* step_ = nullptr;
  QTimer* timer1_ = nullptr;
};

}  // namespace primo
