// Small widgets the two windows need beyond Qt's own: a fixed-pitch text
// picture, the speed gauge, the emulated screen and a frame that reports
// clicks on itself. They only show what they are given and pass events on.
#pragma once

#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class QKeyEvent;

namespace primo {

// The font of the views that line characters up in columns (hex rows, trace
// lines): the first installed family, DejaVu Sans Mono first, in which every
// printable ASCII character has the same advance; the desktop's fixed font
// when none has. Asked by family, since the desktop's choice may be a font
// whose glyphs line up but which does not call itself fixed-pitch.
QFont FixedFont();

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

// The emulated screen. Shows a 0xFFRRGGBB pixel buffer as it is (the image
// wraps the buffer, no copy) and hands key presses and releases on.
class PictureView : public QWidget {
 public:
  using KeyHandler = std::function<void(QKeyEvent* event, bool press)>;
  PictureView(int width, int height, QWidget* parent = nullptr);
  // Re-wraps and repaints when `version` differs from the one shown.
  void SetPicture(const std::vector<uint32_t>& pixels, uint64_t version);
  void SetKeyHandler(KeyHandler handler) { keys_ = std::move(handler); }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QImage image_;
  uint64_t version_ = ~uint64_t{0};
  KeyHandler keys_;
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
