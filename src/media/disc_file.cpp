#include "media/disc_file.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "disc/disc.h"
#include "disc/fdc.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "media/zip_file.h"
#include "shell/session.h"

const TextId kDiscSaveQuestion[kDriveCount] = {TextId::saveDiscQuestion,
                                               TextId::saveDiscBQuestion};

namespace {

// The largest image the drive holds, and one byte more to tell that a file is longer.
constexpr size_t kHeldImage = size_t{kDiscHeaderSize} + kDiscDataSize;

// Reads at most limit bytes of the file; false when it cannot be opened or read.
bool readFileStart(const char* path, size_t limit, std::vector<uint8_t>& bytes) {
  bytes.resize(limit);
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) {
    bytes.clear();
    return false;
  }
  bytes.resize(std::fread(bytes.data(), 1, limit, file));
  const bool failed = std::ferror(file);
  std::fclose(file);
  return !failed;
}

// Both DSK variants open with their identification text and a whole disc information block;
// a file that opens without them is no disc image.
bool isForeignFile(const char* path) {
  std::FILE* file = openRegularFile(path, nullptr);
  if (!file) return false;
  uint8_t start[kDiscHeaderSize] = {};
  const size_t length = std::fread(start, 1, sizeof start, file);
  std::fclose(file);
  return !isDiscImageStart(start, length);
}

FileStamp stampOf(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return {};
  return {1, status.st_dev, status.st_ino, status.st_size, status.st_mtim, status.st_ctim};
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
  if (!a.present || !b.present) return a.present == b.present;
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         sameTime(a.modified, b.modified) && sameTime(a.changed, b.changed);
}

// Something other than a file at the path, such as a folder, can never be replaced by one;
// nor an archive, which a disc taken from it named as the archive would otherwise overwrite.
bool isReplaceable(const char* path) {
  struct stat status;
  if (stat(path, &status) != 0) return true;
  return S_ISREG(status.st_mode) && !isZipArchive(path);
}

// A file changed or removed since it was read is only overwritten when the user says so; the
// file as the user saw it then is the one the write may replace.
bool overwriteAllowed(Cpc& c, int drive) {
  FileStamp (&savedStamps)[kDriveCount] = sessionOf(c).media.discStamps;
  const FileStamp now = stampOf(c.discDrives[drive].path);
  if (sameStamp(now, savedStamps[drive])) return true;
  const bool allowed = platform.askYesNo &&
                       platform.askYesNo(text(TextId::overwriteDiscQuestion), "Orvane");
  if (allowed) savedStamps[drive] = now;
  return allowed;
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
int writeImageFile(Cpc& c, int drive) {
  FileStamp (&savedStamps)[kDriveCount] = sessionOf(c).media.discStamps;
  const DiscImage& image = c.discDrives[drive];
  ReplacedFile replaced;
  if (!isReplaceable(image.path) || !beginReplacingFile(image.path, &replaced)) {
    showFileError(TextId::createError, image.path);
    return 0;
  }
  bool written = writeReplacingFile(&replaced, image.header, kDiscHeaderSize) &&
                 writeReplacingFile(&replaced, image.data, static_cast<size_t>(image.dataLength));
  written = written && (!image.dataTruncated || copyOldTail(image, &replaced));
  if (discSaveBeforeCheck) discSaveBeforeCheck(image.path);
  // Another program may have changed the file while the new one was written.
  const bool unchanged = sameStamp(stampOf(image.path), savedStamps[drive]);
  written = finishReplacingFile(&replaced, written && unchanged) && written && unchanged;
  if (!unchanged) {
    showFileError(TextId::changedByAnother, image.path);
    return 0;
  }
  if (!written) {
    showFileError(TextId::writeError, image.path);
    return 0;
  }
  savedStamps[drive] = stampOf(image.path);
  return 1;
}

// The user's choice to save, then the check against a lost update, then the write.
int saveWantedImage(Cpc& c, int drive) {
  const char* path = c.discDrives[drive].path;
  if (isReplaceable(path) && !overwriteAllowed(c, drive)) {
    showFileError(TextId::changedByAnother, path);
    return 0;
  }
  return writeImageFile(c, drive);
}

// The drive's new disc, or nothing of an unreadable file nor of the previous disc.
bool readDiscImage(Cpc& c, const char* path, int drive) {
  FileStamp (&savedStamps)[kDriveCount] = sessionOf(c).media.discStamps;
  DiscImage& image = c.discDrives[drive];
  image.discLoaded = 0;
  std::snprintf(image.path, sizeof image.path, "%s", path);
  const bool fits = std::strlen(path) < sizeof image.path;
  // Taken before reading: a change made while the file is read shows at the next save.
  savedStamps[drive] = stampOf(image.path);
  std::vector<uint8_t> bytes;
  if (fits && readFileStart(path, kHeldImage + 1, bytes)) {
    putDiscImage(c, drive, bytes.data(), bytes.size());
    return true;
  }
  clearDiscImage(c, drive);
  showFileError(TextId::readError, path);
  return false;
}

// The archive's disc goes in as the plain image beside the archive that it is saved to, never
// into the archive. An image of that name already there is only replaced after the second
// question, as one changed since it was loaded would be.
int loadZippedDisc(Cpc& c, const char* archive, int drive) {
  FileStamp (&savedStamps)[kDriveCount] = sessionOf(c).media.discStamps;
  ZipMedium medium;
  if (!readZipMedium(sessionOf(c).media, archive, MediumKind::disc, medium)) return 0;
  DiscImage& image = c.discDrives[drive];
  const std::string saved = besideArchive(archive, medium.name);
  if (!isDiscImageStart(medium.bytes.data(), medium.bytes.size()) ||
      saved.size() >= sizeof image.path) {
    showFileFailure(TextId::readError, archive, text(TextId::notADisc));
    return 0;
  }
  if (!saveDiscIfModified(c, drive)) {
    image.discLoaded = 1;
    return 0;
  }
  std::memcpy(image.path, saved.c_str(), saved.size() + 1);
  savedStamps[drive] = {};
  putDiscImage(c, drive, medium.bytes.data(), medium.bytes.size());
  seekTrack(c, 0, drive);
  return 1;
}

}  // namespace

int loadDiscImage(Cpc& c, const char* path, int drive) {
  if (isZipArchive(path)) return loadZippedDisc(c, path, drive);
  if (isForeignFile(path)) {
    showFileError(TextId::readError, path);
    return 0;
  }
  if (!saveDiscIfModified(c, drive)) {
    // The user wanted the changes kept and they could not be written: the disc stays in.
    c.discDrives[drive].discLoaded = 1;
    return 0;
  }
  const bool read = readDiscImage(c, path, drive);
  seekTrack(c, 0, drive);
  return read;
}

int saveDiscIfModified(Cpc& c, int drive) {
  DiscImage& image = c.discDrives[drive];
  image.discLoaded = 0;
  if (!image.discModified) return 1;
  const bool save = platform.askYesNo && platform.askYesNo(text(kDiscSaveQuestion[drive]), "Orvane");
  if (save && !saveWantedImage(c, drive)) return 0;
  image.discModified = 0;
  return 1;
}
