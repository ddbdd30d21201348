#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/path.h"
#include "platform/work_folder.h"

namespace glemu {
namespace {

unsigned char Fold(unsigned char c) {
  return static_cast<unsigned char>(UpperAscii(static_cast<char>(c)));
}

// A name in the listing: its key's first sixteen bytes as two big-endian integers (zeros past
// the end; no name holds a zero byte), and where the name and its key stand in their buffers.
struct Entry {
  std::uint64_t head[2];
  std::uint32_t offset;
  std::uint32_t size;
};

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
  // the name itself. Names and their keys go into two buffers at the same offsets; most keys
  // differ within their first sixteen bytes, which the entries sorted carry as integers.
  std::string names;
  std::string keys;
  std::vector<Entry> entries;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name(entry->d_name);
    if (WildcardMatch(pattern, name)) {
      Entry e{{0, 0},
              static_cast<std::uint32_t>(names.size()),
              static_cast<std::uint32_t>(name.size())};
      names.append(name);
      for (std::size_t i = 0; i < name.size(); ++i) {
        const unsigned char folded = Fold(static_cast<unsigned char>(name[i]));
        keys.push_back(static_cast<char>(folded));
        if (i < 16) {
          e.head[i / 8] |= std::uint64_t{folded} << (8 * (7 - i % 8));
        }
      }
      entries.push_back(e);
    }
  }
  const auto text = [](const std::string& buffer, const Entry& e) {
    return std::string_view(buffer).substr(e.offset, e.size);
  };
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.head[0] != b.head[0]) {
      return a.head[0] < b.head[0];
    }
    if (a.head[1] != b.head[1]) {
      return a.head[1] < b.head[1];
    }
    const int by_key = text(keys, a).compare(text(keys, b));
    return by_key != 0 ? by_key < 0 : text(names, a) < text(names, b);
  });
  std::vector<std::string> sorted;
  sorted.reserve(entries.size());
  for (const Entry& e : entries) {
    sorted.emplace_back(text(names, e));
  }
  return sorted;
}

}  // namespace glemu
