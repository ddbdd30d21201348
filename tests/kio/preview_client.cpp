// A client of KDE's thumbnails as Dolphin is one: KIO::PreviewJob asks the thumbnail worker
// for each file's thumbnail through the plugins it is given, and every thumbnail it answers is
// saved as OUTDIR/NAME.png. Prints "ready NAME" or "failed NAME" for each file.
//   preview_client OUTDIR SIZE PLUGIN FILE...
#include <KFileItem>
#include <KIO/PreviewJob>
#include <QApplication>
#include <QFileInfo>
#include <QPixmap>
#include <QUrl>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() < 5) {
    std::fputs("usage: preview_client OUTDIR SIZE PLUGIN FILE...\n", stderr);
    return 2;
  }
  const QString out = args[1];
  const int size = args[2].toInt();
  const QStringList plugins{args[3]};
  KFileItemList items;
  for (const QString& path : args.mid(4)) {
    items.append(KFileItem(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())));
  }
  auto* job = new KIO::PreviewJob(items, QSize(size, size), &plugins);
  job->setIgnoreMaximumSize(true);
  QObject::connect(
      job, &KIO::PreviewJob::gotPreview, [&out](const KFileItem& item, const QPixmap& preview) {
        const QString name = item.url().fileName();
        preview.toImage().save(out + QLatin1Char('/') + name + QStringLiteral(".png"), "PNG");
        std::printf("ready %s\n", qPrintable(name));
      });
  QObject::connect(job, &KIO::PreviewJob::failed, [](const KFileItem& item) {
    std::printf("failed %s\n", qPrintable(item.url().fileName()));
  });
  int status = 0;
  QObject::connect(job, &KJob::result, [&status](KJob* done) {
    status = done->error() != 0 ? 1 : 0;
    if (done->error() != 0) {
      std::fprintf(stderr, "preview job: %s\n", qPrintable(done->errorString()));
    }
    QApplication::exit(0);
  });
  job->start();
  QApplication::exec();
  std::fflush(stdout);
  return status;
}
