// A temporary folder for a test, removed with everything in it when the test ends, and
// byte-exact helpers to make folders and to write, read and list files inside it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace test_support {

/// A fresh, empty folder under $TMPDIR (else /tmp); the destructor removes it recursively.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  /// The folder's absolute host path, without a trailing separator.
  const std::string& Path() const { return Root; }
  /// The host path of Relative ("GTMSGS/00001.MES") inside the folder; "" gives Path().
  std::string PathOf(std::string_view Relative) const;

  /// Makes a folder inside, with any missing parents; returns its host path.
  std::string MakeFolder(std::string_view Relative) const;
  /// Writes a file byte for byte (replacing it), making missing parent folders; returns its path.
  std::string WriteFile(std::string_view Relative, std::string_view Bytes) const;
  /// The bytes of a file; a test failure (and "") when it cannot be read.
  std::string ReadFile(std::string_view Relative) const;
  /// True when a file or folder of that name exists (the exact name, case-sensitive).
  bool Exists(std::string_view Relative) const;
  /// The names in a folder inside ("" for the folder itself), sorted, without "." and "..".
  std::vector<std::string> List(std::string_view Relative = {}) const;

 private:
  std::string Root;
};

}  // namespace test_support
