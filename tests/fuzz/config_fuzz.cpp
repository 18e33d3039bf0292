// The settings file reader: CONFIG.CPC of any bytes.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "shell/settings.h"

// Two seeds cover both line endings: the long text uses plain newlines until its last line, which
// has a tab and a CRLF, and the short one uses CRLF throughout.
std::vector<FuzzInput> fuzzSeeds() {
  const std::string text =
      "Settings of the CPC\n"
      "#ROM_INF  roms/os.rom\n"
      "#ROM_SUP_0  roms/basic.rom\n"
      "#ROM_SUP_7  roms/amsdos.rom\n"
      "#MULTIFACE  1\n#ROM_MULTI  roms/multiface.rom\n"
      "#SMALL_SCREEN  0\n#USE_SOUND_CAS  1\n#FREQ_WAV_OUT  22050\n#USE_PC_VBL  0\n"
      "#JOY_UP  Z\n#JOY_DOWN  S\n#JOY_FIRE1  ESPACE\n"
      "; a comment line that goes on for more than the eighty characters of a line........\n"
      "#ROM_SUP_255\tfar/away.rom\r\n";
  std::vector<FuzzInput> seeds = {FuzzInput(text.begin(), text.end())};
  const std::string crlf = "#ROM_INF os.rom\r\n#RAM_EXP 1\r\n";
  seeds.push_back(FuzzInput(crlf.begin(), crlf.end()));
  return seeds;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietHost();
  Settings settings;
  // Nothing read is checked afterwards: a run fails only if the reader itself crashes or trips a
  // sanitizer.
  readConfiguration(settings, inputFile(data, size, "CONFIG.CPC"));
  return 0;
}
