// ZIP archives for the tests, written through libzip, and the byte patches that make the
// damaged ones no writer would.
#pragma once
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zipped {

struct Entry {
  std::string name;
  std::string bytes;
  bool encrypted = false;
  bool stored = false;  // kept as it is rather than deflated
};

inline void writeZip(const std::string& path, const std::vector<Entry>& entries) {
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << path << " error " << error;
  for (const Entry& entry : entries) {
    zip_source_t* source = zip_source_buffer(archive, entry.bytes.data(), entry.bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(archive, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(archive);
    const auto at = static_cast<zip_uint64_t>(index);
    ASSERT_EQ(zip_set_file_compression(archive, at, entry.stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE,
                                       0), 0);
    if (entry.encrypted) {
      ASSERT_EQ(zip_file_set_encryption(archive, at, ZIP_EM_AES_256, "secret"), 0)
          << zip_strerror(archive);
    }
  }
  ASSERT_EQ(zip_close(archive), 0) << zip_strerror(archive);
}

inline void putLe(std::string& bytes, size_t at, uint32_t value, int count) {
  for (int i = 0; i < count; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Writes value at the offset within every local header (PK 3 4) and within every central
// directory record (PK 1 2) of the archive's bytes.
inline void patchHeaders(std::string& bytes, size_t localOffset, size_t centralOffset,
                         uint32_t value, int count) {
  for (size_t at = bytes.find("PK\3\4"); at != std::string::npos; at = bytes.find("PK\3\4", at + 1)) {
    putLe(bytes, at + localOffset, value, count);
  }
  for (size_t at = bytes.find("PK\1\2"); at != std::string::npos; at = bytes.find("PK\1\2", at + 1)) {
    putLe(bytes, at + centralOffset, value, count);
  }
}

// The compression method and the uncompressed size, as the headers declare them.
inline void patchMethod(std::string& bytes, uint16_t method) { patchHeaders(bytes, 8, 10, method, 2); }
inline void patchSize(std::string& bytes, uint32_t size) { patchHeaders(bytes, 22, 24, size, 4); }

}  // namespace zipped
