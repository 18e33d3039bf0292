/*
 * Turns the text of a symbol file into a table of names and 16-bit addresses, and answers lookups
 * in it by name or by address. parseSymbols cuts the text into lines and words, splitLine picks
 * the name and the value's word, and parseNumber reads the value; a line that fails one of these
 * steps becomes a numbered problem and parsing goes on. Lookups by address rely on byAddress being
 * sorted, which parseSymbols does last, so a symbol added afterwards would need that order
 * rebuilt. Words are views into the text, copied into strings only where they are kept.
 */
#include "media/symbols.h"

#include <algorithm>
#include <cctype>

namespace {

bool equalFolded(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Leaves value untouched on failure; no digits at all is a failure, so a lone '&' is no number. A
// character that is no hex digit counts as 99, beyond either base used. The 64-bit v is checked
// after each digit, so it is below 2^32 before the next multiplication and cannot overflow.
bool digitsIn(std::string_view digits, int base, uint32_t& value) {
  if (digits.empty()) return false;
  uint64_t v = 0;
  for (char ch : digits) {
    const int lower = std::tolower(static_cast<unsigned char>(ch));
    const int digit = std::isdigit(lower) ? lower - '0' : lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : 99;
    if (digit >= base) return false;
    v = v * base + digit;
    if (v > 0xFFFFFFFFull) return false;
  }
  value = uint32_t(v);
  return true;
}

std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> found;
  size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && std::isspace(static_cast<unsigned char>(line[k]))) ++k;
    const size_t start = k;
    while (k < line.size() && !std::isspace(static_cast<unsigned char>(line[k]))) ++k;
    if (k > start) found.push_back(line.substr(start, k - start));
  }
  return found;
}

bool isName(std::string_view word) {
  return !word.empty() && isNameStart(word[0]) &&
         std::all_of(word.begin() + 1, word.end(), isNameCharacter);
}

bool isBankField(std::string_view word) {
  uint32_t bank;
  return word.size() > 1 && (word[0] == 'B' || word[0] == 'b') && digitsIn(word.substr(1), 10, bank);
}

// The name and the value's word of one line, or the reason it has none.
std::string splitLine(std::vector<std::string_view> w, std::string_view& name,
                      std::string_view& value) {
  if (w.size() >= 2 && w[1] == ":") w.erase(w.begin() + 1);  // "label : equ"
  std::string_view first = w[0];
  if (first.size() > 1 && first.back() == ':') {
    first.remove_suffix(1);
  } else if (first.find(':') != std::string_view::npos) {
    const size_t colon = first.find(':');  // "label:&C000"
    // "&C000" becomes a word of its own, as if the line had been "label: &C000". first views the
    // text rather than the list, so the insertion does not disturb it.
    w.insert(w.begin() + 1, first.substr(colon + 1));
    first = first.substr(0, colon);
  }
  if (!isName(first)) return "a label's name expected, not '" + std::string(first) + "'";
  name = first;
  size_t at = 1;
  if (at < w.size() && (equalFolded(w[at], "equ") || w[at] == "=")) ++at;
  if (at >= w.size()) return "no value after '" + std::string(first) + "'";
  value = w[at++];
  // A bank field is stepped over and its number dropped; any other word here makes the line a
  // problem.
  if (at < w.size() && isBankField(w[at])) ++at;
  if (at < w.size()) return "more after the value: '" + std::string(w[at]) + "'";
  return "";
}

}  // namespace

bool isNameStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@';
}
bool isNameCharacter(char c) {
  return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '?' || c == '!';
}

bool parseNumber(std::string_view t, uint32_t& value) {
  if (t.empty()) return false;
  if (t[0] == '&' || t[0] == '$' || t[0] == '#') return digitsIn(t.substr(1), 16, value);
  if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    return digitsIn(t.substr(2), 16, value);
  }
  // A number with an H after it must still start with a decimal digit: "0C000H" gives &C000, but
  // "C000H" is refused, as it could be a label.
  if (!std::isdigit(static_cast<unsigned char>(t[0]))) return false;
  if (t.back() == 'h' || t.back() == 'H') return digitsIn(t.substr(0, t.size() - 1), 16, value);
  return digitsIn(t, 10, value);
}

SymbolFile parseSymbols(std::string_view text) {
  SymbolFile file;
  SymbolTable& table = file.table;
  int number = 0;
  while (!text.empty()) {
    const size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // The last line may have no newline; end + 1 would then pass the end of the text, which
    // remove_prefix does not allow.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    line = line.substr(0, std::min(line.find(';'), line.size()));
    const std::vector<std::string_view> w = words(line);
    if (w.empty()) continue;
    std::string_view name, valueWord;
    std::string problem = splitLine(w, name, valueWord);
    uint32_t value = 0;
    if (problem.empty() && !parseNumber(valueWord, value)) {
      problem = "not a number: '" + std::string(valueWord) + "'";
    } else if (problem.empty() && value > 0xFFFF) {
      problem = "beyond &FFFF: '" + std::string(valueWord) + "'";
    }
    if (problem.empty()) {
      // Names are compared exactly, so "Start" and "START" are two symbols. A repeat with the same
      // address is dropped silently; with another address it is reported and the first one stays.
      const auto same = std::find_if(table.symbols.begin(), table.symbols.end(),
                                     [&](const Symbol& s) { return s.name == name; });
      if (same == table.symbols.end()) {
        table.symbols.push_back({std::string(name), uint16_t(value)});
      } else if (same->address != value) {
        problem = "'" + std::string(name) + "' given a second value";
      }
    }
    if (!problem.empty()) file.problems.push_back({number, problem});
  }
  for (int k = 0; k < int(table.symbols.size()); ++k) table.byAddress.push_back(k);
  // The indices start in the file's order and the sort is stable, so labels sharing an address
  // keep that order.
  std::stable_sort(table.byAddress.begin(), table.byAddress.end(), [&](int a, int b) {
    return table.symbols[a].address < table.symbols[b].address;
  });
  return file;
}

// An exact match wins wherever it stands, so the whole table is searched before a folded match
// counts. The pointer leads into table.symbols and lasts only as long as that vector is unchanged.
const Symbol* findSymbol(const SymbolTable& table, std::string_view name) {
  const Symbol* folded = nullptr;
  int foldedCount = 0;
  for (const Symbol& s : table.symbols) {
    if (s.name == name) return &s;
    if (equalFolded(s.name, name)) {
      folded = &s;
      ++foldedCount;
    }
  }
  return foldedCount == 1 ? folded : nullptr;
}

const Symbol* symbolAtOrBelow(const SymbolTable& table, uint16_t address) {
  // Finds the first label above the address, so the one before it is at or below. With labels at
  // &4000, &4000 and &C000, address &5000 stops at the third; one step back gives the second, and
  // the loop below moves on to the first.
  const auto above = std::upper_bound(
      table.byAddress.begin(), table.byAddress.end(), address,
      [&](uint16_t a, int index) { return a < table.symbols[index].address; });
  if (above == table.byAddress.begin()) return nullptr;
  // The first in the file of those at the nearest address.
  auto at = above - 1;
  const uint16_t nearest = table.symbols[*at].address;
  while (at != table.byAddress.begin() && table.symbols[*(at - 1)].address == nearest) --at;
  return &table.symbols[*at];
}

std::string addressName(const SymbolTable& table, uint16_t address) {
  const Symbol* s = symbolAtOrBelow(table, address);
  if (!s) return "";
  if (s->address == address) return s->name;
  return s->name + "+" + std::to_string(address - s->address);
}
