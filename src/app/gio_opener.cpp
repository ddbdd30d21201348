// The opener through GIO: the default application of the file's content type, launched
// without a shell. GIO alone does not tell the failures apart, so the file is looked at first.
#include <fcntl.h>
#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>

#include "app/shell_open.h"
#include "platform/path.h"

namespace glemu {
namespace {

// unique_ptr skips its deleter for a null pointer, so an empty GPtr never reaches g_object_unref.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeString {
  void operator()(char* text) const { g_free(text); }
};
using GString = std::unique_ptr<char, GFreeString>;

// stat follows symbolic links, so a link to a folder counts as one; any failure counts as no
// folder.
bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0 when the file is there and readable, else its result code.
std::intptr_t CheckFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    switch (errno) {
      case EACCES:
        return 5;
      case ENOENT:
        // For a missing /a/b.txt the result is 2 when /a is a folder and 3 when it is not.
        return IsFolder(ParentFolder(path)) ? 2 : 3;
      default:
        return 3;
    }
  }
  // Opening the file tests read access. O_NONBLOCK keeps a pipe without a writer from blocking the
  // call, and O_NOCTTY keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? 5 : 27;
  }
  ::close(fd);
  return 0;
}

std::intptr_t Launch(GAppInfo* app, GFile* file) {
  // A one-element list on the stack is enough, as the launch only reads it and nothing has to be
  // freed.
  GList files{file, nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(app, &files, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
  }
  return launched ? kOpenSucceeded : 27;
}

// The checks run from the file to its application: no local path gives 3, CheckFile's code passes
// through unchanged, and a missing content type or default application gives 31.
std::intptr_t OpenFile(GFile* file) {
  const GString path(g_file_get_path(file));
  if (!path) {
    return 3;
  }
  if (const std::intptr_t code = CheckFile(path.get()); code != 0) {
    return code;
  }
  const GPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  // The string belongs to info, which must therefore outlive the lookup of the application.
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type == nullptr) {
    return 31;
  }
  const GPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  if (!app) {
    return 31;
  }
  return Launch(app.get(), file);
}

// Takes the handler registered for the scheme, so text without a scheme returns 2 and a scheme
// without a handler 31.
std::intptr_t OpenUri(const std::string& url) {
  const GString scheme(g_uri_parse_scheme(url.c_str()));
  if (!scheme) {
    return 2;
  }
  const GPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!app) {
    return 31;
  }
  // The list holds untyped mutable pointers, hence the cast; url outlives the call.
  GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_uris(app.get(), &uris, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
  }
  return launched ? kOpenSucceeded : 27;
}

class GioFileOpener final : public FileOpener {
 public:
  std::intptr_t Open(const std::string& url) override {
    // A leading slash marks a plain path, taken literally: %20 in it stays three characters,
    // whereas a file URI has it decoded to a blank.
    if (!url.empty() && url.front() == '/') {
      const GPtr<GFile> file(g_file_new_for_path(url.c_str()));
      return OpenFile(file.get());
    }
    const GString scheme(g_uri_parse_scheme(url.c_str()));
    // Schemes ignore case, so FILE: is handled as a file too.
    if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) {
      const GPtr<GFile> file(g_file_new_for_uri(url.c_str()));
      return OpenFile(file.get());
    }
    return OpenUri(url);
  }
};

}  // namespace

FileOpener& GioOpener() {
  static GioFileOpener opener;
  return opener;
}

}  // namespace glemu
