// The snapshot buffers of one run: the last header loaded, kept for the whole run (a save
// writes back the bytes of it that no field uses), and the file being read.
#pragma once
#include <cstdint>

#include "machine/cpc.h"

constexpr int kSnapshotHeaderSize = 256;
constexpr long kSnapshotBankSize = 65536;
constexpr long kSnapshotChunkHeaderSize = 8;
// The largest file accepted: a raw dump of the whole RAM, every memory chunk stored raw, and
// 64 KiB more for the other chunks that newer files carry.
constexpr long kLargestSnapshot =
    kSnapshotHeaderSize + long{sizeof Cpc::ram} +
    long{sizeof Cpc::ram} / kSnapshotBankSize * (kSnapshotChunkHeaderSize + kSnapshotBankSize) +
    kSnapshotBankSize;

struct SnapshotBuffers {
  uint8_t snapshotHeader[kSnapshotHeaderSize];
  uint8_t fileBuffer[kLargestSnapshot];
};
