// The beeper's sample stream: each tone asked for at the end of a frame is a
// burst of its own, whether the output keeps pace with the frames or the
// emulation runs ahead of it.
#include <QtTest>

#include "cpu/cpu.h"
#include "machine/primo64a.h"
#include "platform/qt/tone_player.h"
#include "platform/recording_host.h"

using primo::BeeperStream;

namespace {

constexpr int kRate = 8000;
constexpr int kFrameSamples = kRate / 50;

// Runs of sound separated by silence.
int CountBursts(const std::vector<int16_t>& samples) {
  int bursts = 0;
  bool sounding = false;
  for (const int16_t s : samples) {
    if (s != 0 && !sounding) ++bursts;
    sounding = s != 0;
  }
  return bursts;
}

std::vector<int16_t> ReadSamples(BeeperStream& stream, size_t count) {
  std::vector<int16_t> samples(count);
  stream.Read(samples);
  return samples;
}

void Append(std::vector<int16_t>& to, const std::vector<int16_t>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// Plays the machine's tones into a stream, as the Qt host does.
class StreamHost : public primo::RecordingHost {
 public:
  explicit StreamHost(BeeperStream& stream) : stream_(stream) {}
  void Tone(int frequencyHz, int milliseconds) override {
    RecordingHost::Tone(frequencyHz, milliseconds);
    stream_.Add(frequencyHz, milliseconds);
  }

 private:
  BeeperStream& stream_;
};

class NoMonitor : public primo::MonitorLink {
  void ResetMachine() override {}
  void RefreshAfterLoad() override {}
};

}  // namespace

class SoundTest : public QObject {
  Q_OBJECT

 private slots:
  void tenClicksASecondApartAreTenBursts_data();
  void tenClicksASecondApartAreTenBursts();
  void silenceUntilAToneAndTheQueueIsBounded();
};

void SoundTest::tenClicksASecondApartAreTenBursts_data() {
  QTest::addColumn<int>("samplesReadPerFrame");
  QTest::newRow("output keeps pace with the frames") << kFrameSamples;
  QTest::newRow("emulation runs ten times ahead") << kFrameSamples / 10;
  QTest::newRow("output reads nothing until the end") << 0;
}

// The firmware's key click is four speaker pulses in one frame; ten of
// them fifty frames apart, each frame's end followed by the output reading
// its share of samples.
void SoundTest::tenClicksASecondApartAreTenBursts() {
  QFETCH(int, samplesReadPerFrame);
  BeeperStream stream(kRate);
  StreamHost host(stream);
  NoMonitor monitor;
  auto cpu = std::make_unique<primo::Cpu>();
  primo::Primo64a machine(*cpu, host, monitor);
  machine.renderMode = primo::RenderMode::Disable;

  std::vector<int16_t> played;
  for (int frame = 0; frame < 500; ++frame) {
    if (frame % 50 == 0) cpu->SpeakerCount = 4;
    machine.ReDraw();
    Append(played, ReadSamples(stream, static_cast<size_t>(samplesReadPerFrame)));
  }
  Append(played, ReadSamples(stream, kRate));  // whatever is still queued
  QCOMPARE(host.tones.size(), size_t{10});
  QCOMPARE(CountBursts(played), 10);
  // Each burst is the whole 15 ms tone.
  const auto sounding = std::count_if(played.begin(), played.end(), [](int16_t s) { return s != 0; });
  QCOMPARE(sounding, qsizetype{10 * kRate * 15 / 1000});
}

void SoundTest::silenceUntilAToneAndTheQueueIsBounded() {
  BeeperStream stream(kRate);
  std::vector<int16_t> quiet(100, 1);
  stream.Read(quiet);
  QCOMPARE(quiet, std::vector<int16_t>(100, 0));

  // Far more tones than the queue may hold: the rest are dropped, never
  // merged, and reading drains it back to silence.
  for (int i = 0; i < 100; ++i) stream.Add(1000, 15);
  const std::vector<int16_t> queued = ReadSamples(stream, kRate);
  const int kept = BeeperStream::kMaxQueuedMs / (15 + BeeperStream::kGapMs);
  QCOMPARE(CountBursts(queued), kept);
  QCOMPARE(ReadSamples(stream, 10), std::vector<int16_t>(10, 0));
  stream.Add(1000, 15);
  QCOMPARE(CountBursts(ReadSamples(stream, kRate)), 1);
}

QTEST_APPLESS_MAIN(SoundTest)
#include "sound_test.moc"
