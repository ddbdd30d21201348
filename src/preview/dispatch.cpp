#include "preview/dispatch.h"

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/message_text.h"
#include "platform/path.h"
#include "preview/extractors.h"
#include "preview/no_thumbnail.h"
#include "preview/preview_budget.h"
#include "preview/preview_state.h"

namespace glemu {
namespace {

using Extractor = void (*)(const std::string&, std::string&);

struct Kind {
  std::string_view upper_extension;
  bool ExtractionFlags::*done;
  Extractor extract;
  // The extension a failed extraction's placeholder is saved under, when the extractor had not
  // set one yet.
  std::string_view fallback_extension;
  // Every preview name the extractor may leave for a drawing.
  std::span<const std::string_view> preview_extensions;
};

constexpr std::string_view kXarPreviews[] = {".gif", ".jpg", ".png", ".bmp", ".tif", ".BMP"};
constexpr std::string_view kCmxPreviews[] = {".bmp"};
constexpr std::string_view kAiPreviews[] = {".BMP", ".jpg"};

constexpr Kind kKinds[] = {
    {".XAR", &ExtractionFlags::xar, &ExtractXarPreview, ".BMP", kXarPreviews},
    {".CMX", &ExtractionFlags::cmx, &ExtractCmxPreview, ".bmp", kCmxPreviews},
    {".AI", &ExtractionFlags::ai, &ExtractAiThumbnail, ".BMP", kAiPreviews},
};

bool EqualsUpperCased(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (UpperAscii(text[i]) != upper[i]) {
      return false;
    }
  }
  return true;
}

// An earlier drawing of the same name must not show through when this one yields no preview.
void RemoveEarlierPreviews(const Kind& kind, const std::string& path) {
  for (std::string_view ext : kind.preview_extensions) {
    DeleteFile(PreviewFilePath(path, ext));
  }
}

// The extractors still skip their work while their type's flag is set; the dispatch alone
// decides when to extract, so an extractor always runs with its flag clear.
class FlagClearedDuringCall {
 public:
  explicit FlagClearedDuringCall(bool& flag) : flag_(flag), saved_(flag) { flag_ = false; }
  FlagClearedDuringCall(const FlagClearedDuringCall&) = delete;
  FlagClearedDuringCall& operator=(const FlagClearedDuringCall&) = delete;
  ~FlagClearedDuringCall() { flag_ = saved_; }

 private:
  bool& flag_;
  bool saved_;
};

// Extracts one drawing's preview, gives the entry the no-thumbnail picture when the extractor
// left no preview file, and records the extension and size that name it on later refreshes.
void Extract(const Kind& kind, const std::string& path, std::string_view name,
             std::string& extension) {
  RemoveEarlierPreviews(kind, path);
  if (PreviewBudgetSpent()) {
    // Reported with the drawing that spent it.
    extension = kind.fallback_extension;
    SaveNoThumbnail(PreviewFilePath(path, extension));
    RecordPreview(name, extension, PreviewWidth, PreviewHeight);
    return;
  }
  const std::string passed = extension;
  try {
    const FlagClearedDuringCall clear(ExtractionDone.*kind.done);
    kind.extract(path, extension);
  } catch (const std::exception& error) {
    if (extension == passed) {
      extension = kind.fallback_extension;
    }
    SaveNoThumbnail(PreviewFilePath(path, extension));
    RecordPreview(name, extension, PreviewWidth, PreviewHeight);
    throw PreviewError(DrawingMessage(name, error.what()));
  }
  // No file: the drawing has no usable preview. An empty one: the write failed (a full disk).
  const std::optional<std::uint64_t> size = RegularFileSize(PreviewFilePath(path, extension));
  if (!size || *size == 0) {
    SaveNoThumbnail(PreviewFilePath(path, extension));
  } else if (!ChargePreview(*size)) {
    // Past the refresh's budget: this preview is not kept, and no later one is extracted.
    SaveNoThumbnail(PreviewFilePath(path, extension));
  }
  RecordPreview(name, extension, PreviewWidth, PreviewHeight);
  if (size && *size == 0) {
    throw PreviewError(DrawingMessage(name, "the preview file came out empty (is the disk full?)"));
  }
  if (TakePreviewBudgetReport()) {
    throw PreviewError(DrawingMessage(
        name, "the previews of this refresh would pass their budget of " +
                  std::to_string(PreviewBudget()) +
                  " bytes in the work folder: this drawing and the ones after it show the "
                  "no-thumbnail picture"));
  }
}

}  // namespace

void ExtractPreview(const std::string& path, std::string& extension) {
  const std::string_view name = FileName(path);
  const std::string_view own = Extension(name);
  for (const Kind& kind : kKinds) {
    if (!EqualsUpperCased(own, kind.upper_extension)) {
      continue;
    }
    // With the type's flag set the preview is named from its record, and the drawing file is
    // not opened. A drawing without a record since its folder was selected (added since) is
    // extracted now.
    if (ExtractionDone.*kind.done) {
      if (const PreviewRecord* record = FindPreviewRecord(name)) {
        extension = record->extension;
        PreviewWidth = record->width;
        PreviewHeight = record->height;
        return;
      }
    }
    Extract(kind, path, name, extension);
    return;
  }
}

}  // namespace glemu
