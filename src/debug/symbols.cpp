/*
 * Reads a symbol list of "label EQU value" lines into a table indexed both ways, and converts
 * between typed addresses or labels and numbers. Load checks the file's size and reads it whole,
 * then LoadText rejects non-text input outright and parses each line. A bad line is only recorded
 * as a problem, and every good pair is passed to Add after the whole text is scanned. Add keeps
 * byLabel_ and byAddress_ consistent, and ParseAddress and AddressText use them for commands and
 * display.
 */
#include "debug/symbols.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "debug/text.h"

namespace primo {
namespace {

bool IsLabelStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '?'; }
bool IsLabelChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '?' || c == '$';
}

// A number as pasmo and users write it: 01234H, 1234h, 0x1234, $1234 or
// decimal. Values above `max` fail.
bool ParseNumber(std::string_view text, int64_t max, int64_t& value) {
  // Prefixes are tried in order. "0x" needs a digit after it, and the h suffix needs a leading
  // digit, so "ABh" is left to be read as a label. For example "3Ch" is base 16 over "3C", which
  // gives 3*16+12 = 60.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  } else if (text.size() > 1 && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && (text.back() == 'h' || text.back() == 'H') &&
             std::isdigit(static_cast<unsigned char>(text[0]))) {
    base = 16;
    text.remove_suffix(1);
  }
  if (text.empty()) return false;
  value = 0;
  for (const char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return false;
    value = value * base + digit;
    // Checking after every digit keeps value at or below max before the next multiply, so a long
    // digit string cannot overflow.
    if (value > max) return false;
  }
  return true;
}

// The text in double quotes. (Written out: g++ 12 warns falsely on
// "\"" + std::string(...).)
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// A trailing '\r' is also dropped, so CRLF files parse like LF files.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

}  // namespace

SymbolTable::LoadResult SymbolTable::Load(const std::string& path) {
  LoadResult result;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    result.error = "cannot open symbol file \"" + path + "\": " + ec.message();
    return result;
  }
  if (size > kMaxFileSize) {
    result.error = "symbol file \"" + path + "\" is " + std::to_string(size) + " bytes; more than " +
                   std::to_string(kMaxFileSize) + " is no symbol list";
    return result;
  }
  std::ifstream file(path, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // A failure without end-of-file, such as a file that could not be opened, is reported; otherwise
  // the text read is parsed.
  if (!file.good() && !file.eof()) {
    result.error = "cannot read symbol file \"" + path + "\"";
    return result;
  }
  return LoadText(text, path);
}

SymbolTable::LoadResult SymbolTable::LoadText(std::string_view text, const std::string& name) {
  LoadResult result;
  // A NUL or another control byte means this is not a text file at all;
  // reporting each of its "lines" would only bury the message.
  const auto binary = std::find_if(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 32 && c != '\n' && c != '\r' && c != '\t';
  });
  if (binary != text.end()) {
    const auto line = 1 + std::count(text.begin(), binary, '\n');
    result.error = "symbol file \"" + name + "\" is not text (a control byte on line " + std::to_string(line) + ")";
    return result;
  }

  std::vector<std::pair<std::string, int32_t>> found;
  int lineNumber = 0;
  size_t start = 0;
  // A final newline ends the loop because start then equals the size, so it adds no empty extra
  // line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    const std::string_view line = Trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;

    const auto bad = [&](const std::string& why) {
      // The quoted copy is cut to 60 characters of the trimmed line, so a long line does not flood
      // the problem list.
      result.problems.push_back(name + ":" + std::to_string(lineNumber) + ": " + why + ": \"" +
                                std::string(line.substr(0, 60)) + "\"");
    };
    size_t pos = 0;
    if (!IsLabelStart(line[0])) {
      bad("expected a label");
      continue;
    }
    while (pos < line.size() && IsLabelChar(line[pos])) ++pos;
    std::string label(line.substr(0, pos));
    if (pos < line.size() && line[pos] == ':') ++pos;  // "label: EQU ..." as some listings write it
    std::string_view rest = Trim(line.substr(pos));
    // EQU is matched case-blind and must be followed by a space or tab. For example "start: equ
    // 0100h ; entry" yields label "start" and value 256.
    if (rest.size() < 4 || Upper(rest.substr(0, 3)) != "EQU" || (rest[3] != ' ' && rest[3] != '\t')) {
      bad("expected \"label EQU value\"");
      continue;
    }
    rest = Trim(rest.substr(4));
    const size_t comment = rest.find(';');
    if (comment != std::string_view::npos) rest = Trim(rest.substr(0, comment));
    int64_t value = 0;
    if (!ParseNumber(rest, 65535, value)) {
      bad("the value is no number from 0 to 65535");
      continue;
    }
    found.emplace_back(std::move(label), static_cast<int32_t>(value));
  }
  // Nothing is added until the scan ends. The loaded count includes labels defined more than once,
  // and for those the last definition wins.
  for (auto& [label, address] : found) Add(std::move(label), address);
  result.ok = true;
  result.loaded = static_cast<int>(found.size());
  return result;
}

void SymbolTable::Add(std::string label, int32_t address) {
  // A label defined again moves: its old address must not go on showing it.
  if (const auto old = byLabel_.find(label); old != byLabel_.end() && old->second != address) {
    const int32_t was = old->second;
    byLabel_.erase(old);
    if (const auto shown = byAddress_.find(was); shown != byAddress_.end() && shown->second == label) {
      byAddress_.erase(shown);
      for (const auto& [other, at] : byLabel_) {
        if (at == was) {
          byAddress_.emplace(was, other);
          break;
        }
      }
    }
  }
  // emplace does not replace an existing entry, so an address already showing a label keeps it.
  byAddress_.emplace(address, label);  // keeps the first label for an address
  byLabel_[std::move(label)] = address;
}

void SymbolTable::Clear() {
  byLabel_.clear();
  byAddress_.clear();
}

std::string SymbolTable::LabelAt(int32_t address) const {
  const auto it = byAddress_.find(address);
  return it == byAddress_.end() ? std::string() : it->second;
}

std::optional<int32_t> SymbolTable::AddressOf(std::string_view label) const {
  // An exact match is tried first. Otherwise a case-blind linear scan returns the first match in
  // table order.
  if (const auto it = byLabel_.find(label); it != byLabel_.end()) return it->second;
  const std::string upper = Upper(label);
  for (const auto& [name, address] : byLabel_)
    if (Upper(name) == upper) return address;
  return std::nullopt;
}

std::optional<int32_t> ParseAddress(std::string_view text, const SymbolTable* symbols, int32_t max,
                                    std::string& error) {
  int64_t value = 0;
  // Text starting with a digit, '$' or a sign is only ever read as a number, never looked up as a
  // label. A sign always ends in the number error, since ParseNumber accepts none.
  if (!text.empty() && (std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '$' || text[0] == '-' ||
                        text[0] == '+')) {
    if (ParseNumber(text, max, value)) return static_cast<int32_t>(value);
    error = Quoted(text) + " is no number from 0 to " + std::to_string(max) +
            " (write hex as 0123h or 0x123)";
    return std::nullopt;
  }
  // Labels are consulted only with a non-empty table, so empty text falls through to the last
  // message.
  if (symbols && !symbols->Empty() && !text.empty()) {
    if (const auto address = symbols->AddressOf(text)) {
      if (*address <= max) return *address;
      error = "label " + Quoted(text) + " stands for " + std::to_string(*address) + ", above " +
              std::to_string(max);
      return std::nullopt;
    }
    error = "unknown label " + Quoted(text);
    return std::nullopt;
  }
  error = Quoted(text) + " is no address and no symbols are loaded (write 0123h or 0x123)";
  return std::nullopt;
}

std::string AddressText(int32_t address) {
  char buffer[16];
  // %04X pads to at least four digits: 0x123 gives "0123h". The 17-bit mask lets values up to
  // 1FFFFh show five digits.
  std::snprintf(buffer, sizeof buffer, "%04Xh", static_cast<unsigned>(address) & 0x1FFFFu);
  return buffer;
}

std::string AddressText(int32_t address, const SymbolTable* symbols) {
  std::string text = AddressText(address);
  if (symbols) {
    const std::string label = symbols->LabelAt(address);
    if (!label.empty()) text += " (" + label + ")";
  }
  return text;
}

}  // namespace primo
