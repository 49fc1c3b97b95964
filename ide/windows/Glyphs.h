// Pictures drawn at run time: tree images, tool button images, the splash.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace glyphs {

QIcon ProjectNode();  // image 0 of the project tree
QIcon FileNode();     // image 1 of the project tree
QIcon Evaluate();     // the evaluate button
QPixmap SplashPicture(const QSize& size);

}  // namespace glyphs
