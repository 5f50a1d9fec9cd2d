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

struct RegisterRow {
  Panel panel;
  std::string_view label;
  int32_t CpuState::*value;
  int32_t max;  // the register's range is 0..max
  std::string_view decimalName;
  std::string Z80mon::*decimal;
  std::string_view hexName;  // empty: the row has no hex box
  std::string Z80mon::*hex;
  int hexDigits;         // shown with at least this many hex digits
  int checkOrder;        // place in the range check's order; 0: not checked
  size_t traceColumn;    // 1-based column in a trace line; 0: not traced
  bool editable = false;  // Enter writes the hex box back into the register
};

// Panel order, and within a panel top to bottom.
inline constexpr RegisterRow kRegisterRows[] = {
    {Panel::MainRegisters, "A", &CpuState::A, 255, "textA", &Z80mon::textA, "textah", &Z80mon::textah, 1, 1, 30,
     true},
    {Panel::MainRegisters, "B", &CpuState::B, 255, "textB", &Z80mon::textB, "textbh", &Z80mon::textbh, 1, 3, 43},
    {Panel::MainRegisters, "C", &CpuState::C, 255, "textC", &Z80mon::textC, "textch", &Z80mon::textch, 1, 4, 46},
    {Panel::MainRegisters, "D", &CpuState::D, 255, "textD", &Z80mon::textD, "textdh", &Z80mon::textdh, 1, 5, 49},
    {Panel::MainRegisters, "E", &CpuState::E, 255, "textE", &Z80mon::textE, "texteh", &Z80mon::texteh, 1, 6, 52},
    {Panel::MainRegisters, "H", &CpuState::H, 255, "textH", &Z80mon::textH, "texthh", &Z80mon::texthh, 1, 7, 55},
    {Panel::MainRegisters, "L", &CpuState::L, 255, "textL", &Z80mon::textL, "textlh", &Z80mon::textlh, 1, 8, 58},
    {Panel::AlternRegisters, "A'", &CpuState::AltA, 255, "Texta2", &Z80mon::Texta2, "texta2h", &Z80mon::texta2h, 1,
     0, 76},
    {Panel::AlternRegisters, "B'", &CpuState::AltB, 255, "Textb2", &Z80mon::Textb2, "textb2h", &Z80mon::textb2h, 1,
     0, 89},
    {Panel::AlternRegisters, "C'", &CpuState::AltC, 255, "Textc2", &Z80mon::Textc2, "textc2h", &Z80mon::textc2h, 1,
     0, 92},
    {Panel::AlternRegisters, "D'", &CpuState::AltD, 255, "Textd2", &Z80mon::Textd2, "textd2h", &Z80mon::textd2h, 1,
     0, 95},
    {Panel::AlternRegisters, "E'", &CpuState::AltE, 255, "Texte2", &Z80mon::Texte2, "texte2h", &Z80mon::texte2h, 1,
     0, 98},
    {Panel::AlternRegisters, "H'", &CpuState::AltH, 255, "Texth2", &Z80mon::Texth2, "texth2h", &Z80mon::texth2h, 1,
     0, 101},
    {Panel::AlternRegisters, "L'", &CpuState::AltL, 255, "TextL2", &Z80mon::TextL2, "textl2h", &Z80mon::textl2h, 1,
     0, 104},
    // PC's column in a trace line is the instruction's address, not PC.
    {Panel::Registers16, "PC", &CpuState::PC, 65535, "TextPC", &Z80mon::TextPC, "textPCh", &Z80mon::textPCh, 4, 0,
     0},
    {Panel::Registers16, "SP", &CpuState::SP, 65535, "textSP", &Z80mon::textSP, "textsph", &Z80mon::textsph, 1, 9,
     71},
    {Panel::Registers16, "IX", &CpuState::IX, 65535, "TextIX", &Z80mon::TextIX, "textixh", &Z80mon::textixh, 1, 10,
     61},
    {Panel::Registers16, "IY", &CpuState::IY, 65535, "TextIY", &Z80mon::TextIY, "textiyh", &Z80mon::textiyh, 1, 11,
     66, true},
    {Panel::SpecialRegisters, "I", &CpuState::I, 255, "textI", &Z80mon::textI, "textih", &Z80mon::textih, 1, 0, 0},
    {Panel::SpecialRegisters, "R", &CpuState::R, 255, "textR", &Z80mon::textR, "textrh", &Z80mon::textrh, 1, 2, 0},
    {Panel::InterruptControll, "IM", &CpuState::IM, 2, "textIM", &Z80mon::textIM, "", nullptr, 1, 0, 0},
    {Panel::InterruptControll, "IFF1", &CpuState::IFF1, 1, "textIFF1", &Z80mon::textIFF1, "", nullptr, 1, 0, 0},
    {Panel::InterruptControll, "IFF2", &CpuState::IFF2, 1, "textIFF2", &Z80mon::textIFF2, "", nullptr, 1, 0, 0},
};

// The row whose hex box is called `hexName`; nullptr if none.
constexpr const RegisterRow* FindRegisterRow(std::string_view hexName) {
  for (const RegisterRow& row : kRegisterRows)
    if (row.hexName == hexName) return &row;
  return nullptr;
}

}  // namespace primo
