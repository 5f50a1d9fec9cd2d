#include "program/emulator.h"

namespace primo {

Emulator::Emulator(Host& host)
    : host_(host), cpu_(std::make_unique<Cpu>()), monitor_(*cpu_, host), machine_(*cpu_, host, *this) {
  cpu_->AttachHooks(this);
}

Emulator::~Emulator() { cpu_->AttachHooks(nullptr); }

void Emulator::Start() {
  machine_.Form_Load();
  monitor_.Form_Load();
}

void Emulator::FrameEnd() {
  host_.DoEvents();
  machine_.ReDraw();
}

}  // namespace primo
