#pragma once
// Process-wide state shared by the page writer and the extractors.
#include <cstdint>
#include <string>
#include <string_view>

namespace glemu {

// Size of the preview last extracted; only extracting calls write it.
extern std::uint16_t PreviewWidth;
extern std::uint16_t PreviewHeight;

// One flag per type: set when that type's previews for the selected folder are in the work
// folder already.
struct ExtractionFlags {
  bool xar = false;
  bool cmx = false;
  bool ai = false;
};
extern ExtractionFlags ExtractionDone;
void ClearExtractionFlags();

// Preview size recorded per drawing name at extraction, so that an entry named from an
// existing preview carries its own size. Emptied with the work folder.
void RecordPreviewSize(std::string_view drawing_name, std::uint16_t width, std::uint16_t height);
// Sets PreviewWidth and PreviewHeight from the record; false (and unchanged) when none.
bool RecallPreviewSize(std::string_view drawing_name);
void ForgetPreviewSizes();

// The preview file of a drawing: work folder, '/', the drawing's name, extension.
std::string PreviewFilePath(std::string_view drawing_path, std::string_view extension);
// A Xara TIFF preview is written as N.BMP and named N.bmp by later refreshes; on a
// case-sensitive file system N.bmp is made a second name (hard link) of N.BMP.
void LinkLowerCaseBmp(std::string_view drawing_path);

}  // namespace glemu
