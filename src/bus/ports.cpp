#include "bus/ports.h"

#include "bus/memory.h"
#include "sound/psg.h"
#include "tape/cassette.h"
#include "video/crtc.h"
#include "video/video_clock.h"
#include "z80/z80.h"

namespace {

// The sound generator's bus function, acted on whenever port A or port C changes.
void performPsgFunction() {
  if (ppi.psgFunction == 2) {
    writePsgRegister(ppi.psgSelectedRegister, ppi.portAValue);
  } else if (ppi.psgFunction == 3) {
    ppi.psgSelectedRegister = ppi.portAValue;
  }
}

// Input bits float high on what the port drives.
void recomputePortValues() {
  ppi.portAValue = (ppi.portALatch & ~ppi.portAInputMask) | ppi.portAInputMask;
  ppi.portCValue = (ppi.portCLatch & ~ppi.portCInputMask) | ppi.portCInputMask;
}

// Stopping the cassette motor silences the tape sound borrowed from channel B.
void checkTapeSound() {
  if (!(ppi.portCValue & 0x10) && !cassette.tapeSoundSilenced) silenceTapeSound();
}

void writePortA(uint8_t v) {
  ppi.portALatch = v;
  ppi.portAValue = (v & ~ppi.portAInputMask) | ppi.portAInputMask;
  performPsgFunction();
}

void writePortC(uint8_t v) {
  ppi.portCLatch = v;
  ppi.portCValue = (v & ~ppi.portCInputMask) | ppi.portCInputMask;
  ppi.keyboardLine = ppi.portCValue & 0x0F;
  ppi.psgFunction = ppi.portCValue >> 6;
  performPsgFunction();
  followTapeMotor(processorCycles);
  checkTapeSound();
}

void writeControl(uint8_t v) {
  ppi.controlWord = v;
  if (v & 0x80) {
    ppi.portCLatch = 0;
    ppi.portALatch = 0;
    ppi.portCInputMask = ((v & 0x08) ? 0xF0 : 0) + ((v & 0x01) ? 0x0F : 0);
    ppi.portAInputMask = (v & 0x10) ? 0xFF : 0;
  } else {
    int bit = 1 << ((v >> 1) & 7);
    ppi.portCLatch = (v & 1) ? (ppi.portCLatch | bit) : (ppi.portCLatch & ~bit);
  }
  recomputePortValues();
  followTapeMotor(processorCycles);
  checkTapeSound();
}

// Register 14 is the keyboard, whatever direction the sound generator's own port has.
uint8_t readPortA() {
  if (ppi.psgFunction != 1) return 0xFF;
  int r = ppi.psgSelectedRegister;
  if (r == 14) return KeyboardMatrix[ppi.keyboardLine] & 0xFF;
  if (r < 16) return psg.PsgRegisters[r] & 0xFF;
  return 0xFF;
}

}  // namespace


uint8_t readPort(uint16_t p) {
  if ((p & 0x0480) == 0) return readFdcPort(p);
  if ((p & 0x0800) == 0) return ppiRead(p);
  if ((p & 0x4000) == 0) return readCrtcPort(p) & 0xFF;
  return 0xFF;
}

// What is written may change the video or what it draws: it catches up first.
void writePort(uint16_t p, uint8_t v) {
  syncVideo();
  if ((p & 0xC000) == 0x4000) gateArrayWrite(v);
  if ((p & 0x4000) == 0) writeCrtcPort(p, v);
  if ((p & 0x2000) == 0) selectUpperRom(v);
  if ((p & 0x1000) == 0 && expansionPort.printerEnabled) printerWrite(v);
  if ((p & 0x0800) == 0) ppiWrite(p, v);
  if ((p & 0x0480) == 0) writeFdcPort(p, v);
  if (expansionPort.multifaceEnabled) multifaceSnoop(p, v);
}

void ppiWrite(uint16_t p, uint8_t v) {
  switch ((p >> 8) & 3) {
    case 0: writePortA(v); break;
    case 1: break;  // port B is always an input
    case 2: writePortC(v); break;
    case 3: writeControl(v); break;
  }
}

uint8_t ppiRead(uint16_t p) {
  switch ((p >> 8) & 3) {
    case 0: return readPortA();
    case 1: return readTapeInput(processorCycles + inputCycleOffset) | 0x1E | crtc.vsyncActive;
    case 2: return ppi.portCLatch & ~ppi.portCInputMask;
    default: return 0xFF;
  }
}
