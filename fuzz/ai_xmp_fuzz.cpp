// Arbitrary bytes through the XMP thumbnail reader, in memory: read whole and fed in uneven
// chunks, the two must agree.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/byte_source.h"
#include "preview/ai_xmp.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const glemu::XmpThumbnail whole = glemu::ReadXmpThumbnail(glemu::ByteSource(bytes), size);

  glemu::XmpThumbnailReader reader;
  std::size_t chunk = 1 + (size > 0 ? data[0] % 13 : 0);
  for (std::size_t at = 0; at < size && reader.Status() == glemu::XmpThumbnailStatus::kNone;) {
    const std::size_t n = std::min(chunk, size - at);
    reader.Feed(bytes.subspan(at, n));
    at += n;
    chunk = chunk * 7 % 61 + 1;
  }
  if (reader.Status() != whole.status ||
      (whole.status == glemu::XmpThumbnailStatus::kFound && reader.TakeImage() != whole.image)) {
    std::abort();
  }
  return 0;
}
