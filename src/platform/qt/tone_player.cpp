#include "platform/qt/tone_player.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QMediaDevices>
#include <algorithm>
#include <cstdint>

namespace primo {

namespace {
constexpr int kSampleRate = 44100;
constexpr int16_t kAmplitude = 6000;  // well below full scale: a beeper, not an alarm
constexpr int kMaxMilliseconds = 10000;
}  // namespace

TonePlayer::TonePlayer() = default;

TonePlayer::~TonePlayer() {
  if (sink_) sink_->stop();
}

QByteArray TonePlayer::SquareWave(int frequencyHz, int milliseconds, int sampleRate) {
  const int64_t count = int64_t{sampleRate} * std::clamp(milliseconds, 0, kMaxMilliseconds) / 1000;
  QByteArray bytes(static_cast<qsizetype>(count * 2), '\0');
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
  format_.setSampleRate(kSampleRate);
  format_.setChannelCount(1);
  format_.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format_)) return;
  sink_ = std::make_unique<QAudioSink>(device, format_);
  device_ = sink_->start();
  if (!device_) sink_.reset();
}

void TonePlayer::Play(int frequencyHz, int milliseconds) {
  if (!opened_) Open();
  if (!device_) return;
  const QByteArray wave = SquareWave(frequencyHz, milliseconds, format_.sampleRate());
  // A full device buffer drops the tone rather than blocking the frame.
  const qsizetype room = std::min<qsizetype>(wave.size(), sink_->bytesFree());
  if (room > 0) device_->write(wave.constData(), room & ~qsizetype{1});
}

}  // namespace primo
