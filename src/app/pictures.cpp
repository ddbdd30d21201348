/*
 * Draws the program's icons from SVG resources compiled into it. Each picture is parsed once and
 * its renderer kept in a cache that the drawing functions share. Buttons get pixmaps at the
 * picture's own size, with greyed, tinted or shifted variants filed under the icon modes and
 * states Qt picks from. The program icon is drawn straight to a fixed size.
 */
#include "app/pictures.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <map>
#include <memory>

// The resources live in a static library: they are registered by hand before first use.
static void InitPictureResources() { Q_INIT_RESOURCE(pictures); }

namespace glemu {
namespace {

const QColor kTint(70, 130, 200, 60);

QSvgRenderer& Renderer(const QString& picture) {
  InitPictureResources();
  static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
  auto& renderer = renderers[picture];
  if (!renderer) {
    renderer = std::make_unique<QSvgRenderer>(QStringLiteral(":/pictures/") + picture);
  }
  return *renderer;
}

// The picture at its own size; tinted ground when down, shifted by a pixel when pressed.
QPixmap Draw(const QString& picture, bool tinted, QPointF shift) {
  QSvgRenderer& renderer = Renderer(picture);
  // A renderer that loaded nothing has no valid size; 24 by 24 then gives a blank pixmap.
  const QSize size = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(24, 24);
  QPixmap pixmap(size);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (tinted) {
    p.setPen(Qt::NoPen);
    p.setBrush(kTint);
    p.drawRoundedRect(QRectF(QPointF(0, 0), size), 3, 3);
  }
  // The pixmap does not grow with the shift, so at {1, 1} the picture's last row and column are
  // cut off.
  renderer.render(&p, QRectF(shift, size));
  return pixmap;
}

// Grey and half transparent, for a disabled button.
QPixmap Grey(const QPixmap& pixmap) {
  // This format has 32-bit pixels with unmultiplied alpha, so rows can be read as QRgb and colour
  // and alpha changed independently.
  QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      // Averaging with white lightens the grey: black becomes 127, white stays 255.
      const int g = (qGray(row[x]) + 255) / 2;
      row[x] = qRgba(g, g, g, qAlpha(row[x]) / 2);
    }
  }
  return QPixmap::fromImage(image);
}

// When up and down are the same picture, tint_down is what tells on from off.
QIcon Toggle(const QString& up, const QString& down, bool tint_down) {
  QIcon icon;
  icon.addPixmap(Draw(up, false, {}), QIcon::Normal, QIcon::Off);
  icon.addPixmap(Grey(Draw(up, false, {})), QIcon::Disabled, QIcon::Off);
  icon.addPixmap(Grey(Draw(down, tint_down, {})), QIcon::Disabled, QIcon::On);
  icon.addPixmap(Draw(up, false, {1, 1}), QIcon::Active, QIcon::Off);
  icon.addPixmap(Draw(down, tint_down, {}), QIcon::Normal, QIcon::On);
  icon.addPixmap(Draw(down, tint_down, {1, 1}), QIcon::Active, QIcon::On);
  return icon;
}

}  // namespace

QIcon PushButtonPicture(const QString& picture, const QString& theme_name) {
  QIcon own(Draw(picture, false, {}));
  own.addPixmap(Grey(Draw(picture, false, {})), QIcon::Disabled);
  // The theme's icon wins when it exists; own is only the fallback.
  return QIcon::fromTheme(theme_name, own);
}

QIcon TogglePictures(const QString& picture) { return Toggle(picture, picture, true); }

QIcon TogglePictures(const QString& up_picture, const QString& down_picture) {
  return Toggle(up_picture, down_picture, false);
}

QIcon ProgramIcon() {
  QSvgRenderer& renderer = Renderer(QStringLiteral("glemu.svg"));
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  renderer.render(&p);
  return QIcon(pixmap);
}

}  // namespace glemu
