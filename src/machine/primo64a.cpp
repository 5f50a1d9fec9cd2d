// Window state, menus, timers, frame pacing and the per-frame ReDraw.
#include "machine/primo64a.h"

#include <algorithm>
#include <memory>

#ifndef PRIMO_VERSION
#define PRIMO_VERSION "1.0"
#endif

#include "platform/data_dir.h"

namespace primo {

namespace {
constexpr uint32_t kRed = 0xFF0000;  // BackColor is 0xRRGGBB
// Far above anything a beeper count of one frame means; keeps the product
// within int and within what any tone layer accepts.
constexpr int64_t kMaxToneHz = 20000;
}  // namespace

Primo64a::Primo64a(Cpu& cpu, Host& host, MonitorLink& monitor)
    : pixelBuffer(size_t{kScreenWidth} * kScreenHeight, kBlack), cpu_(cpu), host_(host), monitor_(monitor) {}

void Primo64a::Form_Load() {
  // No MIDI device is not an error: PlayMIDI then sends nothing.
  midiOpened_ = host_.MidiOpen(0);
}

void Primo64a::Form_Unload() { host_.Quit(); }

int Primo64a::Timer2Interval() const {
  if (monitor_.SpeedPacing() == Pacing::Real) return kTick50Ms;
  return set25 ? kTick25Ms : kTick50Ms;
}

bool Primo64a::Paced() const {
  switch (monitor_.SpeedPacing()) {
    case Pacing::Unpaced: return false;
    case Pacing::Real: return true;
    case Pacing::Window: break;
  }
  return c50Hz;
}

void Primo64a::ReDraw() {
  if (Paced()) {
    // Timer2 fires from DoEvents; a quit request must not leave us waiting.
    while (frameTick == 0 && !host_.QuitRequested()) {
      host_.Sleep(2);
      host_.DoEvents();
    }
    frameTick = 0;
  }

  if (cpu_.SpeakerCount > 1) {
    const int64_t hz = std::min<int64_t>(int64_t{cpu_.SpeakerCount} * 20, kMaxToneHz);
    host_.Tone(static_cast<int>(hz), 15);
    cpu_.SpeakerCount = 0;
  }

  switch (renderMode) {
    case RenderMode::VbPset: DrawPset(); break;
    case RenderMode::Picbits: DrawPicbits(); break;
    case RenderMode::DiBits: DrawDiBits(); break;
    case RenderMode::Disable: break;
  }
  // One repaint for the frame, whatever it drew and however often port 30
  // was written.
  if (repaintDue_) {
    repaintDue_ = false;
    host_.Repaint(Window::Machine);
  }

  fpsCount = fpsCount.value_or(0) + 1;
}

void Primo64a::Timer1_Timer() {
  Caption = "Primo A64  Fps: " + (fpsCount ? std::to_string(*fpsCount) : std::string());
  fpsCount = 0;
}

void Primo64a::Timer2_Timer() { frameTick = 1; }

void Primo64a::c50Hz_Click() { c50Hz = !c50Hz; }
void Primo64a::xsound_Click() { xsound = !xsound; }
void Primo64a::set25_Click() {
  set25 = true;
  set50 = false;
}
void Primo64a::set50_Click() {
  set50 = true;
  set25 = false;
}

void Primo64a::xpssload_Click() {
  monitor_.ResetMachine();
  host_.DoEvents();
  File1 = host_.ListFiles(File1Pattern);
  Frame1Visible = true;
}

void Primo64a::xpsssave_Click() {
  const SnapshotResult result = SaveSnapshot(cpu_, kPssSaveName);
  if (!result.ok) host_.MessageBox(result.error, "");
}

void Primo64a::File1_Click(const std::string& name) {
  Frame1Visible = false;
  const SnapshotResult result = LoadSnapshot(cpu_, FindDataFile(name));
  if (!result.ok) {
    host_.MessageBox(result.error, "");
    return;
  }
  monitor_.RefreshAfterLoad();
  ReDraw();
  host_.DoEvents();
}

void Primo64a::Frame1_Click() { Frame1Visible = false; }

void Primo64a::OpenSnapshot(const std::string& path) {
  // A trial load on a spare CPU finds every fault of the file before the
  // reset touches the machine.
  if (const SnapshotResult trial = LoadSnapshot(*std::make_unique<Cpu>(), path); !trial.ok) {
    host_.MessageBox(trial.error, "");
    return;
  }
  monitor_.ResetMachine();
  host_.DoEvents();
  File1_Click(path);
}

void Primo64a::SaveSnapshotAs(const std::string& path) {
  const SnapshotResult result = SaveSnapshot(cpu_, path);
  if (!result.ok) host_.MessageBox(result.error, "");
}

void Primo64a::xrestart_Click() { monitor_.ResetMachine(); }

void Primo64a::xstart_Click() { monitor_.SetRunPaused(!monitor_.RunPaused()); }

void Primo64a::xabout_Click() {
  host_.MessageBox("Primo A64 " PRIMO_VERSION
                   "\nAn emulator of the Primo A64 home computer with a Z80 monitor and debugger.",
                   "About Primo A64");
}

void Primo64a::Command1_Click() { Text1 = "59392"; }

void Primo64a::HScroll1_Scroll(int value) {
  HScroll1 = std::clamp(value, HScroll1Min, HScroll1Max);
  Text1 = std::to_string(HScroll1 * 2);
}

void Primo64a::MenuClick(MenuCommand command) {
  switch (command) {
    case MenuCommand::xpssload: xpssload_Click(); break;
    case MenuCommand::xpsssave: xpsssave_Click(); break;
    case MenuCommand::xsnapopen:
    case MenuCommand::xsnapsave:
    case MenuCommand::xscreenshot: break;  // AsksForAFile: the desktop's dialog comes first
    case MenuCommand::xrestart: xrestart_Click(); break;
    case MenuCommand::xstart: xstart_Click(); break;
    case MenuCommand::xsound: xsound_Click(); break;
    case MenuCommand::xfullscreen: xfullscreen_Click(); break;
    case MenuCommand::set25: set25_Click(); break;
    case MenuCommand::set50: set50_Click(); break;
    case MenuCommand::c50Hz: c50Hz_Click(); break;
    case MenuCommand::xabout: xabout_Click(); break;
  }
}

bool Primo64a::IsChecked(MenuCommand command) const {
  switch (command) {
    case MenuCommand::xsound: return xsound;
    case MenuCommand::set25: return set25;
    case MenuCommand::set50: return set50;
    case MenuCommand::c50Hz: return c50Hz;
    case MenuCommand::xfullscreen: return FullScreen;
    case MenuCommand::xstart: return monitor_.RunPaused();
    default: return false;
  }
}

void Primo64a::ToggleBackground() {
  BackColor = BackColor != 0 ? 0 : kRed;
  repaintDue_ = true;
}

void Primo64a::PlayMIDI(int voiceNum, int noteNum, int /*duration*/) {
  if (!midiOpened_) return;
  // MIDI data bytes are 7-bit; anything else would be read as a status byte.
  const auto data = [](int64_t v) { return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, 127)); };
  const auto pack = [](uint32_t status, uint32_t d1, uint32_t d2) { return status + 256 * d1 + 65536 * d2; };
  host_.MidiShortMsg(pack(0xC0, data(int64_t{voiceNum} - 1), 0x7F));
  host_.MidiShortMsg(pack(0x90, data(int64_t{noteNum} + 12), 0x7F));
}

}  // namespace primo
