// The machine window's picture on the offscreen platform: it grows with the
// window by whole factors only, centred, every emulated pixel a square of
// equal host pixels (no smoothing), in each render mode; and repaints are
// held to the display's refresh rate.
#include <QApplication>
#include <QtTest>
#include <memory>

#include "platform/qt/machine_window.h"
#include "platform/qt/qt_host.h"
#include "platform/qt/widgets.h"
#include "program/emulator.h"

using namespace primo;

class PictureTest : public QObject {
  Q_OBJECT

 private slots:
  void scalesByWholeFactorsCentred();
  void refreshLimiterRunsOncePerInterval();
};

namespace {

// The machine window alone, over a machine that has not been started.
struct MachineOnly {
  QtHost host;
  Emulator emulator{host};
  MachineWindow machine{emulator.machine(), host};
  MachineOnly() {
    host.Attach(nullptr, &machine);
    machine.show();
  }
  ~MachineOnly() { host.Quit(); }
};

// Every host pixel of the grabbed picture against the machine's picture.
int WrongPixels(Primo64a& m, const QImage& shown, int k) {
  const std::vector<uint32_t>& picture = m.Picture1();
  int wrong = 0;
  for (int y = 0; y < shown.height(); ++y)
    for (int x = 0; x < shown.width(); ++x)
      wrong += (shown.pixel(x, y) | 0xFF000000u) != picture[(y / k) * kPictureWidth + x / k];
  return wrong;
}

}  // namespace

void PictureTest::scalesByWholeFactorsCentred() {
  MachineOnly w;
  Primo64a& m = w.emulator.machine();
  Cpu& cpu = w.emulator.cpu();
  // Single pixels and edges in every row and column class.
  for (int n = 0; n < kScreenBytes; ++n) cpu.Mem[kScreenBase + n] = static_cast<uint8_t>(n * 37 + n / 32);
  for (int n = 0; n < kScreenBytes; ++n) cpu.Mem[kScreenBase - 8192 + n] = static_cast<uint8_t>(~n);
  QWidget* client = w.machine.client();
  PictureView* picture = w.machine.picture();

  struct Case {
    QSize client;  // at least this big
    int factor;
  };
  const Case cases[] = {{{561, 433}, 1}, {{1100, 820}, 2}, {{1700, 1250}, 3}, {{1700, 820}, 2}, {{600, 1250}, 1}};
  for (const Case& c : cases) {
    w.machine.resize(w.machine.size() + (c.client - client->size()));
    QTRY_COMPARE(client->size(), c.client);
    QCOMPARE(picture->factor(), c.factor);
    QCOMPARE(picture->size(), QSize(kPictureWidth, kPictureHeight) * c.factor);
    // Centred in the area inside the margins of the smallest window.
    const QRect area = client->rect().adjusted(24, 24, -25, -25);
    const QRect g = picture->geometry();
    QVERIFY(area.contains(g));
    QVERIFY(std::abs((g.left() - area.left()) - (area.right() - g.right())) <= 1);
    QVERIFY(std::abs((g.top() - area.top()) - (area.bottom() - g.bottom())) <= 1);

    // Picbits, then DiBits over it (its corner on the doubled image), then
    // VbPset (a corner on black), then Picbits from the other page.
    cpu.PortIn[63] = 0;
    const auto draws = {&Primo64a::DrawPicbits, &Primo64a::DrawDiBits, &Primo64a::DrawPset, &Primo64a::DrawPicbits};
    int step = 0;
    for (auto draw : draws) {
      if (++step == 4) cpu.PortIn[63] = 8;
      (m.*draw)();
      const QImage shown = picture->grab().toImage();
      QCOMPARE(shown.size(), picture->size());
      QCOMPARE(WrongPixels(m, shown, c.factor), 0);
    }
  }
  QCOMPARE(w.machine.client()->minimumSize(), QSize(561, 433));
}

void PictureTest::refreshLimiterRunsOncePerInterval() {
  QObject owner;
  int runs = 0;
  RefreshLimiter limiter(&owner, [&] { ++runs; });
  limiter.Request();
  QCOMPARE(runs, 1);  // the first runs at once
  for (int i = 0; i < 100; ++i) limiter.Request();
  QCOMPARE(runs, 1);
  QTRY_COMPARE(runs, 2);  // the held-back ones, once
  QTest::qWait(100);
  QCOMPARE(runs, 2);
}

QTEST_MAIN(PictureTest)
#include "picture_test.moc"
