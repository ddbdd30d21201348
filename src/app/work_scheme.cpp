#include "app/work_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <cerrno>
#include <optional>
#include <utility>

namespace glemu {
namespace {

// A file that is not a regular file is read whole, up to this many bytes.
constexpr qint64 kMaxWholeRead = qint64{64} << 20;

// Closes the descriptor it holds unless it was taken.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      ::close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  int Take() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

QByteArray ContentType(const QByteArray& path) {
  const qsizetype dot = path.lastIndexOf('.');
  const QByteArray extension = dot < 0 ? QByteArray() : path.mid(dot + 1).toLower();
  if (extension == "htm" || extension == "html") {
    return QByteArrayLiteral("text/html");
  }
  if (extension == "gif") {
    return QByteArrayLiteral("image/gif");
  }
  if (extension == "jpg" || extension == "jpeg") {
    return QByteArrayLiteral("image/jpeg");
  }
  if (extension == "png") {
    return QByteArrayLiteral("image/png");
  }
  if (extension == "bmp") {
    return QByteArrayLiteral("image/bmp");
  }
  return QByteArrayLiteral("application/octet-stream");
}

// Threads for files that may keep an open or a read waiting (a pipe without a writer). The
// pool is never destroyed, so that such a file cannot hold up the program's end.
QThreadPool& WaitingReads() {
  static auto* pool = new QThreadPool;
  return *pool;
}

// Reads the file at path whole, waiting as long as it takes; nothing when it cannot be read
// or is too long.
std::optional<QByteArray> ReadWhole(const QByteArray& path) {
  Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) {
    return std::nullopt;
  }
  QByteArray bytes;
  char chunk[65536];
  for (;;) {
    const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
    if (got == 0) {
      return bytes;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return std::nullopt;
    }
    if (bytes.size() + got > kMaxWholeRead) {
      return std::nullopt;
    }
    bytes.append(chunk, got);
  }
}

void ReplyLater(QPointer<QWebEngineUrlRequestJob> job, QByteArray path, QByteArray type) {
  WaitingReads().start([job = std::move(job), path = std::move(path), type = std::move(type)] {
    std::optional<QByteArray> bytes = ReadWhole(path);
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) {
      return;
    }
    QMetaObject::invokeMethod(
        application,
        [job, bytes = std::move(bytes), type] {
          if (job == nullptr) {
            return;  // the browser no longer wants it
          }
          if (!bytes) {
            job->fail(QWebEngineUrlRequestJob::RequestFailed);
            return;
          }
          auto* buffer = new QBuffer(job);
          buffer->setData(*bytes);
          job->reply(type, buffer);
        },
        Qt::QueuedConnection);
  });
}

}  // namespace

void RegisterWorkScheme() {
  if (!QWebEngineUrlScheme::schemeByName(kWorkScheme).name().isEmpty()) {
    return;
  }
  QWebEngineUrlScheme scheme(kWorkScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
  // Pages from elsewhere may not load it.
  scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
  QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl WorkUrl(const QString& path) {
  QUrl url;
  url.setScheme(QString::fromLatin1(kWorkScheme));
  url.setPath(path, QUrl::DecodedMode);
  return url;
}

bool IsWorkUrl(const QUrl& url) { return url.scheme() == QLatin1StringView(kWorkScheme); }

QString LocalPathOf(const QUrl& url) {
  if (IsWorkUrl(url)) {
    return url.path(QUrl::FullyDecoded);
  }
  return url.isLocalFile() ? url.toLocalFile() : QString();
}

QUrl AsFileUrl(const QUrl& url) {
  if (!IsWorkUrl(url)) {
    return url;
  }
  QString text = url.toString(QUrl::FullyEncoded);
  text.replace(0, qsizetype(sizeof kWorkScheme - 1) + 1, QStringLiteral("file://"));
  return QUrl(text, QUrl::StrictMode);
}

TWorkFolderHandler::TWorkFolderHandler(QObject* parent) : QWebEngineUrlSchemeHandler(parent) {}

void TWorkFolderHandler::SetFolder(const QString& folder) {
  folder_ = QFile::encodeName(QDir::cleanPath(folder));
  if (!folder_.endsWith('/')) {
    folder_.append('/');
  }
}

QByteArray TWorkFolderHandler::FileOf(const QUrl& url) const {
  if (!IsWorkUrl(url) || folder_.size() < 2 || url.hasQuery() || url.hasFragment()) {
    return {};
  }
  QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (!path.startsWith(folder_)) {
    return {};
  }
  const QByteArray name = path.mid(folder_.size());
  if (name.isEmpty() || name == "." || name == ".." || name.contains('/') || name.contains('\0')) {
    return {};
  }
  return path;
}

bool TWorkFolderHandler::Serves(const QUrl& url) const { return !FileOf(url).isEmpty(); }

void TWorkFolderHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QByteArray path = FileOf(job->requestUrl());
  if (path.isEmpty() || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QByteArray type = ContentType(path);
  // Without waiting: a pipe opens at once, and is then read elsewhere.
  Descriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat status {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0) {
    job->fail(errno == ENOENT ? QWebEngineUrlRequestJob::UrlNotFound
                              : QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    ReplyLater(QPointer<QWebEngineUrlRequestJob>(job), path, type);
    return;
  }
  auto* file = new QFile(job);
  if (!file->open(fd.Get(), QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    job->fail(QWebEngineUrlRequestJob::RequestFailed);
    return;
  }
  fd.Take();
  job->reply(type, file);
}

}  // namespace glemu
