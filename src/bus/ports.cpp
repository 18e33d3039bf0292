#include "bus/ports.h"

#include "bus/memory.h"
#include "machine/breakpoints.h"
#include "sound/psg.h"
#include "tape/cassette.h"
#include "video/crtc.h"
#include "video/video_clock.h"
#include "z80/z80.h"

namespace {

// The sound generator's bus function, acted on whenever port A or port C changes.
void performPsgFunction(Cpc& c) {
  if (c.ppi.psgFunction == 2) {
    writePsgRegister(c, c.ppi.psgSelectedRegister, c.ppi.portAValue);
  } else if (c.ppi.psgFunction == 3) {
    c.ppi.psgSelectedRegister = c.ppi.portAValue;
  }
}

// Input bits float high on what the port drives.
void recomputePortValues(Cpc& c) {
  c.ppi.portAValue = (c.ppi.portALatch & ~c.ppi.portAInputMask) | c.ppi.portAInputMask;
  c.ppi.portCValue = (c.ppi.portCLatch & ~c.ppi.portCInputMask) | c.ppi.portCInputMask;
}

// Stopping the cassette motor silences the tape sound borrowed from channel B.
void checkTapeSound(Cpc& c) {
  if (!(c.ppi.portCValue & 0x10) && !c.cassette.tapeSoundSilenced) silenceTapeSound(c);
}

void writePortA(Cpc& c, uint8_t v) {
  c.ppi.portALatch = v;
  c.ppi.portAValue = (v & ~c.ppi.portAInputMask) | c.ppi.portAInputMask;
  performPsgFunction(c);
}

void writePortC(Cpc& c, uint8_t v) {
  c.ppi.portCLatch = v;
  c.ppi.portCValue = (v & ~c.ppi.portCInputMask) | c.ppi.portCInputMask;
  c.ppi.keyboardLine = c.ppi.portCValue & 0x0F;
  c.ppi.psgFunction = c.ppi.portCValue >> 6;
  performPsgFunction(c);
  followTapeMotor(c, c.processorCycles);
  checkTapeSound(c);
}

void writeControl(Cpc& c, uint8_t v) {
  c.ppi.controlWord = v;
  if (v & 0x80) {
    c.ppi.portCLatch = 0;
    c.ppi.portALatch = 0;
    c.ppi.portCInputMask = ((v & 0x08) ? 0xF0 : 0) + ((v & 0x01) ? 0x0F : 0);
    c.ppi.portAInputMask = (v & 0x10) ? 0xFF : 0;
  } else {
    int bit = 1 << ((v >> 1) & 7);
    c.ppi.portCLatch = (v & 1) ? (c.ppi.portCLatch | bit) : (c.ppi.portCLatch & ~bit);
  }
  recomputePortValues(c);
  followTapeMotor(c, c.processorCycles);
  checkTapeSound(c);
}

// Register 14 is the keyboard, whatever direction the sound generator's own port has.
uint8_t readPortA(Cpc& c) {
  if (c.ppi.psgFunction != 1) return 0xFF;
  int r = c.ppi.psgSelectedRegister;
  if (r == 14) return c.keyboardMatrix[c.ppi.keyboardLine] & 0xFF;
  if (r < 16) return c.psg.PsgRegisters[r] & 0xFF;
  return 0xFF;
}

uint8_t readDecodedPort(Cpc& c, uint16_t p) {
  if ((p & 0x0480) == 0) return c.readFdcPort(c, p);
  if ((p & 0x0800) == 0) return ppiRead(c, p);
  if ((p & 0x4000) == 0) return readCrtcPort(c, p) & 0xFF;
  return 0xFF;
}

}  // namespace

uint8_t readPort(Cpc& c, uint16_t p) {
  const uint8_t v = readDecodedPort(c, p);
  if (c.breakpoints.portWatchCount) [[unlikely]] notePortAccess(c, p, v, 0);
  return v;
}

// What is written may change the video or what it draws: it catches up first.
void writePort(Cpc& c, uint16_t p, uint8_t v) {
  if (c.breakpoints.portWatchCount) [[unlikely]] notePortAccess(c, p, v, 1);
  syncVideo(c);
  if ((p & 0xC000) == 0x4000) gateArrayWrite(c, v);
  if ((p & 0x4000) == 0) writeCrtcPort(c, p, v);
  if ((p & 0x2000) == 0) selectUpperRom(c, v);
  if ((p & 0x1000) == 0 && c.expansionPort.printerEnabled) printerWrite(c, v);
  if ((p & 0x0800) == 0) ppiWrite(c, p, v);
  if ((p & 0x0480) == 0) c.writeFdcPort(c, p, v);
  if (c.expansionPort.multifaceEnabled) multifaceSnoop(c, p, v);
}

void ppiWrite(Cpc& c, uint16_t p, uint8_t v) {
  switch ((p >> 8) & 3) {
    case 0: writePortA(c, v); break;
    case 1: break;  // port B is always an input
    case 2: writePortC(c, v); break;
    case 3: writeControl(c, v); break;
  }
}

uint8_t ppiRead(Cpc& c, uint16_t p) {
  switch ((p >> 8) & 3) {
    case 0: return readPortA(c);
    case 1:
      return readTapeInput(c, c.processorCycles + c.inputCycleOffset) | 0x1E | c.crtc.vsyncActive;
    case 2: return c.ppi.portCLatch & ~c.ppi.portCInputMask;
    default: return 0xFF;
  }
}
