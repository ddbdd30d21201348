// The thumbnails of KDE's file managers (KIO's thumbnail worker, KF5): the installed
// glemu-thumbnailer writes the PNG, which is loaded here. The plugin is Qt 5's, the programs
// Qt 6's; they share nothing but the thumbnailer's command line.
#include "glemu_thumbnail_creator.h"

#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>

namespace {

constexpr int kMinSize = 16;
constexpr int kMaxSize = 1024;
// A drawing without a preview may be drawn by the helper, which may take 3 s.
constexpr int kTimeoutMs = 20000;

// glemu-thumbnailer of the same install as this plugin (GLEMU_PLUGIN_TO_BINDIR leads from the
// plugin's folder to the programs'), else the first on PATH.
QString ThumbnailerProgram() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&ThumbnailerProgram), &info) != 0 &&
      info.dli_fname != nullptr) {
    QString beside =
        QDir::cleanPath(QFileInfo(QFile::decodeName(info.dli_fname))
                            .absoluteDir()
                            .filePath(QStringLiteral(GLEMU_PLUGIN_TO_BINDIR "/glemu-thumbnailer")));
    if (QFileInfo(beside).isExecutable()) {
      return beside;
    }
  }
  return QStandardPaths::findExecutable(QStringLiteral("glemu-thumbnailer"));
}

}  // namespace

GlemuThumbnailCreator::GlemuThumbnailCreator(QObject* parent, const QVariantList& args)
    : KIO::ThumbnailCreator(parent, args) {}

KIO::ThumbnailResult GlemuThumbnailCreator::create(const KIO::ThumbnailRequest& request) {
  const QUrl url = request.url();
  const QString program = ThumbnailerProgram();
  const QTemporaryDir scratch;
  if (!url.isLocalFile() || program.isEmpty() || !scratch.isValid()) {
    return KIO::ThumbnailResult::fail();
  }
  const QSize target = request.targetSize();
  const int size = std::clamp(std::max(target.width(), target.height()), kMinSize, kMaxSize);
  const QString output = scratch.filePath(QStringLiteral("thumbnail.png"));
  QProcess thumbnailer;
  thumbnailer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  thumbnailer.start(program, {QStringLiteral("-s"), QString::number(size), QStringLiteral("--"),
                              url.toLocalFile(), output});
  if (!thumbnailer.waitForFinished(kTimeoutMs)) {
    thumbnailer.kill();
    thumbnailer.waitForFinished();
    return KIO::ThumbnailResult::fail();
  }
  if (thumbnailer.exitStatus() != QProcess::NormalExit || thumbnailer.exitCode() != 0) {
    return KIO::ThumbnailResult::fail();
  }
  const QImage image(output, "PNG");
  return image.isNull() ? KIO::ThumbnailResult::fail() : KIO::ThumbnailResult::pass(image);
}

GlemuThumbnailFactory::GlemuThumbnailFactory() { registerPlugin<GlemuThumbnailCreator>(); }
