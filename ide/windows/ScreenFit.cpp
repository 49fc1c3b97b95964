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

}  // namespace screenfit
