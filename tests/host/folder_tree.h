// Every file, folder and link under a test's folder, links recorded as where they point rather
// than followed: two pictures of a folder compare equal when nothing in it was read through a
// link, created or changed.
#pragma once
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

inline void addFolderTree(const std::filesystem::path& root, const std::filesystem::path& at,
                          std::map<std::string, std::string>& all) {
  namespace fs = std::filesystem;
  for (const auto& entry : fs::directory_iterator(at)) {
    const std::string name = entry.path().lexically_relative(root).string();
    const fs::file_status status = fs::symlink_status(entry.path());
    if (fs::is_symlink(status)) {
      all[name] = "-> " + fs::read_symlink(entry.path()).string();
    } else if (fs::is_directory(status)) {
      all[name] = "<folder>";
      addFolderTree(root, entry.path(), all);
    } else if (fs::is_regular_file(status)) {
      std::ifstream in(entry.path(), std::ios::binary);
      all[name] = std::string(std::istreambuf_iterator<char>(in), {});
    } else {
      all[name] = "<other>";
    }
  }
}

inline std::map<std::string, std::string> folderTree(const std::filesystem::path& root) {
  std::map<std::string, std::string> all;
  addFolderTree(root, root, all);
  return all;
}
