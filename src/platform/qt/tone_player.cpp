#include "platform/qt/tone_player.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>

namespace primo {

namespace {
constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 6000;  // well below full scale: a beeper, not an alarm
constexpr int kMaxMilliseconds = 10000;
// What the output holds ahead: short, so a click follows its key closely.
constexpr int kBufferMs = 60;

int64_t Samples(int sampleRate, int milliseconds) {
  return int64_t{sampleRate} * std::clamp(milliseconds, 0, kMaxMilliseconds) / 1000;
}
}  // namespace

void BeeperStream::Add(int frequencyHz, int milliseconds) {
  const QByteArray wave = TonePlayer::SquareWave(frequencyHz, milliseconds, sampleRate_);
  const auto* samples = reinterpret_cast<const int16_t*>(wave.constData());
  const size_t count = static_cast<size_t>(wave.size() / 2);
  const std::lock_guard lock(mutex_);
  if (queue_.size() - next_ + count > static_cast<size_t>(Samples(sampleRate_, kMaxQueuedMs))) return;
  // What has been read goes; at most kMaxQueuedMs stay to be moved.
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<ptrdiff_t>(next_));
  next_ = 0;
  queue_.insert(queue_.end(), samples, samples + count);
  queue_.insert(queue_.end(), static_cast<size_t>(Samples(sampleRate_, kGapMs)), int16_t{0});
}

void BeeperStream::Read(std::span<int16_t> out) {
  const std::lock_guard lock(mutex_);
  const size_t queued = std::min(out.size(), queue_.size() - next_);
  std::copy_n(queue_.begin() + static_cast<ptrdiff_t>(next_), queued, out.begin());
  std::fill(out.begin() + static_cast<ptrdiff_t>(queued), out.end(), int16_t{0});
  next_ += queued;
}

// The device the audio output pulls the stream from.
class TonePlayer::Source : public QIODevice {
 public:
  explicit Source(BeeperStream& stream) : stream_(stream) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  // Never runs dry: silence is always there to read.
  qint64 bytesAvailable() const override {
    return 2 * Samples(stream_.sampleRate(), kBufferMs) + QIODevice::bytesAvailable();
  }

 protected:
  qint64 readData(char* data, qint64 maxSize) override {
    const auto count = static_cast<size_t>(std::max<qint64>(maxSize, 0) / 2);
    stream_.Read(std::span<int16_t>(reinterpret_cast<int16_t*>(data), count));
    return static_cast<qint64>(count * 2);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  BeeperStream& stream_;
};

TonePlayer::TonePlayer() = default;

TonePlayer::~TonePlayer() {
  if (sink_) sink_->stop();
}

QByteArray TonePlayer::SquareWave(int frequencyHz, int milliseconds, int sampleRate) {
  const int64_t count = Samples(sampleRate, milliseconds);
  QByteArray bytes(static_cast<qsizetype>(std::max<int64_t>(count, 0) * 2), '\0');
  if (frequencyHz <= 0 || sampleRate <= 0) return bytes;
  auto* samples = reinterpret_cast<int16_t*>(bytes.data());
  for (int64_t i = 0; i < count; ++i) {
    // Which half of its period sample i falls in.
    const bool high = (i * frequencyHz * 2 / sampleRate) % 2 == 0;
    samples[i] = high ? kAmplitude : static_cast<int16_t>(-kAmplitude);
  }
  return bytes;
}

void TonePlayer::Open() {
  opened_ = true;
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return;
  QAudioFormat format;
  format.setSampleRate(kSampleRate);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) return;
  stream_ = std::make_unique<BeeperStream>(kSampleRate);
  source_ = std::make_unique<Source>(*stream_);
  sink_ = std::make_unique<QAudioSink>(device, format);
  sink_->setBufferSize(static_cast<qsizetype>(2 * Samples(kSampleRate, kBufferMs)));
  // Pull mode: the output reads the stream, silence included, at its own pace.
  sink_->start(source_.get());
  if (sink_->error() != QAudio::NoError) sink_.reset();
}

void TonePlayer::Play(int frequencyHz, int milliseconds) {
  if (!opened_) Open();
  if (sink_) stream_->Add(frequencyHz, milliseconds);
}

}  // namespace primo
