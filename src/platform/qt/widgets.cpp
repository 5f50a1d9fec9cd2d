/*
 * Implements the small widgets the two windows use. FixedFont tests candidate families for equal
 * character advances, and MarkColumns highlights columns through input-method attributes.
 * LinesView, Gauge and PictureView paint what they are given. PictureView owns a RefreshLimiter
 * whose single-shot timer merges many PictureChanged calls into update() calls spaced one display
 * refresh apart. Its paintEvent then pulls the Layers from the source callback. Key events and
 * left clicks go to callbacks set by the owner, and only when one is set.
 */
#include "platform/qt/widgets.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

namespace primo {

namespace {

// In order of preference; DejaVu comes with the install script.
constexpr const char* kFixedFamilies[] = {"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono"};

// Compares each printable ASCII advance from '!' to '~' with the space's; a zero-width space fails
// even when all the advances match.
bool HasEvenAdvances(const QFont& font) {
  const QFontMetrics metrics(font);
  const int advance = metrics.horizontalAdvance(QLatin1Char(' '));
  for (char c = '!'; c <= '~'; ++c)
    if (metrics.horizontalAdvance(QLatin1Char(c)) != advance) return false;
  return advance > 0;
}

}  // namespace

void MarkColumns(QLineEdit* box, const std::vector<int>& columns, const QColor& background) {
  // A line box takes character formats only as input-method attributes,
  // placed relative to the cursor; they leave the text alone, and an event
  // without any clears them.
  QTextCharFormat format;
  format.setBackground(background);
  QList<QInputMethodEvent::Attribute> attributes;
  // Groups consecutive columns into runs so that each run becomes one attribute; columns {3,4,5,9}
  // give runs 3–5 and 9.
  for (size_t first = 0; first < columns.size();) {
    size_t last = first;
    while (last + 1 < columns.size() && columns[last + 1] == columns[last] + 1) ++last;
    // The start is 0-based and relative to the cursor: a run at columns 3–5 with the cursor at 10
    // starts at 3-1-10 = -8, with length 3.
    attributes << QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat,
                                               columns[first] - 1 - box->cursorPosition(),
                                               columns[last] - columns[first] + 1, format);
    first = last + 1;
  }
  QInputMethodEvent event(QString(), attributes);
  QCoreApplication::sendEvent(box, &event);
}

QFont FixedFont() {
  const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  for (const char* family : kFixedFamilies) {
    if (!QFontDatabase::hasFamily(family)) continue;
    // Only the family changes; the system font's size and style are kept.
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
  // The frame plus 2 pixels of padding, on both sides.
  const int margin = 2 * (frameWidth() + 2);
  // The width of `columns` zeros, which in an even-advance font is columns times one advance.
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
    // Stops at the first line whose top is below the widget; long lines are clipped by the painter
    // on the right.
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
  // The bar is clamped to 0..width, so a negative width draws no bar and an oversized one fills
  // it; the outline is drawn afterwards, over the bar.
  painter.fillRect(0, 0, std::clamp(bar_, 0, width()), height(), palette().color(QPalette::Highlight));
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawRect(0, 0, width() - 1, height() - 1);
}

RefreshLimiter::RefreshLimiter(QObject* owner, std::function<void()> action)
    : action_(std::move(action)), timer_(new QTimer(owner)) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double hz = screen ? screen->refreshRate() : 60.0;
  // 60 Hz gives 16 ms and 144 Hz gives 6 ms; the result is clamped to 4..50 ms, and a reported
  // rate of 0 counts as 1 Hz, giving 50 ms.
  intervalMs_ = std::clamp(static_cast<int>(1000.0 / std::max(hz, 1.0)), 4, 50);
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, owner, [this] { Run(); });
}

void RefreshLimiter::Request() {
  if (timer_->isActive()) return;  // already due
  // The first request, or one after a whole interval, runs at once; otherwise it waits for the
  // rest: interval 16 and 5 elapsed start an 11 ms timer.
  const qint64 wait = last_.isValid() ? intervalMs_ - last_.elapsed() : 0;
  if (wait <= 0) {
    Run();
  } else {
    timer_->start(static_cast<int>(wait));
  }
}

void RefreshLimiter::Run() {
  // Restarted before the action, so the interval counts from the start of the last run.
  last_.restart();
  action_();
}

PictureView::PictureView(int width, int height, QWidget* parent)
    : QWidget(parent), picture_(width, height), refresh_(this, [this] { update(); }) {
  resize(width, height);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

int PictureView::FactorFor(QSize area) const {
  // A 256×192 picture in an 800×500 area gives min(3,2) = 2; an area smaller than the picture
  // still gives 1.
  return std::max(1, std::min(area.width() / picture_.width(), area.height() / picture_.height()));
}

void PictureView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Whole factors only, and no smoothing: every emulated pixel becomes a
  // square of equal host pixels.
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  const Layers layers = source_ ? source_() : Layers{};
  const int k = factor();
  const QRect whole(QPoint(0, 0), picture_ * k);
  // The scaled screen is narrower than the picture, so something must show beside it.
  const bool corner = layers.scale * layers.screen.width() < picture_.width();
  // Black goes under anything that would not cover the whole widget: no screen, a corner without a
  // backdrop, or a widget that is not an exact multiple of the picture. WA_OpaquePaintEvent means
  // Qt does not clear it.
  if (layers.screen.isNull() || (corner && layers.backdrop.isNull()) || whole.size() != size())
    painter.fillRect(rect(), Qt::black);
  if (layers.screen.isNull()) return;
  if (corner && !layers.backdrop.isNull()) painter.drawImage(whole, layers.backdrop);
  // A 128-wide screen at scale 2 and factor 3 is drawn 768 pixels wide.
  painter.drawImage(QRect(QPoint(0, 0), layers.screen.size() * (layers.scale * k)), layers.screen);
}

void PictureView::keyPressEvent(QKeyEvent* event) {
  // The handler runs first, then the base class still gets the event.
  if (keys_) keys_(event, true);
  QWidget::keyPressEvent(event);
}

void PictureView::keyReleaseEvent(QKeyEvent* event) {
  if (keys_) keys_(event, false);
  QWidget::keyReleaseEvent(event);
}

void ClickFrame::mousePressEvent(QMouseEvent* event) {
  QGroupBox::mousePressEvent(event);
  // The base class handles the press first; only the left button calls the handler.
  if (event->button() == Qt::LeftButton && click_) click_();
}

}  // namespace primo
