// The main loop lets the video lag behind the processor over many instructions; running the
// same program one instruction a turn, with the video brought up to date after each, must
// give the same machine at every frame end.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "bus/memory.h"
#include "shell/main_loop.h"
#include "shell/session.h"
#include "support/power_on.h"
#include "video/crtc.h"
#include "video/render.h"
#include "z80/z80.h"

namespace {

// The firmware's screen, R0 to R13.
constexpr int kCrtcValues[14] = {63, 40, 46, 0x8E, 38, 0, 25, 30, 0, 7, 0, 0, 0x30, 0x00};

// At &4000, with both ROMs off and interrupts through &0038 (EI : RET): a loop that logs the
// 8255's port B (the vertical sync) and the CRTC's status at &8000-&9FFF, changes one screen
// byte of &C000-&FFFF on all eight raster lines of its character row, moves on by &51 bytes,
// and every 64 turns changes the border and moves R2 by one and back, which drops the
// recorded lines; the interrupts come through &0038 all along.
const std::vector<uint8_t> kProgram = {
    0x31, 0x00, 0x40,        // LD SP,&4000
    0xED, 0x56,              // IM 1
    0x01, 0x8D, 0x7F,        // LD BC,&7F8D
    0xED, 0x49,              // OUT (C),C : mode 1, both ROMs off
    0x21, 0x00, 0x80,        // LD HL,&8000
    0x11, 0x00, 0xC0,        // LD DE,&C000
    0xFB,                    // EI
    // loop:
    0x06, 0xF5,              // LD B,&F5
    0xED, 0x78,              // IN A,(C)
    0x77, 0x23,              // LD (HL),A : INC HL
    0x06, 0xBE,              // LD B,&BE
    0xED, 0x78,              // IN A,(C)
    0x77, 0x23,              // LD (HL),A : INC HL
    0x7C, 0xE6, 0x9F, 0x67,  // LD A,H : AND &9F : LD H,A
    0x06, 0x08,              // LD B,8
    // rasters:
    0x1A, 0x80, 0x12,        // LD A,(DE) : ADD A,B : LD (DE),A
    0x7A, 0xC6, 0x08, 0xF6, 0xC0, 0x57,  // LD A,D : ADD A,8 : OR &C0 : LD D,A
    0x10, 0xF5,              // DJNZ rasters
    0x7B, 0xC6, 0x51, 0x5F,  // LD A,E : ADD A,&51 : LD E,A
    0x7A, 0xCE, 0x00, 0xF6, 0xC0, 0x57,  // LD A,D : ADC A,0 : OR &C0 : LD D,A
    0x7D, 0xE6, 0x7F,        // LD A,L : AND &7F
    0x20, 0xD4,              // JR NZ,loop
    0x01, 0x10, 0x7F,        // LD BC,&7F10
    0xED, 0x49,              // OUT (C),C : select the border
    0x7B, 0xE6, 0x1F, 0xF6, 0x40,  // LD A,E : AND &1F : OR &40
    0xED, 0x79,              // OUT (C),A
    0x01, 0x02, 0xBC,        // LD BC,&BC02
    0xED, 0x49,              // OUT (C),C : select R2
    0x06, 0xBD,              // LD B,&BD
    0x3E, 0x2F,              // LD A,47
    0xED, 0x79,              // OUT (C),A
    0x3E, 0x2E,              // LD A,46
    0xED, 0x79,              // OUT (C),A
    0x18, 0xB7,              // JR loop
};

uint64_t fnv(uint64_t hash, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (size_t k = 0; k < size; k++) hash = (hash ^ bytes[k]) * 0x100000001B3ull;
  return hash;
}

// The picture, the RAM, the registers and the video's counters at a frame end.
uint64_t machineHash(const Cpc& c) {
  const Z80State& z80 = c.z80;
  const Crtc& crtc = c.crtc;
  const Monitor& monitor = c.monitor;
  uint64_t hash = 0xCBF29CE484222325ull;
  hash = fnv(hash, c.frameBuffer, sizeof c.frameBuffer);
  hash = fnv(hash, c.ram, 0x10000);
  const uint16_t registers[] = {z80.AF, z80.BC, z80.DE, z80.HL, z80.IX, z80.IY, z80.SP, z80.PC};
  hash = fnv(hash, registers, sizeof registers);
  const int counters[] = {crtc.horizontalCount, crtc.rasterCount, crtc.rowCount,
                          monitor.monitorLine, monitor.beamCycle, monitor.rasterX,
                          monitor.rasterY, c.gateArray.gateArrayLineCounter};
  return fnv(hash, counters, sizeof counters);
}

// The machine switched on, with a clear picture as the program starts with, and four
// different inks so that every screen byte shows.
void startProgram(Session& s) {
  Cpc& cpc = s.machine;
  powerOnForTest(s);
  installRenderer(cpc, 0, 0);
  clearFrameBuffer(cpc);
  for (int r = 0; r < 14; r++) {
    writeCrtcPort(cpc, 0xBC00, static_cast<uint8_t>(r));
    writeCrtcPort(cpc, 0xBD00, static_cast<uint8_t>(kCrtcValues[r]));
  }
  gateArrayWrite(cpc, 0x8D);
  const uint8_t inks[4] = {0x54, 0x4B, 0x4C, 0x52};  // black, white, red, green
  for (int pen = 0; pen < 4; pen++) {
    gateArrayWrite(cpc, static_cast<uint8_t>(pen));
    gateArrayWrite(cpc, inks[pen]);
  }
  std::memcpy(cpc.ram + 0x4000, kProgram.data(), kProgram.size());
  cpc.ram[0x38] = 0xFB;  // EI
  cpc.ram[0x39] = 0xC9;  // RET
  cpc.z80.PC = 0x4000;
}

TEST(EventStepping, SameMachineAsOneInstructionATurn) {
  constexpr int kFrames = 60;
  const auto session = std::make_unique<Session>();
  Session& s = *session;
  startProgram(s);
  std::vector<uint64_t> turnByTurn;
  for (int frame = 0; frame < kFrames; frame++) {
    while (!runTurn(s)) {
    }
    turnByTurn.push_back(machineHash(s.machine));
  }

  startProgram(s);

  for (int frame = 0; frame < kFrames; frame++) {
    ASSERT_EQ(runMainLoop(s, 1), 1);
    ASSERT_EQ(machineHash(s.machine), turnByTurn[frame]) << "frame " << frame + 1;
  }
}

}  // namespace
