// The monitor window logic driven through its handlers, with a recording host
// and the CPU hooks wired the way the program wires them.
#include "monitor/z80mon.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/data_dir.h"
#include "platform/recording_host.h"
#include "monitor_fixture.h"
#include "support/scratch_dir.h"

namespace primo {
namespace {

namespace fs = std::filesystem;

// Fixture for the monitor window tests. The recording host captures the message boxes, shown
// windows, repaints and quit flag, and its onDoEvents and onMessageBox callbacks let a test act in
// the middle of a run, which is how each loop below is stopped.
class Z80monTest : public MonitorTest {
 protected:
  // Writes the ROM image and starts the window, as the program does.
  void Start(const std::vector<uint8_t>& rom) {
    // The ROM image must exist before Form_Load, which resets the machine and then copies the
    // image to address 0.
    WriteFile("primo64a.rom", rom);
    mon.Form_Load();
  }

};

// ---- start-up and reset ----

TEST_F(Z80monTest, StartUpShowsBothWindowsLoadsRomAndShowsPowerOnState) {
  // Both values are set before start-up so the later checks show that the power-on reset
  // overwrites them.
  cpu.A = 1;
  cpu.Mem[70000] = 9;
  Start({0x3E, 0x2A, 0x00, 0x77});
  EXPECT_TRUE(host.boxes.empty());
  EXPECT_EQ(host.shown, (std::vector<Window>{Window::Monitor, Window::Machine}));
  // One header line is printed per reset, so start-up leaves exactly one.
  EXPECT_EQ(mon.Picture11, std::vector<std::string>{"00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"});
  EXPECT_EQ(cpu.Mem[0], 0x3E);
  EXPECT_EQ(cpu.Mem[3], 0x77);
  EXPECT_EQ(cpu.Mem[4], 0);
  // Address 70000 lies past 64K, so the clearing covers the whole 128K memory and not just the
  // first 64K.
  EXPECT_EQ(cpu.Mem[70000], 0);  // reset clears memory before the ROM goes in
  EXPECT_EQ(cpu.A, 255);
  EXPECT_FALSE(mon.Running());
  EXPECT_EQ(cpu.PC, 0);  // nothing runs before "STEP"

  // Each pair is a panel text box and its expected power-on text. Text7 is the byte at address 0
  // (3Eh = 62) in decimal.
  const std::pair<const std::string*, const char*> expected[] = {
      {&mon.textA, "255"},     {&mon.textah, "FF"},     {&mon.textL, "255"},     {&mon.textlh, "FF"},
      {&mon.Texta2, "255"},    {&mon.texta2h, "FF"},    {&mon.TextL2, "255"},    {&mon.textl2h, "FF"},
      {&mon.TextPC, "0"},      {&mon.textPCh, "0000"},  {&mon.textSP, "65535"},  {&mon.textsph, "FFFF"},
      {&mon.TextIX, "65535"},  {&mon.textixh, "FFFF"},  {&mon.TextIY, "65535"},  {&mon.textiyh, "FFFF"},
      {&mon.textI, "0"},       {&mon.textih, "0"},      {&mon.textR, "0"},       {&mon.textrh, "0"},
      {&mon.textIM, "0"},      {&mon.textIFF1, "0"},    {&mon.textIFF2, "0"},    {&mon.TextTact, "0"},
      {&mon.textInstCount, "0"}, {&mon.Textmnemonik, "NOP"}, {&mon.Text14, ""}, {&mon.Text7, "62"},
      {&mon.textPchs, "C3D8"}, {&mon.textspMM, "0"},
  };
  for (const auto& [box, text] : expected) EXPECT_EQ(*box, text);
  // TFlag holds 32 boxes: 0 to 7 are the bits of F and 16 to 23 the bits of F', and the label
  // boxes sit at 8 to 15 and 24 to 31.
  for (size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(mon.TFlag[i], "1") << i;
    EXPECT_EQ(mon.TFlag[16 + i], "1") << i;
  }
  EXPECT_EQ(mon.TFlag[8], "C");
  EXPECT_EQ(mon.TFlag[15], "S");
  EXPECT_EQ(mon.TFlag[31], "S'");
  // The progress gauge is empty because the instruction address is 0.
  EXPECT_EQ(mon.Shape2Width, 0);
}

TEST_F(Z80monTest, MissingRomIsReportedAndResetAfterFixingTheNameLoadsIt) {
  // The data directory variable is set empty, so only the working directory is searched and the
  // message names just that one place.
  setenv(kDataDirVariable, "", 1);  // no installed firmware to fall back on
  mon.Form_Load();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot read the ROM image \"primo64a.rom\": No such file or directory (looked in " +
                                    std::filesystem::current_path().string() + ")");
  EXPECT_FALSE(host.quit);
  EXPECT_EQ(cpu.Mem[0], 0);
  // A failed ROM read does not stop the start-up; the register panel is still drawn from the
  // cleared state.
  EXPECT_EQ(mon.TextPC, "0");  // the panel is still refreshed

  WriteFile("other.rom", {0xC3});
  // Reset reads the ROM name from Text4, so renaming it here and resetting loads the new file
  // without another error box.
  mon.Text4 = "other.rom";
  mon.Command3_Click();
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(cpu.Mem[0], 0xC3);
}

TEST_F(Z80monTest, UnreadableRomIsReportedAndMemoryStaysZero) {
  // A directory with the ROM's name makes the read fail with a message of its own, distinct from
  // the missing-file case.
  fs::create_directory("primo64a.rom");
  cpu.Mem[0] = 7;
  mon.Form_Load();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot read the ROM image \"primo64a.rom\": it is a directory");
  EXPECT_EQ(cpu.Mem[0], 0);
}

TEST_F(Z80monTest, EveryResetPrintsOneMoreHeaderLine) {
  Start({0});
  for (int i = 0; i < 3; ++i) mon.Command3_Click();
  // Four lines: one from Form_Load and one from each of the three resets.
  EXPECT_EQ(mon.Picture11.size(), 4u);
  for (const std::string& line : mon.Picture11) EXPECT_EQ(line, kHexMonHeader);
  // Start-up shows two windows, and each reset shows both again, so 2 + 3 × 2 = 8.
  EXPECT_EQ(host.shown.size(), 8u);
}

TEST_F(Z80monTest, StartUpListsTheObjFilesOfTheDirectory) {
  host.files.reset();
  WriteFile("b.obj", {1});
  WriteFile("a.OBJ", {1});
  WriteFile("c.txt", {1});
  Start({0});
  // The extension is matched without regard to case and the list comes back sorted, so a.OBJ
  // precedes b.obj and c.txt is left out.
  EXPECT_EQ(mon.File1, (std::vector<std::string>{"a.OBJ", "b.obj"}));
  EXPECT_TRUE(mon.File1Visible);
}

TEST_F(Z80monTest, ResetClearsTheDisplayPrefix) {
  Start({0});
  mon.DisplayPrefix = "CB";
  mon.Command3_Click();
  EXPECT_EQ(mon.DisplayPrefix, "");
  EXPECT_EQ(mon.Text14, "");
}

// ---- the run loop ----

// 0: LD A,1; LD (8000h),A; JP 1000h.  1000h: JR 1000h.
std::vector<uint8_t> MarkerRom() {
  // 0x1002 bytes are needed so that the two-byte loop at 1000h fits. The store to 8000h serves as
  // the marker that the program actually ran.
  std::vector<uint8_t> rom(0x1002, 0);
  const uint8_t start[] = {0x3E, 0x01, 0x32, 0x00, 0x80, 0xC3, 0x00, 0x10};
  std::copy(std::begin(start), std::end(start), rom.begin());
  // JR with offset FEh (-2) jumps back to itself, so PC stays at 1000h for as long as the run
  // lasts.
  rom[0x1000] = 0x18;
  rom[0x1001] = 0xFE;
  return rom;
}

TEST_F(Z80monTest, LoopRunsUntilAWindowIsClosed) {
  Start(MarkerRom());
  int frames = 0;
  host.onDoEvents = [&] {
    EXPECT_TRUE(mon.Running());
    // The window is closed on the third frame yield; the loop must notice it and return instead of
    // running a fourth frame.
    if (++frames == 3) mon.Form_Unload();
  };
  mon.cSTEP_Click();
  EXPECT_EQ(frames, 3);
  EXPECT_FALSE(mon.Running());
  // Closing the window also ends the program, so the host's quit flag is set.
  EXPECT_TRUE(host.quit);
  EXPECT_EQ(cpu.Mem[0x8000], 1);
  EXPECT_EQ(cpu.PC, 0x1000);
}

TEST_F(Z80monTest, SecondStepWhileRunningIsIgnored) {
  Start(MarkerRom());
  int frames = 0;
  host.onDoEvents = [&] {
    ++frames;
    if (frames == 1) {
      // The second click returns at once; had it started a nested loop, frames would already
      // exceed 1 when the next line checks it.
      mon.cSTEP_Click();  // a nested loop would run the next frames itself
      EXPECT_EQ(frames, 1);
    }
    // Setting quit directly, without closing a window, is enough to end the loop.
    if (frames == 2) host.quit = true;
  };
  mon.cSTEP_Click();
  EXPECT_EQ(frames, 2);
  EXPECT_FALSE(mon.Running());
}

TEST_F(Z80monTest, ResetDuringARunContinuesTheSameLoopFromPcZero) {
  Start(MarkerRom());
  int frames = 0;
  host.onDoEvents = [&] {
    ++frames;
    if (frames == 1) {
      ASSERT_EQ(cpu.Mem[0x8000], 1);
      cpu.Mem[0x8000] = 5;
      // A reset inside a frame clears memory and PC immediately, and the running loop carries on
      // with this fresh state rather than stopping.
      mon.Command3_Click();
      EXPECT_EQ(cpu.Mem[0x8000], 0);
      EXPECT_EQ(cpu.PC, 0);
    } else {
      // The fresh state ran from 0 again: the marker is written anew.
      EXPECT_EQ(cpu.Mem[0x8000], 1);
      EXPECT_EQ(cpu.PC, 0x1000);
      host.quit = true;
    }
  };
  mon.cSTEP_Click();
  EXPECT_EQ(frames, 2);
  // Two header lines: the start-up one plus the one from the reset made mid-run.
  EXPECT_EQ(mon.Picture11.size(), 2u);
}

TEST_F(Z80monTest, UnknownPrefixEndsTheLoopAndTheProgram) {
  Start({0});
  // A prefix value that matches no group makes the step fail, which shows a CPU ERROR box and ends
  // both the loop and the program.
  cpu.PrefixClass = static_cast<Prefix>(99);
  mon.cSTEP_Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].title, "CPU ERROR!");
  EXPECT_TRUE(host.quit);
  EXPECT_FALSE(mon.Running());
}

TEST_F(Z80monTest, ClosingAWindowDuringAMissingOpcodeBoxEndsTheLoopAtOnce) {
  Start({0xED, 0x77});  // ED 77 has no executor
  // The window is closed while the missing-opcode box is still open, so the loop must stop before
  // it reaches the frame's DoEvents.
  host.onMessageBox = [&] { mon.Form_Unload(); };
  mon.cSTEP_Click();
  EXPECT_FALSE(mon.Running());
  EXPECT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.doEventsCalls, 0);  // the frame was not finished
  // The pending prefix is cleared so that the next step starts from an unprefixed opcode.
  EXPECT_EQ(cpu.PrefixClass, Prefix::None);
}

TEST_F(Z80monTest, MissingOpcodeDuringARunIsReportedAndTheLoopGoesOn) {
  Start({0xED, 0x77});
  host.onDoEvents = [&] { host.quit = true; };
  mon.cSTEP_Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  // The box names the prefix together with the opcode in hex, so ED 77 shows up as ED77.
  EXPECT_NE(host.boxes[0].text.find("ED77"), std::string::npos);
  // Without a window being closed the frame completes normally and yields once; the quit set in
  // that yield then ends the run.
  EXPECT_EQ(host.doEventsCalls, 1);
}

// ---- NMI and speed ----

TEST_F(Z80monTest, NmiPushesPcAndJumpsTo66WithoutRefreshingThePanels) {
  Start({0});
  cpu.PC = 0x1234;
  // With SP at 1 the push wraps: the high byte goes to 0 and the low byte to 65535, leaving SP at
  // 65535.
  cpu.SP = 1;
  cpu.IFF1 = 1;
  cpu.IFF2 = 1;
  mon.Command6_Click();
  EXPECT_EQ(cpu.Mem[0], 0x12);
  EXPECT_EQ(cpu.Mem[65535], 0x34);
  EXPECT_EQ(cpu.SP, 65535);
  EXPECT_EQ(cpu.PC, 0x66);
  EXPECT_EQ(cpu.IFF1, 0);
  // The NMI copies nothing into IFF2; it clears only IFF1, so IFF2 still holds the earlier enable
  // state for a later return.
  EXPECT_EQ(cpu.IFF2, 1);
  // TextPC still reads the start-up "0", which shows the NMI handler does not redraw the panel.
  EXPECT_EQ(mon.TextPC, "0");
}

TEST_F(Z80monTest, NmiDuringARunTakesEffectBetweenFrames) {
  std::vector<uint8_t> rom = MarkerRom();
  // A JR $ at the NMI entry keeps PC at 66h, so the second frame can check that the jump was
  // taken.
  rom[0x66] = 0x18;  // JR $ at the NMI entry
  rom[0x67] = 0xFE;
  Start(rom);
  int frames = 0;
  host.onDoEvents = [&] {
    if (++frames == 1) {
      mon.Command6_Click();
    } else {
      EXPECT_EQ(cpu.PC, 0x66);
      host.quit = true;
    }
  };
  mon.cSTEP_Click();
  // The return address on the stack is 1000h, the point where the marker program was looping when
  // the frame ended.
  EXPECT_EQ(cpu.ReadMem(cpu.SP) + 256 * cpu.ReadMem(cpu.SP + 1), 0x1000);
}

TEST_F(Z80monTest, SpeedFigureIsFramesOverFiftyFlooredToNineDecimals) {
  // Each pair gives a frame count and the text expected, frames/50 to nine decimals: 77 gives 1.54
  // and 123 gives 2.46.
  const std::pair<float, const char*> cases[] = {
      {50, "1"}, {25, "0.5"}, {0, "0"}, {1, "0.02"}, {3, "0.06"}, {77, "1.54"}, {123, "2.46"}, {100, "2"},
      {3e-8f, "0"},  // 0.0000000006 floors away, it does not round up
  };
  for (const auto& [frames, text] : cases) {
    cpu.FrameCount = frames;
    mon.Timer1_Timer();
    EXPECT_EQ(mon.Label2, text) << frames;
    // Each timer tick resets the counter, so every case starts from the value set just above it.
    EXPECT_EQ(cpu.FrameCount, 0);
  }
}

TEST_F(Z80monTest, SpeedFigureCountsTheFramesOfARun) {
  Start(MarkerRom());
  int frames = 0;
  host.onDoEvents = [&] {
    if (++frames == 25) {
      mon.Timer1_Timer();
      host.quit = true;
    }
  };
  mon.cSTEP_Click();
  // 25 frames counted before the tick gives 25/50 = 0.5.
  EXPECT_EQ(mon.Label2, "0.5");
}

// ---- reports ----

struct MissingCase {
  // The prefix group, opcode and PC that MissingOP reports, followed by the full box text and the
  // mnemonic the panel should show.
  Prefix prefix;
  uint8_t opcode;
  int32_t pc;
  const char* text;
  const char* mnemonic;
};

TEST_F(Z80monTest, MissingOpcodeReportNamesTheInstructionMet) {
  const MissingCase cases[] = {
      // Line 6 is the unprefixed mnemonic of the opcode: nothing sets the
      // display prefix.
      {Prefix::ED, 0x77, 0x1234,
       "\r\nMissing operate !\r\n\r\nPC: 1234 h\r\n\r\nLD (HL),A\r\nED77\r\n\r\nED-119", "LD (HL),A"},
      {Prefix::CB, 0x38, 0x2A, "\r\nMissing operate !\r\n\r\nPC: 2A h\r\n\r\nJR C,(PC+e)\r\nCB38\r\n\r\nCB-56",
       "JR C,(PC+e)"},
      {Prefix::CB, 0x05, 0, "\r\nMissing operate !\r\n\r\nPC: 0 h\r\n\r\nDEC B\r\nCB5\r\n\r\nCB-5", "DEC B"},
      {Prefix::DDCB, 0xFB, 0x10, "\r\nMissing operate !\r\n\r\nPC: 10 h\r\n\r\nEI\r\nDDCBFB\r\n\r\nDDCB-251",
       "EI"},
  };
  Start({0});
  for (const MissingCase& c : cases) {
    host.boxes.clear();
    // Any option other than step-by-step will do; MissingOP must switch the run mode back to
    // step-by-step.
    mon.SelectedOption = 3;
    cpu.PrefixClass = c.prefix;
    cpu.Opcode = c.opcode;
    cpu.PC = c.pc;
    mon.MissingOP();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, c.text);
    EXPECT_EQ(host.boxes[0].title, "");
    // Switching to step-by-step means a run that meets an unknown opcode pauses instead of running
    // straight past it.
    EXPECT_EQ(mon.SelectedOption, kOptionStepByStep);
    EXPECT_EQ(cpu.PrefixClass, Prefix::None);
    EXPECT_EQ(cpu.PC, c.pc);
    // The panel was refreshed; the box shows no prefix.
    EXPECT_EQ(mon.Textmnemonik, c.mnemonic);
    EXPECT_EQ(mon.Text14, "");
    EXPECT_EQ(mon.TextPC, std::to_string(c.pc));
  }
}

TEST_F(Z80monTest, MissingOpcodeShowsThePanelBeforeTheBox) {
  Start({0});
  cpu.PrefixClass = Prefix::ED;
  cpu.Opcode = 0x77;
  size_t repaintsBeforeBox = 0;
  // The number of repaints is taken at the moment the box appears, so a count above zero proves
  // the panel was drawn before the box.
  host.onMessageBox = [&] { repaintsBeforeBox = host.repaints.size(); };
  host.repaints.clear();
  mon.MissingOP();
  EXPECT_GT(repaintsBeforeBox, 0u);
}

TEST_F(Z80monTest, RangeCheckReportsOnlyTheFirstRegisterOutOfRange) {
  struct Case {
    const char* name;
    void (*set)(Cpu&);
    const char* text;  // empty: no report
  };
  const Case cases[] = {
      {"all in range", [](Cpu&) {}, ""},
      {"A before SP", [](Cpu& c) { c.A = 300; c.SP = 70000; }, "A:300"},
      {"R before B", [](Cpu& c) { c.R = 256; c.B = -1; }, "R:256"},
      {"B negative", [](Cpu& c) { c.B = -1; }, "B:-1"},
      {"L before SP", [](Cpu& c) { c.L = 256; c.SP = -1; }, "L:256"},
      {"SP before IX", [](Cpu& c) { c.SP = 65536; c.IX = 70000; }, "SP:65536"},
      {"IX before IY", [](Cpu& c) { c.IX = -2; c.IY = 70000; }, "IX:-2"},
      {"IY", [](Cpu& c) { c.IY = 65536; }, "IY:65536"},
      {"edges in range", [](Cpu& c) { c.A = 0; c.R = 255; c.SP = 65535; c.IY = 0; }, ""},
  };
  for (const Case& c : cases) {
    // Each case begins from a fresh CPU reset, so out-of-range values from an earlier case cannot
    // leak into the next one.
    Cpu& state = cpu;
    state.CpuReset();
    state.PC = 0x1A2B;
    c.set(state);
    host.boxes.clear();
    // The range check looks at the registers in a fixed order (A, R, B, L, SP, IX, IY among them),
    // shows only the first one out of range as "name:value", and uses the PC in hex as the box
    // title.
    mon.HIBAELL();
    if (*c.text == '\0') {
      EXPECT_TRUE(host.boxes.empty()) << c.name;
    } else {
      ASSERT_EQ(host.boxes.size(), 1u) << c.name;
      EXPECT_EQ(host.boxes[0].text, c.text) << c.name;
      EXPECT_EQ(host.boxes[0].title, "1A2B") << c.name;
    }
  }
}

// ---- register panel ----

TEST_F(Z80monTest, EveryBoxShowsItsOwnRegister) {
  Start({0});
  cpu.A = 1, cpu.B = 2, cpu.C = 3, cpu.D = 4, cpu.E = 5, cpu.H = 6, cpu.L = 7;
  cpu.AltA = 0x11, cpu.AltB = 0x12, cpu.AltC = 0x13, cpu.AltD = 0x14, cpu.AltE = 0x15, cpu.AltH = 0x16,
  cpu.AltL = 0x17;
  cpu.PC = 0x2A, cpu.SP = 0x2B, cpu.IX = 0x1234, cpu.IY = 0xABCD;
  cpu.I = 0x21, cpu.R = 0x7F, cpu.IM = 2, cpu.IFF1 = 1, cpu.IFF2 = 0;
  cpu.TStates = 75003, cpu.InstrCount = 42;
  // Each register has a decimal box and a hex box. The hex boxes of the 8-bit registers are
  // unpadded, and so is SP's ("2B"), while PC is padded to four digits ("002A").
  mon.ReDraw();
  const std::pair<const std::string*, const char*> expected[] = {
      {&mon.textA, "1"},       {&mon.textB, "2"},        {&mon.textC, "3"},       {&mon.textD, "4"},
      {&mon.textE, "5"},       {&mon.textH, "6"},        {&mon.textL, "7"},       {&mon.textah, "1"},
      {&mon.textbh, "2"},      {&mon.textch, "3"},       {&mon.textdh, "4"},      {&mon.texteh, "5"},
      {&mon.texthh, "6"},      {&mon.textlh, "7"},       {&mon.Texta2, "17"},     {&mon.Textb2, "18"},
      {&mon.Textc2, "19"},     {&mon.Textd2, "20"},      {&mon.Texte2, "21"},     {&mon.Texth2, "22"},
      {&mon.TextL2, "23"},     {&mon.texta2h, "11"},     {&mon.textb2h, "12"},    {&mon.textc2h, "13"},
      {&mon.textd2h, "14"},    {&mon.texte2h, "15"},     {&mon.texth2h, "16"},    {&mon.textl2h, "17"},
      {&mon.TextPC, "42"},     {&mon.textPCh, "002A"},   {&mon.textSP, "43"},     {&mon.textsph, "2B"},
      {&mon.TextIX, "4660"},   {&mon.textixh, "1234"},   {&mon.TextIY, "43981"},  {&mon.textiyh, "ABCD"},
      {&mon.textI, "33"},      {&mon.textih, "21"},      {&mon.textR, "127"},     {&mon.textrh, "7F"},
      {&mon.textIM, "2"},      {&mon.textIFF1, "1"},     {&mon.textIFF2, "0"},    {&mon.TextTact, "75003"},
      {&mon.textInstCount, "42"},
  };
  for (const auto& [box, text] : expected) EXPECT_EQ(*box, text);
}

TEST_F(Z80monTest, FlagBoxesShowTheBitsOfFAndFPrime) {
  Start({0});
  // F = S . 5 . . P N . and F' = . Z . H 3 . . C
  cpu.DecomposeF(0xA6);
  cpu.AltFlagS = 0, cpu.AltFlagZ = 1, cpu.AltFlag5 = 0, cpu.AltFlagH = 1;
  cpu.AltFlag3 = 1, cpu.AltFlagPV = 0, cpu.AltFlagN = 0, cpu.AltFlagC = 1;
  mon.ReDraw();
  std::string main, alt;
  // Walking from bit 7 down to bit 0 builds each flag register as a binary string, most
  // significant bit first.
  for (int i = 7; i >= 0; --i) {
    main += mon.TFlag[i];
    alt += mon.TFlag[16 + i];
  }
  EXPECT_EQ(main, "10100110");
  EXPECT_EQ(alt, "01011001");
}

TEST_F(Z80monTest, PanelAfterAFewInstructions) {
  // LD A,2Ah; LD SP,002Ah; LD HL,1234h; OR A
  Start({0x3E, 0x2A, 0x31, 0x2A, 0x00, 0x21, 0x34, 0x12, 0xB7});
  // Four steps run exactly the four instructions of the image, leaving PC at 9.
  for (int i = 0; i < 4; ++i) cpu.Step();
  mon.ReDraw();
  EXPECT_EQ(mon.TextPC, "9");
  EXPECT_EQ(mon.textPCh, "0009");
  EXPECT_EQ(mon.textA, "42");
  EXPECT_EQ(mon.textSP, "42");
  EXPECT_EQ(mon.textsph, "2A");
  EXPECT_EQ(mon.texthh, "12");
  // HL was loaded with 1234h, so H shows 12h and L shows 34h = 52.
  EXPECT_EQ(mon.textL, "52");
  EXPECT_EQ(mon.TextTact, std::to_string(cpu.TStates));
  EXPECT_NE(cpu.TStates, 0);
  // OR A: S Z H P N C all 0 (2Ah has odd parity); 5 and 3 keep their 1.
  EXPECT_EQ(mon.TFlag[7] + mon.TFlag[6] + mon.TFlag[5] + mon.TFlag[4] + mon.TFlag[3] + mon.TFlag[2] +
                mon.TFlag[1] + mon.TFlag[0],
            "00101000");
  EXPECT_EQ(mon.Textmnemonik, "OR A");  // Opcode of the last step, unprefixed group
  EXPECT_EQ(mon.Text7, std::to_string(0xB7));  // the byte at InstrAddr
}

TEST_F(Z80monTest, NextInstructionByteAndGaugeStayInsideTheirBounds) {
  Start({0});
  // The gauge width grows in proportion to the instruction address, up to this full width: 16384
  // fills half of the 200 and 32768 and above fill all of it.
  mon.Shape1Width = 200;
  cpu.Mem[16384] = 0x99;
  cpu.Mem[131071] = 0x42;
  struct Case {
    int32_t instrAddr;
    const char* text7;
    int bar;
  };
  const Case cases[] = {
      {0, "0", 0},          {16384, "153", 100}, {32768, "0", 200},   {40000, "0", 200},
      {131071, "66", 200},  {131072, "", 200},   {-1, "", 0},         {-100000, "", 0},
  };
  for (const Case& c : cases) {
    cpu.InstrAddr = c.instrAddr;
    mon.ReDraw();
    EXPECT_EQ(mon.Text7, c.text7) << c.instrAddr;
    EXPECT_EQ(mon.Shape2Width, c.bar) << c.instrAddr;
  }
}

struct EntryCase {
  const char* text;
  // A value of -1 marks input that must be refused, leaving the register as it was.
  int32_t value;  // -1: refused
};

TEST_F(Z80monTest, HexEntryOfA) {
  const EntryCase cases[] = {
      {"3c", 60}, {" 3 c", 60}, {"\t3\nC", 60}, {"", 0}, {"zz", 0}, {"FF", 255}, {"0ff", 255}, {"2G", 2},
      {"1FF", -1}, {"100", -1}, {"FFFFFFFFFFFFFFFFFFFFFFFF", -1},
  };
  Start({0});
  for (const EntryCase& c : cases) {
    cpu.A = 7;
    host.boxes.clear();
    mon.textA = "7";
    mon.textah = c.text;
    mon.textah_KeyDown(kKeyEnter, 0);
    if (c.value >= 0) {
      EXPECT_EQ(cpu.A, c.value) << c.text;
      EXPECT_TRUE(host.boxes.empty()) << c.text;
    } else {
      EXPECT_EQ(cpu.A, 7) << c.text;
      ASSERT_EQ(host.boxes.size(), 1u) << c.text;
      EXPECT_NE(host.boxes[0].text.find("(0 to FF)"), std::string::npos) << host.boxes[0].text;
    }
    // Entering a value does not redraw the panel, so the decimal box keeps its old text.
    EXPECT_EQ(mon.textA, "7");  // no redraw after an entry
  }
  host.boxes.clear();
  mon.textah = "1FF";
  mon.textah_KeyDown(kKeyEnter, 0);
  EXPECT_EQ(host.boxes[0].text, "The value 1FF does not fit register A (0 to FF).");
}

TEST_F(Z80monTest, HexEntryOfIY) {
  // The same rules hold for the 16-bit register, whose limit is FFFF.
  const EntryCase cases[] = {
      {"12G4", 0x12}, {"ffff", 65535}, {"", 0}, {"a 0 0 0", 0xA000}, {"10000", -1},
  };
  Start({0});
  for (const EntryCase& c : cases) {
    cpu.IY = 5;
    host.boxes.clear();
    mon.textiyh = c.text;
    mon.textiyh_KeyDown(kKeyEnter, 0);
    if (c.value >= 0) {
      EXPECT_EQ(cpu.IY, c.value) << c.text;
      EXPECT_TRUE(host.boxes.empty()) << c.text;
    } else {
      EXPECT_EQ(cpu.IY, 5) << c.text;
      ASSERT_EQ(host.boxes.size(), 1u);
      EXPECT_EQ(host.boxes[0].text, "The value 10000 does not fit register IY (0 to FFFF).");
    }
  }
}

TEST_F(Z80monTest, EntryWaitsForEnterAndThenChecksAllRegisters) {
  Start({0});
  mon.textah = "3c";
  // Keys other than Enter leave the typed text unapplied, whatever the second argument.
  mon.textah_KeyDown('C', 0);
  mon.textiyh = "3c";
  mon.textiyh_KeyDown('C', 1);
  EXPECT_EQ(cpu.A, 255);
  EXPECT_EQ(cpu.IY, 65535);
  cpu.B = 300;  // left out of range from elsewhere
  mon.textah_KeyDown(kKeyEnter, 0);
  EXPECT_EQ(cpu.A, 60);
  ASSERT_EQ(host.boxes.size(), 1u);
  // After Enter stores A, the range check runs over every register, so B's bad value from
  // elsewhere is the one reported.
  EXPECT_EQ(host.boxes[0].text, "B:300");
}

// ---- memory views ----

TEST_F(Z80monTest, HexMonitorShowsElevenRowsFromTheStartAddress) {
  Start({0});
  for (int i = 0; i < 176; ++i) cpu.Mem[0x1234 + i] = static_cast<uint8_t>(i);
  // The start address is accepted as decimal or as &h hex, spaces are ignored, and text after the
  // number is dropped; every form here points at 1234h.
  for (const char* text : {"4660", "&h1234", "&H1234", " 46 60", "4660.5", "4660xyz"}) {
    mon.Text30 = text;
    mon.Picture2 = {"old"};
    mon.Text30_KeyDown(kKeyEnter);
    ASSERT_EQ(mon.Picture2.size(), 11u) << text;
    EXPECT_EQ(mon.Picture2[0], "01234: 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F ") << text;
    EXPECT_EQ(mon.Picture2[10], "012D4: A0 A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF ") << text;
    // A row is the five-digit address, ": ", and 16 bytes of three characters each: 7 + 48 = 55.
    for (const std::string& row : mon.Picture2) EXPECT_EQ(row.size(), 55u);
  }
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Z80monTest, HexMonitorRowAddressesAndTheTopOfMemory) {
  Start({0});
  mon.Text30 = "65360";
  mon.HexMonRefresh();
  ASSERT_EQ(mon.Picture2.size(), 11u);
  // 65360 is FF50h, and each row steps on by 16, ending at FFF0h.
  for (size_t i = 0; i < 11; ++i) EXPECT_EQ(mon.Picture2[i].substr(0, 7), "0FF" + std::string(1, "56789ABCDEF"[i]) + "0: ");

  cpu.Mem[131071] = 0x0A;
  // 130896 = 131072 − 176 (11 rows of 16), the highest start whose view still ends at the last
  // byte.
  mon.Text30 = "130896";
  mon.HexMonRefresh();
  EXPECT_EQ(mon.Picture2.back(), "1FFF0: 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0A ");
  // An empty start address reads as 0.
  mon.Text30 = "";
  mon.HexMonRefresh();
  EXPECT_EQ(mon.Picture2[1].substr(0, 7), "00010: ");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Z80monTest, HexMonitorRefusesStartAddressesOutsideMemory) {
  Start({0});
  mon.Picture2 = {"old"};
  // Refused cases include one past the top, a negative value, a start past the top written in hex,
  // and a number too large to parse.
  for (const char* text : {"130897", "-16", "&h20000", "99999999999999999999999"}) {
    host.boxes.clear();
    mon.Text30 = text;
    mon.Text30_KeyDown(kKeyEnter);
    EXPECT_EQ(mon.Picture2, std::vector<std::string>{"old"}) << text;
    ASSERT_EQ(host.boxes.size(), 1u) << text;
    EXPECT_EQ(host.boxes[0].text, "The start address \"" + std::string(text) + "\" is outside 0 to 130896.");
  }
}

TEST_F(Z80monTest, HexMonitorDoesNothingWhenUntickedOrOnOtherKeys) {
  Start({0});
  mon.Picture2 = {"old"};
  mon.Text30_KeyDown('A');
  EXPECT_EQ(mon.Picture2, std::vector<std::string>{"old"});
  // With the hex view unticked, Enter does nothing, not even report the bad address.
  mon.Check3 = false;
  mon.Text30 = "-1";
  mon.Text30_KeyDown(kKeyEnter);
  EXPECT_EQ(mon.Picture2, std::vector<std::string>{"old"});
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Z80monTest, ScrollBarSetsTheStartAddressWithoutRedrawing) {
  Start({0});
  mon.Picture2 = {"old"};
  mon.VScroll1 = kVScroll1Max;
  mon.VScroll1_Change();
  // The scroll value is multiplied by 16 to give the start address: 3 becomes 48, and the maximum
  // gives 65360.
  EXPECT_EQ(mon.Text30, "65360");
  mon.VScroll1 = 3;
  mon.VScroll1_Scroll();
  EXPECT_EQ(mon.Text30, "48");
  // Scrolling sets the address text only; the view is redrawn later.
  EXPECT_EQ(mon.Picture2, std::vector<std::string>{"old"});
}

TEST_F(Z80monTest, PeekShowsTheByteOrNothingForAnAddressOutsideMemory) {
  Start({0x11});
  cpu.Mem[4660] = 0xAB;
  cpu.Mem[131071] = 7;
  const std::pair<const char*, const char*> cases[] = {
      {"4660", "171"}, {" 4660 ", "171"}, {"131071", "7"}, {"0", "17"}, {"131072", ""}, {"-1", ""},
      {"abc", ""},     {"12x", ""},       {"1.5", ""},      {"99999999999", ""}, {" ", ""},
  };
  for (const auto& [text, value] : cases) {
    mon.Text17 = text;
    mon.Text17_Change();
    EXPECT_EQ(mon.Text21, value) << text;
  }
  mon.Text17 = "";
  mon.Text17_Change();
  // An empty address box is filled with "0" and shows the byte at address 0.
  EXPECT_EQ(mon.Text17, "0");
  EXPECT_EQ(mon.Text21, "17");
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Z80monTest, MemoryDumpReplacesALongerOldFileWithExactlyTheMemory) {
  Start({0x12, 0x34});
  cpu.Mem[131071] = 0x56;
  // The old file is longer than memory, so a dump that merely overwrote it would leave a tail; the
  // size check shows the file was replaced.
  WriteFile("mem.bin", std::vector<uint8_t>(200000, 0xEE));
  mon.cMemDump_Click();
  std::vector<uint8_t> dump = ReadFile("mem.bin");
  ASSERT_EQ(dump.size(), 131072u);
  EXPECT_TRUE(std::equal(dump.begin(), dump.end(), cpu.Mem.begin()));
  mon.cMemDump_Click();
  EXPECT_EQ(ReadFile("mem.bin"), dump);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Z80monTest, MemoryDumpThatCannotBeWrittenIsReported) {
  Start({0});
  fs::create_directory("mem.bin");
  mon.cMemDump_Click();
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "Cannot write the memory dump \"mem.bin\": it is a directory");
}

TEST_F(Z80monTest, ProgramImageIsCopiedFromAddressZero) {
  Start({0});
  std::vector<uint8_t> image(16);
  for (int i = 0; i < 16; ++i) image[i] = static_cast<uint8_t>(0xA0 + i);
  WriteFile("prog.obj", image);
  mon.File1 = {"other.obj", "prog.obj"};
  for (int i = 0; i < 32; ++i) cpu.Mem[i] = 0x55;
  cpu.PC = 0x1234;
  mon.ReDraw();
  // The index selects the second list entry. The image goes to address 0 and memory beyond its
  // length stays as it was.
  mon.File1_Click(size_t{1});
  EXPECT_TRUE(std::equal(image.begin(), image.end(), cpu.Mem.begin()));
  EXPECT_EQ(cpu.Mem[16], 0x55);  // beyond the image: as it was
  EXPECT_EQ(cpu.Mem[31], 0x55);
  EXPECT_EQ(cpu.PC, 0x1234);
  EXPECT_EQ(mon.TextPC, "4660");
  // Loading a program hides the file list and does not move PC.
  EXPECT_FALSE(mon.File1Visible);
  EXPECT_TRUE(host.boxes.empty());
}

TEST_F(Z80monTest, ProgramImageLongerThanMemoryFillsOnlyMemory) {
  Start({0});
  std::vector<uint8_t> image(kMemSize + 100, 0x77);
  // The last byte that fits is marked, showing the copy runs right up to the end of memory.
  image[kMemSize - 1] = 0x88;
  WriteFile("big.obj", image);
  mon.File1_Click(std::string("big.obj"));
  EXPECT_EQ(cpu.Mem[0], 0x77);
  EXPECT_EQ(cpu.Mem[kMemSize - 1], 0x88);
  ASSERT_EQ(host.boxes.size(), 1u) << "the cut is reported";
  EXPECT_EQ(host.boxes[0].text,
            "The program image \"big.obj\" is longer than 131072 bytes: it was cut to its first 131072 bytes.");
}

TEST_F(Z80monTest, ProgramImageThatCannotBeReadLeavesMemoryAndListAlone) {
  Start({0x42});
  fs::create_directory("dir.obj");
  for (const char* name : {"gone.obj", "dir.obj"}) {
    host.boxes.clear();
    mon.File1_Click(std::string(name));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "Cannot read the program image \"" + std::string(name) + "\": " +
                                      (name == std::string("dir.obj") ? "it is a directory" : "No such file or directory"));
    EXPECT_EQ(cpu.Mem[0], 0x42);
    EXPECT_TRUE(mon.File1Visible);
  }
  mon.File1 = {"a.obj"};
  // An index past the end of the list is ignored, with no box shown.
  mon.File1_Click(size_t{5});  // no such item: nothing happens
  EXPECT_EQ(host.boxes.size(), 1u);
}

// ---- window ----

TEST_F(Z80monTest, HidePanelsHidesTheFourteenPanelsAndShowsThemAgain) {
  Start({0});
  EXPECT_EQ(mon.PanelVisible.size(), 14u);
  for (bool v : mon.PanelVisible) EXPECT_TRUE(v);
  mon.Check2 = true;
  // Check2_Click reads the box state that was set just before it; ticked hides all 14 panels,
  // unticked shows them again.
  mon.Check2_Click();
  for (bool v : mon.PanelVisible) EXPECT_FALSE(v);
  EXPECT_FALSE(mon.IsVisible(Panel::Hexmon));
  mon.Check2 = false;
  mon.Check2_Click();
  for (bool v : mon.PanelVisible) EXPECT_TRUE(v);
}

TEST_F(Z80monTest, RefreshAfterSnapshotLoad) {
  Start({0x99});
  // Hex view, panel and the range check.
  cpu.PC = 0x2A;
  cpu.A = 256;
  cpu.Mem[0] = 0x0A;
  // One call redraws the panel, redraws the hex view, and runs the range check, which here reports
  // A with the PC as the title.
  mon.RefreshAfterLoad();
  EXPECT_EQ(mon.TextPC, "42");
  ASSERT_EQ(mon.Picture2.size(), 11u);
  EXPECT_EQ(mon.Picture2[0].substr(0, 10), "00000: 0A ");
  ASSERT_EQ(host.boxes.size(), 1u);
  EXPECT_EQ(host.boxes[0].text, "A:256");
  EXPECT_EQ(host.boxes[0].title, "2A");
}

// Each menu entry reaches its own handler through MenuClick, and the
// entries without an action leave files, memory and the run alone.
TEST_F(Z80monTest, MenuEntriesDispatchToTheirHandlers) {
  using C = MonitorCommand;
  struct Case {
    MonitorCommand command;
    const char* file;  // the file it writes, or null
    int frames;        // frame yields (or paused waits) before the window closed
    bool marker;       // the program ran past its store to 8000h
    size_t boxes;
  };
  // A step runs the first instruction (LD A,1) and pauses; Step Out runs on,
  // as the program never returns. Run to Cursor has no cursor here.
  const Case cases[] = {
      {C::cFile, nullptr, 0, false, 0},          {C::cMemDump, "mem.bin", 0, false, 0},
      {C::cLoadProgram, nullptr, 0, false, 0},   {C::cSaveMemory, nullptr, 0, false, 0},
      {C::cSimulation, nullptr, 0, false, 0},    {C::cContinue, nullptr, 1, true, 0},
      {C::cPause, nullptr, 0, false, 0},         {C::cStepInto, nullptr, 1, false, 0},
      {C::cStepOver, nullptr, 1, false, 0},      {C::cStepOut, nullptr, 1, true, 0},
      {C::cRunToCursor, nullptr, 0, false, 1},   {C::cToggleBreakpoint, nullptr, 0, false, 0},
      {C::cRecordTrace, nullptr, 0, false, 0},   // not recording: the desktop asks for a file first
      {C::cBreakpoints, nullptr, 0, false, 0},   {C::cDebugger, nullptr, 0, false, 0},
      {C::cRate, nullptr, 0, false, 0},          {C::cTools, "z80opcodes2.txt", 0, false, 0},
      {C::cOptions, nullptr, 0, false, 0},       {C::cHelp, nullptr, 0, false, 0},
      {C::cAbout, nullptr, 0, false, 1},         {C::cKeyboard, nullptr, 0, false, 1},
      {C::cSTEP, nullptr, 1, true, 0},
  };
  std::vector<MonitorCommand> all;
  for (const Case& c : cases) {
    all.push_back(c.command);
    for (const char* name : {"mem.bin", "z80opcodes2.txt"}) fs::remove(name);
    // A one-line opcode list is written so the Tools entry has a file to read; the test expects it
    // to produce z80opcodes2.txt.
    std::ofstream("z80opcodes.txt", std::ios::binary) << "00 NOP\r\n";
    Start(MarkerRom());
    // Breakpoints survive a reset, so they are cleared explicitly to stop one case from affecting
    // the next.
    mon.Debugger().Model().Clear();  // breakpoints outlive a reset
    mon.Option_Click(kOptionSlow);
    host.boxes.clear();
    host.quit = false;
    int frames = 0;
    host.onDoEvents = [&] {
      // The window is closed at the first yield, so a command that runs or waits reports exactly
      // one frame.
      if (++frames == 1) mon.Form_Unload();
    };
    mon.MenuClick(c.command);
    // The command's numeric value identifies the failing case in each assertion message.
    const int n = static_cast<int>(c.command);
    for (const char* name : {"mem.bin", "z80opcodes2.txt"})
      EXPECT_EQ(fs::exists(name), c.file != nullptr && std::string(c.file) == name) << n;
    EXPECT_EQ(frames, c.frames) << n;
    EXPECT_EQ(cpu.Mem[0x8000], c.marker ? 1 : 0) << n;
    EXPECT_EQ(host.boxes.size(), c.boxes) << n;
  }
  // Every entry of the menu bar names a command of its own.
  std::vector<MonitorCommand> listed;
  for (const MonitorMenu& m : kZ80monMenus) {
    listed.push_back(m.command);
    for (const MonitorMenuItem& item : m.items) listed.push_back(item.command);
  }
  std::sort(listed.begin(), listed.end());
  // Sorted, the menu commands must equal the cases in order, so the case table lists every command
  // exactly once, in enum order.
  EXPECT_EQ(listed, all);
}

TEST(Z80monCaptions, MenuBarOrder) {
  std::vector<std::string_view> captions;
  for (const MonitorMenu& m : kZ80monMenus) captions.push_back(m.caption);
  EXPECT_EQ(captions, (std::vector<std::string_view>{"File", "Simulation", "Rate", "Tools", "Options", "Help",
                                                     "STEP"}));
  // The File menu has three items, Memory Dump first and Save Memory last.
  ASSERT_EQ(kZ80monMenus[0].items.size(), 3u);
  EXPECT_EQ(kZ80monMenus[0].items[0].caption, "Memory Dump");
  EXPECT_EQ(kZ80monMenus[0].items[2].caption, "Save Memory");
}

}  // namespace
}  // namespace primo
