#include "platform/qt/widgets.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace primo {

namespace {

// In order of preference; DejaVu comes with the install script.
constexpr const char* kFixedFamilies[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"};

bool HasEvenAdvances(const QFont& font) {
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(QLatin1Char(' '));
  for (char c = '!'; c <= '~'; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(c)) != advance) return false;
  return advance > 0;
}

}  // namespace

QFont FixedFont() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const char* family : kFixedFamilies) {
    if (!QFontDatabase::hasFamily(family)) continue;
    QFont font = system;
    font.setFamilies({family});
    if (HasEvenAdvances(font)) return font;
  }
  return system;
}

LinesView::LinesView(int visibleRows, int columns, QWidget* parent) : QFrame(parent) {
  setFont(FixedFont());
  setFrameShape(QFrame::Panel);
  setFrameShadow(QFrame::Sunken);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  const QFontMetrics metrics(font());
  const int margin = 2 * (frameWidth() + 2);
  setFixedSize(metrics.horizontalAdvance(QString(columns, QLatin1Char('0'))) + margin,
               metrics.lineSpacing() * visibleRows + margin);
}

void LinesView::SetLines(const std::vector<std::string>& lines) {
  lines_ = lines;
  update();
}

void LinesView::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  const QFontMetrics metrics(font());
  const int left = frameWidth() + 2;
  int y = frameWidth() + 2 + metrics.ascent();
  for (const std::string& line : lines_) {
    if (y - metrics.ascent() > height()) break;
    painter.drawText(left, y, QString::fromStdString(line));
    y += metrics.lineSpacing();
  }
}

Gauge::Gauge(int width, int height, QWidget* parent) : QWidget(parent) { setFixedSize(width, height); }

void Gauge::SetBarWidth(int width) {
  if (width == bar_) return;
  bar_ = width;
  update();
}

void Gauge::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(0, 0, std::clamp(bar_, 0, width()), height(), palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

PictureView::PictureView(int width, int height, QWidget* parent) : QWidget(parent) {
  setFixedSize(width, height);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(const std::vector<uint32_t>& pixels, uint64_t version) {
  if (version == version_) return;
  version_ = version;
  const int w = width();
  const int h = height();
  // Only a buffer of exactly our size is shown; anything else would be read
  // past its end.
  if (pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h)) {
    image_ = QImage();
  } else {
    image_ = QImage(reinterpret_cast<const uchar*>(pixels.data()), w, h, qsizetype{w} * 4, QImage::Format_RGB32);
  }
  update();
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (image_.isNull()) {
    painter.fillRect(rect(), Qt::black);
  } else {
    painter.drawImage(0, 0, image_);
  }
}

void PictureView::keyPressEvent(QKeyEvent* event) {
  if (keys_) keys_(event, true);
  QWidget::keyPressEvent(event);
}

void PictureView::keyReleaseEvent(QKeyEvent* event) {
  if (keys_) keys_(event, false);
  QWidget::keyReleaseEvent(event);
}

void ClickFrame::mousePressEvent(QMouseEvent* event) {
  QGroupBox::mousePressEvent(event);
  if (event->button() == Qt::LeftButton && click_) click_();
}

}  // namespace primo
