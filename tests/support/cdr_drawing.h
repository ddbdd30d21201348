#pragma once
// CorelDRAW files built at test time: RIFF drawings with a DISP chunk, and the zip files of X4
// and later, written through libzip or, for damaged ones, byte by byte.
#include <zip.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/little_endian.h"
#include "support/temp_dir.h"

namespace glemu::test {

inline std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  StoreLe32(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}

inline std::string Le16(std::uint16_t v) {
  std::string s(2, '\0');
  StoreLe16(reinterpret_cast<std::uint8_t*>(s.data()), v);
  return s;
}

inline std::string Be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A chunk: id, size (the data's length unless given), data, a pad byte after odd data.
inline std::string RiffChunk(const std::string& id, const std::string& data, bool big_endian,
                             std::uint32_t size) {
  std::string s = id + (big_endian ? Be32(size) : Le32(size)) + data;
  if (data.size() % 2 != 0) {
    s.push_back('\0');
  }
  return s;
}
inline std::string RiffChunk(const std::string& id, const std::string& data,
                             bool big_endian = false) {
  return RiffChunk(id, data, big_endian, static_cast<std::uint32_t>(data.size()));
}

// "RIFF" (or "RIFX"), the size, the form ("CDR" and a version letter), the chunks.
inline std::string CdrRiff(const std::string& chunks, bool big_endian = false,
                           const std::string& form = "CDRC") {
  const auto size = static_cast<std::uint32_t>(4 + chunks.size());
  return (big_endian ? "RIFX" + Be32(size) : "RIFF" + Le32(size)) + form + chunks;
}

// DISP data: the clipboard format word, then the bitmap of a BMP file without its file header.
inline std::string DispData(const std::string& bmp_file) { return Le32(8) + bmp_file.substr(14); }

// A drawing whose DISP chunk, behind a vrsn chunk of odd length, holds bmp_file's bitmap.
inline std::string CdrWithPreview(const std::string& bmp_file, bool big_endian = false) {
  return CdrRiff(RiffChunk("vrsn", std::string("\x2c\x01\x00", 3), big_endian) +
                     RiffChunk("DISP", DispData(bmp_file), big_endian) +
                     RiffChunk("LIST", "doc ", big_endian),
                 big_endian);
}

// A BITMAPINFOHEADER of these fields, the rest 0.
inline std::string InfoHeader(std::int32_t width, std::int32_t height, std::uint16_t bits,
                              std::uint32_t compression = 0, std::uint32_t colours_used = 0) {
  return Le32(40) + Le32(static_cast<std::uint32_t>(width)) +
         Le32(static_cast<std::uint32_t>(height)) + Le16(1) + Le16(bits) + Le32(compression) +
         Le32(0) + Le32(0) + Le32(0) + Le32(colours_used) + Le32(0);
}

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// A zip of the members, deflated, written by libzip; empty on failure.
inline std::string ZipArchive(const ZipMembers& members) {
  const TempDir scratch;
  const std::string path = scratch / "archive.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) {
    return {};
  }
  for (const auto& [name, bytes] : members) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr || zip_file_add(archive, name.c_str(), source, 0) < 0) {
      zip_source_free(source);
      zip_discard(archive);
      return {};
    }
  }
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    return {};
  }
  return ReadBytes(path);
}

// A zip of one member written byte by byte: the compressed data as given (method 8: raw
// deflate), under whatever sizes and checksum its headers claim.
inline std::string HandZip(const std::string& name, const std::string& compressed,
                           std::uint32_t claimed_size, std::uint32_t crc,
                           std::uint16_t method = 8) {
  const auto name_length = static_cast<std::uint16_t>(name.size());
  const auto compressed_size = static_cast<std::uint32_t>(compressed.size());
  const std::string sizes = Le32(crc) + Le32(compressed_size) + Le32(claimed_size);
  const std::string local = Le32(0x04034B50) + Le16(20) + Le16(0) + Le16(method) + Le32(0) + sizes +
                            Le16(name_length) + Le16(0) + name;
  const std::string central = Le32(0x02014B50) + Le16(20) + Le16(20) + Le16(0) + Le16(method) +
                              Le32(0) + sizes + Le16(name_length) + Le16(0) + Le16(0) + Le16(0) +
                              Le16(0) + Le32(0) + Le32(0) + name;
  const auto central_at = static_cast<std::uint32_t>(local.size() + compressed.size());
  const std::string end = Le32(0x06054B50) + Le16(0) + Le16(0) + Le16(1) + Le16(1) +
                          Le32(static_cast<std::uint32_t>(central.size())) + Le32(central_at) +
                          Le16(0);
  return local + compressed + central + end;
}

}  // namespace glemu::test
