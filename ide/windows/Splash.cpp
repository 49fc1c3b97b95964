#include "Splash.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>

#include "Glyphs.h"

QPointer<TfrmSplash> SplashWindow;

namespace {

// The start-up splash while it is open (an about box may be the splash
// reference meanwhile).
QPointer<TfrmSplash> startupSplash;

QLabel* SplashLabel(QWidget* parent, const QRect& geometry, int pixelSize, Qt::Alignment align) {
  auto* label = new QLabel(parent);
  label->setGeometry(geometry);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixelSize);
  label->setFont(font);
  QPalette p = label->palette();
  p.setColor(QPalette::Window, Qt::white);
  p.setColor(QPalette::WindowText, Qt::gray);
  label->setPalette(p);
  label->setAutoFillBackground(true);
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

const QStringList& TfrmSplash::Quips() {
  static const QStringList quips{
      QStringLiteral("Counting the dollar signs..."),        QStringLiteral("Polishing the semicolons..."),
      QStringLiteral("Teaching the parser some manners..."), QStringLiteral("Untangling nested brackets..."),
      QStringLiteral("Warming up the debugger..."),          QStringLiteral("Feeding the elephant..."),
      QStringLiteral("Sorting functions alphabetically..."), QStringLiteral("Reticulating include paths..."),
  };
  return quips;
}

TfrmSplash::TfrmSplash(QWidget* owner)
    : QWidget(owner, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmSplash"));
  setAttribute(Qt::WA_DeleteOnClose);
  setFixedSize(430, 294);

  imgBack = new QLabel(this);
  imgBack->setObjectName(QStringLiteral("imgBack"));
  imgBack->setGeometry(0, 0, 430, 294);
  imgBack->setPixmap(glyphs::SplashPicture(QSize(430, 294)));

  // The status line reaches to the picture's right margin: every quip and
  // start-up status fits on it whole.
  lblStatus = SplashLabel(this, QRect(54, 244, 368, 18), 16, Qt::AlignLeft);
  lblStatus->setObjectName(QStringLiteral("lblStatus"));
  lblVersion = SplashLabel(this, QRect(214, 278, 212, 13), 11, Qt::AlignRight);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  for (QWidget* w :
       {static_cast<QWidget*>(imgBack), static_cast<QWidget*>(lblStatus), static_cast<QWidget*>(lblVersion)})
    w->installEventFilter(this);

  // FormCreate.
  lblStatus->setText(Quips().at(QRandomGenerator::global()->bounded(int(Quips().size()))));
  lblVersion->setText(GetVersionText());

  if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

TfrmSplash::~TfrmSplash() = default;

void TfrmSplash::closeEvent(QCloseEvent* e) {
  // Whichever splash closes, the reference becomes none.
  SplashWindow = nullptr;
  QWidget::closeEvent(e);
}

void TfrmSplash::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QWidget::keyPressEvent(e);
}

bool TfrmSplash::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    imgBackClick();
    return true;
  }
  return QWidget::eventFilter(watched, e);
}

void SetSplashStatus(const QString& text) {
  if (!SplashWindow) return;
  SplashWindow->lblStatus->setText(text);
  SplashWindow->lblStatus->repaint();
}

void CloseStartupSplash() {
  if (startupSplash) startupSplash->close();
}

void tmrHideSplashTimer(QTimer* timer) {
  if (timer) timer->stop();
  CloseStartupSplash();
}

TfrmSplash* ShowStartupSplash() {
  auto* splash = new TfrmSplash(nullptr);
  SplashWindow = splash;
  startupSplash = splash;
  splash->show();
  splash->repaint();
  return splash;
}

TfrmSplash* ShowAboutBox(QWidget* owner) {
  auto* splash = new TfrmSplash(owner);
  // A pop-up of the main window, not a splash above everything: Escape, a
  // click outside it or another window opening closes it.
  splash->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
  splash->setFocusPolicy(Qt::StrongFocus);
  SplashWindow = splash;
  splash->show();
  return splash;
}

QString GetVersionText(int major, int minor, int release, int build, unsigned flags) {
  static const char* const kSuffixes[] = {" [Debug]",         " [PreRelease]",   " [Patched]",
                                          " [Private Build]", " [InfoInferred]", " [Special Build]"};
  QString text = QStringLiteral("%1.%2.%3.%4").arg(major).arg(minor).arg(release).arg(build);
  for (int bit = 0; bit < 6; ++bit)
    if (flags & (1u << bit)) text += QLatin1String(kSuffixes[bit]);
  return text;
}

QString GetVersionText() {
  return GetVersionText(KESTRIN_VERSION_MAJOR, KESTRIN_VERSION_MINOR, KESTRIN_VERSION_RELEASE,
                        KESTRIN_VERSION_BUILD, KESTRIN_FILE_FLAGS);
}
