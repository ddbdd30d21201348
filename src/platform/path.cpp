/*
 * Splits, joins and resolves paths, mostly as plain text; only MakeAbsolute and CanonicalPath
 * depend on the state of the system. FileName and Extension return views into the caller's text,
 * which must outlive them.
 */
#include "platform/path.h"

#include <cstdlib>
#include <memory>

#include "platform/files.h"

namespace glemu {

std::string_view FileName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Expects a bare name, since a dot in a folder would count too: "a.b/c" gives ".b/c".
std::string_view Extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = UpperAscii(c);
  }
  return out;
}

std::string ParentFolder(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    return ".";
  }
  return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || out.back() != '/') {
    out.push_back('/');
  }
  out.append(name);
  return out;
}

std::string MakeAbsolute(std::string_view path) {
  if (!path.empty() && path.front() == '/') {
    return std::string(path);
  }
  std::string cwd = CurrentDirectory();
  if (path.empty() || path == ".") {
    return cwd;
  }
  // The parts are only joined, so a ".." in path stays in the result.
  return JoinPath(cwd, path);
}

}  // namespace glemu

namespace glemu {

std::string CanonicalPath(std::string_view path) {
  const std::string text(path);
  // With a null buffer realpath allocates its result with malloc, hence free as the deleter. The
  // copy in text supplies the terminating zero that a string_view does not promise.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(text.c_str(), nullptr),
                                                             &std::free);
  return resolved ? std::string(resolved.get()) : text;
}

}  // namespace glemu
