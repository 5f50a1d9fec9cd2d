// The monitor's "Speed" options as the machine window paces by them, the
// "FPS" tick, "HW -> Pause" as the monitor's "Step by Step", and the key
// list of "Help -> Keyboard": the links between the two windows.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>

#include "platform/recording_host.h"
#include "program/emulator.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

class SpeedTest : public ::testing::Test {
 protected:
  SpeedTest() {
    std::ofstream("primo64a.rom", std::ios::binary).put(0);
    emu.Start();
  }
  ScratchDir dir;
  RecordingHost host;
  Emulator emu{host};
  Primo64a& machine = emu.machine();
  Z80mon& mon = emu.monitor();
};

TEST_F(SpeedTest, SpeedAndFpsChooseThePacing) {
  const struct {
    int option;
    bool c50Hz;
    bool fps25;
    bool paced;
    int tickMs;
  } cases[] = {
      {kOptionSlow, false, false, false, 20},     {kOptionSlow, true, false, true, 20},
      {kOptionSlow, true, true, true, 40},        {kOptionUltimate, true, false, false, 20},
      {kOptionUltimate, true, true, false, 40},   {kOptionReal, false, false, true, 20},
      {kOptionReal, false, true, true, 20},       {kOptionStepByStep, true, true, true, 40},
  };
  EXPECT_TRUE(machine.set50);  // "50" is checked at start: a 20 ms tick
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.option << c.c50Hz << c.fps25);
    mon.Option_Click(c.option);
    machine.c50Hz = c.c50Hz;
    if (c.fps25) {
      machine.set25_Click();
    } else {
      machine.set50_Click();
    }
    EXPECT_EQ(machine.Paced(), c.paced);
    EXPECT_EQ(machine.Timer2Interval(), c.tickMs);
    // A paced frame waits for the tick; an unpaced one never sleeps.
    host.sleptMs = 0;
    machine.frameTick = 0;
    host.onSleep = [&](int) { machine.Timer2_Timer(); };
    machine.ReDraw();
    EXPECT_EQ(host.sleptMs > 0, c.paced);
  }
}

TEST_F(SpeedTest, HwPauseShowsAndSetsStepByStep) {
  mon.Option_Click(kOptionReal);
  EXPECT_FALSE(machine.IsChecked(MenuCommand::xstart));
  machine.MenuClick(MenuCommand::xstart);
  EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
  EXPECT_TRUE(mon.Debugger().Paused());
  EXPECT_TRUE(machine.IsChecked(MenuCommand::xstart));
  machine.MenuClick(MenuCommand::xstart);
  EXPECT_EQ(mon.SelectedOption, kOptionReal);  // back to the speed before
  EXPECT_FALSE(mon.Debugger().Paused());
  EXPECT_FALSE(mon.Running());  // it never starts the first run
  // A stop of the run shows there too.
  mon.Option_Click(kOptionStepByStep);
  EXPECT_TRUE(machine.IsChecked(MenuCommand::xstart));
}

TEST_F(SpeedTest, KeyboardHelpListsTheMachinesHostKeys) {
  mon.MenuClick(MonitorCommand::cKeyboard);
  ASSERT_EQ(host.boxes.size(), 1u);
  const std::string& text = host.boxes[0].text;
  for (const char* key : {"A, B, C", "0, 1, 2", "Space", "Enter", "Backspace", "Up", "Left", "Shift and Ctrl"})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  // Every key has a name, none is a bare number ("key 123").
  for (size_t at = text.find("key "); at != std::string::npos; at = text.find("key ", at + 1))
    EXPECT_FALSE(std::isdigit(static_cast<unsigned char>(text[at + 4]))) << text.substr(at);
}

}  // namespace
}  // namespace primo
