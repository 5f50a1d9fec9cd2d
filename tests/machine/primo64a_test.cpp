/*
 * Drives the Primo64a window object through its handlers against the fixture's fake host, CPU and
 * monitor. Each test checks what a handler leaves in the machine's fields and what it asks of the
 * host: tones, repaints, MIDI messages, message boxes, sleeps or quit. ReDraw is the frame-end
 * step: it counts the frame for Timer1's caption and turns the frame's speaker pulses into at most
 * one tone. It then draws in the current render mode and, with c50Hz on, waits for a Timer2 tick.
 * Port writes reach the machine only through an attached MachineHooks, and each test that attaches
 * one detaches it before it ends.
 */
#include <climits>

#include "machine_fixture.h"

namespace primo {
namespace {

TEST_F(MachineTest, StartsWithTheDesignValues) {
  EXPECT_EQ(machine.Caption, "Primo A64");
  EXPECT_EQ(machine.renderMode, RenderMode::Picbits);
  EXPECT_TRUE(machine.xsound);
  EXPECT_TRUE(machine.set50);
  EXPECT_FALSE(machine.set25);
  EXPECT_FALSE(machine.c50Hz);
  EXPECT_EQ(machine.BackColor, 0x8080FFu);
  EXPECT_FALSE(machine.Frame1Visible);
  EXPECT_FALSE(machine.Frame2Visible);
  EXPECT_EQ(machine.Text1, "59392");
  EXPECT_FALSE(machine.fpsCount.has_value());
  // Picture1 starts as kPicturePixels black pixels, while pixelBuffer is sized to the screen
  // rather than the picture.
  EXPECT_EQ(machine.Picture1(), std::vector<uint32_t>(kPicturePixels, kBlack));
  EXPECT_EQ(machine.pixelBuffer.size(), static_cast<size_t>(kScreenWidth * kScreenHeight));
}

TEST_F(MachineTest, FormLoadOpensMidiDeviceZero) {
  machine.Form_Load();
  EXPECT_EQ(host.midiOpenedDevice, 0);
  EXPECT_TRUE(machine.MidiOpened());
}

TEST_F(MachineTest, FormUnloadEndsTheProgram) {
  machine.Form_Unload();
  EXPECT_TRUE(host.quit);
}

TEST_F(MachineTest, CaptionShowsFramesSinceTheLastTick) {
  machine.Timer1_Timer();
  // Before any frame fpsCount is empty, so nothing follows the label; each tick then shows the
  // frames counted since the previous tick and starts again, so a tick with no ReDraw in between
  // shows 0.
  EXPECT_EQ(machine.Caption, "Primo A64  Fps: ");
  for (int i = 0; i < 3; ++i) machine.ReDraw();
  machine.Timer1_Timer();
  EXPECT_EQ(machine.Caption, "Primo A64  Fps: 3");
  machine.Timer1_Timer();
  EXPECT_EQ(machine.Caption, "Primo A64  Fps: 0");
}

TEST_F(MachineTest, DisabledRenderStillCountsFramesAndBeeps) {
  machine.renderMode = RenderMode::Disable;
  // Disable skips only the drawing: the frame is still counted and the three pulses still give a
  // tone, but PictureVersion stays 0.
  cpu.SpeakerCount = 3;
  machine.ReDraw();
  EXPECT_EQ(machine.fpsCount, 1);
  EXPECT_EQ(host.tones.size(), 1u);
  EXPECT_EQ(machine.PictureVersion, 0u);
}

TEST_F(MachineTest, WithoutPacingReDrawNeverWaits) {
  // frameTick is set as if Timer2 had fired; with c50Hz off, ReDraw neither sleeps nor pumps
  // events and leaves the tick unconsumed.
  machine.frameTick = 1;
  for (int i = 0; i < 5; ++i) machine.ReDraw();
  EXPECT_EQ(host.sleptMs, 0);
  EXPECT_EQ(host.doEventsCalls, 0);
  EXPECT_EQ(machine.frameTick, 1);  // left for the first paced frame
}

// A fake clock: Sleep moves it, DoEvents fires Timer2 for every 40 ms passed.
class PacingTest : public MachineTest {
 protected:
  void SetUp() override {
    // c50Hz_Click turns pacing on from its off default.
    machine.c50Hz_Click();
    host.onSleep = [this](int ms) { now += ms; };
    // Ticks fire only inside DoEvents, so ReDraw must pump events while it waits; a wait that only
    // slept would never see a tick.
    host.onDoEvents = [this] {
      while (now >= nextTick) {
        machine.Timer2_Timer();
        ++ticks;
        nextTick += 40;
      }
    };
  }
  int now = 0;
  int nextTick = 40;
  int ticks = 0;
};

TEST_F(PacingTest, AtMostOneFramePerTick) {
  std::vector<int> ends;
  for (int i = 0; i < 5; ++i) {
    machine.ReDraw();
    ends.push_back(now);
  }
  // Starting at 0 ms, each frame ends exactly on the next 40 ms tick, and the tick it waited for
  // is consumed, leaving frameTick 0.
  EXPECT_EQ(ends, (std::vector<int>{40, 80, 120, 160, 200}));
  EXPECT_EQ(machine.frameTick, 0);
}

TEST_F(PacingTest, ATickThatCameDuringTheFrameIsUsedWithoutWaiting) {
  machine.ReDraw();  // waits for the first tick
  // now becomes 140, and pumping fires the ticks at 80 and 120, leaving nextTick at 160.
  now += 100;        // a slow frame: two ticks pass
  host.onDoEvents();
  const int before = now;
  machine.ReDraw();
  EXPECT_EQ(now, before);  // no wait, no catching up either
  machine.ReDraw();
  // The two ticks counted as one pending tick, so this frame waits for the tick at 160.
  EXPECT_EQ(now, 160);
}

TEST_F(PacingTest, QuitEndsTheWait) {
  // A Quit from inside the wait stops it, and the frame is still counted.
  host.onDoEvents = [this] { host.Quit(); };
  machine.ReDraw();
  EXPECT_EQ(machine.fpsCount, 1);
}

TEST_F(MachineTest, BeeperTurnsTheFramesPulsesIntoOneTone) {
  struct Case {
    int32_t count;
    bool tone;
    int hz;
    int32_t after;
  };
  // The expected frequencies are 20 Hz per pulse (2 gives 40, 50 gives 1000) up to a cap of 20000,
  // which INT32_MAX must also reach. A single pulse makes no tone and stays in SpeakerCount, a
  // tone clears the count, and every tone lasts 15 ms.
  const Case cases[] = {
      {0, false, 0, 0},        {1, false, 0, 1},           {2, true, 40, 0},
      {50, true, 1000, 0},     {1000, true, 20000, 0},     {INT32_MAX, true, 20000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    host.tones.clear();
    cpu.SpeakerCount = c.count;
    machine.ReDraw();
    ASSERT_EQ(host.tones.size(), c.tone ? 1u : 0u);
    if (c.tone) {
      EXPECT_EQ(host.tones[0].frequencyHz, c.hz);
      EXPECT_EQ(host.tones[0].milliseconds, 15);
    }
    EXPECT_EQ(cpu.SpeakerCount, c.after);
  }
}

TEST_F(MachineTest, OnePulseCarriesIntoTheNextFrame) {
  MachineHooks hooks(machine);
  cpu.AttachHooks(&hooks);
  // A write with bit 0x10 set counts one pulse; alone it carries over, and with the second pulse
  // the next frame beeps at 40 Hz.
  cpu.PortOut(0, 0x10);
  machine.ReDraw();
  EXPECT_TRUE(host.tones.empty());
  cpu.PortOut(5, 0x10);
  machine.ReDraw();
  ASSERT_EQ(host.tones.size(), 1u);
  EXPECT_EQ(host.tones[0].frequencyHz, 40);
  cpu.AttachHooks(nullptr);
}

TEST_F(MachineTest, SoundMarkGatesPulsesAndTheBackgroundToggle) {
  MachineHooks hooks(machine);
  cpu.AttachHooks(&hooks);
  // While sound is checked, a port 30 write toggles the background from 0x8080FF to black and,
  // with bit 0x10 set, also adds a pulse.
  cpu.PortOut(30, 0x10);
  EXPECT_EQ(cpu.SpeakerCount, 1);
  EXPECT_EQ(machine.BackColor, 0u);

  // With sound unchecked, the same write does neither.
  machine.xsound_Click();
  EXPECT_FALSE(machine.SoundChecked());
  cpu.PortOut(30, 0x10);
  EXPECT_EQ(cpu.SpeakerCount, 1);
  EXPECT_EQ(machine.BackColor, 0u);

  machine.xsound_Click();
  // Checked again, a write without 0x10 still toggles the background, from black to red, but adds
  // no pulse.
  cpu.PortOut(30, 0x00);
  EXPECT_EQ(cpu.SpeakerCount, 1);
  EXPECT_EQ(machine.BackColor, 0xFF0000u);
  cpu.AttachHooks(nullptr);
}

// The colour flips at once; the window is told once, at the frame end.
TEST_F(MachineTest, ToggleBackgroundFlipsBetweenBlackAndRedAndRepaintsAtTheFrameEnd) {
  // Disable keeps drawing out of the repaint list, so the only repaint is the one the background
  // asks for.
  machine.renderMode = RenderMode::Disable;
  machine.ToggleBackground();
  EXPECT_EQ(machine.BackColor, 0u);
  machine.ToggleBackground();
  EXPECT_EQ(machine.BackColor, 0xFF0000u);
  machine.ToggleBackground();
  EXPECT_EQ(machine.BackColor, 0u);
  EXPECT_TRUE(host.repaints.empty());
  machine.ReDraw();
  EXPECT_EQ(host.repaints, std::vector<Window>{Window::Machine});
  machine.ReDraw();
  EXPECT_EQ(host.repaints, std::vector<Window>{Window::Machine}) << "nothing changed in the second frame";
}

TEST_F(MachineTest, MenuMarks) {
  // set25 and set50 work as a pair, and clicking the marked one keeps it marked; c50Hz, xsound and
  // xfullscreen each flip on every click.
  machine.MenuClick(MenuCommand::set25);
  EXPECT_TRUE(machine.IsChecked(MenuCommand::set25));
  EXPECT_FALSE(machine.IsChecked(MenuCommand::set50));
  machine.MenuClick(MenuCommand::set25);
  EXPECT_TRUE(machine.set25);
  machine.MenuClick(MenuCommand::set50);
  EXPECT_TRUE(machine.set50);
  EXPECT_FALSE(machine.set25);

  machine.MenuClick(MenuCommand::c50Hz);
  EXPECT_TRUE(machine.IsChecked(MenuCommand::c50Hz));
  machine.MenuClick(MenuCommand::c50Hz);
  EXPECT_FALSE(machine.c50Hz);
  machine.MenuClick(MenuCommand::xsound);
  EXPECT_FALSE(machine.IsChecked(MenuCommand::xsound));

  machine.MenuClick(MenuCommand::xfullscreen);
  EXPECT_TRUE(machine.IsChecked(MenuCommand::xfullscreen));
  machine.MenuClick(MenuCommand::xfullscreen);
  EXPECT_FALSE(machine.FullScreen);

  // "Pause" has no action yet; the file items wait for the desktop's dialog.
  for (const MenuCommand command : {MenuCommand::xstart, MenuCommand::xsnapopen, MenuCommand::xsnapsave,
                                    MenuCommand::xscreenshot}) {
    machine.MenuClick(command);
  }
  // None of those commands resets the monitor or opens a box.
  EXPECT_EQ(monitor.resets, 0);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(MachineTest, RestartResetsAndAboutNamesTheProgram) {
  machine.MenuClick(MenuCommand::xrestart);
  EXPECT_EQ(monitor.resets, 1);
  machine.MenuClick(MenuCommand::xabout);
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "About Primo A64");
  EXPECT_EQ(host.boxes[0].text.rfind("Primo A64 1.", 0), 0u) << host.boxes[0].text;
  EXPECT_NE(host.boxes[0].text.find("emulator"), std::string::npos);
}

TEST_F(MachineTest, DisplayBasePanel) {
  // The display base is twice the scroll value (100 gives 200, 29696 gives 59392), and a negative
  // value gives 0; Command1 restores the 59392 default.
  machine.HScroll1_Scroll(100);
  EXPECT_EQ(machine.HScroll1, 100);
  EXPECT_EQ(machine.Text1, "200");
  machine.HScroll1_Scroll(29696);
  EXPECT_EQ(machine.Text1, "59392");
  machine.HScroll1_Scroll(-5);
  EXPECT_EQ(machine.Text1, "0");
  machine.Command1_Click();
  EXPECT_EQ(machine.Text1, "59392");
}

TEST_F(MachineTest, LoadPssResetsAndShowsTheChooser) {
  host.files = std::vector<std::string>{"a.pss", "b.pss"};
  // Loading resets the monitor and pumps events once, then fills File1 from the host's list and
  // shows Frame1; clicking Frame1 only hides it, without a refresh.
  machine.xpssload_Click();
  EXPECT_EQ(monitor.resets, 1);
  EXPECT_EQ(host.doEventsCalls, 1);
  EXPECT_EQ(machine.File1, (std::vector<std::string>{"a.pss", "b.pss"}));
  EXPECT_TRUE(machine.Frame1Visible);

  machine.Frame1_Click();
  EXPECT_FALSE(machine.Frame1Visible);
  EXPECT_EQ(monitor.refreshes, 0);
}

TEST_F(MachineTest, PlayMidiSendsProgramChangeThenNoteOn) {
  machine.Form_Load();
  // Each packed word holds the status byte lowest, then two data bytes: program 1 goes out as data
  // 0 followed by 0x7F, and note 60 as 0x48 followed by 0x7F. The duration appears in neither
  // message.
  machine.PlayMIDI(1, 60, 500);
  EXPECT_EQ(host.midiMessages, (std::vector<uint32_t>{0x7F00C0, 0x7F4890}));

  // Data bytes stay 7-bit.
  host.midiMessages.clear();
  // Out-of-range arguments are held to the ends of the data range: program 0 and note INT_MIN give
  // 0, while note 200 and program INT_MAX give 0x7F.
  machine.PlayMIDI(0, 200, 0);
  machine.PlayMIDI(INT_MAX, INT_MIN, 0);
  EXPECT_EQ(host.midiMessages, (std::vector<uint32_t>{0x7F00C0, 0x7F7F90, 0x7F7FC0, 0x7F0090}));
}

TEST_F(MachineTest, PlayMidiWithoutADeviceSendsNothing) {
  // Without a device, Form_Load leaves MIDI closed and PlayMIDI sends nothing.
  host.midiAvailable = false;
  machine.Form_Load();
  EXPECT_FALSE(machine.MidiOpened());
  machine.PlayMIDI(1, 60, 500);
  EXPECT_TRUE(host.midiMessages.empty());
}

}  // namespace
}  // namespace primo
