#include "ScreenFit.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace screenfit {

QRect ScreensBox(const QList<QRect>& screens) {
  QRect box;
  for (const QRect& area : screens) box |= area;
  return box.isEmpty() ? QRect(0, 0, 1024, 768) : box;
}

QList<QRect> AvailableAreas() {
  QList<QRect> areas;
  for (const QScreen* screen : QGuiApplication::screens()) areas << screen->availableGeometry();
  return areas;
}

int FitWidth(int width, const QList<QRect>& screens) {
  return std::clamp(width, 0, ScreensBox(screens).width());
}

int FitHeight(int height, const QList<QRect>& screens) {
  return std::clamp(height, 0, ScreensBox(screens).height());
}

QSize FitSize(QSize size, const QList<QRect>& screens) {
  return QSize(FitWidth(size.width(), screens), FitHeight(size.height(), screens));
}

QRect AreaFor(const QRect& frame, const QList<QRect>& areas) {
  QRect best;
  qint64 bestOverlap = 0, bestDistance = -1;
  for (const QRect& area : areas) {
    const QRect overlap = area & frame;
    const qint64 size = qint64(overlap.width()) * overlap.height();
    if (!overlap.isEmpty() && size > bestOverlap) {
      best = area;
      bestOverlap = size;
    }
  }
  if (bestOverlap > 0) return best;
  for (const QRect& area : areas) {
    const qint64 distance = (QPoint(area.center()) - frame.center()).manhattanLength();
    if (bestDistance < 0 || distance < bestDistance) {
      best = area;
      bestDistance = distance;
    }
  }
  return best;
}

QRect FitFrame(const QRect& frame, const QRect& area) {
  if (area.isEmpty()) return frame;
  const int width = std::clamp(frame.width(), 0, area.width());
  const int height = std::clamp(frame.height(), 0, area.height());
  const int left = std::clamp(frame.left(), area.left(), area.right() + 1 - width);
  const int top = std::clamp(frame.top(), area.top(), area.bottom() + 1 - height);
  return QRect(left, top, width, height);
}

}  // namespace screenfit
