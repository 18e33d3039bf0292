#include "media/zip_file.h"

#include <strings.h>
#include <zip.h>

#include <cstdio>
#include <cstring>

#include "disc/dsk_file.h"
#include "hostio/platform.h"
#include "hostio/user_file.h"
#include "media/media_state.h"
#include "tape/csw.h"
#include "ui/texts.h"

namespace {


constexpr size_t kMiB = size_t{1} << 20;

// The largest entry taken of each kind of file: what its reader takes from a plain file, and
// for a WAV file, which has no limit of its own, room for a long tape in 16-bit stereo.
struct MediumName {
  const char* extension;
  MediumKind kind;
  size_t largest;
};
constexpr MediumName kMediumNames[] = {
    {".dsk", MediumKind::disc, kLargestDskImage},  // no tail left in the archive to save back
    {".sna", MediumKind::snapshot, 64 * kMiB},     {".cdt", MediumKind::tape, 64 * kMiB},
    {".tzx", MediumKind::tape, 64 * kMiB},         {".csw", MediumKind::tape, kLargestCswRuns},
    {".wav", MediumKind::tape, 512 * kMiB}};

const MediumName* mediumNameOf(const std::string& name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  for (const MediumName& medium : kMediumNames) {
    if (strcasecmp(name.c_str() + dot, medium.extension) == 0) return &medium;
  }
  return nullptr;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

std::string baseName(const std::string& name) {
  size_t start = name.size();
  while (start > 0 && !isSeparator(name[start - 1])) --start;
  return name.substr(start);
}

// A name that could lead out of a folder if it were ever made a path: absolute, with a drive,
// with a ".." part, or holding a control character.
bool isUnsafeName(const std::string& name) {
  if (name.empty() || isSeparator(name[0]) || (name.size() > 1 && name[1] == ':')) return true;
  size_t part = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || isSeparator(name[i])) {
      if (name.compare(part, i - part, "..") == 0 && i - part == 2) return true;
      part = i + 1;
    } else if (static_cast<unsigned char>(name[i]) < 0x20 || name[i] == 0x7F) {
      return true;
    }
  }
  return false;
}

// The name as a message can show it, its control characters as '?'.
std::string shownName(const std::string& name) {
  std::string shown = name;
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return shown;
}

std::string formatted(TextId format, const std::string& name, long number = 0) {
  char sentence[512];
  std::snprintf(sentence, sizeof sentence, text(format), name.c_str(), number);
  return sentence;
}

std::string damaged(const char* reason) {
  char sentence[512];
  std::snprintf(sentence, sizeof sentence, text(TextId::zipDamaged), reason);
  return sentence;
}

// The archive opened for reading; null with why not in problem.
zip_t* openArchive(const char* path, std::string& problem) {
  const char* reason = "";
  std::FILE* file = openRegularFile(path, &reason);
  if (!file) {
    problem = damaged(reason);
    return nullptr;
  }
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error);
  zip_t* archive = nullptr;
  if (!source) {
    std::fclose(file);
  } else if (!(archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error))) {
    zip_source_free(source);
  }
  if (!archive) problem = damaged(zip_error_strerror(&error));
  zip_error_fini(&error);
  return archive;
}

// What the archive's directory says of the entry at index; false when it cannot be read.
bool describeEntry(zip_t* archive, zip_uint64_t index, ZipEntry& entry) {
  zip_stat_t status;
  zip_stat_init(&status);
  if (zip_stat_index(archive, index, 0, &status) != 0 || !(status.valid & ZIP_STAT_NAME) ||
      !(status.valid & ZIP_STAT_SIZE)) {
    return false;
  }
  const bool encrypted =
      (status.valid & ZIP_STAT_ENCRYPTION_METHOD) && status.encryption_method != ZIP_EM_NONE;
  const int method = status.valid & ZIP_STAT_COMP_METHOD ? status.comp_method : -1;
  const char* raw = zip_get_name(archive, index, ZIP_FL_ENC_RAW);
  if (!raw) return false;
  entry = {status.name, raw, status.size, encrypted, method};
  return true;
}

// Why the entry cannot be taken whole within limit bytes; empty when it can.
std::string entryProblem(const ZipEntry& entry, size_t limit) {
  const std::string name = shownName(entry.name);
  if (entry.encrypted) return formatted(TextId::zipEncrypted, name);
  if (!zip_compression_method_supported(entry.method, 0)) {
    return formatted(TextId::zipUnknownMethod, name, entry.method);
  }
  if (entry.size > limit) return formatted(TextId::zipTooLarge, name, long(limit / 1024));
  return {};
}

// The entries of the archive that are media of the kind, by index; empty with why in problem
// when there is none or the archive is refused. A single unsafe name refuses it all.
std::vector<size_t> findMedia(const char* path, MediumKind kind, std::vector<ZipEntry>& entries,
                              std::string& problem) {
  std::vector<size_t> media;
  if (!listZipEntries(path, entries, problem)) return media;
  // The raw bytes too: a code page may show a control character as a printable one.
  for (const ZipEntry& entry : entries) {
    if (isUnsafeName(entry.rawName) || isUnsafeName(entry.name)) {
      problem = formatted(TextId::zipUnsafeName, shownName(entry.rawName));
      return media;
    }
  }
  for (size_t index = 0; index < entries.size(); ++index) {
    const MediumName* medium = mediumNameOf(baseName(entries[index].name));
    if (medium && (kind == MediumKind::any || medium->kind == kind)) media.push_back(index);
  }
  constexpr const char* kKindFiles[] = {"DSK", "SNA", "WAV, CDT, TZX, CSW",
                                        "DSK, SNA, WAV, CDT, TZX, CSW"};
  if (media.empty()) problem = formatted(TextId::zipNoMedium, kKindFiles[int(kind)]);
  return media;
}

// Of several media, the one the user picks when asked (-1 when cancelled), else the first.
int pickMedium(const MediaFiles& files, const char* path, const std::vector<ZipEntry>& entries,
               const std::vector<size_t>& media) {
  const std::string first = shownName(baseName(entries[media[0]].name));
  if (media.size() == 1) return 0;
  if (!files.choiceAsked || !platform.chooseFromList) {
    std::fprintf(stderr, text(TextId::zipFirstTaken), path, int(media.size()), first.c_str());
    return 0;
  }
  std::vector<std::string> names;
  for (size_t k = 0; k < media.size() && k < size_t{kListChoices}; ++k) {
    names.push_back(shownName(baseName(entries[media[k]].name)));
  }
  std::vector<const char*> items;
  for (const std::string& name : names) items.push_back(name.c_str());
  char question[512];
  std::snprintf(question, sizeof question, text(TextId::zipWhichQuestion), path);
  return platform.chooseFromList(text(TextId::zipChoiceTitle), question, items.data(),
                                 int(items.size()));
}

}  // namespace

bool listZipEntries(const char* path, std::vector<ZipEntry>& entries, std::string& problem) {
  entries.clear();
  zip_t* archive = openArchive(path, problem);
  if (!archive) return false;
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  ZipEntry entry;
  bool listed = true;
  for (zip_int64_t index = 0; listed && index < count; ++index) {
    listed = describeEntry(archive, zip_uint64_t(index), entry);
    if (listed) entries.push_back(entry);
  }
  if (!listed) problem = damaged(zip_strerror(archive));
  zip_discard(archive);
  return listed;
}

bool extractZipEntry(const char* path, size_t index, size_t limit, std::vector<uint8_t>& bytes,
                     std::string& problem) {
  bytes.clear();
  zip_t* archive = openArchive(path, problem);
  if (!archive) return false;
  ZipEntry described;
  if (!describeEntry(archive, index, described)) {
    problem = damaged(zip_strerror(archive));
  } else {
    problem = entryProblem(described, limit);
  }
  zip_file_t* entry = problem.empty() ? zip_fopen_index(archive, index, 0) : nullptr;
  if (problem.empty() && !entry) problem = damaged(zip_strerror(archive));
  // The declared size may lie: the inflated bytes are counted as they come.
  uint8_t buffer[65536];
  while (entry && problem.empty()) {
    const zip_int64_t length = zip_fread(entry, buffer, sizeof buffer);
    if (length < 0) {
      problem = damaged(zip_file_strerror(entry));
    } else if (length == 0) {
      break;
    } else if (size_t(length) > limit - bytes.size()) {
      problem = formatted(TextId::zipTooLarge, shownName(described.name), long(limit / 1024));
    } else {
      bytes.insert(bytes.end(), buffer, buffer + length);
    }
  }
  if (entry) zip_fclose(entry);
  zip_discard(archive);
  if (!problem.empty()) bytes.clear();
  return problem.empty();
}

bool isZipArchive(const char* path) {
  char start[4] = {};
  std::FILE* file = openRegularFile(path, nullptr);
  const size_t length = file ? std::fread(start, 1, sizeof start, file) : 0;
  if (file) std::fclose(file);
  if (length < sizeof start) {
    const char* dot = std::strrchr(path, '.');
    return dot && strcasecmp(dot, ".zip") == 0;
  }
  return std::memcmp(start, "PK\3\4", 4) == 0 || std::memcmp(start, "PK\5\6", 4) == 0;
}

bool mediumKindOf(const std::string& name, MediumKind& kind) {
  const MediumName* medium = mediumNameOf(name);
  if (medium) kind = medium->kind;
  return medium != nullptr;
}

std::string zipMediumProblem(const char* path, MediumKind kind) {
  std::vector<ZipEntry> entries;
  std::string problem;
  const std::vector<size_t> media = findMedia(path, kind, entries, problem);
  if (media.empty()) return problem;
  const ZipEntry& first = entries[media[0]];
  return entryProblem(first, mediumNameOf(baseName(first.name))->largest);
}

bool firstZipMediumKind(const char* path, MediumKind& kind) {
  std::vector<ZipEntry> entries;
  std::string problem;
  const std::vector<size_t> media = findMedia(path, MediumKind::any, entries, problem);
  if (media.empty()) {
    showFileFailure(TextId::readError, path, problem.c_str());
    return false;
  }
  kind = mediumNameOf(baseName(entries[media[0]].name))->kind;
  return true;
}

bool readZipMedium(const MediaFiles& files, const char* path, MediumKind kind,
                   ZipMedium& medium) {
  std::vector<ZipEntry> entries;
  std::string problem;
  const std::vector<size_t> media = findMedia(path, kind, entries, problem);
  if (media.empty()) {
    showFileFailure(TextId::readError, path, problem.c_str());
    return false;
  }
  const int picked = pickMedium(files, path, entries, media);
  if (picked < 0) return false;
  const size_t index = media[size_t(picked)];
  medium.name = baseName(entries[index].name);
  const MediumName* name = mediumNameOf(medium.name);
  medium.kind = name->kind;
  if (!extractZipEntry(path, index, name->largest, medium.bytes, problem)) {
    showFileFailure(TextId::readError, path, problem.c_str());
    return false;
  }
  return true;
}

std::string besideArchive(const char* archive, const std::string& name) {
  const char* slash = std::strrchr(archive, '/');
  return slash ? std::string(archive, size_t(slash - archive + 1)) + name : name;
}

ArchiveChoiceAsked::ArchiveChoiceAsked(MediaFiles& files) : files(files) { ++files.choiceAsked; }

ArchiveChoiceAsked::~ArchiveChoiceAsked() { --files.choiceAsked; }
