// The machine window "Primo A64": the emulated screen, the render options,
// the menus with their check marks, the snapshot chooser and the hidden
// display-base panel. Mirrors a Primo64a and forwards its events.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <memory>

#include "machine/primo64a.h"

#include "platform/qt/keymap.h"
#include "platform/qt/mirror.h"

class QAction;
class QFrame;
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
  // The thin frame around the picture, shown while the machine has the keyboard.
  QFrame* keyboardFrame() const { return keyboardFrame_; }

  // "Save Screenshot...": the picture as shown, as PNG. False (and a
  // message naming the file) when it cannot be written.
  bool SaveScreenshot(const QString& path);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildMenus();
  void Key(QKeyEvent* event, bool press);
  // Lets go of every key held in the machine.
  void ReleaseKeys();
  // The file items: a dialog, then the machine's own operation.
  void AskForAFile(MenuCommand command);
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
  QFrame* keyboardFrame_ = nullptr;
  HeldKeys held_;
  uint64_t shownVersion_ = ~uint64_t{0};
  std::unique_ptr<RefreshLimiter> background_;
};

}  // namespace primo
