// Savegame fixture builder; the checksum is the core's block checksum, which its own tests pin.
#include "support/savegame_builder.h"

#include <cstring>

#include "core/com_misc.h"

// Appends savegame chunks to one growing string and notes where each starts in offsets_. Int, Text
// and Header all end in Chunk, while Packed and Raw write their bytes themselves. The appending
// methods return the builder, so calls chain and the file follows their order.
uint32_t SavegameBuilder::Id(std::string_view four) {
  uint32_t id = 0;
  // A name shorter than four characters is filled up with spaces.
  for (size_t i = 0; i < 4; i++)
    id = (id << 8) | static_cast<unsigned char>(i < four.size() ? four[i] : ' ');
  return id;
}

std::string SavegameBuilder::Word(int32_t value) {
  std::string out(4, '\0');
  memcpy(out.data(), &value, 4);
  return out;
}

SavegameBuilder& SavegameBuilder::Chunk(std::string_view id, std::string_view data) {
  offsets_.push_back(bytes_.size());
  bytes_ += Word(static_cast<int32_t>(Id(id)));
  bytes_ += Word(static_cast<int32_t>(data.size()));
  bytes_ += data;
  bytes_ += Word(Com_BlockChecksum(data.data(), static_cast<int>(data.size())));
  return *this;
}

SavegameBuilder& SavegameBuilder::Int(std::string_view id, int32_t value) {
  return Chunk(id, Word(value));
}

SavegameBuilder& SavegameBuilder::Text(std::string_view id, std::string_view text, size_t padTo) {
  std::string data(text);
  data.push_back('\0');
  // Padding never cuts: with padTo 64, "abc" takes 64 bytes, but 70 characters take 71.
  if (data.size() < padTo) data.resize(padTo, '\0');
  return Chunk(id, data);
}

SavegameBuilder& SavegameBuilder::Packed(std::string_view id, std::string_view unpacked,
                                         std::string_view packed) {
  offsets_.push_back(bytes_.size());
  bytes_ += Word(static_cast<int32_t>(Id(id)));
  // The negative length marks a packed chunk: 100 unpacked bytes are written as -100, and only
  // then follows the packed size.
  bytes_ += Word(-static_cast<int32_t>(unpacked.size()));
  bytes_ += Word(static_cast<int32_t>(packed.size()));
  bytes_ += packed;
  bytes_ += Word(Com_BlockChecksum(unpacked.data(), static_cast<int>(unpacked.size())));
  return *this;
}

SavegameBuilder& SavegameBuilder::Raw(std::string_view bytes) {
  offsets_.push_back(bytes_.size());
  bytes_ += bytes;
  return *this;
}

SavegameBuilder& SavegameBuilder::Header(std::string_view comment, int32_t stamp,
                                         std::string_view map, int32_t version) {
  Int("_VER", version);
  Text("COMM", comment, 64);
  Int("CMTM", stamp);
  Text("MPCM", map, 64);
  return *this;
}
