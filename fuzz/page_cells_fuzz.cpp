// Two arbitrary pages (the input cut at its first NUL byte; without one, the input against
// itself) through the comparison of their grid cells. A change found names only digits of the
// page, as pairs, and leaves no cell in the skeleton; what changes from one page also changes
// from either page to itself and back, with only the sizes differing either way or neither.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "page/page_cells.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\0');
  const std::string_view basis = input.substr(0, cut);
  const std::string_view page = cut == std::string_view::npos ? basis : input.substr(cut + 1);
  const std::optional<glemu::CellChange> change = glemu::CellChangeBetween(basis, page);
  if (!change) {
    return 0;
  }
  if (change->sizes.empty() || change->sizes.size() % 2 != 0 ||
      change->skeleton.find(glemu::kCellStart) != std::string::npos ||
      change->skeleton.size() > page.size()) {
    std::abort();
  }
  for (std::size_t i = 0; i < change->sizes.size(); i += 2) {
    const std::string_view width = change->sizes[i];
    const std::string_view height = change->sizes[i + 1];
    if (width.empty() != height.empty()) {
      std::abort();
    }
    for (const std::string_view size : {width, height}) {
      if (!size.empty() &&
          (size.data() < page.data() || size.data() + size.size() > page.data() + page.size() ||
           size.find_first_not_of("0123456789") != std::string_view::npos)) {
        std::abort();
      }
    }
  }
  const std::optional<glemu::CellChange> same = glemu::CellChangeBetween(page, page);
  if (!glemu::CellChangeBetween(basis, basis) || !same || !same->sizes_only) {
    std::abort();
  }
  // Only sizes differ either way or neither.
  const std::optional<glemu::CellChange> back = glemu::CellChangeBetween(page, basis);
  if (!back || back->sizes_only != change->sizes_only) {
    std::abort();
  }
  return 0;
}
