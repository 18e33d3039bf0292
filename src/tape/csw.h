// CSW files (Compressed Square Wave, versions 1 and 2): a tape as the lengths of its
// pulses, counted in samples of the file's rate, the level turning over after each pulse.
// The run lengths are kept as the file gives them, inflated when they are Z-RLE.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// The most bytes that inflated run lengths may take, whatever the file declares.
constexpr size_t kLargestCswRuns = size_t{256} << 20;

struct CswTape {
  uint32_t rate = 0;         // samples per second
  int firstLevel = 0;        // the first pulse's level (flags bit 0)
  std::vector<uint8_t> runs; // one byte a pulse, or 0 and a 32-bit length
  size_t next = 0;           // offset of the next run
  int level = 0;             // the level of the next pulse
};

// Why a file cannot be played: it is cut inside its header, has no CSW signature, a version
// or compression this reader does not know or a rate of 0; its Z-RLE data does not inflate,
// or inflates past what its pulses can need; its data ends inside a 32-bit length; or it
// holds another number of pulses than its header says.
enum class CswFault {
  none, cutHeader, notCsw, unknownVersion, unknownCompression, zeroRate, notInflated,
  tooLarge, cutRun, wrongPulseCount
};

// Inflates Z-RLE run lengths into out, refusing them (tooLarge) once they would pass limit
// bytes, whatever the stream declares.
CswFault inflateCswRuns(const uint8_t* data, size_t size, size_t limit,
                        std::vector<uint8_t>& out);
// The most bytes that the run lengths of so many pulses can take, each at its longest, and
// never more than kLargestCswRuns.
size_t cswRunsLimit(uint64_t pulses);

// Reads the whole file into tape, rewound; tape is left as it was when the file is refused.
CswFault readCswFile(const std::vector<uint8_t>& file, CswTape& tape);
void rewindCsw(CswTape& tape);
// The next pulse's length in samples and its level; false once the tape has ended.
bool nextCswPulse(CswTape& tape, uint32_t& samples, int& level);
