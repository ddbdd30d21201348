#pragma once
// The work folder as the browser reads it: the page and its pictures come through a URL scheme
// of the window's own, answered from the files, rather than as file URLs. Chromium's file
// loader gives every file in flight a 2 MiB buffer of shared memory, and a page of 10,000
// pictures had them all in flight at once.
#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlSchemeHandler>

class QWebEngineUrlRequestJob;

namespace glemu {

inline constexpr char kWorkScheme[] = "glemu-work";

// Makes the scheme known to the browser; before the first browser profile is made.
void RegisterWorkScheme();

// The work URL of the file at path, an absolute local path: "glemu-work:" and the path.
QUrl WorkUrl(const QString& path);
// Whether url is a work URL.
bool IsWorkUrl(const QUrl& url);
// The local path of a work or file URL (decoded); empty for any other.
QString LocalPathOf(const QUrl& url);
// A work URL as the file URL of the same path, query and fragment, escapes kept as they are
// (a name that is not UTF-8 stays its bytes); any other URL as it is.
QUrl AsFileUrl(const QUrl& url);

// Answers work URLs with the files directly in one folder; any other request fails. A regular
// file is opened on this thread without waiting and read where the browser reads; any other
// kind of file (a pipe) is opened and read on a thread of its own, and its bytes handed on as
// they come, so neither thread ever waits.
class TWorkFolderHandler final : public QWebEngineUrlSchemeHandler {
  Q_OBJECT

 public:
  explicit TWorkFolderHandler(QObject* parent);
  ~TWorkFolderHandler() override;
  TWorkFolderHandler(const TWorkFolderHandler&) = delete;
  TWorkFolderHandler& operator=(const TWorkFolderHandler&) = delete;
  // The folder served, an absolute path. Files are opened only when it is the work folder,
  // relative to a descriptor on the folder that descriptor is on, never following a link.
  void SetFolder(const QString& folder);
  // Whether url names a file the handler would serve.
  bool Serves(const QUrl& url) const;
  void requestStarted(QWebEngineUrlRequestJob* job) override;

 private:
  // The file's path as bytes, when url names one directly in the folder; empty otherwise.
  QByteArray FileOf(const QUrl& url) const;

  QByteArray folder_;   // with a closing '/'
  int folder_fd_ = -1;  // on the work folder, when folder_ is it
};

// Refuses every file URL but a navigation of a main frame (which the window's before-navigate
// handler sees): no page can load a file by a file URL, so only the work folder, through its
// scheme, reaches the browser.
class TFileUrlBlocker final : public QWebEngineUrlRequestInterceptor {
  Q_OBJECT

 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override;
};

}  // namespace glemu
