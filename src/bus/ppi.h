// The 8255 PPI: its ports and latches, and the keyboard matrix it scans.
#pragma once
#include <cstdint>

// 16 lines of 8 keys, a 0 bit meaning pressed; line 15 mask 0xFF stands for no key.
extern uint32_t KeyboardMatrix[16];

struct PpiState {
  int portALatch;
  int portCLatch;
  int controlWord;
  int portAInputMask;
  int portCInputMask;
  int portAValue;
  int portCValue;
  int psgFunction;
  int psgSelectedRegister;
  int keyboardLine;
};
extern PpiState ppi;
