// The machine of the program.
#pragma once
#include "machine/cpc.h"

// The program's one machine, which the desktop program and the headless runner drive. The
// names below stand for its parts in the code above the machine that has not yet been given
// the machine as an argument.
extern Cpc cpc;

inline constexpr Z80State& z80 = cpc.z80;
inline constexpr int& interruptPending = cpc.interruptPending;
inline constexpr int& inputCycleOffset = cpc.inputCycleOffset;
inline constexpr int& indexedCbMode = cpc.indexedCbMode;
inline constexpr int& emulationStopped = cpc.emulationStopped;
inline constexpr int& singleStepRequest = cpc.singleStepRequest;
inline constexpr int& debuggerPresent = cpc.debuggerPresent;
inline constexpr auto& opcodeFetchHook = cpc.opcodeFetchHook;
inline constexpr unsigned& uncountedFetches = cpc.uncountedFetches;
inline constexpr uint32_t& processorCycles = cpc.processorCycles;

inline constexpr auto& cpcRam = cpc.ram;
inline constexpr auto& multifaceMemory = cpc.multifaceMemory;
inline constexpr MemoryMap& memoryMap = cpc.memoryMap;
inline constexpr GateArray& gateArray = cpc.gateArray;
inline constexpr ExpansionPort& expansionPort = cpc.expansionPort;
inline constexpr auto& readFdcPort = cpc.readFdcPort;
inline constexpr auto& writeFdcPort = cpc.writeFdcPort;

inline constexpr PpiState& ppi = cpc.ppi;
inline constexpr auto& KeyboardMatrix = cpc.keyboardMatrix;

inline constexpr Crtc& crtc = cpc.crtc;
inline constexpr Monitor& monitor = cpc.monitor;
inline constexpr VideoClock& videoClock = cpc.videoClock;
inline constexpr auto& FrameBuffer = cpc.frameBuffer;
inline constexpr CellRenderer& drawCrtcCell = cpc.drawCrtcCell;

inline constexpr Psg& psg = cpc.psg;
inline constexpr AudioSynth& audioSynth = cpc.audioSynth;

inline constexpr Cassette& cassette = cpc.cassette;

inline constexpr FdcState& fdc = cpc.fdc;
inline constexpr auto& discDrives = cpc.discDrives;
inline constexpr DiscImage& discImage = cpc.discDrives[kDriveA];
inline constexpr int& singleSidedDrives = cpc.singleSidedDrives;
