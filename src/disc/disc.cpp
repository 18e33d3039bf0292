#include "disc/disc.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "platform/user_file.h"

DiscImage discDrives[kDriveCount];
DiscImage& discImage = discDrives[kDriveA];

const char* const kDiscSaveQuestion[kDriveCount] = {
    "Sauvegarde fichier disquette ?", "Sauvegarde fichier disquette du lecteur B ?"};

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

const uint8_t* sectorEntry(const DiscImage& image, int index) {
  return image.TrackInfo + kSectorEntries + kSectorEntrySize * index;
}

int storedLength(const DiscImage& image, int index) {
  const uint8_t* entry = sectorEntry(image, index);
  return static_cast<int16_t>(entry[6] | (entry[7] << 8));
}

// Both variants lay the sides of a cylinder one after the other; any count but 2 is one side.
int imageSides(const DiscImage& image) { return image.header[kSideCount] == 2 ? 2 : 1; }

// Offset in data of the n-th track block, or -1 for a track the file does not hold.
long trackBlockStart(const DiscImage& image, int n) {
  const uint8_t* header = image.header;
  const long blockSize = header[kTrackSizeField] | (header[kTrackSizeField + 1] << 8);
  if (blockSize != 0) return n * blockSize;
  // Extended images list every block's size; a size of 0 is an unformatted track.
  if (n < 0 || n >= kTrackSizeTableLength || header[kTrackSizeTable + n] == 0) return -1;
  long start = 0;
  for (int i = 0; i < n; ++i) start += header[kTrackSizeTable + i] * 256L;
  return start;
}

// Both DSK variants open with their identification text; a file that opens without one
// is no disc image.
bool isForeignFile(const char* path) {
  std::FILE* file = openRegularFile(path, nullptr);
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

int readImageFile(DiscImage& image, const char* path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) return 0;
  std::memset(image.header, 0, sizeof image.header);
  const size_t headerLength = std::fread(image.header, 1, kDiscHeaderSize, file);
  image.dataLength = 0;
  if (headerLength == kDiscHeaderSize) {
    image.dataLength = static_cast<int>(std::fread(image.data, 1, kDiscDataSize, file));
  }
  image.dataTruncated = image.dataLength == kDiscDataSize && std::fgetc(file) != EOF;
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
FileStamp savedStamps[kDriveCount] = {};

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
bool overwriteAllowed(int drive) {
  if (sameStamp(stampOf(discDrives[drive].path), savedStamps[drive])) return true;
  return platform.askYesNo &&
         platform.askYesNo("Le fichier disquette a été modifié sur le disque depuis son "
                           "chargement. L'écraser ?",
                           "Orvane");
}

// The bytes of an oversized image beyond the data area are not in memory; they are copied
// from the old file so that the save keeps them. An old file already gone has none to keep.
int copyOldTail(const DiscImage& image, ReplacedFile* replaced) {
  std::FILE* old = openRegularFile(image.path, nullptr);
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
int writeImageFile(int drive) {
  const DiscImage& image = discDrives[drive];
  ReplacedFile replaced;
  if (!isReplaceable(image.path) || !beginReplacingFile(image.path, &replaced)) {
    showFileError("Impossible de créer le fichier %s.", image.path);
    return 0;
  }
  bool written = writeReplacingFile(&replaced, image.header, kDiscHeaderSize) &&
                 writeReplacingFile(&replaced, image.data, static_cast<size_t>(image.dataLength));
  written = written && (!image.dataTruncated || copyOldTail(image, &replaced));
  written = finishReplacingFile(&replaced, written) && written;
  if (!written) {
    showFileError("Erreur écriture fichier le fichier %s.", image.path);
    return 0;
  }
  savedStamps[drive] = stampOf(image.path);
  return 1;
}

// The user's choice to save, then the check against a lost update, then the write.
int saveWantedImage(int drive) {
  const char* path = discDrives[drive].path;
  if (isReplaceable(path) && !overwriteAllowed(drive)) {
    showFileError("Sauvegarde annulée : %s a été modifié par un autre programme.", path);
    return 0;
  }
  return writeImageFile(drive);
}

}  // namespace

int readDiscImage(const char* path, int drive) {
  DiscImage& image = discDrives[drive];
  if (isForeignFile(path)) {
    showFileError("Erreur lecture fichier le fichier %s.", path);
    return kDiscKept;
  }
  if (!saveDiscIfModified(drive)) {
    // The user wanted the changes kept and they could not be written: the disc stays in.
    image.discLoaded = 1;
    return kDiscKept;
  }
  image.discLoaded = 0;
  std::snprintf(image.path, sizeof image.path, "%s", path);
  const bool fits = std::strlen(path) < sizeof image.path;
  // Taken before reading: a change made while the file is read shows at the next save.
  savedStamps[drive] = stampOf(image.path);
  image.discLoaded = fits && readImageFile(image, path);
  if (!image.discLoaded) {
    // Nothing of an unreadable file, nor of the previous disc, may reach the controller.
    image.dataLength = 0;
    image.dataTruncated = 0;
    std::memset(image.header, 0, sizeof image.header);
    showFileError("Erreur lecture fichier le fichier %s.", path);
  }
  image.discModified = 0;
  selectTrack(0, image.side, drive);
  return image.discLoaded ? kDiscRead : kDiscNotRead;
}

void powerOnDrives() {
  std::memset(discDrives, 0, sizeof discDrives);
  for (FileStamp& stamp : savedStamps) stamp = {};
}

int saveDiscIfModified(int drive) {
  DiscImage& image = discDrives[drive];
  image.discLoaded = 0;
  if (!image.discModified) return 1;
  const bool save = platform.askYesNo && platform.askYesNo(kDiscSaveQuestion[drive], "Orvane");
  if (save && !saveWantedImage(drive)) return 0;
  image.discModified = 0;
  return 1;
}

int driveSides(int drive) {
  return singleSidedDrives ? 1 : imageSides(discDrives[drive]);
}

void selectTrack(int cylinder, int side, int drive) {
  DiscImage& image = discDrives[drive];
  image.cylinder = cylinder;
  image.side = side;
  const long start = side < driveSides(drive)
                         ? trackBlockStart(image, cylinder * imageSides(image) + side)
                         : -1;
  if (start < 0 || start + kTrackInfoSize > image.dataLength) {
    // Beyond the image: an unformatted track, on which no sector is found.
    std::memset(image.TrackInfo, 0, sizeof image.TrackInfo);
    image.trackDataOffset = 0;
    return;
  }
  std::memcpy(image.TrackInfo, image.data + start, kTrackInfoSize);
  image.trackDataOffset = static_cast<int>(start + kTrackInfoSize);
}

int trackSectorCount(int drive) {
  const int count = discDrives[drive].TrackInfo[kSectorCount];
  return count > kMaxSectorsPerTrack ? kMaxSectorsPerTrack : count;
}

SectorLocation findSector(int r, int drive) {
  const DiscImage& image = discDrives[drive];
  const int count = trackSectorCount(drive);
  SectorLocation location = {0, 0, 0, 0};
  long sum = 0;
  for (int i = 0; i < count; ++i) {
    if (sectorEntry(image, i)[2] == r) {
      location.index = i;
      location.found = 1;
      break;
    }
    sum += storedLength(image, i);
  }
  // Standard images store no lengths: their sectors all have the track's size.
  const long trackSectorBytes = sectorBytes(image.TrackInfo[kSectorSizeCode]);
  const long position = sum != 0 ? sum : location.index * trackSectorBytes;
  const long offset = image.trackDataOffset + position;
  location.length = sectorBytes(sectorEntry(image, location.index)[3]);
  if (offset < 0 || offset + location.length > image.dataLength) {
    location.found = 0;
    location.offset = 0;
  } else {
    location.offset = static_cast<int>(offset);
  }
  return location;
}
