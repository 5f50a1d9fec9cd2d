// Small widgets the two windows need beyond Qt's own: a fixed-pitch text
// picture, the speed gauge, the emulated screen and a frame that reports
// clicks on itself. They only show what they are given and pass events on.
#pragma once

#include <QFont>
#include <QElapsedTimer>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;
class QLineEdit;

namespace primo {

// The font of the views that line characters up in columns (hex rows, trace
// lines): the first installed family, DejaVu Sans Mono first, in which every
// printable ASCII character has the same advance; the desktop's fixed font
// when none has. Asked by family, since the desktop's choice may be a font
// whose glyphs line up but which does not call itself fixed-pitch.
QFont FixedFont();

// Puts `background` behind the characters of a line box at the 1-based
// `columns`, and takes it from all others; the box's text stays as it is.
void MarkColumns(QLineEdit* box, const std::vector<int>& columns, const QColor& background);

// A picture box that prints lines in a fixed-pitch font from the top; what
// does not fit stays out of view.
class LinesView : public QFrame {
 public:
  LinesView(int visibleRows, int columns, QWidget* parent = nullptr);
  void SetLines(const std::vector<std::string>& lines);
  const std::vector<std::string>& lines() const { return lines_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<std::string> lines_;
};

// The speed panel's gauge: an outline (`Shape1`) and a filled bar drawn over
// it (`Shape2`), both from the left.
class Gauge : public QWidget {
 public:
  Gauge(int width, int height, QWidget* parent = nullptr);
  void SetBarWidth(int width);
  int barWidth() const { return bar_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int bar_ = 0;
};

// Runs an action at most once per display refresh: a request soon after the
// last run waits for the rest of the interval, and any number of requests
// meanwhile run it once.
class RefreshLimiter {
 public:
  RefreshLimiter(QObject* owner, std::function<void()> action);
  void Request();

 private:
  void Run();

  std::function<void()> action_;
  QTimer* timer_;
  QElapsedTimer last_;
  int intervalMs_;
};

// The emulated screen. Paints the picture's layers, which it asks for when it
// paints, scaled by a whole factor to the widget's size (no smoothing);
// repaints at most once per display refresh however often the picture
// changes; hands key presses and releases on.
class PictureView : public QWidget {
 public:
  // The screen image drawn at `scale` times its size from the top-left, over
  // a backdrop of the whole picture (none: black).
  struct Layers {
    QImage screen;
    int scale = 2;
    QImage backdrop;
  };
  using Source = std::function<Layers()>;
  using KeyHandler = std::function<void(QKeyEvent* event, bool press)>;
  // `width` x `height`: the picture at its own size.
  PictureView(int width, int height, QWidget* parent = nullptr);
  void SetSource(Source source) { source_ = std::move(source); }
  void SetKeyHandler(KeyHandler handler) { keys_ = std::move(handler); }
  // The picture has changed: repaint, by the next display refresh.
  void PictureChanged() { refresh_.Request(); }
  // The largest whole factor at which the picture fits into `area` (at least 1).
  int FactorFor(QSize area) const;
  int factor() const { return FactorFor(size()); }
  QSize pictureSize() const { return picture_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QSize picture_;
  Source source_;
  KeyHandler keys_;
  RefreshLimiter refresh_;
};

// A group box that reports a mouse press on itself (not on its children).
class ClickFrame : public QGroupBox {
 public:
  using QGroupBox::QGroupBox;
  void SetClickHandler(std::function<void()> handler) { click_ = std::move(handler); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;

 private:
  std::function<void()> click_;
};

}  // namespace primo
