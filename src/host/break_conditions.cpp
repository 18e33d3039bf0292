/*
 * Turns a typed expression into a postfix list of steps by recursive descent, one method per
 * precedence level from logicalOr, the loosest, down to operand. Each level calls the next tighter
 * one for its operands and emits its operator after them, so the steps can run in order on a small
 * value stack. The methods share the read position, the output and the first error, and a false
 * return unwinds them all. A condition is handed over as its steps; an address goes through the
 * same parser and is then worked out at once.
 */
#include "host/break_conditions.h"

#include <cctype>

namespace {

// What an expression is at its top, for telling a byte read from brackets that group.
enum class Shape { value, comparison, logic };

struct NamedRegister {
  const char* name;
  ConditionRegister r;
};
// Names are compared whole, so the order of the entries does not matter: "A" does not match "AF".
constexpr NamedRegister kRegisters[] = {
    {"A", ConditionRegister::A},   {"F", ConditionRegister::F},   {"B", ConditionRegister::B},
    {"C", ConditionRegister::C},   {"D", ConditionRegister::D},   {"E", ConditionRegister::E},
    {"H", ConditionRegister::H},   {"L", ConditionRegister::L},   {"IX", ConditionRegister::IX},
    {"IY", ConditionRegister::IY}, {"SP", ConditionRegister::SP}, {"PC", ConditionRegister::PC},
    {"AF", ConditionRegister::AF}, {"BC", ConditionRegister::BC}, {"DE", ConditionRegister::DE},
    {"HL", ConditionRegister::HL}, {"I", ConditionRegister::I},   {"R", ConditionRegister::R},
};

// Both must end together, so a prefix is no match; upper must already be in capitals, as only word
// is folded.
bool sameLetters(std::string_view word, const char* upper) {
  size_t k = 0;
  for (; k < word.size() && upper[k]; ++k) {
    if (std::toupper(static_cast<unsigned char>(word[k])) != upper[k]) return false;
  }
  return k == word.size() && !upper[k];
}

struct Compiler {
  Compiler(std::string_view t, const SymbolTable* s) : text(t), symbols(s) {}

  std::string_view text;
  const SymbolTable* symbols;
  size_t at = 0;
  // Values on the stack after the steps emitted so far. An expression that needs more than
  // kConditionDepth is refused, which compileAddress relies on for its array.
  int depth = 0;
  Condition out{};
  std::string error;

  // Keeps the first message and returns false so that callers can pass it straight on. The column
  // counts from 1 at the current position, so operand moves at back to the start of a bad word
  // before calling.
  bool fail(const std::string& message) {
    if (error.empty()) error = "column " + std::to_string(at + 1) + ": " + message;
    return false;
  }
  char peek() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return at < text.size() ? text[at] : '\0';
  }
  bool take(std::string_view symbol) {
    peek();
    if (text.substr(at, symbol.size()) != symbol) return false;
    at += symbol.size();
    return true;
  }
  // A single-character operator that is not the first of a two-character one.
  bool takeSingle(char symbol, std::string_view notFollowedBy) {
    if (peek() != symbol) return false;
    if (at + 1 < text.size() && notFollowedBy.find(text[at + 1]) != std::string_view::npos) {
      return false;
    }
    ++at;
    return true;
  }
  // Takes whole words only: "or" is not taken from "order", and at then stays at the word's start.
  bool takeWord(const char* upper) {
    peek();
    size_t end = at;
    while (end < text.size() && isNameCharacter(text[end])) ++end;
    if (end == at || !sameLetters(text.substr(at, end - at), upper)) return false;
    at = end;
    return true;
  }
  // An operand pushes a value, readByte swaps an address for its byte, and the other operators
  // turn two values into one. "A == 5 and (HL) != 0" takes depth through 1, 2, 1, 2, 2, 3, 2, 1.
  bool emit(ConditionOp op, uint16_t value = 0) {
    if (out.length == kConditionSteps) return fail("the expression is too long");
    out.steps[out.length++] = {op, value};
    if (op == ConditionOp::constant || op == ConditionOp::reg) {
      if (++depth > kConditionDepth) return fail("the expression is nested too deep");
    } else if (op != ConditionOp::readByte) {
      --depth;
    }
    return true;
  }

  bool logicalOr(Shape& shape) {
    if (!logicalAnd(shape)) return false;
    while (take("||") || takeWord("OR")) {
      Shape right;
      if (!logicalAnd(right) || !emit(ConditionOp::logicalOr)) return false;
      shape = Shape::logic;
    }
    return true;
  }
  bool logicalAnd(Shape& shape) {
    if (!comparison(shape)) return false;
    while (take("&&") || takeWord("AND")) {
      Shape right;
      if (!comparison(right) || !emit(ConditionOp::logicalAnd)) return false;
      shape = Shape::logic;
    }
    return true;
  }
  bool comparison(Shape& shape) {
    if (!bitOr(shape)) return false;
    struct Comparison {
      const char* symbol;
      ConditionOp op;
    };
    static constexpr Comparison kComparisons[] = {
        {"==", ConditionOp::equal},     {"!=", ConditionOp::notEqual},
        {"<=", ConditionOp::lessEqual}, {">=", ConditionOp::greaterEqual},
        {"<", ConditionOp::less},       {">", ConditionOp::greater},
        {"=", ConditionOp::equal},
    };
    // The two-character symbols come first in the table, or "<=" would be taken as "<" with a
    // stray "=". At most one comparison is taken, so in "A == 1 == 2" the second "==" is left over
    // and compile reports it.
    for (const Comparison& k : kComparisons) {
      if (!take(k.symbol)) continue;
      Shape right;
      if (!bitOr(right) || !emit(k.op)) return false;
      shape = Shape::comparison;
      return true;
    }
    return true;
  }
  bool bitOr(Shape& shape) {
    if (!bitAnd(shape)) return false;
    while (takeSingle('|', "|")) {
      Shape right;
      if (!bitAnd(right) || !emit(ConditionOp::bitOr)) return false;
      shape = Shape::value;
    }
    return true;
  }
  bool bitAnd(Shape& shape) {
    if (!sum(shape)) return false;
    while (takeSingle('&', "&")) {
      Shape right;
      if (!sum(right) || !emit(ConditionOp::bitAnd)) return false;
      shape = Shape::value;
    }
    return true;
  }
  bool sum(Shape& shape) {
    if (!operand(shape)) return false;
    for (;;) {
      // constant stands for "no operator" here and ends the sum. Terms join from the left: 9-2-1
      // is 6.
      const ConditionOp op = take("+") ? ConditionOp::add
                             : take("-") ? ConditionOp::subtract
                                         : ConditionOp::constant;
      if (op == ConditionOp::constant) return true;
      Shape right;
      if (!operand(right) || !emit(op)) return false;
      shape = Shape::value;
    }
  }
  bool operand(Shape& shape) {
    shape = Shape::value;
    const char first = peek();
    if (first == '(') {
      ++at;
      Shape inner;
      if (!logicalOr(inner)) return false;
      if (!take(")")) return fail("')' expected");
      // (HL) has the shape of a value, so readByte follows it; in (A == 5) the brackets add no
      // step.
      return inner != Shape::value || emit(ConditionOp::readByte);
    }
    const size_t start = at;
    if (isNameStart(first)) {
      while (at < text.size() && isNameCharacter(text[at])) ++at;
      const std::string_view name = text.substr(start, at - start);
      // Registers go before labels, so a label called "hl" cannot be reached by name.
      for (const NamedRegister& r : kRegisters) {
        if (sameLetters(name, r.name)) return emit(ConditionOp::reg, uint16_t(r.r));
      }
      const Symbol* s = symbols ? findSymbol(*symbols, name) : nullptr;
      if (!s) {
        at = start;
        return fail("no register or label '" + std::string(name) + "'");
      }
      return emit(ConditionOp::constant, s->address);
    }
    if (std::isdigit(static_cast<unsigned char>(first)) || first == '&' || first == '$' ||
        first == '#') {
      ++at;
      while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
      uint32_t value;
      const std::string_view word = text.substr(start, at - start);
      if (!parseNumber(word, value) || value > 0xFFFF) {
        at = start;
        return fail("not a number from 0 to &FFFF: '" + std::string(word) + "'");
      }
      return emit(ConditionOp::constant, uint16_t(value));
    }
    return fail(first ? "a register, number, label or '(' expected" : "the expression ends early");
  }
};

bool compile(std::string_view text, Compiler& compiler, std::string& error) {
  Shape shape;
  // The expression must use up the text; what is left, as the "5" in "A 5", is an error.
  if (compiler.logicalOr(shape) && compiler.peek() != '\0') {
    compiler.fail("unexpected '" + std::string(text.substr(compiler.at)) + "'");
  }
  error = compiler.error;
  return error.empty();
}

}  // namespace

// An empty text is no condition: it always holds.
bool compileCondition(std::string_view text, const SymbolTable* symbols, Condition& condition,
                      std::string& error) {
  Compiler compiler{text, symbols};
  if (compiler.peek() == '\0') {
    condition = Condition{};
    error.clear();
    return true;
  }
  // condition is written on success only, so the caller's old one survives an error.
  if (!compile(text, compiler, error)) return false;
  condition = compiler.out;
  return true;
}

bool compileAddress(std::string_view text, const SymbolTable* symbols, uint16_t& address,
                    std::string& error) {
  Compiler compiler{text, symbols};
  // An empty text fails here, unlike in compileCondition: operand finds no character to start on.
  if (!compile(text, compiler, error)) return false;
  int32_t stack[kConditionDepth];
  int depth = 0;
  for (int k = 0; k < compiler.out.length; ++k) {
    const ConditionStep& s = compiler.out.steps[k];
    if (s.op == ConditionOp::constant) {
      stack[depth++] = s.value;
    } else if (s.op == ConditionOp::add || s.op == ConditionOp::subtract) {
      --depth;
      // The mask wraps at 64 KiB: "0-1" gives &FFFF and "&FFFF+2" gives 1.
      stack[depth - 1] = (s.op == ConditionOp::add ? stack[depth - 1] + stack[depth]
                                                   : stack[depth - 1] - stack[depth]) & 0xFFFF;
    } else {
      error = "an address takes numbers, labels, + and - only";
      return false;
    }
  }
  address = uint16_t(stack[0]);
  error.clear();
  return true;
}
