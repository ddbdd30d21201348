#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <numeric>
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
  // the name itself. The keys are made once, into one buffer, and an index is sorted.
  std::vector<std::string> found;
  std::string keys;
  std::vector<std::size_t> key_starts;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (WildcardMatch(pattern, name)) {
      key_starts.push_back(keys.size());
      for (const char c : name) {
        keys.push_back(static_cast<char>(Fold(static_cast<unsigned char>(c))));
      }
      found.emplace_back(name);
    }
  }
  const auto key = [&](std::size_t i) {
    return std::string_view(keys).substr(key_starts[i], found[i].size());
  };
  std::vector<std::size_t> order(found.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int by_key = key(a).compare(key(b));
    return by_key != 0 ? by_key < 0 : found[a] < found[b];
  });
  std::vector<std::string> names;
  names.reserve(found.size());
  for (const std::size_t i : order) {
    names.push_back(std::move(found[i]));
  }
  return names;
}

}  // namespace glemu
