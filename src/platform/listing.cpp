#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "platform/path.h"
#include "platform/work_folder.h"

namespace glemu {
namespace {

unsigned char Fold(unsigned char c) {
  return static_cast<unsigned char>(UpperAscii(static_cast<char>(c)));
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The work folder is listed through its descriptor (a fresh open of it, so that the listing has
// an offset of its own); any other folder by its path.
DIR* OpenFolder(const std::string& folder) {
  if (folder.empty() || folder != WorkFolderPath()) {
    return ::opendir(folder.c_str());
  }
  if (WorkFolderDescriptor() < 0) {
    return nullptr;
  }
  const int fd = ::openat(WorkFolderDescriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return nullptr;
  }
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
  }
  return dir;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Iterative matching with one backtrack point for the last '*': linear in practice, never
  // exponential.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || Fold(static_cast<unsigned char>(pattern[p])) ==
                                         Fold(static_cast<unsigned char>(name[n])))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') {
    ++p;
  }
  return p == pattern.size();
}

std::optional<std::vector<std::string>> ListFolder(const std::string& folder,
                                                   std::string_view pattern) {
  std::unique_ptr<DIR, DirCloser> dir(OpenFolder(folder));
  if (!dir) {
    return std::nullopt;
  }
  // Sorted by the upper-cased name as unsigned bytes (std::string compares that way), then by
  // the name itself; the keys are made once, not in every comparison.
  std::vector<std::pair<std::string, std::string>> keyed;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (WildcardMatch(pattern, name)) {
      std::string key(name);
      for (char& c : key) {
        c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
      }
      keyed.emplace_back(std::move(key), name);
    }
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<std::string> names;
  names.reserve(keyed.size());
  for (auto& entry : keyed) {
    names.push_back(std::move(entry.second));
  }
  return names;
}

}  // namespace glemu
