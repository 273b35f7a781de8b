// Builds savegame files byte by byte from the chunk layout (id word, length, packed length,
// data, checksum; integers in host order), for tests, fuzz seeds and corrupt variants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class SavegameBuilder {
 public:
  // The id word of four characters, the first in the most significant byte.
  static uint32_t Id(std::string_view four);
  // A 32-bit word in host order, as its four bytes.
  static std::string Word(int32_t value);

  // An unpacked chunk with the data's own checksum.
  SavegameBuilder& Chunk(std::string_view id, std::string_view data);
  SavegameBuilder& Int(std::string_view id, int32_t value);
  // The text with its terminating zero, padded with zeros to padTo bytes when given.
  SavegameBuilder& Text(std::string_view id, std::string_view text, size_t padTo = 0);
  // A packed chunk: the stored packed bytes and the checksum of the unpacked data given.
  SavegameBuilder& Packed(std::string_view id, std::string_view unpacked, std::string_view packed);
  // Any bytes, for chunks with a falsified header.
  SavegameBuilder& Raw(std::string_view bytes);

  // "_VER" 1, "COMM", "CMTM" and "MPCM" as a save of this map with this comment starts.
  SavegameBuilder& Header(std::string_view comment, int32_t stamp, std::string_view map,
                          int32_t version = 1);

  // Where each chunk starts in the file, in the order added.
  const std::vector<size_t>& ChunkOffsets() const { return offsets_; }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::vector<size_t> offsets_;
};
