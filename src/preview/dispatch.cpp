#include "preview/dispatch.h"

#include <exception>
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
};

constexpr Kind kKinds[] = {
    {".XAR", &ExtractionFlags::xar, &ExtractXarPreview, ".BMP", true},
    {".CMX", &ExtractionFlags::cmx, &ExtractCmxPreview, ".bmp", false},
    {".AI", &ExtractionFlags::ai, &ExtractAiThumbnail, ".BMP", false},
};

// Every name an extractor may write for this drawing; an earlier drawing of the same name
// must not show through when this one yields no preview.
void RemoveEarlierPreviews(const std::string& path) {
  for (std::string_view ext : {".gif", ".tif", ".bmp", ".BMP"}) {
    DeleteFile(PreviewFilePath(path, ext));
  }
}

void PlaceNoThumbnail(const Kind& kind, const std::string& path, std::string_view extension) {
  SaveNoThumbnail(PreviewFilePath(path, extension));
  if (kind.lower_case_twin && extension == ".BMP") {
    SaveNoThumbnail(PreviewFilePath(path, ".bmp"));
  }
}

}  // namespace

void ExtractPreview(const std::string& path, std::string& extension) {
  const std::string_view name = FileName(path);
  const std::string upper = UpperAscii(Extension(name));
  for (const Kind& kind : kKinds) {
    if (upper != kind.upper_extension) {
      continue;
    }
    if (ExtractionDone.*kind.done) {
      kind.extract(path, extension);
      RecallPreviewSize(name);
      return;
    }
    RemoveEarlierPreviews(path);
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
