#include "app/work_scheme.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/work_folder.h"

namespace glemu {
namespace {

// A file that is not a regular file is read up to this many bytes.
constexpr qint64 kMaxStreamBytes = qint64{64} << 20;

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

// A file that is not a regular file, handed to the browser as its bytes come: a thread of its
// own opens and reads it (waiting as long as it takes), and the browser reads what has come
// on its own thread. More than kMaxStreamBytes bytes, or a read that fails, fail the request.
class TStream final : public QIODevice {
 public:
  // What the reading thread and the browser's share; it outlives either.
  struct Shared {
    std::mutex lock;
    QByteArray bytes;  // come and not yet read by the browser
    bool ended = false;
    bool failed = false;
  };

  TStream(std::shared_ptr<Shared> shared, QObject* parent)
      : QIODevice(parent), shared_(std::move(shared)) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
  }

  bool isSequential() const override { return true; }
  // Unknown until the end: the browser takes a size as the length of the whole.
  qint64 size() const override { return 0; }
  qint64 bytesAvailable() const override {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->bytes.size();
  }
  bool atEnd() const override {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->ended && !shared_->failed && shared_->bytes.isEmpty();
  }

  // Reads name in the folder folder_fd is on (the thread's own, closed at the end) on a thread
  // of its own into shared, telling stream of each part as it comes.
  static void Read(int folder_fd, const QByteArray& name, std::shared_ptr<Shared> shared,
                   QPointer<TStream> stream) {
    WaitingReads().start([folder_fd, name, shared = std::move(shared), stream = std::move(stream)] {
      const Descriptor folder(folder_fd);
      const auto tell = [&stream] {
        QCoreApplication* application = QCoreApplication::instance();
        if (application != nullptr) {
          QMetaObject::invokeMethod(
              application,
              [stream] {
                if (stream != nullptr) {
                  emit stream->readyRead();
                }
              },
              Qt::QueuedConnection);
        }
      };
      const auto end = [&](bool failed) {
        {
          const std::lock_guard<std::mutex> hold(shared->lock);
          shared->ended = true;
          shared->failed = failed;
        }
        tell();
      };
      const Descriptor fd(
          ::openat(folder.Get(), name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
      if (fd.Get() < 0) {
        end(true);
        return;
      }
      char chunk[65536];
      qint64 total = 0;
      // Until the end, or until the browser has dropped the stream.
      while (shared.use_count() > 1) {
        const ssize_t got = ::read(fd.Get(), chunk, sizeof chunk);
        if (got == 0 || (got < 0 && errno != EINTR)) {
          end(got < 0);
          return;
        }
        if (got < 0) {
          continue;
        }
        total += got;
        if (total > kMaxStreamBytes) {
          end(true);
          return;
        }
        {
          const std::lock_guard<std::mutex> hold(shared->lock);
          shared->bytes.append(chunk, got);
        }
        tell();
      }
    });
  }

 protected:
  qint64 readData(char* data, qint64 most) override {
    const std::lock_guard<std::mutex> hold(shared_->lock);
    // The browser takes the end of a sequential device as a failed read at its end.
    if (shared_->failed || (shared_->ended && shared_->bytes.isEmpty())) {
      return -1;
    }
    const qint64 n = std::min<qint64>(most, shared_->bytes.size());
    std::memcpy(data, shared_->bytes.constData(), static_cast<std::size_t>(n));
    shared_->bytes.remove(0, n);
    return n;
  }
  qint64 writeData(const char* /*data*/, qint64 /*size*/) override { return -1; }

 private:
  std::shared_ptr<Shared> shared_;
};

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

TWorkFolderHandler::~TWorkFolderHandler() {
  if (folder_fd_ >= 0) {
    ::close(folder_fd_);
  }
}

void TWorkFolderHandler::SetFolder(const QString& folder) {
  if (folder_fd_ >= 0) {
    ::close(std::exchange(folder_fd_, -1));
  }
  folder_ = QFile::encodeName(QDir::cleanPath(folder));
  // A descriptor of its own, on the folder the work folder's descriptor is on: its lock stays
  // with the work folder's.
  const int work = WorkFolderDescriptor();
  struct stat held {};
  struct stat opened {};
  if (folder_.toStdString() == WorkFolderPath() && work >= 0 && ::fstat(work, &held) == 0) {
    Descriptor fd(::open(folder_.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd.Get() >= 0 && ::fstat(fd.Get(), &opened) == 0 && opened.st_dev == held.st_dev &&
        opened.st_ino == held.st_ino) {
      folder_fd_ = fd.Take();
    }
  }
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

void TFileUrlBlocker::interceptRequest(QWebEngineUrlRequestInfo& info) {
  if (info.requestUrl().isLocalFile() &&
      info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
    info.block(true);
  }
}

bool TWorkFolderHandler::Serves(const QUrl& url) const { return !FileOf(url).isEmpty(); }

void TWorkFolderHandler::requestStarted(QWebEngineUrlRequestJob* job) {
  const QByteArray path = FileOf(job->requestUrl());
  if (path.isEmpty() || folder_fd_ < 0 || job->requestMethod() != "GET") {
    job->fail(QWebEngineUrlRequestJob::UrlNotFound);
    return;
  }
  const QByteArray type = ContentType(path);
  const QByteArray name = path.mid(folder_.size());
  // Without waiting: a pipe opens at once, and is then read elsewhere.
  Descriptor fd(::openat(folder_fd_, name.constData(),
                         O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
  struct stat status {};
  if (fd.Get() < 0 || ::fstat(fd.Get(), &status) != 0) {
    job->fail(errno == ENOENT ? QWebEngineUrlRequestJob::UrlNotFound
                              : QWebEngineUrlRequestJob::RequestDenied);
    return;
  }
  if (!S_ISREG(status.st_mode)) {
    auto shared = std::make_shared<TStream::Shared>();
    auto* stream = new TStream(shared, job);
    TStream::Read(::fcntl(folder_fd_, F_DUPFD_CLOEXEC, 0), name, std::move(shared),
                  QPointer<TStream>(stream));
    job->reply(type, stream);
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
