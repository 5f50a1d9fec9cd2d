/*
 * Generates the Z80 mnemonic table from the bit fields of each opcode and reads mnemonics back out
 * of such a table. One decoder per prefix group (unprefixed, CB, ED, DD/FD, DDCB/FDCB) turns each
 * of the 256 opcode values into text, and the DD/FD forms are rewritten from the unprefixed text.
 * InstructionRows keeps the non-empty results sorted by code bytes, and BuildList lays them out as
 * ">" lines after one header line per named prefix group. EmbeddedMnemonicList builds that text
 * once, and MnemonicText finds a line by its opcode field and cuts the mnemonic out by character
 * position, so it works on any list in the same layout.
 */
#include "monitor/mnemonics.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "monitor/hex.h"

namespace primo {

namespace {

// Operand lists indexed by the opcode's bit fields (x = bits 7-6,
// y = bits 5-3, z = bits 2-0, p = y / 2, q = y % 2).
constexpr std::array<std::string_view, 8> kR = {"B", "C", "D", "E", "H", "L", "(HL)", "A"};
constexpr std::array<std::string_view, 4> kRp = {"BC", "DE", "HL", "SP"};
// kRp2 differs from kRp only in having AF where SP is; this is the pair set that PUSH and POP use.
constexpr std::array<std::string_view, 4> kRp2 = {"BC", "DE", "HL", "AF"};
constexpr std::array<std::string_view, 8> kCc = {"NZ", "Z", "NC", "C", "PO", "PE", "P", "M"};
// Each entry ends with its own separator ("ADD A," or "SUB "), so the operand is appended straight
// after it.
constexpr std::array<std::string_view, 8> kAlu = {"ADD A,", "ADC A,", "SUB ", "SBC A,",
                                                  "AND ",   "XOR ",   "OR ",  "CP "};
constexpr std::array<std::string_view, 8> kRot = {"RLC", "RRC", "RL", "RR", "SLA", "SRA", "SLL", "SRL"};

struct Row {
  std::vector<uint8_t> code;  // prefix bytes and opcode; DDCB/FDCB leave out d
  std::string text;
};

std::string Cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view part : parts) s += part;
  return s;
}

// The unprefixed mnemonic of o; empty for the four prefix bytes.
std::string MainMnemonic(int o) {
  // Example: 0x41 gives x=1, y=0, z=1, so "LD " + kR[0] + "," + kR[1] = "LD B,C".
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  switch (x) {
    case 0:
      switch (z) {
        case 0: {
          static constexpr std::array<std::string_view, 8> kNames = {
              "NOP",          "EX AF,AF\u2019", "DJNZ (PC+e)",  "JR (PC+e)",
              "JR NZ,(PC+e)", "JR Z,(PC+e)",    "JR NC,(PC+e)", "JR C,(PC+e)"};
          return std::string(kNames[y]);
        }
        case 1: return q == 0 ? Cat({"LD ", kRp[p], ",nn"}) : Cat({"ADD HL,", kRp[p]});
        case 2: {
          static constexpr std::array<std::string_view, 8> kNames = {
              "LD (BC),A",  "LD A,(BC)",  "LD (DE),A", "LD A,(DE)",
              "LD (nn),HL", "LD HL,(nn)", "LD (nn),A", "LD A,(nn)"};
          return std::string(kNames[y]);
        }
        case 3: return Cat({q == 0 ? "INC " : "DEC ", kRp[p]});
        case 4: return Cat({"INC ", kR[y]});
        case 5: return Cat({"DEC ", kR[y]});
        case 6: return Cat({"LD ", kR[y], ",n"});
        default: {
          static constexpr std::array<std::string_view, 8> kNames = {"RLCA", "RRCA", "RLA", "RRA",
                                                                     "DAA",  "CPL",  "SCF", "CCF"};
          return std::string(kNames[y]);
        }
      }
    // Without this check, 0x76 would read as LD (HL),(HL).
    case 1: return o == 0x76 ? "HALT" : Cat({"LD ", kR[y], ",", kR[z]});
    case 2: return Cat({kAlu[y], kR[z]});
    default:
      switch (z) {
        case 0: return Cat({"RET ", kCc[y]});
        case 1: {
          static constexpr std::array<std::string_view, 4> kNames = {"RET", "EXX", "JP (HL)", "LD SP,HL"};
          return q == 0 ? Cat({"POP ", kRp2[p]}) : std::string(kNames[p]);
        }
        case 2: return Cat({"JP ", kCc[y], ",(nn)"});
        case 3: {
          // The empty entry at y=1 is the CB prefix byte.
          static constexpr std::array<std::string_view, 8> kNames = {
              "JP (nn)", "", "OUT (n),A", "IN A,(n)", "EX (SP),HL", "EX DE,HL", "DI", "EI"};
          return std::string(kNames[y]);
        }
        case 4: return Cat({"CALL ", kCc[y], ",(nn)"});
        case 5:
          if (q == 0) return Cat({"PUSH ", kRp2[p]});
          // p=1, 2 and 3 are the DD, ED and FD prefix bytes.
          return p == 0 ? "CALL (nn)" : "";
        case 6: return Cat({kAlu[y], "n"});
        // 8*y runs from 0 to 38h: 0xFF has y=7 and gives "RST 38H".
        default: return Cat({"RST ", HexDigits(8 * y), "H"});
      }
  }
}

// The ED mnemonic of o; empty where the group has no row.
std::string EdMnemonic(int o) {
  const int x = o >> 6, y = (o >> 3) & 7, z = o & 7, p = y >> 1, q = y & 1;
  if (x == 1) {
    switch (z) {
      // Index 6 of kR is (HL), which these I/O forms do not take, so y=6 has its own text.
      case 0: return y == 6 ? "IN F,(C)* / IN (C)*" : Cat({"IN ", kR[y], ",(C)"});
      case 1: return y == 6 ? "OUT (C),0*" : Cat({"OUT (C),", kR[y]});
      case 2: return Cat({q == 0 ? "SBC HL," : "ADC HL,", kRp[p]});
      case 3: return q == 0 ? Cat({"LD (nn),", kRp[p]}) : Cat({"LD ", kRp[p], ",(nn)"});
      case 4: return y == 0 ? "NEG" : "NEG*";
      case 5: return y == 0 ? "RETN" : y == 1 ? "RETI" : "RETN*";
      case 6: {
        static constexpr std::array<std::string_view, 8> kNames = {"IM 0",    "IM 0/1*", "IM 1",  "IM 2",
                                                                   "IM 0*",   "IM 0/1*", "IM 1*", "IM 2*"};
        return std::string(kNames[y]);
      }
      default: {
        static constexpr std::array<std::string_view, 8> kNames = {"LD I,A", "LD R,A", "LD A,I", "LD A,R",
                                                                   "RRD",    "RLD",    "",       ""};
        return std::string(kNames[y]);
      }
    }
  }
  // Block instructions sit only at y 4 to 7 and z 0 to 3. y-4 picks the variant row (I, D, IR, DR)
  // and z picks the operation, so 0xB0 (y=6, z=0) gives "LDIR".
  if (x == 2 && y >= 4 && z <= 3) {
    static constexpr std::array<std::array<std::string_view, 4>, 4> kBlock = {{
        {"LDI", "CPI", "INI", "OUTI"},
        {"LDD", "CPD", "IND", "OUTD"},
        {"LDIR", "CPIR", "INIR", "OTIR"},
        {"LDDR", "CPDR", "INDR", "OTDR"},
    }};
    return std::string(kBlock[y - 4][z]);
  }
  return "";
}

// The CB operation of o on the given operand, without the undocumented mark.
std::string CbOperation(int o, std::string_view operand) {
  const int x = o >> 6, y = (o >> 3) & 7;
  if (x == 0) return Cat({kRot[y], " ", operand});
  // Index 0 is never reached, because x=0 has already returned the rotation above.
  static constexpr std::array<std::string_view, 4> kBitOps = {"", "BIT ", "RES ", "SET "};
  return Cat({kBitOps[x], std::to_string(y), ",", operand});
}

// True for opcodes 0x30 to 0x37, the SLL row.
bool IsSll(int o) { return (o >> 3) == 6; }

std::string CbMnemonic(int o) { return CbOperation(o, kR[o & 7]) + (IsSll(o) ? "*" : ""); }

// The DDCB/FDCB mnemonic of o; `index` is "IX" or "IY".
std::string IndexedBitMnemonic(int o, std::string_view index) {
  const std::string memory = Cat({"(", index, "+d)"});
  const std::string operation = CbOperation(o, memory);
  const int x = o >> 6, z = o & 7;
  // z=6 is the plain (IX+d) form. Other z values of BIT are starred aliases. For the rest the
  // result also goes into register kR[z], so 0x00 gives "LD B,RLC (IX+d)*".
  if (z == 6) return operation + (IsSll(o) ? "*" : "");
  if (x == 1) return operation + "*";
  return Cat({"LD ", kR[z], ",", operation, "*"});
}

// The DD/FD form of an unprefixed row, or empty if it has none.
std::string IndexMnemonic(int o, std::string_view index) {
  if (o == 0xEB) return "";  // EX DE,HL keeps HL
  if (o == 0xE9) return Cat({"JP (", index, ")"});
  const std::string main = MainMnemonic(o);
  const size_t space = main.find(' ');
  // A mnemonic without operands, such as NOP or EXX, gets no DD/FD form.
  if (space == std::string::npos) return "";

  std::vector<std::string> operands;
  // Splits the operands at commas; when no comma is left, the length npos - start takes the rest
  // of the text.
  for (size_t start = space + 1;;) {
    const size_t comma = main.find(',', start);
    operands.push_back(main.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  const auto has = [&](std::string_view name) {
    return std::find(operands.begin(), operands.end(), name) != operands.end();
  };

  // The checks run in this order, so "LD H,(HL)" becomes "LD H,(IX+d)" and keeps H. "LD H,B"
  // becomes "LD IXH,B*", and "ADD HL,BC" becomes "ADD IX,BC".
  bool starred = false;
  if (has("(HL)")) {
    for (auto& op : operands) {
      if (op == "(HL)") op = Cat({"(", index, "+d)"});
    }
  } else if (has("HL")) {
    for (auto& op : operands) {
      if (op == "HL") op = std::string(index);
    }
  } else if (has("H") || has("L")) {
    for (auto& op : operands) {
      if (op == "H" || op == "L") op = Cat({index, op});
    }
    starred = true;
  } else {
    // Operands such as NZ or (nn) give no DD/FD row.
    return "";
  }

  // Keeps the operation word and its space. Texts such as "ADD A,(HL)" were split into "A" and
  // "(HL)", so the commas are rebuilt here.
  std::string text = main.substr(0, space + 1);
  for (size_t i = 0; i < operands.size(); ++i) {
    if (i > 0) text += ',';
    text += operands[i];
  }
  if (starred) text += '*';
  return text;
}

std::vector<Row> InstructionRows() {
  std::vector<Row> rows;
  // Dropping empty texts leaves out the prefix bytes and the codes that have no row.
  const auto add = [&rows](std::vector<uint8_t> code, std::string text) {
    if (!text.empty()) rows.push_back({std::move(code), std::move(text)});
  };
  for (int o = 0; o < 256; ++o) {
    const auto b = static_cast<uint8_t>(o);
    add({b}, MainMnemonic(o));
    add({0xCB, b}, CbMnemonic(o));
    add({0xED, b}, EdMnemonic(o));
    add({0xDD, b}, IndexMnemonic(o, "IX"));
    add({0xFD, b}, IndexMnemonic(o, "IY"));
    add({0xDD, 0xCB, b}, IndexedBitMnemonic(o, "IX"));
    add({0xFD, 0xCB, b}, IndexedBitMnemonic(o, "IY"));
  }
  // Codes are unique, so the order is fixed. Vectors compare byte by byte, so the CB rows follow
  // CA, and the DDCB rows fall between DDCA and DDCC.
  std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.code < b.code; });
  return rows;
}

// ">" + opcode field left-aligned in 12 columns + mnemonic.
std::string ListLine(std::string_view field, std::string_view text) {
  std::string line = ">";
  line += field;
  // Pads or cuts the line to ">" plus 12 columns. The longest field (six digits) fits, and the
  // mnemonic starts at character 14.
  line.resize(13, ' ');
  line += text;
  return line;
}

std::string BuildList() {
  std::string list;
  // One header line per named prefix group comes before the instruction rows.
  for (std::string_view prefix : kPrefixGroups) {
    if (prefix.empty()) continue;
    list += ListLine(prefix, prefix);
    list += "\r\n";
  }
  for (const Row& row : InstructionRows()) {
    std::string field;
    for (uint8_t byte : row.code) field += Hex2(byte);
    list += ListLine(field, row.text);
    list += "\r\n";
  }
  list += ">end of file";
  return list;
}

// Byte offset just past `count` characters of UTF-8 text from `pos`.
size_t SkipCharacters(std::string_view text, size_t pos, size_t count) {
  // UTF-8 continuation bytes have the form 10xxxxxx and belong to the character before them.
  const auto continuation = [&](size_t i) { return (static_cast<uint8_t>(text[i]) & 0xC0) == 0x80; };
  for (; count > 0 && pos < text.size(); --count) {
    ++pos;
    while (pos < text.size() && continuation(pos)) ++pos;
  }
  return pos;
}

}  // namespace

const std::string& EmbeddedMnemonicList() {
  // Built on the first call and shared after that.
  static const std::string list = BuildList();
  return list;
}

std::string MnemonicText(std::string_view list, std::string_view prefix, int opcode) {
  // The trailing space makes the field end there: prefix "" and opcode 0xCB give ">CB ", which
  // cannot match ">CB00".
  std::string key = ">";
  key += prefix;
  key += Hex2(opcode);
  key += ' ';
  const size_t match = list.find(key);
  if (match == std::string_view::npos) return "Unknown!";

  // From the eighth character of the line, at most 50 characters.
  const size_t start = SkipCharacters(list, match, 7);
  // Counts characters, not bytes, so "AF’" takes one of the 50. Index 7 is past the longest field
  // (">" plus six digits), so the slice starts in the padding or in the mnemonic.
  const size_t end = SkipCharacters(list, start, 50);
  std::string_view text = list.substr(start, end - start);
  // The slice may run into the next line, so everything from the CR on is dropped.
  text = text.substr(0, text.find('\r'));
  const size_t first = text.find_first_not_of(' ');
  // A line without a mnemonic gives "".
  if (first == std::string_view::npos) return "";
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace primo
