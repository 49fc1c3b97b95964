#include "ActionGlyphs.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>

namespace {

using Draw = std::function<void(QPainter&)>;

// Glyphs are drawn on a 16 x 16 grid and rendered at 16 and 32 pixels.
QIcon Render(const Draw& draw) {
  QIcon icon;
  for (int size : {16, 32}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    draw(p);
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

const QColor kInk(40, 40, 48);
const QPen kOutline(kInk, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);

void Page(QPainter& p, const QRectF& r, const QColor& fill = Qt::white) {
  QPainterPath path;
  const qreal fold = 3.5;
  path.moveTo(r.left(), r.top());
  path.lineTo(r.right() - fold, r.top());
  path.lineTo(r.right(), r.top() + fold);
  path.lineTo(r.right(), r.bottom());
  path.lineTo(r.left(), r.bottom());
  path.closeSubpath();
  p.setPen(kOutline);
  p.setBrush(fill);
  p.drawPath(path);
  p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
  p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void TextLines(QPainter& p, const QRectF& r, int count) {
  p.setPen(QPen(QColor(120, 120, 140), 1.0));
  for (int i = 0; i < count; ++i) {
    const qreal y = r.top() + 2.5 + i * 2.5;
    if (y > r.bottom() - 1) break;
    p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
  }
}

void Floppy(QPainter& p, const QRectF& r) {
  p.setPen(kOutline);
  p.setBrush(QColor(52, 96, 180));
  p.drawRoundedRect(r, 1.2, 1.2);
  p.setBrush(Qt::white);
  p.drawRect(QRectF(r.left() + r.width() * 0.2, r.top(), r.width() * 0.6, r.height() * 0.42));
  p.setBrush(QColor(200, 200, 210));
  p.drawRect(QRectF(r.left() + r.width() * 0.28, r.bottom() - r.height() * 0.32, r.width() * 0.44,
                    r.height() * 0.32));
}

void CurvedArrow(QPainter& p, bool left, const QColor& colour) {
  p.save();
  if (!left) {
    p.translate(16, 0);
    p.scale(-1, 1);
  }
  QPainterPath arc;
  arc.moveTo(4, 7);
  arc.cubicTo(6, 3, 13, 3, 13, 9);
  arc.cubicTo(13, 12, 11, 13, 9, 13);
  p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
  p.setBrush(Qt::NoBrush);
  p.drawPath(arc);
  QPolygonF head({QPointF(1.5, 4.0), QPointF(7.5, 5.0), QPointF(3.0, 10.0)});
  p.setPen(Qt::NoPen);
  p.setBrush(colour);
  p.drawPolygon(head);
  p.restore();
}

void Magnifier(QPainter& p, qreal x, qreal y, qreal r) {
  p.setPen(QPen(kInk, 1.4));
  p.setBrush(QColor(210, 230, 255));
  p.drawEllipse(QPointF(x, y), r, r);
  p.setPen(QPen(QColor(120, 80, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
  const qreal d = r * 0.72;
  p.drawLine(QPointF(x + d, y + d), QPointF(x + d + 4.2, y + d + 4.2));
}

const QHash<QString, Draw>& Glyphs() {
  static const QHash<QString, Draw> glyphs = {
      {QStringLiteral("atnNew"),
       [](QPainter& p) {
         Page(p, QRectF(3.5, 1.5, 9, 13));
         p.setPen(QPen(QColor(230, 170, 0), 1.3));
         p.drawLine(QPointF(11, 10), QPointF(15, 14));
         p.drawLine(QPointF(15, 10), QPointF(11, 14));
         p.drawLine(QPointF(13, 9.5), QPointF(13, 14.5));
       }},
      {QStringLiteral("atnOpen"),
       [](QPainter& p) {
         p.setPen(kOutline);
         p.setBrush(QColor(214, 170, 60));
         QPainterPath back;
         back.moveTo(1.5, 3.5);
         back.lineTo(6, 3.5);
         back.lineTo(7.5, 5);
         back.lineTo(13.5, 5);
         back.lineTo(13.5, 13.5);
         back.lineTo(1.5, 13.5);
         back.closeSubpath();
         p.drawPath(back);
         p.setBrush(QColor(246, 206, 96));
         QPolygonF front({QPointF(3.5, 7.5), QPointF(15, 7.5), QPointF(13, 13.5), QPointF(1.5, 13.5)});
         p.drawPolygon(front);
       }},
      {QStringLiteral("atnSave"), [](QPainter& p) { Floppy(p, QRectF(2, 2, 12, 12)); }},
      {QStringLiteral("atnSaveAll"),
       [](QPainter& p) {
         Floppy(p, QRectF(1, 1, 9.5, 9.5));
         Floppy(p, QRectF(5.5, 5.5, 9.5, 9.5));
       }},
      {QStringLiteral("atnUndo"), [](QPainter& p) { CurvedArrow(p, true, QColor(30, 90, 170)); }},
      {QStringLiteral("atnRedo"), [](QPainter& p) { CurvedArrow(p, false, QColor(30, 90, 170)); }},
      {QStringLiteral("atnCut"),
       [](QPainter& p) {
         p.setPen(QPen(QColor(90, 90, 100), 1.4, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(5, 1.5), QPointF(10.5, 10));
         p.drawLine(QPointF(11, 1.5), QPointF(5.5, 10));
         p.setPen(QPen(QColor(190, 30, 30), 1.4));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QPointF(4.5, 12), 2.6, 2.6);
         p.drawEllipse(QPointF(11.5, 12), 2.6, 2.6);
       }},
      {QStringLiteral("atnCopy"),
       [](QPainter& p) {
         Page(p, QRectF(1.5, 1.5, 8.5, 10.5));
         TextLines(p, QRectF(1.5, 1.5, 8.5, 10.5), 3);
         Page(p, QRectF(6, 4.5, 8.5, 10.5));
         TextLines(p, QRectF(6, 4.5, 8.5, 10.5), 3);
       }},
      {QStringLiteral("atnPaste"),
       [](QPainter& p) {
         p.setPen(kOutline);
         p.setBrush(QColor(170, 120, 60));
         p.drawRoundedRect(QRectF(2, 2.5, 10, 12), 1.2, 1.2);
         p.setBrush(QColor(200, 200, 210));
         p.drawRect(QRectF(4.5, 1, 5, 3));
         Page(p, QRectF(6.5, 6, 8, 9));
         TextLines(p, QRectF(6.5, 6, 8, 9), 2);
       }},
      {QStringLiteral("atnFind"), [](QPainter& p) { Magnifier(p, 6.5, 6.5, 4.5); }},
      {QStringLiteral("atnReplace"),
       [](QPainter& p) {
         Magnifier(p, 5.5, 5.5, 4.0);
         p.setPen(QPen(QColor(200, 40, 40), 1.5, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(9.5, 2.5), QPointF(15, 2.5));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(200, 40, 40));
         p.drawPolygon(QPolygonF({QPointF(15.5, 2.5), QPointF(12.5, 0.5), QPointF(12.5, 4.5)}));
       }},
      {QStringLiteral("atnDebugGo"),
       [](QPainter& p) {
         p.setPen(QPen(QColor(20, 100, 30), 1.0));
         p.setBrush(QColor(40, 170, 60));
         p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(13.5, 8), QPointF(4, 14)}));
       }},
      {QStringLiteral("atnDebugTrace"),
       [](QPainter& p) {
         p.setPen(QPen(kInk, 1.0));
         for (qreal y : {3.0, 13.5}) p.drawLine(QPointF(9, y), QPointF(15, y));
         p.setPen(QPen(QColor(30, 90, 170), 2.0, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(4, 2), QPointF(4, 9));
         p.drawLine(QPointF(4, 9), QPointF(9, 9));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(30, 90, 170));
         p.drawPolygon(QPolygonF({QPointF(12.5, 9), QPointF(8.5, 5.5), QPointF(8.5, 12.5)}));
       }},
      {QStringLiteral("atnDebugStep"),
       [](QPainter& p) {
         QPainterPath arc;
         arc.moveTo(2.5, 11);
         arc.cubicTo(3, 2, 12, 2, 12.5, 9);
         p.setPen(QPen(QColor(30, 90, 170), 2.0, Qt::SolidLine, Qt::RoundCap));
         p.setBrush(Qt::NoBrush);
         p.drawPath(arc);
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(30, 90, 170));
         p.drawPolygon(QPolygonF({QPointF(12.5, 13), QPointF(9, 8.5), QPointF(15.5, 8.5)}));
         p.setBrush(kInk);
         p.drawEllipse(QPointF(7.5, 13), 1.6, 1.6);
       }},
      {QStringLiteral("atnDebugStepOut"),
       [](QPainter& p) {
         // An arrow climbing out of the bracket of a function body.
         p.setPen(QPen(kInk, 1.0));
         p.drawLine(QPointF(2.5, 6), QPointF(2.5, 14));
         p.drawLine(QPointF(2.5, 14), QPointF(6, 14));
         p.setPen(QPen(QColor(30, 90, 170), 2.0, Qt::SolidLine, Qt::RoundCap));
         p.drawLine(QPointF(6, 10), QPointF(12, 4.5));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(30, 90, 170));
         p.drawPolygon(QPolygonF({QPointF(14.5, 2), QPointF(8.5, 3), QPointF(13.5, 8)}));
       }},
      {QStringLiteral("atnDebugReset"),
       [](QPainter& p) {
         p.setPen(QPen(QColor(130, 20, 20), 1.0));
         p.setBrush(QColor(200, 40, 40));
         p.drawRoundedRect(QRectF(3, 3, 10, 10), 1.5, 1.5);
       }},
  };
  return glyphs;
}

}  // namespace

QIcon ActionGlyph(const QString& name) {
  const auto it = Glyphs().find(name);
  if (it == Glyphs().end()) return QIcon();
  return Render(it.value());
}
