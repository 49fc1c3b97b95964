// A private X display for tests that need a real window manager: Xvfb on a
// display number of its own (chosen by Xvfb through -displayfd, so parallel
// runs never clash) with openbox managing it, and xdotool to move the mouse
// and press keys as a user does.
//
// main() (XSession.cpp) starts the session before the QApplication, which
// then talks to it through the xcb platform. Without Xvfb or openbox every
// test is skipped with a message (XSession::SkipReason).
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace XSession {

// Empty when the session runs; otherwise why it does not.
QString SkipReason();

// Runs xdotool with these arguments, handling Qt's events meanwhile, and
// gives its standard output. Bounded: a stuck call fails after 10 seconds.
QString Xdo(const QStringList& args);

// Mouse gestures in screen coordinates, each step followed by event
// handling, as a user's hand moves.
void Click(QPoint screen);
void Drag(QPoint from, QPoint to, int steps = 12);

// Handles events for the given time (the window manager answers
// asynchronously).
void Wait(int ms);
// Handles events until cond holds or ms have passed; the result of cond.
bool WaitFor(const std::function<bool()>& cond, int ms = 3000);

// The managed top-level windows, bottom to top, by X window id
// (_NET_CLIENT_LIST_STACKING of the window manager).
QList<unsigned long> Stacking();
// The X window id of a top-level widget.
unsigned long WindowId(const QWidget* w);
// Where the X server has a top-level widget's window with its window
// manager's frame: the toolkit's own idea of a window's place can lag
// behind it, or be wrong for a while.
QRect FrameGeometry(const QWidget* w);

// Saves a screenshot of the whole display under /tmp (for a look when a
// test fails) and gives its path.
QString Screenshot(const QString& name);

}  // namespace XSession
