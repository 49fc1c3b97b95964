#include "Glyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace glyphs {

namespace {

QPixmap Blank(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  return pm;
}

}  // namespace

QIcon ProjectNode() {
  QPixmap pm = Blank(16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // A folder.
  p.setPen(QColor(120, 90, 20));
  p.setBrush(QColor(240, 200, 80));
  p.drawRect(QRectF(1.5, 4.5, 13, 9));
  p.drawRect(QRectF(1.5, 2.5, 5, 2));
  return QIcon(pm);
}

QIcon FileNode() {
  QPixmap pm = Blank(16);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // A sheet with a folded corner and two lines of text.
  QPainterPath sheet;
  sheet.moveTo(3.5, 1.5);
  sheet.lineTo(9.5, 1.5);
  sheet.lineTo(12.5, 4.5);
  sheet.lineTo(12.5, 14.5);
  sheet.lineTo(3.5, 14.5);
  sheet.closeSubpath();
  p.setPen(QColor(80, 80, 110));
  p.setBrush(Qt::white);
  p.drawPath(sheet);
  p.drawLine(QPointF(9.5, 1.5), QPointF(9.5, 4.5));
  p.drawLine(QPointF(9.5, 4.5), QPointF(12.5, 4.5));
  p.setPen(QColor(60, 90, 180));
  p.drawLine(QPointF(5, 8), QPointF(11, 8));
  p.drawLine(QPointF(5, 11), QPointF(10, 11));
  return QIcon(pm);
}

QIcon Evaluate() {
  QPixmap pm = Blank(24);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // A magnifying glass over "x=".
  p.setPen(QPen(QColor(40, 60, 140), 2));
  p.setBrush(QColor(200, 220, 255, 160));
  p.drawEllipse(QRectF(3, 3, 12, 12));
  p.setPen(QPen(QColor(90, 60, 30), 3, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(14, 14), QPointF(21, 21));
  QFont f = p.font();
  f.setPixelSize(8);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(20, 20, 20));
  p.drawText(QRectF(3, 3, 12, 12), Qt::AlignCenter, QStringLiteral("x="));
  return QIcon(pm);
}

QPixmap SplashPicture(const QSize& size) {
  QPixmap pm(size);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient sky(0, 0, 0, size.height());
  sky.setColorAt(0, QColor(22, 46, 88));
  sky.setColorAt(0.75, QColor(70, 120, 170));
  sky.setColorAt(1, QColor(210, 225, 240));
  p.fillRect(pm.rect(), sky);
  // A kestrel's outline: two swept wings and a tail.
  QPainterPath bird;
  const qreal cx = size.width() * 0.72;
  const qreal cy = size.height() * 0.30;
  bird.moveTo(cx - 70, cy - 10);
  bird.quadTo(cx - 30, cy - 5, cx, cy + 12);
  bird.quadTo(cx + 30, cy - 5, cx + 70, cy - 18);
  bird.quadTo(cx + 30, cy + 8, cx + 6, cy + 22);
  bird.lineTo(cx + 4, cy + 48);
  bird.lineTo(cx - 4, cy + 48);
  bird.lineTo(cx - 6, cy + 22);
  bird.quadTo(cx - 30, cy + 8, cx - 70, cy - 10);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(235, 180, 90));
  p.drawPath(bird);
  // Title.
  QFont title(QStringLiteral("Arial"));
  title.setPixelSize(34);
  title.setBold(true);
  p.setFont(title);
  p.setPen(Qt::white);
  p.drawText(QRect(28, 120, size.width() - 40, 40), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Kestrin"));
  QFont sub(QStringLiteral("Arial"));
  sub.setPixelSize(17);
  p.setFont(sub);
  p.drawText(QRect(30, 160, size.width() - 40, 26), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("Development Studio for PHP"));
  // The white strip the status and version lines sit on.
  p.fillRect(QRect(0, 236, size.width(), size.height() - 236), Qt::white);
  p.setPen(QColor(70, 120, 170));
  p.drawLine(0, 236, size.width(), 236);
  return pm;
}

}  // namespace glyphs
