// The machine as one value: the processor, memory and its map, the gate array, the CRTC and
// the monitor, the 8255 and the keyboard, the PSG, the frame buffer the video draws into, and
// the cassette deck with the tape it plays, the disc controller and its two drives, and the
// debugger's breakpoints.
#pragma once
#include <cstdint>

#include "bus/bus_state.h"
#include "machine/breakpoint_state.h"
#include "machine/cpc_events.h"
#include "machine/cpc_model.h"
#include "disc/disc_state.h"
#include "sound/sound_state.h"
#include "tape/tape_state.h"
#include "video/video_state.h"
#include "z80/z80_state.h"

// The disc interface's ports while no controller is installed: the CPC sees an empty bus
// (reads 0xFF), as on a machine with no disc drive.
uint8_t readEmptyBus(Cpc& c, uint16_t port);
void writeEmptyBus(Cpc& c, uint16_t port, uint8_t value);
// The renderer of the full picture, drawn with until installRenderer chooses.
void drawNormalCell(Cpc& c, int x, int y, int address, int blank);

constexpr uint32_t kNoIff2Load = 0xFFFFFFFF;  // no PC and R give this

struct Cpc {
  // First, so that the processor's every memory access finds it at the machine's own address.
  MemoryMap memoryMap{};

  // ---- processor ----
  Z80State z80{};
  int interruptPending = 0;  // latched maskable request from the gate array
  // NOP cycles from the start of the running instruction to the one in which its IN reads
  // the port: the last cycle of IN A,(n) and IN r,(C), the fourth of the block inputs.
  int inputCycleOffset = 0;
  int emulationStopped = 0;   // debugger stop
  int singleStepRequest = 1;  // one instruction while stopped
  int debuggerPresent = 1;    // 0 on the small screen, which has no debugger to stop into
  // 1: an ED opcode without an instruction stops the machine for the debugger, which shows a
  // program gone astray; 0 (the default): it runs on as on a real Z80, as protected loaders
  // that run such opcodes need.
  int stopOnUnknownOpcodes = 0;
  // Called before each opcode fetch while set; a host service that serves firmware calls
  // (the PC drive) installs it and may complete the call at PC.
  int (*opcodeFetchHook)(Cpc& c) = nullptr;
  // The host traps that ED 00-21 call, or none: then those opcodes are the two-byte
  // no-operations of a real Z80, which some protected loaders run as padding.
  int (*const* hostTraps)(Cpc& c) = nullptr;
  // Opcode fetches not yet counted into R (see settleR).
  unsigned uncountedFetches = 0;
  uint8_t lastOpcode = 0;  // of a run's last instruction, for its interrupt test
  // PC | R << 16 after the last LD A,I or LD A,R: an interrupt taken right after one of them
  // finds these, and clears the P/V it copied from IFF2, as on the NMOS Z80.
  uint32_t iff2LoadEnd = kNoIff2Load;
  // processorCycles where the last instruction that set the flags and may have left bits 5
  // or 3 set ended: SCF and CCF right after it take those bits from A alone, after any other
  // from A | F (the other flag setters leave them 0), as on the NMOS Z80.
  uint32_t flags53SetEnd = 0;
  // NOP cycles run since start-up, wrapping. The devices that run behind the processor (the
  // video, the envelope) each keep the count they have reached, so a run of instructions
  // adds to this one count only.
  uint32_t processorCycles = 0;
  // NOP cycles since the last frame end; 64 bits, as a program that stops the vertical sync
  // ends no frame for as long as it runs.
  int64_t frameCycles = 0;
  int tapeOutputAccumulator = 0;  // NOP cycles counted towards the next recording step

  CpcModel model = CpcModel::cpc6128;
  // Switches the machine to another model with that model's ROMs, as a snapshot of another
  // model asks; 1 when done. The program installs it, as it holds the ROMs; without it a
  // snapshot loads into the model the machine is.
  int (*switchModel)(Cpc& c, CpcModel model) = nullptr;

  // ---- memory, gate array, expansion port ----
  const RomSet* roms = nullptr;  // handed over by whoever loads the images
  uint8_t ram[kRamBlocks * kBlockSize]{};
  uint8_t multifaceMemory[kBlockSize]{};  // 8 KiB ROM then 8 KiB RAM
  GateArray gateArray{};
  ExpansionPort expansionPort{};
  PrinterPort printer{};
  // The disc interface answers here once a controller is installed; discInterface 0 (a 464
  // without its DDI-1) leaves the empty bus there.
  int discInterface = 1;
  uint8_t (*readFdcPort)(Cpc& c, uint16_t port) = readEmptyBus;
  void (*writeFdcPort)(Cpc& c, uint16_t port, uint8_t value) = writeEmptyBus;

  // ---- 8255 and keyboard ----
  PpiState ppi{};
  uint32_t keyboardMatrix[16]{};  // 16 lines of 8 keys, a 0 bit meaning pressed

  // ---- video ----
  Crtc crtc{};
  Monitor monitor{};
  VideoClock videoClock{};
  LineSchedule lineSchedules[kLineKinds]{};
  LineSchedule* lineSchedule = &lineSchedules[0];
  // 0x00RRGGBB pixels, bottom row of the picture first; the small picture uses the top-left
  // quarter.
  uint32_t frameBuffer[kFrameWidth * kFrameHeight]{};
  CellRenderer drawCrtcCell = drawNormalCell;  // installRenderer chooses
  int copyToRowAbove = 0;  // "#DOUBLE_LINES" as it was when the renderer was installed
  DrawnCells drawnCells{};

  // ---- sound ----
  Psg psg{};
  AudioSynth audioSynth{};

  // ---- cassette ----
  Cassette cassette{};
  TapeInput tapeInput{};
  Deck deck{};
  TapeSound tapeSound{};

  // ---- disc ----
  FdcState fdc{};
  DiscImage discDrives[kDriveCount]{};
  // 1 keeps the drives single-sided whatever their image ("#SINGLE_SIDED", copied from the
  // settings when they are read).
  int singleSidedDrives = 0;

  // ---- to the host ----
  CpcEvents events{};

  // ---- debugger ----
  Breakpoints breakpoints{};

  // The run the machine belongs to (the program's session), for the host services that get
  // only the machine from the processor: the host traps, the PC drive. The machine never
  // looks at it.
  void* host = nullptr;
};
