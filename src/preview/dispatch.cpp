#include "preview/dispatch.h"

#include <exception>
#include <span>
#include <string_view>

#include "platform/files.h"
#include "platform/path.h"
#include "preview/extractors.h"
#include "preview/no_thumbnail.h"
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
  // A Xara TIFF preview is named N.BMP when extracted and N.bmp afterwards: both must exist.
  bool lower_case_twin;
  // Every preview name the extractor may leave for a drawing.
  std::span<const std::string_view> preview_extensions;
};

constexpr std::string_view kXarPreviews[] = {".gif", ".tif", ".BMP", ".bmp"};
constexpr std::string_view kCmxPreviews[] = {".bmp"};
constexpr std::string_view kAiPreviews[] = {".BMP"};

constexpr Kind kKinds[] = {
    {".XAR", &ExtractionFlags::xar, &ExtractXarPreview, ".BMP", true, kXarPreviews},
    {".CMX", &ExtractionFlags::cmx, &ExtractCmxPreview, ".bmp", false, kCmxPreviews},
    {".AI", &ExtractionFlags::ai, &ExtractAiThumbnail, ".BMP", false, kAiPreviews},
};

bool EqualsUpperCased(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != upper[i]) {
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

void PlaceNoThumbnail(const Kind& kind, const std::string& path, std::string_view extension) {
  SaveNoThumbnail(PreviewFilePath(path, extension));
  if (kind.lower_case_twin && extension == ".BMP") {
    LinkLowerCaseBmp(path);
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
    if (ExtractionDone.*kind.done) {
      kind.extract(path, extension);
      RecallPreviewSize(name);
      return;
    }
    RemoveEarlierPreviews(kind, path);
    const std::string passed = extension;
    try {
      kind.extract(path, extension);
    } catch (const std::exception& error) {
      if (extension == passed) {
        extension = kind.fallback_extension;
      }
      PlaceNoThumbnail(kind, path, extension);
      RecordPreviewSize(name, PreviewWidth, PreviewHeight);
      throw PreviewError(std::string(name) + ": " + error.what());
    }
    if (!IsRegularFile(PreviewFilePath(path, extension))) {
      PlaceNoThumbnail(kind, path, extension);
    }
    RecordPreviewSize(name, PreviewWidth, PreviewHeight);
    return;
  }
}

}  // namespace glemu
