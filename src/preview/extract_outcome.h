#pragma once
// What an extractor did for one drawing, said by the extractor itself.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace glemu {

struct ExtractOutcome {
  enum class Status : std::uint8_t {
    kPreview,    // a preview file written under extension, width x height
    kNoPreview,  // the drawing has nothing to show: the entry gets the no-thumbnail picture
    kFailed,     // the extraction failed for reason: the no-thumbnail picture, and a report
  };
  Status status = Status::kNoPreview;
  std::string extension;  // the preview file's, or the one the no-thumbnail picture goes under
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  // From an extractor: why it failed (kFailed only). From ExtractPreview: the report on this
  // drawing, naming it, whatever the status (a failure, an empty preview file, the spent
  // budget); empty when there is none.
  std::string reason;

  static ExtractOutcome Preview(std::string_view extension, std::uint16_t width,
                                std::uint16_t height) {
    return {Status::kPreview, std::string(extension), width, height, {}};
  }
  static ExtractOutcome NoPreview(std::string_view extension) {
    return {Status::kNoPreview, std::string(extension), 0, 0, {}};
  }
  static ExtractOutcome Failed(std::string_view extension, std::string reason) {
    return {Status::kFailed, std::string(extension), 0, 0, std::move(reason)};
  }
};

}  // namespace glemu
