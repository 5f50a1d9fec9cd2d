// Programs that write port 30 (the background toggle), placed at address 0
// by the whole-machine benchmarks.
#pragma once

#include <array>
#include <cstdint>

namespace primo::bench {

// Waits for the frame-start bit of the keyboard ports, writes port 30 once,
// waits for the bit to drop again: one background toggle per frame.
//   0000 IN A,(0) / AND 20h / JR Z,0000
//   0006 OUT (30),A
//   0008 IN A,(0) / AND 20h / JR NZ,0008
//   000E JR 0000
inline constexpr std::array<uint8_t, 16> kTogglePerFrame{0xDB, 0x00, 0xE6, 0x20, 0x28, 0xFA, 0xD3, 0x1E,
                                                         0xDB, 0x00, 0xE6, 0x20, 0x20, 0xFA, 0x18, 0xF0};
// XOR A / OUT (30),A / JR 0001: a toggle every 23 T-states, about 3,260 a
// frame. A is 0, so no speaker pulse (and no tone) comes with it.
inline constexpr std::array<uint8_t, 5> kToggleAlways{0xAF, 0xD3, 0x1E, 0x18, 0xFC};

}  // namespace primo::bench
