#include "preview/preview_state.h"

#include <unordered_map>

#include "platform/path.h"
#include "platform/work_folder.h"

namespace glemu {

std::uint16_t PreviewWidth = 0;
std::uint16_t PreviewHeight = 0;
ExtractionFlags ExtractionDone;

namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return std::hash<std::string_view>{}(name);
  }
};

// Looked up by string_view, so a warm refresh allocates nothing per entry here.
std::unordered_map<std::string, PreviewRecord, NameHash, std::equal_to<>> records;

}  // namespace

void ClearExtractionFlags() {
  ExtractionDone = ExtractionFlags{};
  ForgetPreviewRecords();
}

void RecordPreview(std::string_view drawing_name, std::string_view extension, std::uint16_t width,
                   std::uint16_t height) {
  const auto it = records.find(drawing_name);
  PreviewRecord& record = it != records.end() ? it->second : records[std::string(drawing_name)];
  record.extension.assign(extension);
  record.width = width;
  record.height = height;
}

const PreviewRecord* FindPreviewRecord(std::string_view drawing_name) {
  const auto it = records.find(drawing_name);
  return it == records.end() ? nullptr : &it->second;
}

void ForgetPreviewRecords() { records.clear(); }

std::string PreviewFilePath(std::string_view drawing_path, std::string_view extension) {
  const std::string_view name = FileName(drawing_path);
  std::string out;
  out.reserve(WorkFolderPath().size() + 1 + name.size() + extension.size());
  out.append(WorkFolderPath()).append("/").append(name).append(extension);
  return out;
}

}  // namespace glemu
