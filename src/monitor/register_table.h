// The register boxes of the monitor window as one table: a row per register
// with its label, where it lives in the CPU, its range and its two boxes. The
// panel refresh, the range check, the window's widgets and the register
// columns of a trace line all read it; nothing else lists the registers.
#pragma once

#include <cstdint>
#include <string_view>

#include "cpu/cpu.h"
#include "monitor/z80mon.h"

namespace primo {

// One text box of the panel: its control name and its member.
struct RegisterBox {
  std::string_view name;
  std::string Z80mon::*text = nullptr;
};

struct RegisterRow {
  Panel panel;
  std::string_view label;
  int32_t CpuState::*value;
  int32_t max;         // the register's range is 0..max
  int checkOrder;      // place in the range check's report order; 0: not checked
  size_t traceColumn;  // 1-based column in a trace line, 2 or 4 hex digits by max; 0: not traced
  RegisterBox decimal;
  RegisterBox hex;        // no member: the row has no hex box
  bool editable = false;  // Enter in the hex box writes it into the register
  int hexDigits = 1;      // the hex box shows at least this many digits
};

// Panel order, and within a panel top to bottom. Columns: panel, label,
// register, max, check order, trace column, decimal box, hex box, editable,
// hex digits. PC's trace column is the instruction's address, written apart.
inline constexpr RegisterRow kRegisterRows[] = {
    {Panel::MainRegisters, "A", &CpuState::A, 255, 1, 30, {"textA", &Z80mon::textA}, {"textah", &Z80mon::textah}, true},
    {Panel::MainRegisters, "B", &CpuState::B, 255, 3, 43, {"textB", &Z80mon::textB}, {"textbh", &Z80mon::textbh}},
    {Panel::MainRegisters, "C", &CpuState::C, 255, 4, 46, {"textC", &Z80mon::textC}, {"textch", &Z80mon::textch}},
    {Panel::MainRegisters, "D", &CpuState::D, 255, 5, 49, {"textD", &Z80mon::textD}, {"textdh", &Z80mon::textdh}},
    {Panel::MainRegisters, "E", &CpuState::E, 255, 6, 52, {"textE", &Z80mon::textE}, {"texteh", &Z80mon::texteh}},
    {Panel::MainRegisters, "H", &CpuState::H, 255, 7, 55, {"textH", &Z80mon::textH}, {"texthh", &Z80mon::texthh}},
    {Panel::MainRegisters, "L", &CpuState::L, 255, 8, 58, {"textL", &Z80mon::textL}, {"textlh", &Z80mon::textlh}},
    {Panel::AlternRegisters, "A'", &CpuState::AltA, 255, 0, 76, {"Texta2", &Z80mon::Texta2}, {"texta2h", &Z80mon::texta2h}},
    {Panel::AlternRegisters, "B'", &CpuState::AltB, 255, 0, 89, {"Textb2", &Z80mon::Textb2}, {"textb2h", &Z80mon::textb2h}},
    {Panel::AlternRegisters, "C'", &CpuState::AltC, 255, 0, 92, {"Textc2", &Z80mon::Textc2}, {"textc2h", &Z80mon::textc2h}},
    {Panel::AlternRegisters, "D'", &CpuState::AltD, 255, 0, 95, {"Textd2", &Z80mon::Textd2}, {"textd2h", &Z80mon::textd2h}},
    {Panel::AlternRegisters, "E'", &CpuState::AltE, 255, 0, 98, {"Texte2", &Z80mon::Texte2}, {"texte2h", &Z80mon::texte2h}},
    {Panel::AlternRegisters, "H'", &CpuState::AltH, 255, 0, 101, {"Texth2", &Z80mon::Texth2}, {"texth2h", &Z80mon::texth2h}},
    {Panel::AlternRegisters, "L'", &CpuState::AltL, 255, 0, 104, {"TextL2", &Z80mon::TextL2}, {"textl2h", &Z80mon::textl2h}},
    {Panel::Registers16, "PC", &CpuState::PC, 65535, 0, 0, {"TextPC", &Z80mon::TextPC}, {"textPCh", &Z80mon::textPCh}, false, 4},
    {Panel::Registers16, "SP", &CpuState::SP, 65535, 9, 71, {"textSP", &Z80mon::textSP}, {"textsph", &Z80mon::textsph}},
    {Panel::Registers16, "IX", &CpuState::IX, 65535, 10, 61, {"TextIX", &Z80mon::TextIX}, {"textixh", &Z80mon::textixh}},
    {Panel::Registers16, "IY", &CpuState::IY, 65535, 11, 66, {"TextIY", &Z80mon::TextIY}, {"textiyh", &Z80mon::textiyh}, true},
    {Panel::SpecialRegisters, "I", &CpuState::I, 255, 0, 0, {"textI", &Z80mon::textI}, {"textih", &Z80mon::textih}},
    {Panel::SpecialRegisters, "R", &CpuState::R, 255, 2, 0, {"textR", &Z80mon::textR}, {"textrh", &Z80mon::textrh}},
    {Panel::InterruptControll, "IM", &CpuState::IM, 2, 0, 0, {"textIM", &Z80mon::textIM}, {}},
    {Panel::InterruptControll, "IFF1", &CpuState::IFF1, 1, 0, 0, {"textIFF1", &Z80mon::textIFF1}, {}},
    {Panel::InterruptControll, "IFF2", &CpuState::IFF2, 1, 0, 0, {"textIFF2", &Z80mon::textIFF2}, {}},
};

// The flag behind TFlag item i (0-7) and item 16 + i: bit i of F and F'.
inline constexpr uint8_t CpuState::*kFlagBits[8] = {
    &CpuState::FlagC, &CpuState::FlagN, &CpuState::FlagPV, &CpuState::Flag3,
    &CpuState::FlagH, &CpuState::Flag5, &CpuState::FlagZ,  &CpuState::FlagS};
inline constexpr uint8_t CpuState::*kAltFlagBits[8] = {
    &CpuState::AltFlagC, &CpuState::AltFlagN, &CpuState::AltFlagPV, &CpuState::AltFlag3,
    &CpuState::AltFlagH, &CpuState::AltFlag5, &CpuState::AltFlagZ,  &CpuState::AltFlagS};

// The row whose hex box is called `hexName`; nullptr if none.
constexpr const RegisterRow* FindRegisterRow(std::string_view hexName) {
  for (const RegisterRow& row : kRegisterRows)
    if (row.hex.name == hexName) return &row;
  return nullptr;
}

}  // namespace primo
