// Zip archive bytes written field by field from the format's record layouts
// (local header, central directory header, end of central directory), over zlib.
#include "support/zip_writer.h"

#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace {

// Emits the low byte first, as zip records require, and drops bits above 16. Put32 builds on this
// order.
void Put16(std::string& out, uint32_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>((v >> 8) & 0xff));
}

// Low half first, so 0x04034b50 comes out as the bytes 50 4b 03 04.
void Put32(std::string& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}

std::string RawDeflate(std::string_view data) {
  z_stream zs{};
  // Negative window bits give a bare deflate stream without zlib's header and checksum, which is
  // the form zip method 8 stores.
  if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("ZipWriter: deflateInit2 failed");
  // The buffer has the worst-case size, so one deflate call with Z_FINISH can complete the stream;
  // any result but Z_STREAM_END is an error.
  std::string out(deflateBound(&zs, static_cast<uLong>(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  int rc = deflate(&zs, Z_FINISH);
  // Runs before the check so that zlib's state is released on the throwing path too.
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("ZipWriter: deflate failed");
  out.resize(zs.total_out);
  return out;
}

// Hours start at bit 11 and minutes at bit 5. A constant time and date keep the output independent
// of the clock.
constexpr uint32_t kDosTime = (12u << 11) | (30u << 5);              // 12:30:00
constexpr uint32_t kDosDate = ((2020u - 1980u) << 9) | (1u << 5) | 1u;  // 2020-01-01

}  // namespace

// The reference points into the entries vector, so set falsified fields through it before the next
// Add, which may reallocate and leave it dangling.
ZipEntry& ZipWriter::Add(std::string_view name, std::string_view data, bool deflate) {
  ZipEntry e;
  e.name = std::string(name);
  e.data = std::string(data);
  e.deflate = deflate;
  entries.push_back(std::move(e));
  return entries.back();
}

// One pass fills two buffers: local records with their payloads go to out, the matching directory
// records to central, which is appended once its offset is known.
std::string ZipWriter::Build() const {
  std::string out;
  std::string central;
  for (const ZipEntry& e : entries) {
    const std::string payload = e.deflate ? RawDeflate(e.data) : e.data;
    // The checksum covers the uncompressed data, even for a deflated entry.
    const uint32_t crc = e.crc.value_or(static_cast<uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(e.data.data()), static_cast<uInt>(e.data.size()))));
    // An override changes only the recorded number. The whole payload is still written, so later
    // offsets stay true.
    const uint32_t csize = e.declaredCompressedSize.value_or(static_cast<uint32_t>(payload.size()));
    const uint32_t usize = e.declaredSize.value_or(static_cast<uint32_t>(e.data.size()));
    const uint32_t method = e.deflate ? 8 : 0;
    // Taken before the header is appended. After a first stored entry "a" holding 5 bytes, the
    // second one's offset is 30 + 1 + 5 = 36.
    const uint32_t localOffset = static_cast<uint32_t>(out.size());

    Put32(out, 0x04034b50);
    Put16(out, 20);  // version needed
    Put16(out, 0);   // flags
    Put16(out, method);
    Put16(out, kDosTime);
    Put16(out, kDosDate);
    Put32(out, crc);
    Put32(out, csize);
    Put32(out, usize);
    Put16(out, static_cast<uint32_t>(e.name.size()));
    Put16(out, 0);  // extra length
    out += e.name;
    out += payload;

    Put32(central, 0x02014b50);
    Put16(central, 20);  // version made by
    Put16(central, 20);  // version needed
    Put16(central, 0);
    Put16(central, method);
    Put16(central, kDosTime);
    Put16(central, kDosDate);
    Put32(central, crc);
    Put32(central, csize);
    Put32(central, usize);
    Put16(central, static_cast<uint32_t>(e.name.size()));
    Put16(central, 0);  // extra length
    Put16(central, 0);  // comment length
    Put16(central, 0);  // disk number start
    Put16(central, 0);  // internal attributes
    Put32(central, 0);  // external attributes
    Put32(central, localOffset);
    central += e.name;
  }
  const uint32_t cdOffset = static_cast<uint32_t>(out.size());
  out += central;
  // The field has 16 bits, so 65536 entries would be recorded as 0.
  const uint32_t count = eocdEntries.value_or(static_cast<uint16_t>(entries.size()));
  Put32(out, 0x06054b50);
  Put16(out, 0);  // this disk
  Put16(out, 0);  // disk with the central directory
  Put16(out, count);
  Put16(out, count);
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, eocdCdOffset.value_or(cdOffset));
  Put16(out, 0);  // comment length
  return out;
}

// Build finishes before the file is opened, so a compression failure leaves an existing file
// untouched.
void ZipWriter::WriteTo(const std::string& path) const { WriteBytes(path, Build()); }

void WriteBytes(const std::string& path, std::string_view bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) throw std::runtime_error("WriteBytes: cannot open " + path);
  size_t n = fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
  if (n != bytes.size()) throw std::runtime_error("WriteBytes: short write to " + path);
}

void WriteZipWithMinizip(const std::string& path,
                         const std::vector<std::pair<std::string, std::string>>& files,
                         bool deflate) {
  zipFile zf = zipOpen(path.c_str(), APPEND_STATUS_CREATE);
  if (!zf) throw std::runtime_error("WriteZipWithMinizip: cannot create " + path);
  for (const auto& [name, data] : files) {
    zip_fileinfo zi{};
    if (zipOpenNewFileInZip(zf, name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr,
                            deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION) != ZIP_OK ||
        zipWriteInFileInZip(zf, data.data(), static_cast<unsigned>(data.size())) != ZIP_OK ||
        zipCloseFileInZip(zf) != ZIP_OK) {
      // Closes the archive handle before throwing; a partial file may remain on disk.
      zipClose(zf, nullptr);
      throw std::runtime_error("WriteZipWithMinizip: cannot add " + name);
    }
  }
  // Closing writes the central directory, so a failure here means the archive is incomplete.
  if (zipClose(zf, nullptr) != ZIP_OK) throw std::runtime_error("WriteZipWithMinizip: close");
}

bool ZipCommand(const std::string& workDir, const std::string& archive,
                const std::vector<std::string>& files, bool store) {
  // The cd affects only the child shell, and a relative archive path resolves against workDir too.
  std::string cmd = "cd '" + workDir + "' && zip -q -X " + (store ? "-0 " : "") + "'" + archive + "'";
  for (const std::string& f : files) cmd += " '" + f + "'";
  cmd += " >/dev/null 2>&1";
  return system(cmd.c_str()) == 0;
}
