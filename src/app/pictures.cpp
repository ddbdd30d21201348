#include "app/pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace glemu {
namespace {

constexpr int kSide = 24;
const QColor kInk(40, 60, 100);
const QColor kPaper(250, 250, 245);
const QColor kAccent(70, 130, 200);
const QColor kFolder(230, 190, 80);

void DrawMonitor(QPainter& p) {
  p.setBrush(kAccent);
  p.drawRoundedRect(QRectF(3, 4, 18, 12), 1.5, 1.5);
  p.setBrush(kInk);
  p.drawRect(QRectF(10, 16, 4, 3));
  p.drawRect(QRectF(7, 19, 10, 2));
}

void DrawComputer(QPainter& p) {
  p.setBrush(QColor(200, 200, 200));
  p.drawRect(QRectF(7, 3, 10, 18));
  p.setBrush(kAccent);
  p.drawRect(QRectF(9, 6, 6, 2));
  p.drawEllipse(QRectF(11, 15, 2, 2));
}

void DrawNetwork(QPainter& p) {
  p.drawLine(QPointF(12, 6), QPointF(5, 18));
  p.drawLine(QPointF(12, 6), QPointF(19, 18));
  p.drawLine(QPointF(5, 18), QPointF(19, 18));
  p.setBrush(kAccent);
  for (const QPointF centre : {QPointF(12, 6), QPointF(5, 18), QPointF(19, 18)}) {
    p.drawEllipse(centre, 3.0, 3.0);
  }
}

void DrawFolder(QPainter& p, bool with_page) {
  p.setBrush(kFolder);
  QPainterPath folder;
  folder.moveTo(3, 7);
  folder.lineTo(9, 7);
  folder.lineTo(11, 9);
  folder.lineTo(21, 9);
  folder.lineTo(21, 20);
  folder.lineTo(3, 20);
  folder.closeSubpath();
  p.drawPath(folder);
  if (with_page) {
    p.setBrush(kPaper);
    p.drawRect(QRectF(8, 4, 9, 11));
    p.drawLine(QPointF(10, 7), QPointF(15, 7));
    p.drawLine(QPointF(10, 10), QPointF(15, 10));
  }
}

void DrawTree(QPainter& p) {
  p.drawLine(QPointF(6, 6), QPointF(6, 18));
  p.drawLine(QPointF(6, 12), QPointF(11, 12));
  p.drawLine(QPointF(6, 18), QPointF(11, 18));
  p.setBrush(kFolder);
  for (const double y : {3.0, 9.0, 15.0}) {
    p.drawRect(QRectF(y == 3.0 ? 3 : 11, y, 9, 6));
  }
}

void DrawGear(QPainter& p) {
  p.setBrush(kAccent);
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(12, 12);
    p.rotate(45.0 * i);
    p.drawRect(QRectF(-1.5, -10, 3, 5));
    p.restore();
  }
  p.drawEllipse(QPointF(12, 12), 6.5, 6.5);
  p.setBrush(kPaper);
  p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
}

void DrawButtonGlyph(QPainter& p, const QString& button) {
  if (button == QLatin1String("MB1")) {
    DrawMonitor(p);
  } else if (button == QLatin1String("MB2")) {
    DrawComputer(p);
  } else if (button == QLatin1String("MB3")) {
    DrawNetwork(p);
  } else if (button == QLatin1String("MB4")) {
    DrawFolder(p, true);
  } else if (button == QLatin1String("MB5")) {
    DrawTree(p);
  } else {
    DrawGear(p);
  }
}

QPixmap Square(const QString& button, bool grey, bool down, QPointF shift) {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  if (down) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 60));
    p.drawRoundedRect(QRectF(0, 0, kSide, kSide), 3, 3);
  }
  p.translate(shift);
  p.setPen(QPen(grey ? QColor(150, 150, 150) : kInk, 1.2));
  DrawButtonGlyph(p, button);
  p.end();
  if (grey) {
    QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const int g = qGray(row[x]);
        row[x] = qRgba(g, g, g, qAlpha(row[x]) / 2);
      }
    }
    return QPixmap::fromImage(image);
  }
  return pixmap;
}

// A file-type badge: the extension in a rounded label, struck through when up.
QPixmap Badge(const QString& text, bool grey, bool down, QPointF shift) {
  QPixmap pixmap(56, 24);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.translate(shift);
  const QColor ink = grey ? QColor(160, 160, 160) : kInk;
  p.setPen(QPen(ink, 1.2));
  p.setBrush(down && !grey ? kFolder : kPaper);
  p.drawRoundedRect(QRectF(2, 2, 52, 20), 4, 4);
  QFont font = p.font();
  font.setBold(true);
  font.setPixelSize(12);
  p.setFont(font);
  p.drawText(QRectF(2, 2, 52, 20), Qt::AlignCenter, text);
  if (!down) {
    p.setPen(QPen(QColor(190, 60, 60, grey ? 90 : 200), 1.6));
    p.drawLine(QPointF(6, 19), QPointF(50, 5));
  }
  return pixmap;
}

QPixmap TogglePixmap(const QString& button, bool grey, bool down, QPointF shift) {
  if (button == QLatin1String("SB1")) {
    return Badge(QStringLiteral(".XAR"), grey, down, shift);
  }
  if (button == QLatin1String("SB2")) {
    return Badge(QStringLiteral(".CMX"), grey, down, shift);
  }
  if (button == QLatin1String("SB3")) {
    return Badge(QStringLiteral(".AI"), grey, down, shift);
  }
  return Square(button, grey, down, shift);
}

}  // namespace

QIcon PushButtonPicture(const QString& button, const QString& theme_name) {
  QIcon own(Square(button, false, false, {}));
  own.addPixmap(Square(button, true, false, {}), QIcon::Disabled);
  return QIcon::fromTheme(theme_name, own);
}

QIcon TogglePictures(const QString& button) {
  QIcon icon;
  icon.addPixmap(TogglePixmap(button, false, false, {}), QIcon::Normal, QIcon::Off);
  icon.addPixmap(TogglePixmap(button, true, false, {}), QIcon::Disabled, QIcon::Off);
  icon.addPixmap(TogglePixmap(button, true, true, {}), QIcon::Disabled, QIcon::On);
  icon.addPixmap(TogglePixmap(button, false, false, {1, 1}), QIcon::Active, QIcon::Off);
  icon.addPixmap(TogglePixmap(button, false, true, {}), QIcon::Normal, QIcon::On);
  icon.addPixmap(TogglePixmap(button, false, true, {1, 1}), QIcon::Active, QIcon::On);
  return icon;
}

QIcon ProgramIcon() {
  QPixmap pixmap(48, 48);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(kInk, 2));
  p.setBrush(kPaper);
  p.drawRoundedRect(QRectF(3, 3, 42, 42), 5, 5);
  p.setPen(Qt::NoPen);
  const QColor cells[] = {kAccent, kFolder, QColor(200, 80, 80), QColor(90, 170, 110)};
  for (int i = 0; i < 4; ++i) {
    p.setBrush(cells[i]);
    const int column = i % 2;
    const int row = i / 2;
    p.drawRect(QRectF(9 + 16 * column, 9 + 16 * row, 14, 14));
  }
  return QIcon(pixmap);
}

}  // namespace glemu
