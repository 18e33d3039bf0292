// What the instruction at PC is about to do, told from its bytes and the registers before it
// runs: the memory it reads and writes as data (its own fetches aside), and what the
// debugger's steps need to know of it.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

constexpr int kMostDataAccesses = 4;  // EX (SP),HL: two bytes read, the same two written

struct InstructionAccesses {
  int count = 0;
  uint16_t address[kMostDataAccesses]{};
  uint8_t write[kMostDataAccesses]{};  // 1 a write, 0 a read
  // Nonzero for the instructions that a step over runs to their end (CALL, RST, DJNZ, the
  // repeating block instructions, HALT): their length, prefixes included.
  int stepOverLength = 0;
  int returns = 0;  // 1: a return that its condition lets through
};

InstructionAccesses decodeAccesses(Cpc& c);
