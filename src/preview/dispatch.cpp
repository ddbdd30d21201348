#include "preview/dispatch.h"

#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/files.h"
#include "platform/message_text.h"
#include "platform/path.h"
#include "preview/drawing_helper.h"
#include "preview/extractors.h"
#include "preview/no_thumbnail.h"
#include "preview/preview_budget.h"
#include "preview/preview_state.h"

namespace glemu {
namespace {

using Extractor = ExtractOutcome (*)(const std::string&);

// Whether a drawing without a stored preview is drawn in the drawing helper, and when.
enum class Drawn : std::uint8_t {
  kNever,
  kWithoutPreview,   // no stored preview (a CMX or Illustrator file with no thumbnail)
  kWithoutReadable,  // no stored preview, or one that cannot be read (a CorelDRAW file)
};

struct Kind {
  std::string_view upper_extension;
  bool ExtractionFlags::*done;
  Extractor extract;
  // The extension the no-thumbnail picture is saved under when the extractor raised an
  // exception or was not run (the refresh's budget spent).
  std::string_view failure_extension;
  // Every preview name the extractor may leave for a drawing.
  std::span<const std::string_view> preview_extensions;
  Drawn drawn = Drawn::kNever;
  DrawingKind drawing_kind = DrawingKind::kCmx;
};

constexpr std::string_view kXarPreviews[] = {".gif", ".jpg", ".png", ".bmp", ".tif", ".BMP"};
constexpr std::string_view kCmxPreviews[] = {".bmp", ".png"};
constexpr std::string_view kAiPreviews[] = {".BMP", ".jpg", ".png"};
constexpr std::string_view kCdrPreviews[] = {".bmp", ".png"};

constexpr Kind kKinds[] = {
    {".XAR", &ExtractionFlags::xar, &ExtractXarPreview, ".BMP", kXarPreviews},
    {".CMX", &ExtractionFlags::cmx, &ExtractCmxPreview, ".bmp", kCmxPreviews,
     Drawn::kWithoutPreview, DrawingKind::kCmx},
    {".AI", &ExtractionFlags::ai, &ExtractAiThumbnail, ".BMP", kAiPreviews, Drawn::kWithoutPreview,
     DrawingKind::kAi},
    {".CDR", &ExtractionFlags::cdr, &ExtractCdrPreview, ".bmp", kCdrPreviews,
     Drawn::kWithoutReadable, DrawingKind::kCdr},
};

// The drawn picture's name; a drawing that is not drawn shows the no-thumbnail picture under
// the kind's failure extension.
constexpr std::string_view kDrawnExtension = ".png";

constexpr std::string_view kPostScriptMagic = "%!PS-Adobe";

bool StartsPostScript(std::span<const std::uint8_t> head) {
  return head.size() >= kPostScriptMagic.size() &&
         std::memcmp(head.data(), kPostScriptMagic.data(), kPostScriptMagic.size()) == 0;
}

// Whether the file starts as a drawing of the kind does (a RIFF CMX1 form; a RIFF CDR form or a
// zip; PostScript, or a DOS EPS header whose PostScript section is, not a PDF-based Illustrator
// file), so that the helper is not started for what it would not read.
bool LooksLikeDrawing(DrawingKind kind, const std::string& path) {
  const ReadFile file(path);
  std::array<std::uint8_t, 12> head{};
  if (file.ReadAt(0, head) < head.size()) {
    return false;
  }
  if (kind == DrawingKind::kAi) {
    if (StartsPostScript(head)) {
      return true;
    }
    if (std::memcmp(head.data(), "\xC5\xD0\xD3\xC6", 4) != 0) {
      return false;
    }
    const std::uint32_t offset = static_cast<std::uint32_t>(head[4]) | head[5] << 8 |
                                 head[6] << 16 | static_cast<std::uint32_t>(head[7]) << 24;
    std::array<std::uint8_t, kPostScriptMagic.size()> section{};
    return file.ReadAt(offset, section) == section.size() && StartsPostScript(section);
  }
  const bool riff =
      std::memcmp(head.data(), "RIFF", 4) == 0 || std::memcmp(head.data(), "RIFX", 4) == 0;
  if (kind == DrawingKind::kCmx) {
    return riff && std::memcmp(head.data() + 8, "CMX1", 4) == 0;
  }
  return (riff && std::memcmp(head.data() + 8, "CDR", 3) == 0) ||
         std::memcmp(head.data(), "PK\x03\x04", 4) == 0;
}

// A drawing the extractor found no (readable) preview in, drawn in the helper when its kind is
// drawn: the drawn picture's outcome, or outcome itself with report set to why the drawing
// failed. kNothing (libcdr or the operator reader cannot read it, or its page is empty) keeps
// outcome and its report.
ExtractOutcome DrawInstead(const Kind& kind, const std::string& path, ExtractOutcome outcome,
                           std::optional<std::string>& report) {
  const bool wanted =
      (kind.drawn == Drawn::kWithoutPreview &&
       outcome.status == ExtractOutcome::Status::kNoPreview) ||
      (kind.drawn == Drawn::kWithoutReadable && outcome.status != ExtractOutcome::Status::kPreview);
  if (!wanted) {
    return outcome;
  }
  outcome.extension = kind.failure_extension;
  if (!LooksLikeDrawing(kind.drawing_kind, path)) {
    return outcome;
  }
  const DrawnPicture drawn =
      DrawInHelper(kind.drawing_kind, path, PreviewFilePath(path, kDrawnExtension));
  if (drawn.status == DrawnPicture::Status::kDrawn) {
    report.reset();
    return ExtractOutcome::Preview(kDrawnExtension, drawn.width, drawn.height);
  }
  if (drawn.status == DrawnPicture::Status::kFailed) {
    report = drawn.reason;
  }
  return outcome;
}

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
void RemoveEarlierPreviews(const Kind& kind, const std::string& path, std::string_view name) {
  if (!PreviewsMayExist(name)) {
    return;
  }
  for (std::string_view ext : kind.preview_extensions) {
    DeleteFile(PreviewFilePath(path, ext));
  }
}

// The entry shows the no-thumbnail picture under outcome's extension, at its size.
void PlaceNoThumbnail(const std::string& path, ExtractOutcome& outcome) {
  SaveNoThumbnail(PreviewFilePath(path, outcome.extension));
  outcome.width = static_cast<std::uint16_t>(kNoThumbnailWidth);
  outcome.height = static_cast<std::uint16_t>(kNoThumbnailHeight);
  if (outcome.status == ExtractOutcome::Status::kPreview) {
    outcome.status = ExtractOutcome::Status::kNoPreview;
  }
}

// Extracts one drawing's preview, gives the entry the no-thumbnail picture when the extractor
// found none or failed, and records the extension and size that name it on later refreshes.
// A report for the drawing goes in the outcome's reason, with its name.
ExtractOutcome Extract(const Kind& kind, const std::string& path, std::string_view name,
                       std::string& extension) {
  RemoveEarlierPreviews(kind, path, name);
  NotePreviewsWritten(name);
  ExtractOutcome outcome;
  if (PreviewBudgetSpent()) {
    // Reported with the drawing that spent it.
    outcome = ExtractOutcome::NoPreview(kind.failure_extension);
  } else {
    try {
      outcome = kind.extract(path);
    } catch (const std::exception& error) {
      outcome = ExtractOutcome::Failed(kind.failure_extension, error.what());
    }
  }
  std::optional<std::string> report;
  if (outcome.status == ExtractOutcome::Status::kFailed) {
    report = std::move(outcome.reason);
    outcome.reason.clear();
  }
  if (kind.drawn != Drawn::kNever && !PreviewBudgetSpent()) {
    outcome = DrawInstead(kind, path, std::move(outcome), report);
  }
  if (outcome.status != ExtractOutcome::Status::kPreview) {
    PlaceNoThumbnail(path, outcome);
  } else {
    // The written size: nothing when the file could not be made, 0 when its write failed (a
    // full disk).
    const std::optional<std::uint64_t> size =
        RegularFileSize(PreviewFilePath(path, outcome.extension));
    if (!size || *size == 0) {
      PlaceNoThumbnail(path, outcome);
      if (size) {
        report = "the preview file came out empty (is the disk full?)";
      }
    } else if (!ChargePreview(*size)) {
      // Past the refresh's budget: this preview is not kept, and no later one is extracted.
      PlaceNoThumbnail(path, outcome);
    }
  }
  extension = outcome.extension;
  RecordPreview(name, outcome.extension, outcome.width, outcome.height, outcome.status);
  if (!report && TakePreviewBudgetReport()) {
    report = "the previews of this refresh would pass their budget of " +
             std::to_string(PreviewBudget()) +
             " bytes in the work folder: this drawing and the ones after it show the "
             "no-thumbnail picture";
  }
  if (report) {
    outcome.reason = DrawingMessage(name, *report);
  }
  return outcome;
}

}  // namespace

ExtractOutcome ExtractPreview(const std::string& path, std::string& extension) {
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
        return {record->status, record->extension, record->width, record->height, {}};
      }
    }
    return Extract(kind, path, name, extension);
  }
  return ExtractOutcome::NoPreview(extension);
}

}  // namespace glemu
