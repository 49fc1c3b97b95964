// The splash window (start-up and the about box): a picture, a status line
// and the IDE's version. A click closes it; one IDE-wide reference names the
// splash open now. The start-up splash stands over the screen only while the
// IDE loads: it closes when the main window is first painted (or, for a
// window that is never painted, at the hide timer's tick), and never an
// about box with it.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QLabel;
class QTimer;

class TfrmSplash : public QWidget {
  Q_OBJECT

 public:
  // owner: none for the start-up splash, the main window for the about box.
  explicit TfrmSplash(QWidget* owner = nullptr);
  ~TfrmSplash() override;

  // The eight quips the status line starts with (each at most 45
  // characters).
  static const QStringList& Quips();

  QLabel* imgBack = nullptr;
  QLabel* lblStatus = nullptr;
  QLabel* lblVersion = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void imgBackClick() { close(); }
};

// The splash open now, or none. Closing any splash clears it.
extern QPointer<TfrmSplash> SplashWindow;

// Shows text on the splash's status line and paints it at once; nothing
// without a splash.
void SetSplashStatus(const QString& text);
// Closes the start-up splash when it is still open; an about box stays.
void CloseStartupSplash();
// tmrHideSplash's tick: the timer stops, then the start-up splash closes.
void tmrHideSplashTimer(QTimer* timer);
// The start-up splash: no owner, shown and painted at once; it becomes the
// splash reference.
TfrmSplash* ShowStartupSplash();
// The about box: a new splash owned by owner, shown as its pop-up (Escape,
// a click outside it or another window closes it); it becomes the splash
// reference.
TfrmSplash* ShowAboutBox(QWidget* owner);

// Version flags (the file flags of a version resource).
enum : unsigned {
  kVersionDebug = 0x01,
  kVersionPreRelease = 0x02,
  kVersionPatched = 0x04,
  kVersionPrivateBuild = 0x08,
  kVersionInfoInferred = 0x10,
  kVersionSpecialBuild = 0x20,
};

// "major.minor.release.build" followed by a suffix for every flag set, in
// the order of the flag bits; other bits add nothing.
QString GetVersionText(int major, int minor, int release, int build, unsigned flags);
// The IDE's own version, compiled in.
QString GetVersionText();
