#include "preview/preview_state.h"

#include <unordered_map>
#include <unordered_set>

#include "platform/hex.h"
#include "platform/path.h"
#include "platform/sha256.h"
#include "platform/utf8.h"
#include "platform/work_folder.h"
#include "preview/preview_budget.h"

namespace glemu {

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

// The names written into the work folder since it was last known empty, under the descriptor
// of written_generation.
bool written_known = false;
std::uint64_t written_generation = 0;
std::unordered_set<std::string, NameHash, std::equal_to<>> written_names;

}  // namespace

void ClearExtractionFlags() {
  ExtractionDone = ExtractionFlags{};
  ForgetPreviewRecords();
}

void RecordPreview(std::string_view drawing_name, std::string_view extension, std::uint16_t width,
                   std::uint16_t height, ExtractOutcome::Status status) {
  const auto it = records.find(drawing_name);
  PreviewRecord& record = it != records.end() ? it->second : records[std::string(drawing_name)];
  record.extension.assign(extension);
  record.width = width;
  record.height = height;
  record.status = status;
}

const PreviewRecord* FindPreviewRecord(std::string_view drawing_name) {
  const auto it = records.find(drawing_name);
  return it == records.end() ? nullptr : &it->second;
}

void ForgetPreviewRecords() { records.clear(); }

void MarkWorkFolderEmpty() {
  written_generation = WorkFolderGeneration();
  written_known = WorkFolderDescriptor() >= 0;
  written_names.clear();
}

void NotePreviewsWritten(std::string_view drawing_name) {
  if (written_known && written_generation == WorkFolderGeneration()) {
    written_names.emplace(drawing_name);
  }
}

bool PreviewsMayExist(std::string_view drawing_name) {
  if (!written_known || written_generation != WorkFolderGeneration()) {
    return true;
  }
  return written_names.contains(drawing_name);
}

void ResetPreviewState() {
  written_known = false;
  written_names.clear();
  ClearExtractionFlags();
  ResetPreviewBudget();
}

void AppendPreviewFileName(std::string& out, std::string_view drawing_name,
                           std::string_view extension) {
  if (drawing_name.size() <= kLongestPlainPreviewStem) {
    out.append(drawing_name).append(extension);
    return;
  }
  // A cut of the name at a character boundary, '~' and the first 128 bits of the name's
  // SHA-256 in lower-case hex. The stem ends in a hex digit, never in a drawing's own
  // extension (".xar", ".cmx", ".ai", ".cdr" end in r, x, i, r), so it is no other drawing's
  // preview name.
  std::size_t cut = 0;
  while (cut < drawing_name.size()) {
    const std::size_t next = cut + NextUtf8Unit(drawing_name, cut).length;
    if (next > kPreviewNameCut) {
      break;
    }
    cut = next;
  }
  const auto digest = Sha256(drawing_name);
  out.append(drawing_name.substr(0, cut)).push_back('~');
  for (std::size_t i = 0; i < 16; ++i) {
    out.push_back(kLowerHexDigits[digest[i] >> 4]);
    out.push_back(kLowerHexDigits[digest[i] & 15]);
  }
  out.append(extension);
}

std::string PreviewFilePath(std::string_view drawing_path, std::string_view extension) {
  const std::string_view name = FileName(drawing_path);
  std::string out;
  out.reserve(WorkFolderPath().size() + 1 + name.size() + extension.size());
  out.append(WorkFolderPath()).append("/");
  AppendPreviewFileName(out, name, extension);
  return out;
}

}  // namespace glemu
