// What the machine is built as: the only way the settings reach it.
#pragma once
#include "machine/cpc_model.h"

struct Cpc;
struct RomSet;

struct CpcConfig {
  const RomSet* roms = nullptr;  // shared by every machine made from it; read only
  CpcModel model = CpcModel::cpc6128;
  int discInterface = 0;     // a DDI-1 on the 464 (the 664 and the 6128 have their own)
  int ramExpansion = 0;      // the 512 KiB expansion
  int printerEnabled = 0;    // a printer on the printer port
  int multifaceEnabled = 1;  // the Multiface II
  int tapeSoundEnabled = 0;  // the cassette's signal heard through the speaker
  int wavOutputRate = 11025;  // samples per second of a tape recording
  int debuggerPresent = 1;   // 0: nothing stops the machine for a debugger (the small screen)
  int stopOnUnknownOpcodes = 0;  // 1: an ED opcode without an instruction stops it too
  int singleSidedDrives = 0;  // the drives read side 0 whatever the image
  int crtcType = -1;         // 0 or 1; any other number the first model
};

// Sets what the config names, leaving the rest of the machine as it is.
void configure(Cpc& c, const CpcConfig& config);
// The machine as it is switched on: every chip at its power-on state, RAM cleared, then
// configured. The ROMs, the discs in the drives and the host traps stay; the tape's media
// are closed before.
void powerOn(Cpc& c, const CpcConfig& config);
// The reset key: the processor, the gate array's ROM and Multiface paging, the PSG, the
// video and the disc controller start again; RAM and the media stay.
void reset(Cpc& c);
