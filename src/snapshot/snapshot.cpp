#include "snapshot/snapshot.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bus/memory.h"
#include "bus/ports.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "media/zip_file.h"
#include "shell/session.h"
#include "snapshot/machine_chunk.h"
#include "sound/psg.h"
#include "video/crtc.h"
#include "z80/z80.h"

namespace {

constexpr char kSignature[] = "MV - SNA";
constexpr int kSignatureLength = 8;
constexpr int kHeaderSize = kSnapshotHeaderSize;

// Header offsets.
constexpr int kVersion = 0x10;
constexpr int kRegisters = 0x11;
constexpr int kSelectedPen = 0x2E;
constexpr int kPenInks = 0x2F;
constexpr int kRomConfig = 0x40;
constexpr int kRamConfig = 0x41;
constexpr int kCrtcSelected = 0x42;
constexpr int kCrtcRegisters = 0x43;
constexpr int kUpperRom = 0x55;
constexpr int kPortA = 0x56;
constexpr int kPortB = 0x57;
constexpr int kPortC = 0x58;
constexpr int kControlWord = 0x59;
constexpr int kPsgSelected = 0x5A;
constexpr int kPsgRegisters = 0x5B;
constexpr int kDumpSize = 0x6B;  // KiB of raw RAM after the header
constexpr int kMachineType = 0x6D;  // from version 2 on: 0 the 464, 1 the 664, 2 the 6128

constexpr int kSavedPens = 17;  // pens 0 to 15 and the border
constexpr int kSavedCrtcRegisters = 18;
constexpr int kChunkVersion = 3;  // files from this version on may carry chunks
constexpr int kTypedVersion = 2;  // files from this version on name their model

constexpr long kRamSize = sizeof Cpc::ram;
constexpr long kBankSize = kSnapshotBankSize;
constexpr int kRamBanks = static_cast<int>(kRamSize / kBankSize);
constexpr long kChunkHeaderSize = kSnapshotChunkHeaderSize;
constexpr uint8_t kRunMarker = 0xE5;
constexpr long kExpansionSize = 512 * 1024;

// By machine type byte.
constexpr CpcModel kTypedModels[] = {CpcModel::cpc464, CpcModel::cpc664, CpcModel::cpc6128};

int machineType(CpcModel model) {
  return model == CpcModel::cpc464 ? 0 : model == CpcModel::cpc664 ? 1 : 2;
}

long modelRamSize(CpcModel model) { return model == CpcModel::cpc6128 ? 2 * kBankSize : kBankSize; }

// A 6128 is saved as version 1, which every reader takes for one; the other models need the
// machine type of version 2 to say what they are.
int savedVersion(const Cpc& c) { return c.model == CpcModel::cpc6128 ? 1 : kTypedVersion; }

// The register block is Z80State's field order, pairs low byte first; the structure only adds
// an alignment byte between IM and the alternate set.
constexpr size_t kMainRegisterBytes = offsetof(Z80State, IM) + 1;
constexpr size_t kAlternateRegisterBytes = sizeof(Z80State) - offsetof(Z80State, AF2);
static_assert(kMainRegisterBytes + kAlternateRegisterBytes == kSelectedPen - kRegisters);


uint32_t readLittleEndian(const uint8_t* bytes, int count) {
  uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

// ---- Save.

void storeRegisters(const Cpc& c, uint8_t* block) {
  std::memcpy(block, &c.z80, kMainRegisterBytes);
  std::memcpy(block + kMainRegisterBytes, &c.z80.AF2, kAlternateRegisterBytes);
}

void fillHeader(const Cpc& c, uint8_t* h, int version) {
  std::memcpy(h, kSignature, kSignatureLength + 1);  // with its terminating zero
  h[kVersion] = static_cast<uint8_t>(version);
  if (version >= kTypedVersion && (version > kTypedVersion || c.model != CpcModel::cpc6128)) {
    h[kMachineType] = static_cast<uint8_t>(machineType(c.model));
  }
  storeRegisters(c, h + kRegisters);
  h[kSelectedPen] = static_cast<uint8_t>(c.gateArray.selectedPen);
  for (int pen = 0; pen < kSavedPens; ++pen) {
    h[kPenInks + pen] = static_cast<uint8_t>(c.gateArray.penInks[pen]);
  }
  h[kRomConfig] = static_cast<uint8_t>(c.gateArray.romConfigByte);
  h[kRamConfig] = static_cast<uint8_t>(c.gateArray.ramConfig);
  h[kCrtcSelected] = static_cast<uint8_t>(c.crtc.crtcSelectedRegister);
  // A register never written holds -1 and so saves as 0xFF.
  for (int r = 0; r < kSavedCrtcRegisters; ++r) {
    h[kCrtcRegisters + r] = static_cast<uint8_t>(c.crtc.CrtcRegisters[r]);
  }
  h[kUpperRom] = static_cast<uint8_t>(c.gateArray.upperRomNumber);
  h[kPortA] = static_cast<uint8_t>(c.ppi.portALatch);
  h[kPortB] = 0;
  h[kPortC] = static_cast<uint8_t>(c.ppi.portCLatch);
  h[kControlWord] = static_cast<uint8_t>(c.ppi.controlWord);
  h[kPsgSelected] = static_cast<uint8_t>(c.ppi.psgSelectedRegister);
  for (int r = 0; r < 16; ++r) h[kPsgRegisters + r] = static_cast<uint8_t>(c.psg.PsgRegisters[r]);
  h[kDumpSize] = static_cast<uint8_t>(modelRamSize(c.model) / 1024);
  h[kDumpSize + 1] = 0;
}

void appendBytes(std::vector<uint8_t>& file, const void* data, size_t size) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  file.insert(file.end(), bytes, bytes + size);
}

// The plain form's header is kept for the next save as a loaded one is; the exact form's,
// version 3 with the machine type, is a copy.
std::vector<uint8_t> snapshotBytes(Cpc& c, SnapshotForm form) {
  SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  const long dump = modelRamSize(c.model);
  std::vector<uint8_t> file;
  if (form == SnapshotForm::plain) {
    fillHeader(c, snapshot.snapshotHeader, savedVersion(c));
    appendBytes(file, snapshot.snapshotHeader, kHeaderSize);
    appendBytes(file, c.ram, static_cast<size_t>(dump));
    return file;
  }
  uint8_t header[kHeaderSize];
  std::memcpy(header, snapshot.snapshotHeader, kHeaderSize);
  fillHeader(c, header, kChunkVersion);
  appendBytes(file, header, kHeaderSize);
  appendBytes(file, c.ram, static_cast<size_t>(dump));
  // The expansion's banks follow as raw memory chunks.
  for (int bank = static_cast<int>(dump / kBankSize);
       c.expansionPort.ramExpansion && bank < kRamBanks; ++bank) {
    const char id[4] = {'M', 'E', 'M', static_cast<char>('0' + bank)};
    const uint32_t length = kBankSize;
    appendBytes(file, id, 4);
    appendBytes(file, &length, 4);
    appendBytes(file, c.ram + bank * kBankSize, kBankSize);
  }
  appendMachineChunk(c, file);
  return file;
}

// Written beside the target and renamed over it, so that a failure at any step leaves an
// earlier file as it was.
bool writeSnapshotFile(const std::vector<uint8_t>& bytes, const char* path, const char** reason) {
  ReplacedFile file;
  const bool written = beginReplacingFile(path, &file) &&
                       writeReplacingFile(&file, bytes.data(), bytes.size());
  const bool placed = finishReplacingFile(&file, written);
  *reason = file.reason;
  return placed;
}

// ---- Load.

// Bytes read into fileBuffer, or -1 when the file cannot be read or is too long to be one.
long readSnapshotFile(SnapshotBuffers& snapshot, const char* path, const char** reason) {
  std::FILE* file = openRegularFile(path, reason);
  if (!file) return -1;
  const long length =
      static_cast<long>(std::fread(snapshot.fileBuffer, 1, sizeof snapshot.fileBuffer, file));
  const bool tooLong = length == kLargestSnapshot && std::fgetc(file) != EOF;
  const bool failed = std::ferror(file) || tooLong;
  if (failed) *reason = tooLong ? "too large for a snapshot" : failedReason(EIO);
  std::fclose(file);
  return failed ? -1 : length;
}

// The archive's snapshot in fileBuffer as readSnapshotFile reads a plain file; -1 when it
// cannot be taken, the reason shown.
long readZippedSnapshot(SnapshotBuffers& snapshot, const MediaFiles& files, const char* path) {
  ZipMedium medium;
  if (!readZipMedium(files, path, MediumKind::snapshot, medium)) return -1;
  if (medium.bytes.size() > sizeof snapshot.fileBuffer) {
    showFileFailure(TextId::readError, path, "too large for a snapshot");
    return -1;
  }
  std::memcpy(snapshot.fileBuffer, medium.bytes.data(), medium.bytes.size());
  return static_cast<long>(medium.bytes.size());
}

long rawDumpLength(const SnapshotBuffers& snapshot) {
  return readLittleEndian(snapshot.fileBuffer + kDumpSize, 2) * 1024L;
}

// The bank of a chunk "MEM0" to "MEM8" that fits in the RAM, -1 for any other chunk.
int memoryChunkBank(const uint8_t* id) {
  if (std::memcmp(id, "MEM", 3) != 0) return -1;
  const int bank = id[3] - '0';
  return bank >= 0 && bank < kRamBanks ? bank : -1;
}

// Expands a packed memory chunk: kRunMarker, count c and byte b stand for c copies of b,
// kRunMarker and 0 for one kRunMarker, any other byte for itself. Returns the length of the
// result, or -1 when the data ends inside a run or the result would outgrow a bank; out may be
// null to measure only.
long expandRuns(const uint8_t* data, long length, uint8_t* out) {
  long produced = 0;
  long i = 0;
  while (i < length) {
    uint8_t value = data[i++];
    long count = 1;
    if (value == kRunMarker) {
      if (i == length) return -1;
      count = data[i++];
      if (count == 0) {
        count = 1;
      } else {
        if (i == length) return -1;
        value = data[i++];
      }
    }
    if (count > kBankSize - produced) return -1;
    if (out) std::memset(out + produced, value, static_cast<size_t>(count));
    produced += count;
  }
  return produced;
}

// A memory chunk of exactly one bank's length is stored raw, any other is packed and must
// expand to one bank. With ram given the bank is copied into it.
bool loadMemoryChunk(const uint8_t* data, long length, int bank, uint8_t* ram) {
  uint8_t* out = ram ? ram + bank * kBankSize : nullptr;
  if (length == kBankSize) {
    if (out) std::memcpy(out, data, kBankSize);
    return true;
  }
  return expandRuns(data, length, out) == kBankSize;
}

// Where the last chunk VIRE of the file lies, length -1 for none.
struct MachineChunk {
  long offset = 0;
  long length = -1;
};

// Walks the chunks from offset to the end of the file: 4-byte name, 4-byte length, data. Other
// chunks than memory and VIRE are skipped. False when a chunk does not fit in the file or a
// memory chunk is not one bank; with ram given the memory chunks are loaded into it. reached
// grows to the end of the highest bank they fill; machine, when given, finds the VIRE chunk.
bool walkChunks(const SnapshotBuffers& snapshot, long offset, long fileLength, uint8_t* ram,
                long* reached = nullptr, MachineChunk* machine = nullptr) {
  while (offset < fileLength) {
    if (fileLength - offset < kChunkHeaderSize) return false;
    const uint8_t* chunk = snapshot.fileBuffer + offset;
    const long length = readLittleEndian(chunk + 4, 4);
    offset += kChunkHeaderSize;
    if (length > fileLength - offset) return false;
    const int bank = memoryChunkBank(chunk);
    if (bank >= 0 && !loadMemoryChunk(snapshot.fileBuffer + offset, length, bank, ram)) {
      return false;
    }
    if (bank >= 0 && reached && *reached < (bank + 1) * kBankSize) *reached = (bank + 1) * kBankSize;
    if (machine && std::memcmp(chunk, kMachineChunkId, 4) == 0) *machine = {offset, length};
    offset += length;
  }
  return true;
}

bool hasChunks(const SnapshotBuffers& snapshot) {
  return snapshot.fileBuffer[kVersion] >= kChunkVersion;
}

MachineChunk machineChunk(const SnapshotBuffers& snapshot, long fileLength) {
  MachineChunk machine;
  if (hasChunks(snapshot)) {
    walkChunks(snapshot, kHeaderSize + rawDumpLength(snapshot), fileLength, nullptr, nullptr,
               &machine);
  }
  return machine;
}

// False when the file is no snapshot that can be loaded; a VIRE chunk that cannot be applied
// gives its reason too.
bool checkSnapshot(const Cpc& c, long fileLength, const char** reason) {
  const SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  if (fileLength < kHeaderSize) return false;
  if (std::memcmp(snapshot.fileBuffer, kSignature, kSignatureLength) != 0) return false;
  const long dump = rawDumpLength(snapshot);
  if (dump > kRamSize || dump > fileLength - kHeaderSize) return false;
  if (hasChunks(snapshot) && !walkChunks(snapshot, kHeaderSize + dump, fileLength, nullptr)) {
    return false;
  }
  const MachineChunk machine = machineChunk(snapshot, fileLength);
  if (machine.length < 0) return true;
  *reason = checkMachineChunk(c, snapshot.fileBuffer + machine.offset, machine.length);
  return *reason == nullptr;
}

// The RAM the file fills: its raw memory, then its memory chunks.
long heldRam(const SnapshotBuffers& snapshot, long fileLength) {
  long reached = rawDumpLength(snapshot);
  if (hasChunks(snapshot)) {
    walkChunks(snapshot, kHeaderSize + reached, fileLength, nullptr, &reached);
  }
  return reached;
}

// The model a version 2 or 3 file names; the machine's own for an older file and for the
// types beyond the 6128 (the Plus range).
CpcModel namedModel(const Cpc& c) {
  const SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  const int type = snapshot.fileBuffer[kMachineType];
  if (snapshot.fileBuffer[kVersion] < kTypedVersion || type > 2) return c.model;
  return kTypedModels[type];
}

// A file of another model switches the machine to it first, when the program can.
bool takeModel(Cpc& c) {
  const CpcModel model = namedModel(c);
  return model == c.model || !c.switchModel || c.switchModel(c, model);
}

// The RAM beyond what the model has loads all the same: a program there never runs on it.
void warnOfRamBeyondModel(const Cpc& c, long fileLength) {
  const SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  const long held = heldRam(snapshot, fileLength);
  const long ram = modelRamSize(c.model) + (c.expansionPort.ramExpansion ? kExpansionSize : 0);
  if (held <= ram) return;
  constexpr int kModelNames[] = {464, 664, 6128};
  char message[160];
  std::snprintf(message, sizeof message, text(TextId::snapshotRamBeyondModel), held / 1024,
                kModelNames[machineType(c.model)], ram / 1024);
  showWarning(message);
}

void loadMemory(Cpc& c, long fileLength) {
  SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  const long dump = rawDumpLength(snapshot);
  std::memcpy(c.ram, snapshot.fileBuffer + kHeaderSize, static_cast<size_t>(dump));
  if (hasChunks(snapshot)) walkChunks(snapshot, kHeaderSize + dump, fileLength, c.ram);
}

// Nothing else of the processor (a pending interrupt, a halt) is touched.
void restoreRegisters(Cpc& c, const uint8_t* block) {
  std::memcpy(&c.z80, block, kMainRegisterBytes);
  std::memcpy(&c.z80.AF2, block + kMainRegisterBytes, kAlternateRegisterBytes);
}

void restorePens(Cpc& c, const uint8_t* h) {
  for (int pen = 0; pen < kSavedPens; ++pen) {
    gateArrayWrite(c, static_cast<uint8_t>(pen));
    gateArrayWrite(c, h[kPenInks + pen] | 0x40);
  }
  c.gateArray.selectedPen = h[kSelectedPen] & 0x1F;
}

// PSG writes equal to the slot's value are skipped as on the bus, so after the reset only
// what differs recomputes the generators.
void restoreSound(Cpc& c, const uint8_t* h) {
  ppiWrite(c, 0xF400, h[kPortA]);
  ppiWrite(c, 0xF600, h[kPortC]);
  ppiWrite(c, 0xF700, h[kControlWord]);
  resetPsg(c);
  for (int r = 0; r < 16; ++r) writePsgRegister(c, r, h[kPsgRegisters + r]);
  c.ppi.psgSelectedRegister = h[kPsgSelected];
}

// The configuration writes rebuild the memory map, with the upper ROM number set first.
void restoreMemoryMap(Cpc& c, const uint8_t* h) {
  c.gateArray.upperRomNumber = h[kUpperRom];
  gateArrayWrite(c, h[kRomConfig] | 0x80);
  gateArrayWrite(c, h[kRamConfig] | 0xC0);
}

// Through the port, so the register masks apply and R12 recomputes the start address.
void restoreCrtc(Cpc& c, const uint8_t* h) {
  for (int r = 0; r < kSavedCrtcRegisters; ++r) {
    writeCrtcPort(c, 0xBC00, static_cast<uint8_t>(r));
    writeCrtcPort(c, 0xBD00, h[kCrtcRegisters + r]);
  }
  c.crtc.crtcSelectedRegister = h[kCrtcSelected] & 0x1F;
}

// Devices are restored in this order because each write acts on what the earlier ones set.
void applySnapshot(Cpc& c, long fileLength) {
  SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  std::memcpy(snapshot.snapshotHeader, snapshot.fileBuffer, kHeaderSize);
  loadMemory(c, fileLength);
  const uint8_t* h = snapshot.snapshotHeader;
  restoreRegisters(c, h + kRegisters);
  restorePens(c, h);
  restoreSound(c, h);
  restoreMemoryMap(c, h);
  restoreCrtc(c, h);
  const MachineChunk machine = machineChunk(snapshot, fileLength);
  if (machine.length >= 0) {
    applyMachineChunk(c, snapshot.fileBuffer + machine.offset, machine.length);
  }
}

// The file's bytes are in snapshot.fileBuffer.
int loadSnapshotBuffer(Cpc& c, long fileLength, const char* path) {
  const char* reason = nullptr;
  if (!checkSnapshot(c, fileLength, &reason)) {
    if (reason) showFileFailure(TextId::readError, path, reason);
    else showFileError(TextId::readError, path);
    return 0;
  }
  if (!takeModel(c)) return 0;
  warnOfRamBeyondModel(c, fileLength);
  applySnapshot(c, fileLength);
  return 1;
}

}  // namespace

int saveSnapshot(Cpc& c, const char* path, SnapshotForm form) {
  const char* reason = "";
  if (!writeSnapshotFile(snapshotBytes(c, form), path, &reason)) {
    showFileFailure(TextId::writeError, path, reason);
    return 0;
  }
  return 1;
}

int loadSnapshot(Cpc& c, const char* path) {
  SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  const char* reason = "";
  const bool zipped = isZipArchive(path);
  const long fileLength = zipped ? readZippedSnapshot(snapshot, sessionOf(c).media, path)
                                 : readSnapshotFile(snapshot, path, &reason);
  if (fileLength < 0) {
    if (!zipped) showFileFailure(TextId::readError, path, reason);
    return 0;
  }
  return loadSnapshotBuffer(c, fileLength, path);
}

std::vector<uint8_t> exactSnapshot(Cpc& c) { return snapshotBytes(c, SnapshotForm::exact); }

int loadSnapshotBytes(Cpc& c, const std::vector<uint8_t>& bytes, const char* name) {
  SnapshotBuffers& snapshot = sessionOf(c).snapshot;
  if (bytes.size() > sizeof snapshot.fileBuffer) {
    showFileFailure(TextId::readError, name, "too large for a snapshot");
    return 0;
  }
  std::memcpy(snapshot.fileBuffer, bytes.data(), bytes.size());
  return loadSnapshotBuffer(c, static_cast<long>(bytes.size()), name);
}
