// The machine window "Primo A64": the emulated screen, the render options,
// the menus with their check marks, the snapshot chooser and the hidden
// display-base panel. Mirrors a Primo64a and forwards its events.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>

#include "platform/qt/mirror.h"

class QAction;
class QTimer;

namespace primo {

class Primo64a;
class PictureView;
class QtHost;
class RefreshLimiter;

class MachineWindow : public QMainWindow {
 public:
  MachineWindow(Primo64a& machine, QtHost& host, QWidget* parent = nullptr);
  ~MachineWindow() override;

  // Copies the changed members into the widgets.
  void Sync();

  PictureView* picture() const { return picture_; }
  QWidget* client() const { return client_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void Key(QKeyEvent* event, bool press);
  // The picture at the largest whole factor that fits the client, centred.
  void PlacePicture();

  Primo64a& machine_;
  QtHost& host_;
  Mirror mirror_;
  QWidget* client_ = nullptr;
  PictureView* picture_ = nullptr;
  QTimer* timer1_ = nullptr;
  QTimer* timer2_ = nullptr;
  bool x11ScanCodes_ = false;
  uint64_t shownVersion_ = ~uint64_t{0};
  std::unique_ptr<RefreshLimiter> background_;
};

}  // namespace primo
