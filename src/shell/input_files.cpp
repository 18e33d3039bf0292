/*
 * Judges by its type and first bytes, not by its name, whether a path can serve as a kind of
 * input. The file is opened, its type tested, then its head is read and either matched against the
 * kind's signatures or, for an archive, handed to the ZIP code. Reasons travel back as text, with
 * an empty string for a fit, and checkInputFile shows them. The file is closed again, so its user
 * opens it anew.
 */
#include "shell/input_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hostio/platform.h"
#include "media/zip_file.h"
#include "ui/texts.h"

namespace {

constexpr size_t kLookedAt = 4096;  // the bytes that tell the kind of a file

// The bytes are measured with strlen, so a signature cannot hold a zero byte.
struct Signature {
  size_t offset;
  const char* bytes;
};

bool startsWith(const std::string& head, const Signature& signature) {
  const size_t length = std::strlen(signature.bytes);
  // The length test comes first because compare throws when the offset lies past the end: WAVE at
  // 8 needs a head of at least 12 bytes.
  return head.size() >= signature.offset + length &&
         head.compare(signature.offset, length, signature.bytes) == 0;
}

bool hasAny(const std::string& head, std::initializer_list<Signature> signatures) {
  for (const Signature& signature : signatures) {
    if (startsWith(head, signature)) return true;
  }
  return false;
}

// The kind's test on the first bytes of the file; empty when they fit.
std::string kindProblem(const std::string& head, InputKind kind) {
  switch (kind) {
    case InputKind::disc:
      if (hasAny(head, {{0, "MV - CPC"}, {0, "EXTENDED CPC DSK File"}})) return {};
      return text(TextId::notADisc);
    case InputKind::snapshot:
      if (hasAny(head, {{0, "MV - SNA"}})) return {};
      return text(TextId::notASnapshot);
    case InputKind::tape:
      if (hasAny(head, {{0, "ZXTape!"}, {0, "Compressed Square Wave\x1A"}}) ||
          (startsWith(head, {0, "RIFF"}) && startsWith(head, {8, "WAVE"}))) {
        return {};
      }
      return text(TextId::notATape);
    case InputKind::text:
      // An empty file passes as text, and a zero byte past the bytes looked at goes unnoticed.
      if (head.find('\0') == std::string::npos) return {};
      return text(TextId::notAText);
    case InputKind::folder:
      break;
  }
  return {};
}

// The archives that may stand for a file of the kind, and the kind of medium taken from them.
bool archivedKind(const std::string& head, InputKind kind, MediumKind& medium) {
  switch (kind) {
    case InputKind::disc: medium = MediumKind::disc; break;
    case InputKind::snapshot: medium = MediumKind::snapshot; break;
    case InputKind::tape: medium = MediumKind::tape; break;
    case InputKind::text:
    case InputKind::folder: return false;
  }
  // PK\5\6 starts an archive without entries, so that one too is judged as a ZIP.
  return hasAny(head, {{0, "PK\3\4"}, {0, "PK\5\6"}});
}

std::string openProblem(int error) {
  // ENOTDIR means that a part of the path is not a folder, so what is named below it cannot exist.
  if (error == ENOENT || error == ENOTDIR) return text(TextId::fileNotFound);
  if (error == EACCES || error == EPERM) return text(TextId::readNotAllowed);
  char problem[256];
  std::snprintf(problem, sizeof problem, text(TextId::readImpossible), std::strerror(error));
  return problem;
}

std::string folderProblem(const char* path) {
  struct stat info;
  if (stat(path, &info) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? text(TextId::folderNotFound) : openProblem(errno);
  }
  if (!S_ISDIR(info.st_mode)) return text(TextId::notAFolder);
  // Reading lets the folder be listed, and X_OK lets the files in it be reached.
  if (access(path, R_OK | X_OK) != 0) return text(TextId::readNotAllowed);
  return {};
}

}  // namespace

std::string inputFileProblem(const char* path, InputKind kind) {
  if (kind == InputKind::folder) return folderProblem(path);
  // Without blocking, so that a FIFO named by mistake is refused rather than waited on.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return openProblem(errno);
  struct stat info;
  std::string problem;
  std::string head(kLookedAt, '\0');
  if (fstat(fd, &info) != 0) {
    problem = openProblem(errno);
  } else if (S_ISDIR(info.st_mode)) {
    problem = text(TextId::isAFolder);
  } else if (!S_ISREG(info.st_mode)) {
    problem = text(TextId::notARegularFile);
  } else {
    const ssize_t got = read(fd, head.data(), head.size());
    if (got < 0) {
      problem = openProblem(errno);
    } else {
      // Cut to what was read: the zeros left after a short file would otherwise fail the text
      // test, 4076 of them for a file of 20 bytes.
      head.resize(static_cast<size_t>(got));
      MediumKind medium = MediumKind::any;
      problem = archivedKind(head, kind, medium) ? zipMediumProblem(path, medium)
                                                 : kindProblem(head, kind);
    }
  }
  close(fd);
  return problem;
}

int checkInputFile(const char* path, InputKind kind) {
  const std::string problem = inputFileProblem(path, kind);
  if (problem.empty()) return 1;
  showFileFailure(kind == InputKind::folder ? TextId::folderNotOpened : TextId::readError, path,
                  problem.c_str());
  return 0;
}
