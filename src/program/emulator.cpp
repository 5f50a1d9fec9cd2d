/*
 * Builds the CPU first, then the monitor and machine logic over it, registers itself as the CPU's
 * hooks, and routes frame ends, speed and pause requests between the two windows.
 */
#include "program/emulator.h"

namespace primo {

Emulator::Emulator(Host& host)
    : host_(host), cpu_(std::make_unique<Cpu>()), monitor_(*cpu_, host), machine_(*cpu_, host, *this) {
  cpu_->AttachHooks(this);
  monitor_.KeyboardHelp = HostKeyList();
}

// Points the CPU back at its detached hooks before this object goes away.
Emulator::~Emulator() { cpu_->AttachHooks(nullptr); }

void Emulator::Start() {
  machine_.Form_Load();
  monitor_.Form_Load();
}

Pacing Emulator::SpeedPacing() const {
  switch (monitor_.SelectedOption) {
    case kOptionUltimate: return Pacing::Unpaced;
    case kOptionReal: return Pacing::Real;
    default: return Pacing::Window;  // "Slow", and single steps
  }
}

void Emulator::SetRunPaused(bool paused) { monitor_.SetPaused(paused); }

void Emulator::FrameEnd() {
  host_.DoEvents();
  machine_.ReDraw();
}

}  // namespace primo
