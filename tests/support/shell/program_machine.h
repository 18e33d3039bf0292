// The tests' program machine: the machine of the tests' program session (program_session.h),
// under the names the program's own machine had when it was a process-wide value. It is
// found as "shell/program_machine.h" by the test cases that were written against those
// names and still drive the program's machine; a fixture of its own makes a Session, or a
// machine with ownMachine(), instead.
#pragma once
#include "support/program_session.h"

inline constexpr Cpc& cpc = programSession.machine;

inline constexpr Z80State& z80 = cpc.z80;
inline constexpr int& interruptPending = cpc.interruptPending;
inline constexpr int& inputCycleOffset = cpc.inputCycleOffset;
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
