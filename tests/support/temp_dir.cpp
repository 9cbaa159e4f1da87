// Temporary test folders: creation with mkdtemp, recursive removal, byte-exact file access.
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_support {

namespace fs = std::filesystem;

// Makes a uniquely named folder for one test and removes it again on destruction. The helpers turn
// relative names into paths below Root through PathOf, and the writing ones make missing parent
// folders first.
TempDir::TempDir() {
  const char* Base = std::getenv("TMPDIR");
  std::string Pattern = (Base != nullptr && *Base != '\0') ? Base : "/tmp";
  Pattern += "/kalmex-test-XXXXXX";
  if (mkdtemp(Pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder from " + Pattern);
  }
  // Resolves symbolic links in the base path, so that Root compares equal to paths a program
  // reports in resolved form.
  Root = fs::canonical(Pattern).string();
}

TempDir::~TempDir() {
  // Errors go into a code and are ignored, since an exception leaving a destructor would end the
  // whole test run.
  std::error_code Ignored;
  // Make every folder writable again first, so that a test that took write access away
  // still leaves nothing behind.
  for (auto It = fs::recursive_directory_iterator(Root, Ignored);
       It != fs::recursive_directory_iterator(); It.increment(Ignored)) {
    // Changing permissions follows a link, which could alter a folder outside Root, so links are
    // skipped. A folder gets its rights back before the iterator steps into it.
    if (It->is_directory(Ignored) && !It->is_symlink(Ignored)) {
      fs::permissions(It->path(), fs::perms::owner_all, fs::perm_options::add, Ignored);
    }
  }
  fs::permissions(Root, fs::perms::owner_all, fs::perm_options::add, Ignored);
  fs::remove_all(Root, Ignored);
}

std::string TempDir::PathOf(std::string_view Relative) const {
  if (Relative.empty()) {
    return Root;
  }
  return Root + "/" + std::string(Relative);
}

std::string TempDir::MakeFolder(std::string_view Relative) const {
  std::string Path = PathOf(Relative);
  fs::create_directories(Path);
  return Path;
}

std::string TempDir::WriteFile(std::string_view Relative, std::string_view Bytes) const {
  std::string Path = PathOf(Relative);
  fs::create_directories(fs::path(Path).parent_path());
  std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
  Out.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
  // Flushing here brings out a failed write, such as a full disk, while it can still be reported.
  if (!Out.flush()) {
    throw std::runtime_error("cannot write " + Path);
  }
  return Path;
}

std::string TempDir::ReadFile(std::string_view Relative) const {
  std::string Path = PathOf(Relative);
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    ADD_FAILURE() << "cannot read " << Path;
    return {};
  }
  return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

bool TempDir::Exists(std::string_view Relative) const {
  std::error_code Ignored;
  // The link itself is examined, so a link with a missing target counts as existing.
  return fs::symlink_status(PathOf(Relative), Ignored).type() != fs::file_type::not_found;
}

std::vector<std::string> TempDir::List(std::string_view Relative) const {
  std::vector<std::string> Names;
  for (const auto& Entry : fs::directory_iterator(PathOf(Relative))) {
    Names.push_back(Entry.path().filename().string());
  }
  // Directory order is unspecified; sorting lets tests compare whole lists.
  std::sort(Names.begin(), Names.end());
  return Names;
}

}  // namespace test_support
