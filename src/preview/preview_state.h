#pragma once
// Process-wide state shared by the page writer and the extractors.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "preview/extract_outcome.h"

namespace glemu {

// One flag per type: set when that type's previews for the selected folder are in the work
// folder already.
struct ExtractionFlags {
  bool xar = false;
  bool cmx = false;
  bool ai = false;
  bool cdr = false;
};
extern ExtractionFlags ExtractionDone;
// Clears the flags and, with them, the preview records: another folder is selected.
void ClearExtractionFlags();

// What an extraction left for one drawing name: the extension that names its preview file, the
// preview's size and whether it is the drawing's own preview. An entry named from an existing
// preview takes them from here and opens no drawing file.
struct PreviewRecord {
  std::string extension;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  ExtractOutcome::Status status = ExtractOutcome::Status::kNoPreview;
};
void RecordPreview(std::string_view drawing_name, std::string_view extension, std::uint16_t width,
                   std::uint16_t height, ExtractOutcome::Status status);
// The record of a drawing name since the folder was selected; null when there is none.
const PreviewRecord* FindPreviewRecord(std::string_view drawing_name);
// Empties the records (another folder selected, the work folder emptied).
void ForgetPreviewRecords();

// The drawing names whose preview files may be in the work folder: all of them, unless the
// folder is known to have been empty since this descriptor on it was opened. An extraction into
// a folder just emptied then removes no earlier preview, which cannot be there.
void MarkWorkFolderEmpty();
void NotePreviewsWritten(std::string_view drawing_name);
bool PreviewsMayExist(std::string_view drawing_name);
// The preview layer's state as a fresh process has it: preview size 0, flags and records
// cleared, the budget back to kPreviewBudgetCap with no fixed budget for tests.
void ResetPreviewState();

// Drawing names longer than this (up to 255 bytes) would give a preview name longer than a file
// name can be (255 bytes, with previews' extensions of at most 4): their previews are named
// from a cut of the name, at most kPreviewNameCut bytes, and a hash of the whole name.
inline constexpr std::size_t kLongestPlainPreviewStem = 251;
inline constexpr std::size_t kPreviewNameCut = 200;

// The preview file name of a drawing: its name and the extension, or for a long name the
// shortened form above.
void AppendPreviewFileName(std::string& out, std::string_view drawing_name,
                           std::string_view extension);
// The preview file of a drawing: work folder, '/', its preview file name. The page's image
// sources are this path.
std::string PreviewFilePath(std::string_view drawing_path, std::string_view extension);

}  // namespace glemu
