// Temporary directory trees for tests: made under $TMPDIR (or /tmp) and removed,
// with everything in them, when the TempTree goes out of scope.
#pragma once

#include <map>
#include <string>
#include <string_view>

class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  // The tree's absolute root, without a trailing slash.
  const std::string& Root() const { return root_; }
  // Root, a slash and the relative path.
  std::string Path(std::string_view rel) const;

  // Writes a file (binary), creating the directories leading to it.
  void Write(std::string_view rel, std::string_view contents) const;
  void Mkdir(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  // The file's whole contents; empty when it cannot be read.
  std::string Read(std::string_view rel) const;
  // The regular files below the directory, with their bytes, by path relative to it.
  std::map<std::string, std::string> Files(std::string_view rel) const;

 private:
  std::string root_;
};
