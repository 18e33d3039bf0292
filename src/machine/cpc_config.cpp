/*
 * Brings a machine to the state its settings describe, at power-on or over a running one. Power-on
 * rebuilds the chips and then ends in configure, which switches the model or disc interface only
 * where they differ. A reset takes no settings.
 */
#include "machine/cpc_config.h"

#include <cstring>

#include "bus/memory.h"
#include "disc/fdc.h"
#include "machine/cpc.h"
#include "sound/psg.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace {

// A model of another RAM leaves none of the old banking in the map.
void setModel(Cpc& c, const CpcConfig& config) {
  // A 464 with discInterface 0 gives 0; a 664 or 6128 gives 1 even then.
  const int discInterface = config.model != CpcModel::cpc464 || config.discInterface;
  if (c.model != config.model) {
    c.model = config.model;
    c.gateArray.ramConfig = 0;
    c.gateArray.ramBank = 0;
    // Without a ROM set the map waits for powerOn, which rebuilds it.
    if (c.roms) rebuildMemoryMap(c);
  }
  if (c.discInterface != discInterface) {
    c.discInterface = discInterface;
    resetFdc(c);
  }
}

}  // namespace

void configure(Cpc& c, const CpcConfig& config) {
  setModel(c, config);
  c.expansionPort = {config.ramExpansion, config.printerEnabled, config.multifaceEnabled};
  c.cassette.tapeSoundEnabled = config.tapeSoundEnabled;
  c.cassette.wavOutputRate = config.wavOutputRate;
  c.debuggerPresent = config.debuggerPresent;
  c.stopOnUnknownOpcodes = config.stopOnUnknownOpcodes;
  c.singleSidedDrives = config.singleSidedDrives;
  setCrtcType(c, config.crtcType);
}

void powerOn(Cpc& c, const CpcConfig& config) {
  c.roms = config.roms;
  resetProcessor(c);
  c.interruptPending = 0;
  c.emulationStopped = 0;
  c.singleStepRequest = 1;
  std::memset(c.ram, 0, sizeof c.ram);
  std::memset(c.multifaceMemory + kBlockSize / 2, 0, kBlockSize / 2);  // its RAM half
  c.gateArray = GateArray{};
  rebuildMemoryMap(c);
  c.crtc = Crtc{};
  c.monitor = Monitor{};
  resetVideo(c);
  c.ppi = PpiState{};
  for (uint32_t& line : c.keyboardMatrix) line = 0xFF;
  c.psg = Psg{};
  // Starts level with the processor, or the envelope would catch up on cycles from before the
  // power-on.
  c.psg.envelopeReached = c.processorCycles;
  resetPsg(c);
  powerOnFdc(c);
  c.cassette = Cassette{};
  // Last, as the fresh Cassette above would wipe the tape settings this copies.
  configure(c, config);
}

void reset(Cpc& c) {
  c.gateArray.multifacePaged = 0;
  c.gateArray.multifaceVisible = 0;
  gateArrayWrite(c, 0x88);
  resetProcessor(c);
  resetPsg(c);
  resetVideo(c);
  resetFdc(c);
}
