// Temporary directory trees for tests, over std::filesystem and mkdtemp.
#include "support/temp_tree.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

TempTree::TempTree() {
  const char* tmp = getenv("TMPDIR");
  // An unset or empty TMPDIR falls back to /tmp. mkdtemp overwrites the six X's in place, so the
  // buffer must be writable, and afterwards it holds the real name.
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvex-test-XXXXXX";
  if (!mkdtemp(templ.data())) throw std::runtime_error("TempTree: mkdtemp failed for " + templ);
  root_ = templ;
}

TempTree::~TempTree() {
  // The error_code overload keeps a failed removal from throwing out of the destructor; the
  // failure is ignored.
  std::error_code ec;
  fs::remove_all(root_, ec);
}

std::string TempTree::Path(std::string_view rel) const {
  std::string p = root_;
  // An empty path gives the root itself, with no trailing slash.
  if (!rel.empty()) {
    p += '/';
    p += rel;
  }
  return p;
}

void TempTree::Write(std::string_view rel, std::string_view contents) const {
  fs::path p = Path(rel);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("TempTree: cannot write " + p.string());
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
}

void TempTree::Mkdir(std::string_view rel) const { fs::create_directories(Path(rel)); }

bool TempTree::Exists(std::string_view rel) const {
  std::error_code ec;
  return fs::exists(Path(rel), ec);
}

std::string TempTree::Read(std::string_view rel) const {
  std::ifstream in(Path(rel), std::ios::binary);
  // An unreadable file and an empty one both give "", so a test that must tell them apart needs
  // Exists.
  if (!in) return std::string();
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::map<std::string, std::string> TempTree::Files(std::string_view rel) const {
  std::map<std::string, std::string> files;
  const fs::path dir = Path(rel);
  // A missing directory sets ec, which ends the loop at once and gives an empty map.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string name = fs::relative(it->path(), dir, ec).string();
    // Read resolves against the root, so rel goes back in front: for "a/b/c.txt" under "a" the key
    // is "b/c.txt".
    files[name] = Read(std::string(rel) + "/" + name);
  }
  return files;
}
