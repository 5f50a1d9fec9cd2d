/*
 * Builds the Primo A64 machine window and keeps it in step with a Primo64a. The constructor
 * creates every widget and registers a Mirror binding for each one. Sync then copies changed
 * machine members back into the widgets, in the order the bindings were registered. Every user
 * action is wrapped in a lambda and passed to host_.Handle, so the machine's handlers run there
 * and never straight from Qt. Keys follow their own path: from the PictureView's key handler
 * through VirtualKeyFromQt and HeldKeys to Picture1_KeyDown or Picture1_KeyUp.
 */
#include "platform/qt/machine_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <span>

#include "machine/primo64a.h"
#include "platform/qt/keymap.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/widgets.h"
#include "platform/qt/window_places.h"
#include "program/png_writer.h"

namespace primo {

namespace {
// The designed client area in pixels. The minimum size keeps the client at least this large.
constexpr int kClientWidth = 561;
constexpr int kClientHeight = 433;
// The picture's top-left corner in the client at its smallest size. PlacePicture keeps it there
// whenever the area has no room to centre it.
constexpr int kPictureLeft = 24;
constexpr int kPictureTop = 24;
// The margins right of and below the picture at its own size.
constexpr int kPictureRight = kClientWidth - kPictureLeft - kPictureWidth;
// The margin below the picture, kept in every window size.
constexpr int kPictureBottom = kClientHeight - kPictureTop - kPictureHeight;
// Timer1 ticks once a second.
constexpr int kTimer1Ms = 1000;
// Left edges of the four render options.
constexpr int kOptionLeft[] = {248, 304, 368, 424};
// How far the keyboard frame reaches beyond the picture on each side.
constexpr int kKeyboardFrameWidth = 2;

// Unpacks a 0xRRGGBB value. For example, 0x123456 gives red 0x12, green 0x34 and blue 0x56. Bits
// above the lowest 24 are ignored.
QColor FromRgb(uint32_t rgb) { return QColor::fromRgb((rgb >> 16) & 255, (rgb >> 8) & 255, rgb & 255); }

// The machine's pixels as an image, without a copy; the span outlives it.
QImage Wrap(std::span<const uint32_t> pixels, int width, int height) {
  // A span whose length does not match width × height gives a null image rather than a read past
  // its end.
  if (pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height)) return {};
  // Each 32-bit pixel is read as 0xffRRGGBB, with a stride of width × 4 bytes. The image borrows
  // the buffer and does not own it.
  return QImage(reinterpret_cast<const uchar*>(pixels.data()), width, height, qsizetype{width} * 4,
                QImage::Format_RGB32);
}
}  // namespace

MachineWindow::MachineWindow(Primo64a& machine, QtHost& host, QWidget* parent)
    : QMainWindow(parent), machine_(machine), host_(host) {
  setObjectName("Primo64a");
  const QString platform = QGuiApplication::platformName();
  // Only on xcb and wayland is nativeScanCode an X11/evdev key code. On other platforms Key passes
  // 0, so VirtualKeyFromQt skips its position tables there.
  x11ScanCodes_ = platform == QLatin1String("xcb") || platform == QLatin1String("wayland");

  client_ = new QWidget(this);
  client_->setObjectName("client");
  client_->setMinimumSize(kClientWidth, kClientHeight);
  client_->setAutoFillBackground(true);
  // The filter lets eventFilter re-place the picture when the client is resized.
  client_->installEventFilter(this);
  setCentralWidget(client_);

  picture_ = new PictureView(kPictureWidth, kPictureHeight, client_);
  picture_->setObjectName("Picture1");
  picture_->move(kPictureLeft, kPictureTop);
  // Keys reach Key through the picture, which is the only widget that can hold focus.
  picture_->SetKeyHandler([this](QKeyEvent* event, bool press) { Key(event, press); });
  // The filter lets eventFilter show and hide the keyboard frame on focus changes and move it
  // along with the picture.
  picture_->installEventFilter(this);
  keyboardFrame_ = new QFrame(client_);
  keyboardFrame_->setObjectName("KeyboardFrame");
  keyboardFrame_->setAutoFillBackground(true);
  QPalette highlight = keyboardFrame_->palette();
  // The frame fills with the palette's highlight colour.
  highlight.setColor(QPalette::Window, highlight.color(QPalette::Highlight));
  keyboardFrame_->setPalette(highlight);
  keyboardFrame_->hide();
  // The frame is lowered beneath the picture, so only its 2-pixel rim shows.
  keyboardFrame_->lower();
  // Converting the last frame's screen happens here, when it is painted.
  picture_->SetSource([this] {
    const PictureLayers& layers = machine_.Layers();
    // The screen at its own size, its scale, and the backdrop at full picture size are each
    // wrapped without a copy. Either one becomes a null image if its buffer has the wrong length.
    return PictureView::Layers{Wrap(layers.screen, kScreenWidth, kScreenHeight), layers.scale,
                               Wrap(layers.backdrop, kPictureWidth, kPictureHeight)};
  });
  // Runs when Request is called. It changes the palette only when the colour differs, so a
  // repeated request costs only a comparison.
  background_ = std::make_unique<RefreshLimiter>(this, [this] {
    const QColor colour = FromRgb(machine_.BackColor);
    if (client_->palette().color(QPalette::Window) == colour) return;
    QPalette palette = client_->palette();
    palette.setColor(QPalette::Window, colour);
    client_->setPalette(palette);
  });

  // kOptionLeft has four entries, so kOptionButtons must not have more.
  for (size_t i = 0; i < kOptionButtons.size(); ++i) {
    const OptionButton& option = kOptionButtons[i];
    auto* radio = new QRadioButton(ToQString(std::string(option.caption)), client_);
    radio->setObjectName(ToQString(std::string(option.name)));
    // The keyboard stays with the machine whatever is clicked.
    radio->setFocusPolicy(Qt::NoFocus);
    // Sizing to the caption makes geometry().right() the real right edge, which the next loop
    // relies on.
    radio->adjustSize();
    radio->move(kOptionLeft[i], 0);
    const RenderMode mode = option.mode;
    // The option shows as checked when renderMode equals its mode. A click sets renderMode through
    // host_.Handle, and the next Sync sets the check marks.
    mirror_.Check(
        radio, [this, mode] { return machine_.renderMode == mode; },
        [this, mode](bool) { host_.Handle([this, mode] { machine_.renderMode = mode; }); });
  }
  // Later options start where the earlier ones end when the font is wide.
  for (size_t i = 1; i < kOptionButtons.size(); ++i) {
    auto* prev = client_->findChild<QRadioButton*>(ToQString(std::string(kOptionButtons[i - 1].name)));
    auto* radio = client_->findChild<QRadioButton*>(ToQString(std::string(kOptionButtons[i].name)));
    // Each option keeps at least a 2-pixel gap after the one before it. For example, if the
    // previous option ends at x = 310 and this one is placed at 304, it moves to 312. Options are
    // processed left to right, so a push carries on down the row.
    radio->move(std::max(radio->x(), prev->geometry().right() + 2), 0);
  }

  // Snapshot chooser, over the top-left part of the picture when shown.
  auto* frame1 = new ClickFrame(ToQString(std::string(Primo64a::Frame1Caption)), client_);
  frame1->setObjectName("Frame1");
  // Covers the top-left area above the picture when shown.
  frame1->setGeometry(0, 0, 281, 289);
  frame1->setAutoFillBackground(true);
  // A click on the frame itself goes to Frame1_Click.
  frame1->SetClickHandler([this] { host_.Handle([this] { machine_.Frame1_Click(); }); });
  auto* file1 = new QListWidget(frame1);
  file1->setObjectName("File1");
  file1->setGeometry(16, 24, 241, 240);
  mirror_.List(file1, machine_.File1);
  connect(file1, &QListWidget::itemClicked, this, [this, file1](QListWidgetItem* item) {
    const int row = file1->row(item);
    // The row is checked against File1 because the list can be out of step with the member until
    // the next Sync.
    if (row < 0 || static_cast<size_t>(row) >= machine_.File1.size()) return;
    // The name is copied here, so the handler lambda owns its string.
    const std::string name = machine_.File1[static_cast<size_t>(row)];
    host_.Handle([this, name] { machine_.File1_Click(name); });
  });
  // Hiding it hands the focus on along the tab chain, back to Picture1.
  mirror_.Visible(frame1, [this] { return machine_.Frame1Visible; });

  // Display-base panel; nothing shows it, but it is part of the window.
  auto* frame2 = new QGroupBox(client_);
  frame2->setObjectName("Frame2");
  frame2->setGeometry(8, 360, 305, 65);
  frame2->setAutoFillBackground(true);
  auto* text1 = new QLineEdit(frame2);
  text1->setObjectName("Text1");
  text1->setGeometry(8, 8, 64, 22);
  mirror_.Edit(text1, machine_.Text1);
  auto* hscroll1 = new QScrollBar(Qt::Horizontal, frame2);
  hscroll1->setObjectName("HScroll1");
  hscroll1->setGeometry(8, 36, 180, 18);
  hscroll1->setRange(Primo64a::HScroll1Min, Primo64a::HScroll1Max);
  // Only dragging the thumb has a handler; arrows and track just move it.
  connect(hscroll1, &QScrollBar::valueChanged, this, [this](int value) { machine_.HScroll1 = value; });
  // sliderMoved fires only while the thumb is dragged, and that alone calls HScroll1_Scroll.
  connect(hscroll1, &QScrollBar::sliderMoved, this,
          [this](int value) { host_.Handle([this, value] { machine_.HScroll1_Scroll(value); }); });
  mirror_.Custom([this, hscroll1] {
    if (hscroll1->value() == machine_.HScroll1) return;
    // Blocking signals stops the setValue that follows from firing valueChanged and sliderMoved
    // back into the machine.
    const QSignalBlocker blocker(hscroll1);
    hscroll1->setValue(machine_.HScroll1);
  });
  auto* command1 = new QPushButton(ToQString(std::string(Primo64a::Command1Caption)), frame2);
  command1->setObjectName("Command1");
  command1->setGeometry(80, 6, 48, 26);
  connect(command1, &QPushButton::clicked, this, [this] { host_.Handle([this] { machine_.Command1_Click(); }); });
  auto* command2 = new QPushButton(ToQString(std::string(Primo64a::Command2Caption)), frame2);
  command2->setObjectName("Command2");
  command2->setGeometry(132, 6, 40, 26);
  connect(command2, &QPushButton::clicked, this, [this] { host_.Handle([this] { machine_.Command2_Click(); }); });
  auto* text2 = new QLineEdit(frame2);
  text2->setObjectName("Text2");
  text2->setGeometry(196, 8, 40, 22);
  mirror_.Edit(text2, machine_.Text2);
  auto* text3 = new QLineEdit(frame2);
  text3->setObjectName("Text3");
  text3->setGeometry(240, 8, 56, 22);
  QPalette green = text3->palette();
  green.setColor(QPalette::Base, QColor(0, 255, 0));
  // Text3's background is drawn green.
  text3->setPalette(green);
  mirror_.Edit(text3, machine_.Text3);
  auto* label1 = new QLabel(ToQString(std::string(Primo64a::Label1Caption)), frame2);
  label1->setObjectName("Label1");
  label1->setGeometry(196, 36, 60, 18);
  mirror_.Visible(frame2, [this] { return machine_.Frame2Visible; });

  // Nothing but the picture takes the keyboard.
  for (QWidget* child : client_->findChildren<QWidget*>())
    if (child != picture_) child->setFocusPolicy(Qt::NoFocus);

  // The menus bind their check marks through mirror_ like the widgets above.
  BuildMenus();

  mirror_.Custom([this] {
    const QString caption = ToQString(machine_.Caption);
    // The title is set only when it has changed.
    if (windowTitle() != caption) setWindowTitle(caption);
  });
  // Port 30 may flip the colour thousands of times a frame; the window shows
  // the latest colour, and the latest picture, once per display refresh.
  mirror_.Custom([this] {
    // Only a mismatch makes a request. The RefreshLimiter then applies the latest BackColor once.
    if (client_->palette().color(QPalette::Window) != FromRgb(machine_.BackColor)) background_->Request();
  });
  mirror_.Custom([this] {
    // shownVersion_ starts at all ones, so the first pass repaints unless PictureVersion happens
    // to equal that value.
    if (shownVersion_ == machine_.PictureVersion) return;
    shownVersion_ = machine_.PictureVersion;
    picture_->PictureChanged();
  });
  mirror_.Custom([this] {
    // Nothing happens while the window is hidden. The WindowStateChange handling in changeEvent
    // writes the real state back into the machine once it is visible.
    if (isFullScreen() == machine_.FullScreen || !isVisible()) return;
    if (machine_.FullScreen) {
      showFullScreen();
    } else {
      showNormal();
    }
  });

  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  connect(timer1_, &QTimer::timeout, this, [this] {
    // Ticks that arrive while a modal dialog runs are dropped, not queued.
    if (!host_.InModal()) host_.Handle([this] { machine_.Timer1_Timer(); });
  });
  timer1_->start(kTimer1Ms);
  timer2_ = new QTimer(this);
  timer2_->setObjectName("Timer2");
  // PreciseTimer keeps Timer2's short frame interval close to what was asked for.
  timer2_->setTimerType(Qt::PreciseTimer);
  connect(timer2_, &QTimer::timeout, this, [this] {
    if (!host_.InModal()) host_.Handle([this] { machine_.Timer2_Timer(); });
  });
  // The starting interval comes from the machine, and the binding below follows any later change.
  timer2_->start(machine_.Timer2Interval());
  // "FPS" and the monitor's "Real" choose the tick.
  mirror_.Custom([this] {
    if (timer2_->interval() != machine_.Timer2Interval()) timer2_->setInterval(machine_.Timer2Interval());
  });

  // The screen takes the keyboard first (tab index 0).
  picture_->setFocus();
  // As focus proxy, the picture receives the focus whenever something focuses the window.
  setFocusProxy(picture_);
}

// The filter is removed so that events the picture sends while Qt destroys the children never
// reach eventFilter. By then held_, mirror_ and the other members are already destroyed.
MachineWindow::~MachineWindow() { picture_->removeEventFilter(this); }

// One QMenu per entry of kMenus and one action per item. Object names come from the tables.
void MachineWindow::BuildMenus() {
  for (const Menu& menu : kMenus) {
    QMenu* qmenu = menuBar()->addMenu(ToQString(std::string(menu.caption)));
    qmenu->setObjectName(ToQString(std::string(menu.name)));
    for (const MenuItem& item : menu.items) {
      QAction* action = qmenu->addAction(ToQString(std::string(item.caption)));
      action->setObjectName(ToQString(std::string(item.name)));
      const MenuCommand command = item.command;
      if (command == MenuCommand::xfullscreen) {
        // Both Alt+Return and Alt+keypad Enter toggle full screen.
        action->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
      }
      connect(action, &QAction::triggered, this, [this, command] {
        // File items open a dialog in the window first. Every other item goes straight to
        // MenuClick through the host.
        if (AsksForAFile(command)) {
          AskForAFile(command);
        } else {
          host_.Handle([this, command] { machine_.MenuClick(command); });
        }
      });
      if (!item.checkable) continue;
      action->setCheckable(true);
      // The check mark follows IsChecked at each Sync. If it differs from a state Qt toggled on
      // click, Sync puts it back.
      mirror_.Custom([this, action, command] {
        const bool checked = machine_.IsChecked(command);
        if (action->isChecked() != checked) action->setChecked(checked);
      });
    }
  }
}

void MachineWindow::Key(QKeyEvent* event, bool press) {
  // The key stays held through its auto-repeat.
  if (!press && event->isAutoRepeat()) return;
  const int reported =
      VirtualKeyFromQt(event->key(), event->modifiers(), x11ScanCodes_ ? event->nativeScanCode() : 0);
  // HeldKeys uses the native scan code on every platform, only as the identity of a physical key.
  // 0 means untracked.
  const quint32 scanCode = event->nativeScanCode();
  // For example, keypad 7 is pressed with NumLock on and stored as 103. If NumLock goes off before
  // the release, the release reports 36 (Home), but Release returns 103, so the machine lets go of
  // the key it pressed.
  const int keyCode = press ? held_.Press(scanCode, reported) : held_.Release(scanCode, reported);
  // The mask is taken from this event's key and modifiers, independent of the held-key lookup.
  const int shift = ShiftMaskFromQt(event->key(), event->modifiers(), press);
  host_.Handle([this, keyCode, shift, press] {
    if (press) {
      machine_.Picture1_KeyDown(keyCode, shift);
    } else {
      machine_.Picture1_KeyUp(keyCode, shift);
    }
  });
}

void MachineWindow::Sync() { mirror_.Sync(); }

void MachineWindow::ReleaseKeys() {
  // Clearing held_ first makes the next press of any key start fresh, with no stale code from
  // before.
  held_.Clear();
  host_.Handle([this] { machine_.ReleaseKeys(); });
}

void MachineWindow::changeEvent(QEvent* event) {
  // The base class handles the event first, so isActiveWindow and isFullScreen below already show
  // the new state.
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) {
    if (isActiveWindow()) {
      picture_->setFocus(Qt::ActiveWindowFocusReason);
    } else {
      // Losing activation lets go of every key, because the releases of keys held at that moment
      // would go to another window.
      ReleaseKeys();
    }
  } else if (event->type() == QEvent::WindowStateChange && isVisible()) {
    // The window manager may end full screen by itself.
    machine_.FullScreen = isFullScreen();
    Sync();
  }
}

bool MachineWindow::eventFilter(QObject* watched, QEvent* event) {
  // picture_ is still null between installing the client's filter and creating the picture, so a
  // resize in that gap is ignored.
  if (watched == client_ && picture_ && event->type() == QEvent::Resize) PlacePicture();
  if (watched == picture_) {
    switch (event->type()) {
      case QEvent::FocusIn: keyboardFrame_->show(); break;
      case QEvent::FocusOut:
        keyboardFrame_->hide();
        // Losing focus also releases every held key, as deactivation does in changeEvent.
        ReleaseKeys();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        // For example, a picture at (24, 24) with size w × h gives a frame at (22, 22) with size
        // (w + 4) × (h + 4).
        keyboardFrame_->setGeometry(picture_->geometry().adjusted(-kKeyboardFrameWidth, -kKeyboardFrameWidth,
                                                                  kKeyboardFrameWidth, kKeyboardFrameWidth));
        break;
      default: break;
    }
  }
  // The base class result is returned, so this filter only watches and never swallows an event.
  return QMainWindow::eventFilter(watched, event);
}

void MachineWindow::AskForAFile(MenuCommand command) {
  WindowPlaces& places = host_.places();
  // The last directory used is preferred, with the process's current directory as the fallback.
  const QString start = places.lastDirectory().isEmpty() ? QDir::currentPath() : places.lastDirectory();
  QString path;
  switch (command) {
    case MenuCommand::xsnapopen:
      path = QFileDialog::getOpenFileName(this, tr("Open Snapshot"), start, tr("Snapshots (*.pss)"));
      break;
    case MenuCommand::xsnapsave:
      path = QFileDialog::getSaveFileName(this, tr("Save Snapshot As"), start, tr("Snapshots (*.pss)"));
      break;
    case MenuCommand::xscreenshot:
      path = QFileDialog::getSaveFileName(this, tr("Save Screenshot"), start, tr("PNG pictures (*.png)"));
      break;
    // Any other command asks for nothing.
    default: return;
  }
  // An empty path means the dialog was cancelled, and nothing changes, not even the last
  // directory.
  if (path.isEmpty()) return;
  places.SetLastDirectory(QFileInfo(path).absolutePath());
  const std::string name = path.toStdString();
  switch (command) {
    case MenuCommand::xsnapopen: host_.Handle([this, name] { machine_.OpenSnapshot(name); }); break;
    case MenuCommand::xsnapsave: host_.Handle([this, name] { machine_.SaveSnapshotAs(name); }); break;
    // The screenshot is saved by the window. SaveScreenshot shows its own message on failure, so
    // the result is not used here.
    default: SaveScreenshot(path); break;
  }
}

bool MachineWindow::SaveScreenshot(const QString& path) {
  // What the picture shows, at the size it is shown.
  const QImage shown = picture_->grab().toImage().convertToFormat(QImage::Format_RGB32);
  std::vector<uint32_t> pixels(static_cast<size_t>(shown.width()) * static_cast<size_t>(shown.height()));
  for (int y = 0; y < shown.height(); ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(shown.constScanLine(y));
    // Copying row by row reads exactly width pixels from each scan line. The vector is packed with
    // no stride gap, whatever bytesPerLine the image has.
    std::copy(row, row + shown.width(), pixels.begin() + static_cast<ptrdiff_t>(y) * shown.width());
  }
  const PngResult result = WritePng(path.toStdString(), pixels, shown.width(), shown.height());
  // The message is the error text from WritePng, shown with an empty title.
  if (!result.ok) host_.MessageBox(result.error, "");
  return result.ok;
}

void MachineWindow::PlacePicture() {
  // The area is the client minus the fixed margins. At the designed 561 × 433 client it is exactly
  // the picture's own size.
  const QSize area(client_->width() - kPictureLeft - kPictureRight, client_->height() - kPictureTop - kPictureBottom);
  // FactorFor picks the factor for this area, and the shown size is the picture size times that
  // factor.
  const QSize shown = picture_->pictureSize() * picture_->FactorFor(area);
  // Centred in the area; at the smallest size that is the designed place.
  picture_->setGeometry(QRect(QPoint(kPictureLeft + std::max(0, (area.width() - shown.width()) / 2),
                                     kPictureTop + std::max(0, (area.height() - shown.height()) / 2)),
                              shown));
}

void MachineWindow::closeEvent(QCloseEvent* event) {
  // The close is accepted at once. Form_Unload then runs through the host like every other machine
  // event.
  event->accept();
  host_.Handle([this] { machine_.Form_Unload(); });
}

}  // namespace primo
