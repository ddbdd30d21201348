// The opener through GIO: the default application of the file's content type, launched
// without a shell. GIO alone does not tell the failures apart, so the file is looked at first.
#include <fcntl.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/shell_open.h"
#include "platform/path.h"

namespace glemu {
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a GIO call that returned null needs
// no check here.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GPtr = std::unique_ptr<T, GObjectUnref>;

struct GFreeString {
  void operator()(char* text) const { g_free(text); }
};
using GString = std::unique_ptr<char, GFreeString>;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// 0 when the file is there and readable, else its result code.
std::intptr_t CheckFile(const std::string& path) {
  // stat needs no read permission on the file itself, so success here proves only that it exists;
  // the open below tests reading.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    switch (errno) {
      case EACCES:
        return 5;
      case ENOENT:
        // With /a present but /a/b.cdr missing the result is 2; with /a missing too it is 3.
        return IsFolder(ParentFolder(path)) ? 2 : 3;
      default:
        return 3;
    }
  }
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer, and O_NOCTTY keeps a
  // terminal device from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return errno == EACCES || errno == EPERM ? 5 : 27;
  }
  ::close(fd);
  return 0;
}

std::intptr_t Launch(GAppInfo* app, GFile* file) {
  // A one-element list on the stack: the launch only reads it, so it is neither freed nor given a
  // reference to file.
  GList files{file, nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch(app, &files, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
  }
  return launched ? kOpenSucceeded : 27;
}

std::intptr_t OpenFile(GFile* file) {
  const GString path(g_file_get_path(file));
  // A file: URI that maps to no local path ends here.
  if (!path) {
    return 3;
  }
  // Checked before the type query, so a missing or unreadable file gets its own code and not the
  // 31 for a missing application.
  if (const std::intptr_t code = CheckFile(path.get()); code != 0) {
    return code;
  }
  const GPtr<GFileInfo> info(g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                               G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
  const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
  if (type == nullptr) {
    return 31;
  }
  // FALSE also accepts applications that take only local paths, not URIs.
  const GPtr<GAppInfo> app(g_app_info_get_default_for_type(type, FALSE));
  if (!app) {
    return 31;
  }
  return Launch(app.get(), file);
}

std::intptr_t OpenUri(const std::string& url) {
  const GString scheme(g_uri_parse_scheme(url.c_str()));
  // Text without a scheme, such as drawing.cdr, gives 2.
  if (!scheme) {
    return 2;
  }
  const GPtr<GAppInfo> app(g_app_info_get_default_for_uri_scheme(scheme.get()));
  if (!app) {
    return 31;
  }
  // The list's data pointer is not const; the launch only reads the text, which url keeps alive
  // during the call.
  GList uris{const_cast<char*>(url.c_str()), nullptr, nullptr};
  GError* error = nullptr;
  const gboolean launched = g_app_info_launch_uris(app.get(), &uris, nullptr, &error);
  if (error != nullptr) {
    g_error_free(error);
  }
  return launched ? kOpenSucceeded : 27;
}

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

// A leading slash marks a plain path, in which a percent sign stands for itself; other text is
// parsed as a URI and its escapes are decoded.
GFile* FileOf(const std::string& url) {
  return !url.empty() && url.front() == '/' ? g_file_new_for_path(url.c_str())
                                            : g_file_new_for_uri(url.c_str());
}

// How long the portal may take to take the request (its dialog comes after the answer).
constexpr int kPortalTimeoutMs = 10000;

class GioFileOpener final : public FileOpener {
 public:
  // Hands the file to the desktop portal as an open descriptor. Success means that the portal took
  // the request, not that an application has opened the file. The 31 for a missing bus or a failed
  // call makes the window offer the list from Applications instead.
  std::intptr_t AskDesktop(const std::string& url) override {
    const GPtr<GFile> file(FileOf(url));
    const GString path(g_file_get_path(file.get()));
    if (!path) {
      return 31;
    }
    GError* error = nullptr;
    const GPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
    if (!bus) {
      g_clear_error(&error);
      return 31;
    }
    const int fd = ::open(path.get(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      // CheckFile finds the reason for the failed open; should the file have become readable
      // meanwhile, 27 is still returned.
      const std::intptr_t code = CheckFile(path.get());
      return code != 0 ? code : 27;
    }
    const GPtr<GUnixFDList> fds(g_unix_fd_list_new_from_array(&fd, 1));  // takes the descriptor
    GVariantBuilder options;
    // g_variant_new below consumes the builder, and the call takes the floating parameters, so
    // neither is released here.
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    // Asks for the application chooser even if a default application is set.
    g_variant_builder_add(&options, "{sv}", "ask", g_variant_new_boolean(TRUE));
    // The 0 for the h argument is an index into fds, not a descriptor number; fds must live until
    // the call returns.
    const std::unique_ptr<GVariant, GVariantUnref> reply(
        g_dbus_connection_call_with_unix_fd_list_sync(
            bus.get(), "org.freedesktop.portal.Desktop", "/org/freedesktop/portal/desktop",
            "org.freedesktop.portal.OpenURI", "OpenFile",
            g_variant_new("(sha{sv})", "", 0, &options), G_VARIANT_TYPE("(o)"),
            G_DBUS_CALL_FLAGS_NONE, kPortalTimeoutMs, fds.get(), nullptr, nullptr, &error));
    if (!reply) {
      g_clear_error(&error);
      return 31;
    }
    return kOpenSucceeded;
  }

  // Applications for the file's type come first, then the others. With A and B for the type and A
  // and C installed, the result is A, B, C. A file whose type is unknown still gets the general
  // list.
  std::vector<Application> Applications(const std::string& url) override {
    const GPtr<GFile> file(FileOf(url));
    const GPtr<GFileInfo> info(g_file_query_info(file.get(), G_FILE_ATTRIBUTE_STANDARD_CONTENT_TYPE,
                                                 G_FILE_QUERY_INFO_NONE, nullptr, nullptr));
    const char* type = info ? g_file_info_get_content_type(info.get()) : nullptr;
    std::vector<Application> found;
    std::set<std::string> seen;
    // Takes over the list and its references; the names and ids are copied into found before both
    // are released.
    const auto take = [&found, &seen](GList* apps) {
      for (GList* item = apps; item != nullptr; item = item->next) {
        auto* app = static_cast<GAppInfo*>(item->data);
        const char* id = g_app_info_get_id(app);
        // OpenWith needs an id, so an application without one is left out. The insert comes last,
        // so only entries that are listed count as seen.
        if (id != nullptr && g_app_info_should_show(app) && seen.insert(id).second) {
          found.push_back({g_app_info_get_display_name(app), id});
        }
      }
      g_list_free_full(apps, g_object_unref);
    };
    if (type != nullptr) {
      take(g_app_info_get_all_for_type(type));
    }
    take(g_app_info_get_all());
    return found;
  }

  std::intptr_t OpenWith(const std::string& id, const std::string& url) override {
    // Null when the id no longer names an installed application, which may happen between listing
    // and choosing.
    const GPtr<GDesktopAppInfo> app(g_desktop_app_info_new(id.c_str()));
    if (!app) {
      return 31;
    }
    const GPtr<GFile> file(FileOf(url));
    const GString path(g_file_get_path(file.get()));
    if (!path) {
      return 3;
    }
    if (const std::intptr_t code = CheckFile(path.get()); code != 0) {
      return code;
    }
    return Launch(G_APP_INFO(app.get()), file.get());
  }

  std::intptr_t Open(const std::string& url) override {
    if (!url.empty() && url.front() == '/') {
      const GPtr<GFile> file(g_file_new_for_path(url.c_str()));
      return OpenFile(file.get());
    }
    const GString scheme(g_uri_parse_scheme(url.c_str()));
    // Schemes ignore case, so FILE: is also checked as a local file; other schemes go to their
    // default handler without a file check.
    if (scheme && g_ascii_strcasecmp(scheme.get(), "file") == 0) {
      const GPtr<GFile> file(g_file_new_for_uri(url.c_str()));
      return OpenFile(file.get());
    }
    return OpenUri(url);
  }
};

}  // namespace

FileOpener& GioOpener() {
  // Made at the first call and kept until the program ends; callers share it and must not delete
  // it.
  static GioFileOpener opener;
  return opener;
}

}  // namespace glemu
