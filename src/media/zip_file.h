// Media inside ZIP archives: a .zip holding a DSK, SNA, CDT/TZX, CSW or WAV file opens as that
// file. The archive is only read (through libzip), its chosen entry extracted into memory;
// no entry name becomes a host path, but for the base name a disc is saved back under.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class MediumKind { disc, snapshot, tape, any };

// An entry's name and what the archive's directory declares of it.
struct MediaFiles;

struct ZipEntry {
  std::string name;     // in UTF-8, from the archive's own code page where it is not
  std::string rawName;  // the bytes the archive holds
  unsigned long long size;  // uncompressed, as declared
  bool encrypted;
  int method;  // the compression method's number in the ZIP format
};

// The archive's entries in its order, folders included; false with why not in problem (a
// sentence) when it cannot be read as a ZIP archive.
bool listZipEntries(const char* path, std::vector<ZipEntry>& entries, std::string& problem);
// The entry's bytes, at most limit of them whatever the archive declares; false with why not
// in problem when it is larger, encrypted, compressed by an unknown method or damaged.
bool extractZipEntry(const char* path, size_t index, size_t limit, std::vector<uint8_t>& bytes,
                     std::string& problem);

// A ZIP archive by its first bytes, or by its name when it is too short to tell.
bool isZipArchive(const char* path);

// The kind of a media file's name by its extension; false for a name of no medium.
bool mediumKindOf(const std::string& name, MediumKind& kind);

// Empty when the archive holds a medium of the kind that can be taken (the first of them);
// otherwise why not, as a sentence. Nothing is extracted.
std::string zipMediumProblem(const char* path, MediumKind kind);

// The medium taken from an archive: its entry's name without folders, its kind, its bytes.
struct ZipMedium {
  std::string name;
  MediumKind kind;
  std::vector<uint8_t> bytes;
};

// The kind of the archive's first medium; false when it has none or cannot be read, the
// reason shown under "Erreur lecture fichier le fichier PATH.".
bool firstZipMediumKind(const char* path, MediumKind& kind);

// Takes the medium of the kind out of the archive at path: of several, the one the user picks
// while an ArchiveChoiceAsked of the files lives (platform.chooseFromList), else the first in the
// archive's order, told on stderr. False when there is none, it cannot be taken (the reason
// shown under "Erreur lecture fichier le fichier PATH.") or the user cancelled.
bool readZipMedium(const MediaFiles& files, const char* path, MediumKind kind,
                   ZipMedium& medium);

// Where a disc taken from an archive is saved: its entry's base name in the archive's folder.
std::string besideArchive(const char* archive, const std::string& name);

// While one lives, an archive holding several media asks the user which to open: the file
// choosers and the dropped files, where a user is there to answer.
struct ArchiveChoiceAsked {
  explicit ArchiveChoiceAsked(MediaFiles& files);
  ~ArchiveChoiceAsked();
  ArchiveChoiceAsked(const ArchiveChoiceAsked&) = delete;
  ArchiveChoiceAsked& operator=(const ArchiveChoiceAsked&) = delete;

 private:
  MediaFiles& files;
};
