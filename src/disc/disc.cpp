#include "disc/disc.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "disc/fdc.h"
#include "platform/platform.h"
#include "platform/user_file.h"
#include "shell/settings.h"

DiscImage discImage;

namespace {

constexpr int kSideCount = 0x31;
constexpr int kTrackSizeField = 0x32;   // standard images: every track block's size
constexpr int kTrackSizeTable = 0x34;   // extended images: block sizes in units of 256
constexpr int kTrackSizeTableLength = kDiscHeaderSize - kTrackSizeTable;
constexpr int kSectorSizeCode = 0x14;
constexpr int kSectorCount = 0x15;
constexpr int kSectorEntries = 0x18;
constexpr int kSectorEntrySize = 8;
constexpr char kStandardSignature[] = "MV - CPC";
constexpr int kStandardSignatureLength = sizeof kStandardSignature - 1;
constexpr char kExtendedSignature[] = "EXTENDED CPC DSK File";
constexpr int kExtendedSignatureLength = sizeof kExtendedSignature - 1;

// Size codes above 7 would exceed what a track can hold; they read as 16 KiB.
int sectorBytes(int sizeCode) { return 128 << (sizeCode > 7 ? 7 : sizeCode); }

const uint8_t* sectorEntry(int index) {
  return discImage.TrackInfo + kSectorEntries + kSectorEntrySize * index;
}

int storedLength(int index) {
  const uint8_t* entry = sectorEntry(index);
  return static_cast<int16_t>(entry[6] | (entry[7] << 8));
}

// Both variants lay the sides of a cylinder one after the other; any count but 2 is one side.
int imageSides() { return discImage.header[kSideCount] == 2 ? 2 : 1; }

// Offset in data of the n-th track block, or -1 for a track the file does not hold.
long trackBlockStart(int n) {
  const long blockSize = discImage.header[kTrackSizeField] |
                         (discImage.header[kTrackSizeField + 1] << 8);
  if (blockSize != 0) return n * blockSize;
  // Extended images list every block's size; a size of 0 is an unformatted track.
  if (n < 0 || n >= kTrackSizeTableLength || discImage.header[kTrackSizeTable + n] == 0) {
    return -1;
  }
  long start = 0;
  for (int i = 0; i < n; ++i) start += discImage.header[kTrackSizeTable + i] * 256L;
  return start;
}

// Both DSK variants open with their identification text; a file that opens without one
// is no disc image.
bool isForeignFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return false;
  char start[kExtendedSignatureLength] = {};
  const size_t length = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  const bool standard = length >= kStandardSignatureLength &&
                        std::memcmp(start, kStandardSignature, kStandardSignatureLength) == 0;
  const bool extended = length == kExtendedSignatureLength &&
                        std::memcmp(start, kExtendedSignature, kExtendedSignatureLength) == 0;
  return !standard && !extended;
}

int readImageFile(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  std::memset(discImage.header, 0, sizeof discImage.header);
  const size_t headerLength = std::fread(discImage.header, 1, kDiscHeaderSize, file);
  discImage.dataLength = 0;
  if (headerLength == kDiscHeaderSize) {
    discImage.dataLength = static_cast<int>(std::fread(discImage.data, 1, kDiscDataSize, file));
  }
  discImage.dataTruncated = discImage.dataLength == kDiscDataSize && std::fgetc(file) != EOF;
  const bool failed = std::ferror(file);
  std::fclose(file);
  return !failed;
}

// The image file as last read or written, so that a save notices another program's changes.
struct FileStamp {
  int present;
  off_t size;
  timespec modified;
};
FileStamp savedStamp = {0, 0, {0, 0}};

FileStamp stampOf(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return {0, 0, {0, 0}};
  return {1, status.st_size, status.st_mtim};
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
  return a.present == b.present && a.size == b.size &&
         a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

// Something other than a file at the path, such as a folder, can never be replaced by one.
bool isReplaceable(const char* path) {
  struct stat status;
  return stat(path, &status) != 0 || S_ISREG(status.st_mode);
}

// A file changed or removed since it was read is only overwritten when the user says so.
bool overwriteAllowed() {
  if (sameStamp(stampOf(discImage.path), savedStamp)) return true;
  return platform.askYesNo &&
         platform.askYesNo("Le fichier disquette a été modifié sur le disque depuis son "
                           "chargement. L'écraser ?",
                           "Orvane");
}

// The bytes of an oversized image beyond the data area are not in memory; they are copied
// from the old file so that the save keeps them. An old file already gone has none to keep.
int copyOldTail(ReplacedFile* replaced) {
  std::FILE* old = std::fopen(discImage.path, "rb");
  if (!old) return 1;
  bool copied = std::fseek(old, kDiscHeaderSize + kDiscDataSize, SEEK_SET) == 0;
  uint8_t buffer[16384];
  while (copied) {
    const size_t length = std::fread(buffer, 1, sizeof buffer, old);
    if (length == 0) break;
    copied = writeReplacingFile(replaced, buffer, length);
  }
  copied = copied && !std::ferror(old);
  std::fclose(old);
  return copied;
}

// The whole image goes to a new file that replaces the old one only once it is complete, so
// a failure or a crash part way leaves the old image as it was.
int writeImageFile() {
  ReplacedFile replaced;
  if (!isReplaceable(discImage.path) || !beginReplacingFile(discImage.path, &replaced)) {
    showFileError("Impossible de créer le fichier %s.", discImage.path);
    return 0;
  }
  bool written = writeReplacingFile(&replaced, discImage.header, kDiscHeaderSize) &&
                 writeReplacingFile(&replaced, discImage.data,
                                    static_cast<size_t>(discImage.dataLength));
  written = written && (!discImage.dataTruncated || copyOldTail(&replaced));
  written = finishReplacingFile(&replaced, written) && written;
  if (!written) {
    showFileError("Erreur écriture fichier le fichier %s.", discImage.path);
    return 0;
  }
  savedStamp = stampOf(discImage.path);
  return 1;
}

// The user's choice to save, then the check against a lost update, then the write.
int saveWantedImage() {
  if (isReplaceable(discImage.path) && !overwriteAllowed()) {
    showFileError("Sauvegarde annulée : %s a été modifié par un autre programme.",
                  discImage.path);
    return 0;
  }
  return writeImageFile();
}

}  // namespace

int loadDiscImage(const char* path) {
  if (isForeignFile(path)) {
    showFileError("Erreur lecture fichier le fichier %s.", path);
    return 0;
  }
  if (!saveDiscIfModified()) {
    // The user wanted the changes kept and they could not be written: the disc stays in.
    discImage.discLoaded = 1;
    return 0;
  }
  discImage.discLoaded = 0;
  std::snprintf(discImage.path, sizeof discImage.path, "%s", path);
  const bool fits = std::strlen(path) < sizeof discImage.path;
  // Taken before reading: a change made while the file is read shows at the next save.
  savedStamp = stampOf(discImage.path);
  discImage.discLoaded = fits && readImageFile(path);
  if (!discImage.discLoaded) {
    // Nothing of an unreadable file, nor of the previous disc, may reach the controller.
    discImage.dataLength = 0;
    discImage.dataTruncated = 0;
    std::memset(discImage.header, 0, sizeof discImage.header);
    showFileError("Erreur lecture fichier le fichier %s.", path);
  }
  discImage.discModified = 0;
  seekTrack(0);
  return discImage.discLoaded;
}

int saveDiscIfModified() {
  discImage.discLoaded = 0;
  if (!discImage.discModified) return 1;
  const bool save = platform.askYesNo && platform.askYesNo("Sauvegarde fichier disquette ?", "Orvane");
  if (save && !saveWantedImage()) return 0;
  discImage.discModified = 0;
  return 1;
}

int driveSides() { return settings.singleSided ? 1 : imageSides(); }

void selectTrack(int cylinder, int side) {
  discImage.cylinder = cylinder;
  discImage.side = side;
  const long start = side < driveSides() ? trackBlockStart(cylinder * imageSides() + side) : -1;
  if (start < 0 || start + kTrackInfoSize > discImage.dataLength) {
    // Beyond the image: an unformatted track, on which no sector is found.
    std::memset(discImage.TrackInfo, 0, sizeof discImage.TrackInfo);
    discImage.trackDataOffset = 0;
    return;
  }
  std::memcpy(discImage.TrackInfo, discImage.data + start, kTrackInfoSize);
  discImage.trackDataOffset = static_cast<int>(start + kTrackInfoSize);
}

int trackSectorCount() {
  const int count = discImage.TrackInfo[kSectorCount];
  return count > kMaxSectorsPerTrack ? kMaxSectorsPerTrack : count;
}

SectorLocation findSector(int r) {
  const int count = trackSectorCount();
  SectorLocation location = {0, 0, 0, 0};
  long sum = 0;
  for (int i = 0; i < count; ++i) {
    if (sectorEntry(i)[2] == r) {
      location.index = i;
      location.found = 1;
      break;
    }
    sum += storedLength(i);
  }
  // Standard images store no lengths: their sectors all have the track's size.
  const long trackSectorBytes = sectorBytes(discImage.TrackInfo[kSectorSizeCode]);
  const long position = sum != 0 ? sum : location.index * trackSectorBytes;
  const long offset = discImage.trackDataOffset + position;
  location.length = sectorBytes(sectorEntry(location.index)[3]);
  if (offset < 0 || offset + location.length > discImage.dataLength) {
    location.found = 0;
    location.offset = 0;
  } else {
    location.offset = static_cast<int>(offset);
  }
  return location;
}
