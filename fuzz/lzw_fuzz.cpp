// `TLZW::Decode` on arbitrary bytes into a destination whose size the first two bytes give.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/little_endian.h"
#include "tiff/lzw_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  const std::size_t room = glemu::LoadLe16(data);
  // Exactly sized heap buffers, so that AddressSanitizer sees any step past either end.
  const std::vector<std::uint8_t> src(data + 2, data + size);
  std::vector<std::uint8_t> dst(room);
  static glemu::TLZW lzw;
  const glemu::LzwDecoded decoded = lzw.Decode(src, dst);
  // Only a full destination stops the decoding with every byte of it written.
  if (decoded.written > room ||
      (decoded.written == room) != (decoded.stop == glemu::LzwStop::kDestinationFull)) {
    __builtin_trap();
  }
  return 0;
}
