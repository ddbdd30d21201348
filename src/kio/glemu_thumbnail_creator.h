#pragma once
// The thumbnail plugin of KDE's file managers and its factory, which KIO's thumbnail worker
// loads by the metadata in glemuthumbnail.json. Declared here rather than through
// K_PLUGIN_CLASS_WITH_JSON so that moc's output is a unit of its own.
#include <KIO/ThumbnailCreator>
#include <KPluginFactory>

class GlemuThumbnailCreator : public KIO::ThumbnailCreator {
  Q_OBJECT

 public:
  GlemuThumbnailCreator(QObject* parent, const QVariantList& args);
  // Runs glemu-thumbnailer on the local file at the larger side of the size asked for.
  KIO::ThumbnailResult create(const KIO::ThumbnailRequest& request) override;
};

class GlemuThumbnailFactory : public KPluginFactory {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID KPluginFactory_iid FILE "glemuthumbnail.json")
  Q_INTERFACES(KPluginFactory)

 public:
  GlemuThumbnailFactory();
};
