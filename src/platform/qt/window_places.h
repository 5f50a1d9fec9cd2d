// Where the two windows go. Places are remembered between runs in a
// settings file and restored only where they still fit one of the current
// screens (a corrupt file is ignored). Without a remembered place the
// monitor goes to the top left of its screen, no larger than the screen and
// leaving room for the machine window beside it; the machine window never
// goes over the monitor and its title bar is always on a screen.
#pragma once

#include <QRect>
#include <QString>
#include <optional>

class QWidget;

namespace primo {

// The top-left corner of a frame of `size` beside `avoid` (right, left,
// below, above, in that order) inside `available`, `gap` pixels apart;
// nothing when no side has room.
std::optional<QPoint> BesidePlace(const QRect& avoid, const QSize& size, const QRect& available, int gap);

// `frame` moved (not resized) as little as needed to lie in `available`, the
// top-left corner first, so a title bar is never off screen.
QRect KeepOnScreen(const QRect& frame, const QRect& available);

class WindowPlaces {
 public:
  // `file` is the settings file; empty remembers nothing between runs.
  explicit WindowPlaces(QString file = {});

  // Before the windows are first shown.
  void Place(QWidget* monitor, QWidget* machine);
  // Before they close: their places (not while full screen) and the last
  // directory of the file dialogs.
  void Save(const QWidget* monitor, const QWidget* machine);

  QString lastDirectory() const { return lastDirectory_; }
  void SetLastDirectory(const QString& directory) { lastDirectory_ = directory; }

 private:
  struct Remembered {
    QRect frame;  // with the window manager's frame, as it was
    QSize size;   // without it
  };
  std::optional<Remembered> Restore(const QString& window) const;
  void PlaceMonitor(QWidget* monitor, QSize machineFrame);
  void PlaceMachine(QWidget* machine, const QWidget* monitor);

  QString file_;
  QString lastDirectory_;
  bool usable_ = false;  // the file was read without error
};

}  // namespace primo
