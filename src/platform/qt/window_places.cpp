/*
 * Computes and remembers where the monitor and machine windows go. Place positions the monitor
 * first and passes it the machine's framed size hint, so room can be left for the machine. It then
 * places the machine relative to the monitor's resulting frame, so that order is required. Both
 * steps try Restore first, which rereads the INI file on every call. Save writes each normally
 * shown window's frame and size plus the last directory, and it refreshes usable_ from the write
 * status.
 */
#include "platform/qt/window_places.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>
#include <algorithm>

namespace primo {

namespace {

constexpr int kGap = 8;
// Narrower than this the monitor would be all scroll bars.
constexpr int kMonitorMinWidth = 360;
// A frame guessed before the window manager has drawn one.
constexpr QMargins kGuessedFrame(4, 30, 4, 4);

// Frame margins are the difference between frameGeometry and geometry; when the two are equal the
// window is not yet decorated, so a guess is used.
QMargins FrameOf(const QWidget* w) {
  const QRect frame = w->frameGeometry();
  const QRect inner = w->geometry();
  if (frame == inner) return kGuessedFrame;
  return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
          frame.bottom() - inner.bottom()};
}

QRect Available(const QWidget* w) {
  // Falls back to the primary screen, and to 1024×768 when there is no screen at all.
  const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

// The whole frame must lie inside one screen's available area; a frame straddling two screens is
// rejected.
bool FitsAScreen(const QRect& frame) {
  const QList<QScreen*> screens = QGuiApplication::screens();
  return std::any_of(screens.begin(), screens.end(),
                     [&frame](const QScreen* s) { return s->availableGeometry().contains(frame); });
}

}  // namespace

std::optional<QPoint> BesidePlace(const QRect& avoid, const QSize& size, const QRect& available, int gap) {
  const QPoint candidates[] = {
      {avoid.right() + 1 + gap, avoid.top()},
      {avoid.left() - gap - size.width(), avoid.top()},
      {avoid.left(), avoid.bottom() + 1 + gap},
      {avoid.left(), avoid.top() - gap - size.height()},
  };
  for (const QPoint& at : candidates) {
    // Slid along the side it is on, where that keeps it on the screen.
    const QRect slid = KeepOnScreen(QRect(at, size), available);
    // Sliding can push a frame into `avoid` or leave an oversized one partly off screen; in either
    // case the next side is tried.
    if (available.contains(slid) && !slid.intersects(avoid)) return slid.topLeft();
  }
  return std::nullopt;
}

QRect KeepOnScreen(const QRect& frame, const QRect& available) {
  QRect r = frame;
  // Right and bottom go first, then left and top, so a frame larger than the area ends up with its
  // top-left corner inside: a 500-tall frame in a 400-tall area sits at the top.
  if (r.right() > available.right()) r.moveRight(available.right());
  if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
  if (r.left() < available.left()) r.moveLeft(available.left());
  if (r.top() < available.top()) r.moveTop(available.top());
  return r;
}

WindowPlaces::WindowPlaces(QString file) : file_(std::move(file)) {
  // With no file, usable_ stays false, so nothing is restored.
  if (file_.isEmpty()) return;
  const QSettings settings(file_, QSettings::IniFormat);
  usable_ = settings.status() == QSettings::NoError;
  if (usable_) lastDirectory_ = settings.value("files/lastDirectory").toString();
}

std::optional<WindowPlaces::Remembered> WindowPlaces::Restore(const QString& window) const {
  if (!usable_) return std::nullopt;
  const QSettings settings(file_, QSettings::IniFormat);
  const QRect frame = settings.value(window + "/frame").toRect();
  const QSize size = settings.value(window + "/size").toSize();
  // A client size larger than its frame means the entry is inconsistent.
  if (!frame.isValid() || !size.isValid() || size.width() > frame.width() || size.height() > frame.height())
    return std::nullopt;
  if (!FitsAScreen(frame)) return std::nullopt;
  return Remembered{frame, size};
}

void WindowPlaces::Place(QWidget* monitor, QWidget* machine) {
  const QMargins frame = FrameOf(monitor);
  PlaceMonitor(monitor, machine->sizeHint().grownBy(frame));
  PlaceMachine(machine, monitor);
}

void WindowPlaces::PlaceMonitor(QWidget* monitor, QSize machineFrame) {
  if (const auto place = Restore("monitor")) {
    monitor->move(place->frame.topLeft());
    monitor->resize(place->size);
    return;
  }
  const QRect available = Available(monitor);
  const QMargins frame = FrameOf(monitor);
  QSize size = monitor->size().boundedTo(available.size().shrunkBy(frame));
  // Room for the machine window on the right, if the monitor can spare it.
  const int spare = available.width() - size.width() - frame.left() - frame.right() - kGap - machineFrame.width();
  // So the width becomes 1304, but never less than 360, even if the machine window then cannot fit
  // beside it.
  if (spare < 0) size.setWidth(std::max(size.width() + spare, kMonitorMinWidth));
  monitor->move(available.topLeft());
  monitor->resize(size);
}

void WindowPlaces::PlaceMachine(QWidget* machine, const QWidget* monitor) {
  const QMargins frame = FrameOf(monitor);
  // The monitor's outer rectangle, from its frame position and its size grown by the margins.
  const QRect monitorFrame = QRect(monitor->pos(), monitor->size().grownBy(frame));
  // A remembered machine place is dropped when it overlaps the monitor as placed now.
  if (const auto place = Restore("machine"); place && !place->frame.intersects(monitorFrame)) {
    machine->move(place->frame.topLeft());
    machine->resize(place->size);
    return;
  }
  const QRect available = Available(monitor);
  // The monitor's frame margins are used for the machine window too.
  const QSize size = machine->size().expandedTo(machine->sizeHint()).grownBy(frame);
  const auto beside = BesidePlace(monitorFrame, size, available, kGap);
  // No room anywhere: over the monitor's right edge, but whole on screen.
  machine->move(beside ? *beside : KeepOnScreen(QRect(monitorFrame.topRight(), size), available).topLeft());
}

void WindowPlaces::Save(const QWidget* monitor, const QWidget* machine) {
  if (file_.isEmpty()) return;
  // An unreadable file is replaced, not kept for ever.
  if (!usable_) QFile::remove(file_);
  QSettings settings(file_, QSettings::IniFormat);
  for (const auto& [name, w] : {std::pair{QString("monitor"), monitor}, std::pair{QString("machine"), machine}}) {
    // Hidden, minimized or full-screen windows keep whatever entries they had before.
    if (!w || !w->isVisible() || w->isFullScreen() || w->isMinimized()) continue;
    settings.setValue(name + "/frame", w->frameGeometry());
    settings.setValue(name + "/size", w->size());
  }
  settings.setValue("files/lastDirectory", lastDirectory_);
  settings.sync();
  // A failed write makes later Restore calls return nothing and makes the next Save remove the
  // file first.
  usable_ = settings.status() == QSettings::NoError;
}

}  // namespace primo
