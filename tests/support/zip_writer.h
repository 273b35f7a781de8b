// A small hand-made zip writer for test archives: stored and deflated entries, and
// fields that can be falsified on purpose to build corrupt archives. zlib does crc32 and deflate.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  // Falsified fields: when set, written instead of the true value (local and central records).
  std::optional<uint32_t> declaredSize;
  std::optional<uint32_t> declaredCompressedSize;
  std::optional<uint32_t> crc;
};

class ZipWriter {
 public:
  ZipEntry& Add(std::string_view name, std::string_view data, bool deflate = false);

  // Falsified end-of-central-directory fields.
  std::optional<uint16_t> eocdEntries;   // both entry counts
  std::optional<uint32_t> eocdCdOffset;  // offset of the central directory

  // The archive's bytes.
  std::string Build() const;
  // Writes Build() to a file (the directories must exist); throws on failure.
  void WriteTo(const std::string& path) const;

  std::vector<ZipEntry> entries;
};

// Writes the bytes to a file; throws on failure.
void WriteBytes(const std::string& path, std::string_view bytes);

// The same kind of archive written by minizip's own zip half, as an independent reference.
void WriteZipWithMinizip(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         bool deflate);

// Runs the "zip" tool in workDir on the named files (relative to it); false when the tool
// is missing or fails.
bool ZipCommand(const std::string& workDir, const std::string& archive,
                const std::vector<std::string>& files, bool store = false);
