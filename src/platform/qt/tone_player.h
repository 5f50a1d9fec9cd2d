// Short square-wave tones on the default audio output. Without an output
// device (a server, CI) it plays nothing; the caller's timing is its own.
#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <memory>

class QAudioSink;
class QIODevice;

namespace primo {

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
  void Open();

  bool opened_ = false;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  QIODevice* device_ = nullptr;  // owned by sink_
};

}  // namespace primo
