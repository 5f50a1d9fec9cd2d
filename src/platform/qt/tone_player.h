// Short square-wave tones on the default audio output. Without an output
// device (a server, CI) it plays nothing; the caller's timing is its own.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class QAudioSink;

namespace primo {

// The beeper's sample stream. Tones queue in the order their frames ended,
// each followed by a short silence, so tones asked for faster than they
// play still come out one by one instead of as one long burst; with nothing
// queued the stream is silent. The output reads it all the time, so a tone
// sounds as soon as it is asked for rather than when a buffer has filled.
// Add and Read may run on different threads.
class BeeperStream {
 public:
  static constexpr int kGapMs = 15;
  // More than this much waiting and new tones are dropped: sound that lags
  // the picture is worse than a missing click.
  static constexpr int kMaxQueuedMs = 400;

  explicit BeeperStream(int sampleRate) : sampleRate_(sampleRate) {}
  void Add(int frequencyHz, int milliseconds);
  // The next samples: what is queued, then silence.
  void Read(std::span<int16_t> out);
  int sampleRate() const { return sampleRate_; }

 private:
  const int sampleRate_;
  std::mutex mutex_;
  std::vector<int16_t> queue_;
  size_t next_ = 0;  // first unread sample of queue_
};

class TonePlayer {
 public:
  TonePlayer();
  ~TonePlayer();
  TonePlayer(const TonePlayer&) = delete;
  TonePlayer& operator=(const TonePlayer&) = delete;

  // Queues the tone and returns at once.
  void Play(int frequencyHz, int milliseconds);
  bool HasOutput() const { return sink_ != nullptr; }

  // One tone's 16-bit mono samples at `sampleRate`: a square wave of
  // `frequencyHz` (silence for a frequency of 0 or less).
  static QByteArray SquareWave(int frequencyHz, int milliseconds, int sampleRate);

 private:
  class Source;
  void Open();

  bool opened_ = false;
  std::unique_ptr<BeeperStream> stream_;
  std::unique_ptr<Source> source_;
  std::unique_ptr<QAudioSink> sink_;
};

}  // namespace primo
