#include "preview/drawing_thumbnail.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "platform/path.h"
#include "platform/picture_caps.h"
#include "platform/work_folder.h"
#include "preview/dispatch.h"
#include "preview/preview_state.h"

namespace glemu {
namespace {

bool HasDrawingExtension(std::string_view path) {
  const std::string upper = UpperAscii(Extension(FileName(path)));
  return upper == ".XAR" || upper == ".CMX" || upper == ".AI" || upper == ".CDR";
}

// The drawing extension the content calls for; empty when it is neither Xara, CMX nor a RIFF
// CorelDRAW file (a zip is left to its name: any zip could look like one).
std::string_view ExtensionByContent(const std::string& path) {
  std::array<std::uint8_t, 12> head{};
  const ReadFile in(path);
  if (in.ReadAt(0, head) < head.size()) {
    return {};
  }
  if (std::memcmp(head.data(), "XARA\xA3\xA3\r\n", 8) == 0) {
    return ".xar";
  }
  if ((std::memcmp(head.data(), "RIFF", 4) == 0 || std::memcmp(head.data(), "RIFX", 4) == 0) &&
      std::memcmp(head.data() + 8, "CMX1", 4) == 0) {
    return ".cmx";
  }
  if ((std::memcmp(head.data(), "RIFF", 4) == 0 || std::memcmp(head.data(), "RIFX", 4) == 0) &&
      std::memcmp(head.data() + 8, "CDR", 3) == 0) {
    return ".cdr";
  }
  return {};
}

std::optional<std::vector<std::uint8_t>> ReadPreviewFile(const std::string& path) {
  const ReadFile in(path);
  const std::uint64_t size = in.Size();
  if (!in.IsOpen() || size == 0 || size > kMaxPreviewBytes) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (in.ReadAt(0, bytes) != bytes.size()) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

std::optional<Picture> DrawingPreviewPicture(const std::string& drawing_path) {
  std::string path = drawing_path;
  if (!HasDrawingExtension(path)) {
    // The extractors go by the name: a second name under the extension the content calls for,
    // in a folder of the work folder (links directly in the work folder are never followed).
    const std::string_view extension = ExtensionByContent(path);
    const std::string folder = WorkFolderPath() + "/drawing";
    if (extension.empty() || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) {
      return std::nullopt;
    }
    path = folder + "/drawing" + std::string(extension);
    if (::symlink(MakeAbsolute(drawing_path).c_str(), path.c_str()) != 0) {
      return std::nullopt;
    }
  }
  std::string extension;
  try {
    if (ExtractPreview(path, extension).status != ExtractOutcome::Status::kPreview) {
      return std::nullopt;  // the no-thumbnail picture is no thumbnail
    }
  } catch (const std::exception&) {
    return std::nullopt;  // anything thrown on the way
  }
  const auto bytes = ReadPreviewFile(PreviewFilePath(path, extension));
  if (!bytes) {
    return std::nullopt;
  }
  return DecodePicture(*bytes);
}

}  // namespace glemu
