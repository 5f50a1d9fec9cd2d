#include "platform/qt/qt_host.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QSpacerItem>
#include <QThread>
#include <QUrl>
#include <RtMidi.h>
#include <algorithm>
#include <exception>

#include "platform/data_dir.h"
#include "platform/qt/machine_window.h"
#include "platform/qt/mirror.h"
#include "platform/qt/monitor_window.h"
#include "platform/qt/tone_player.h"
#include "platform/qt/window_places.h"

namespace primo {

namespace {

constexpr int kMaxWaitMs = 10000;

// MIDI failures are not the user's concern: the machine plays on silently.
void IgnoreMidiError(RtMidiError::Type, const std::string&, void*) {}

// Room for the window buttons beside a message box's title.
constexpr int kTitleButtonsWidth = 120;

// The local files a drag carries.
QStringList LocalFiles(const QMimeData* data) {
  QStringList files;
  if (!data) return files;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

// Takes files dragged onto a window and hands each to the host.
class DropFilter : public QObject {
 public:
  explicit DropFilter(QtHost& host) : host_(host) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* drag = static_cast<QDropEvent*>(event);
      if (LocalFiles(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    if (event->type() == QEvent::Drop) {
      auto* drop = static_cast<QDropEvent*>(event);
      const QStringList files = LocalFiles(drop->mimeData());
      if (files.isEmpty()) return false;
      drop->acceptProposedAction();
      for (const QString& file : files) host_.Handle([this, file] { host_.OpenFile(file.toStdString()); });
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QtHost& host_;
};

}  // namespace

QtHost::QtHost()
    : tone_(std::make_unique<TonePlayer>()),
      places_(std::make_unique<WindowPlaces>()),
      dropFilter_(std::make_unique<DropFilter>(*this)) {}

QtHost::~QtHost() = default;

void QtHost::Attach(MonitorWindow* monitor, MachineWindow* machine) {
  monitor_ = monitor;
  machine_ = machine;
  for (QWidget* window : {static_cast<QWidget*>(monitor), static_cast<QWidget*>(machine)}) {
    if (!window) continue;
    window->setAcceptDrops(true);
    window->installEventFilter(dropFilter_.get());
  }
}

void QtHost::RememberPlaces(const QString& settingsFile) { places_ = std::make_unique<WindowPlaces>(settingsFile); }

void QtHost::OpenFile(const std::string& path) {
  if (openFile_) openFile_(path);
}

void QtHost::MessageBox(std::string_view text, std::string_view title) {
  // Once the program is ending nobody would see the box.
  if (quit_) return;
  QString body = ToQString(std::string(text));
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  const QString caption = title.empty() ? QCoreApplication::applicationName() : ToQString(std::string(title));
  QWidget* parent = monitor_ && monitor_->isVisible() ? static_cast<QWidget*>(monitor_) : nullptr;
  QMessageBox box(QMessageBox::NoIcon, caption, body, QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);
  // Wide enough for its title, which the window manager would cut.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int width = box.fontMetrics().horizontalAdvance(caption) + kTitleButtonsWidth;
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
  }
  // Input to both windows waits until the box is closed.
  box.setWindowModality(Qt::ApplicationModal);
  const QPointer<QMessageBox> outer = box_;
  box_ = &box;
  ++modalDepth_;
  SyncWindows();
  box.exec();
  --modalDepth_;
  box_ = outer;
}

QMessageBox* QtHost::OpenMessageBox() const { return box_; }

void QtHost::Beep() { QApplication::beep(); }

void QtHost::SetClipboardText(std::string_view text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->clear();
  clipboard->setText(ToQString(std::string(text)));
}

void QtHost::DoEvents() {
  SyncWindows();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtHost::Sleep(int milliseconds) { QThread::msleep(static_cast<unsigned long>(std::clamp(milliseconds, 0, kMaxWaitMs))); }

void QtHost::Tone(int frequencyHz, int milliseconds) {
  tone_->Play(frequencyHz, milliseconds);
  // Like the kernel's Beep: the caller goes on when the tone has ended.
  Sleep(milliseconds);
}

bool QtHost::MidiOpen(int device) {
  midi_.reset();
  if (device < 0) return false;
  try {
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
    // ALSA numbers the ports the same way every time; prefer it when built in.
    const bool alsa = std::find(apis.begin(), apis.end(), RtMidi::LINUX_ALSA) != apis.end();
    // No sequencer device (servers, CI): no MIDI, and no complaints from the
    // libraries on stderr either.
    if (alsa && !QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) return false;
    auto out = std::make_unique<RtMidiOut>(alsa ? RtMidi::LINUX_ALSA : RtMidi::UNSPECIFIED, "primo64a");
    out->setErrorCallback(&IgnoreMidiError, nullptr);
    if (static_cast<unsigned>(device) >= out->getPortCount()) return false;
    out->openPort(static_cast<unsigned>(device), "primo64a");
    if (!out->isPortOpen()) return false;
    midi_ = std::move(out);
    return true;
  } catch (const RtMidiError&) {
    return false;
  }
}

void QtHost::MidiShortMsg(uint32_t message) {
  if (!midi_) return;
  const auto status = static_cast<unsigned char>(message & 0xFF);
  if (status < 0x80 || status >= 0xF0) return;  // not a channel message
  std::vector<unsigned char> bytes = {status, static_cast<unsigned char>((message >> 8) & 0x7F)};
  // Program change and channel pressure have one data byte, the rest two.
  if (status < 0xC0 || status >= 0xE0) bytes.push_back(static_cast<unsigned char>((message >> 16) & 0x7F));
  try {
    midi_->sendMessage(&bytes);
  } catch (const RtMidiError&) {
  }
}

std::vector<std::string> QtHost::ListFiles(std::string_view pattern) { return ListDataFiles(pattern); }

void QtHost::Repaint(Window window) {
  if (window == Window::Monitor && monitor_) monitor_->Sync();
  if (window == Window::Machine && machine_) machine_->Sync();
}

void QtHost::Show(Window window) {
  if (quit_) return;
  if (!placed_ && monitor_ && machine_) {
    placed_ = true;
    places_->Place(monitor_, machine_);
  }
  if (window == Window::Monitor && monitor_) {
    monitor_->show();
  } else if (window == Window::Machine && machine_) {
    machine_->show();
  }
  Repaint(window);
}

void QtHost::Quit() {
  quit_ = true;
  // Closing a window comes back here through its unload handler.
  if (closing_) return;
  closing_ = true;
  places_->Save(monitor_, machine_);
  if (box_) box_->done(QMessageBox::Ok);
  if (monitor_) monitor_->close();
  if (machine_) machine_->close();
  QCoreApplication::quit();
}

void QtHost::Handle(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& e) {
    MessageBox(std::string("Internal error: ") + e.what(), "");
  }
  SyncWindows();
}

void QtHost::SyncWindows() {
  if (monitor_) monitor_->Sync();
  if (machine_) machine_->Sync();
}

}  // namespace primo
