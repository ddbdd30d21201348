#pragma once
// Xara drawings built at test time: the signature, a file header record, the records given and
// a last record of the document.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/little_endian.h"

namespace glemu::test {

inline const std::vector<std::uint8_t> kXaraSignature = {'X',  'A',  'R',  'A',
                                                         0xA3, 0xA3, 0x0D, 0x0A};

// A record: tag, the size field (the data's length unless given), the data.
inline std::vector<std::uint8_t> XarRecord(std::uint32_t tag, const std::vector<std::uint8_t>& data,
                                           std::uint32_t size_field) {
  std::vector<std::uint8_t> r(8);
  StoreLe32(r.data(), tag);
  StoreLe32(r.data() + 4, size_field);
  r.insert(r.end(), data.begin(), data.end());
  return r;
}
inline std::vector<std::uint8_t> XarRecord(std::uint32_t tag,
                                           const std::vector<std::uint8_t>& data) {
  return XarRecord(tag, data, static_cast<std::uint32_t>(data.size()));
}

// The file header record of a producer: "CXN", four 32-bit fields, three NUL-ended strings.
inline std::vector<std::uint8_t> XarHeaderRecord(const std::string& producer) {
  std::vector<std::uint8_t> data = {'C', 'X', 'N'};
  data.resize(15, 0);
  for (const std::string& text : {producer, std::string("1.0"), std::string("1.0.0.1")}) {
    data.insert(data.end(), text.begin(), text.end());
    data.push_back(0);
  }
  return XarRecord(2, data);
}

inline std::vector<std::uint8_t> XaraDrawing(
    const std::string& producer, const std::vector<std::vector<std::uint8_t>>& records) {
  std::vector<std::uint8_t> file = kXaraSignature;
  const std::vector<std::uint8_t> header = XarHeaderRecord(producer);
  file.insert(file.end(), header.begin(), header.end());
  for (const std::vector<std::uint8_t>& r : records) {
    file.insert(file.end(), r.begin(), r.end());
  }
  const std::vector<std::uint8_t> tail = XarRecord(40, std::vector<std::uint8_t>(12, 0x5A));
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

}  // namespace glemu::test
