// Stored sizes brought to the screens before they are used. A desktop file
// may hold any integer, and a window costs its size in memory (its backing
// store takes four bytes a pixel), so no stored extent may go beyond what
// the screens together show: their bounding box.
#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace screenfit {

// The bounding box of the screens' available areas (a window may span
// screens side by side); without screens, 1024 x 768 at the origin.
QRect ScreensBox(const QList<QRect>& screens);
// The available areas of the screens the application knows now.
QList<QRect> AvailableAreas();
// Each extent within 0 and the box's.
QSize FitSize(QSize size, const QList<QRect>& screens);
int FitWidth(int width, const QList<QRect>& screens);
int FitHeight(int height, const QList<QRect>& screens);

// The area of the screen a window's frame belongs on: the one it overlaps
// most, or the nearest when it overlaps none; an empty rectangle without
// areas.
QRect AreaFor(const QRect& frame, const QList<QRect>& areas);
// A window's frame brought onto an area: no larger than the area, and moved
// the least that puts it wholly inside (a frame that fits stays where it
// is). An empty area leaves the frame as it is.
QRect FitFrame(const QRect& frame, const QRect& area);

}  // namespace screenfit
