#include "preview/preview_state.h"

#include <unordered_map>
#include <utility>

#include "platform/files.h"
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
std::unordered_map<std::string, std::pair<std::uint16_t, std::uint16_t>, NameHash, std::equal_to<>>
    recorded_sizes;

}  // namespace

void ClearExtractionFlags() { ExtractionDone = ExtractionFlags{}; }

void RecordPreviewSize(std::string_view drawing_name, std::uint16_t width, std::uint16_t height) {
  recorded_sizes.insert_or_assign(std::string(drawing_name), std::make_pair(width, height));
}

bool RecallPreviewSize(std::string_view drawing_name) {
  const auto it = recorded_sizes.find(drawing_name);
  if (it == recorded_sizes.end()) {
    return false;
  }
  PreviewWidth = it->second.first;
  PreviewHeight = it->second.second;
  return true;
}

void ForgetPreviewSizes() { recorded_sizes.clear(); }

std::string PreviewFilePath(std::string_view drawing_path, std::string_view extension) {
  const std::string_view name = FileName(drawing_path);
  std::string out;
  out.reserve(WorkFolderPath().size() + 1 + name.size() + extension.size());
  out.append(WorkFolderPath()).append("/").append(name).append(extension);
  return out;
}

void LinkLowerCaseBmp(std::string_view drawing_path) {
  const std::string lower = PreviewFilePath(drawing_path, ".bmp");
  DeleteFile(lower);
  LinkFile(PreviewFilePath(drawing_path, ".BMP"), lower);
}

}  // namespace glemu
