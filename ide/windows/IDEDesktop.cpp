#include "IDEDesktop.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

#include <memory>
#include <stdexcept>

#include "ScreenFit.h"

namespace {

constexpr int kLastUntitled = 999;

}  // namespace

TIDEDesktop::TIDEDesktop() = default;

TIDEDesktop::~TIDEDesktop() {
  // The open files go first: they link to the project's entries.
  Modules.Clear();
}

TIDEFile* TIDEDesktop::AddFile(const QString& path) {
  TIDEFile* file = Modules.Add(std::make_unique<TIDEFile>());
  file->SetFileName(path);
  LinkProjectEntry(file);
  return file;
}

TIDEFile* TIDEDesktop::NewFile() {
  const QString name = FindNewFileName();
  if (name.isEmpty()) throw std::runtime_error("Cannot find new file name");
  TIDEFile* file = Modules.Add(std::make_unique<TIDEFile>());
  file->SetFileName(name + QStringLiteral(".php"));
  file->SetIsNew(true);
  // The entry of a file that exists nowhere yet is no change to save; the
  // file's first Save as is.
  const bool modified = Project.Modified();
  file->SetProjectFile(Project.Files().Add(file->FileName()));
  Project.SetModified(modified);
  return file;
}

QString TIDEDesktop::FindNewFileName() const {
  for (int n = 1; n <= kLastUntitled; ++n) {
    const QString candidate = QStringLiteral("untitled") + QString::number(n);
    if (!IsFileNameInUse(candidate)) return candidate;
  }
  return QString();
}

bool TIDEDesktop::IsFileNameInUse(const QString& name) const {
  return Modules.FindByDisplayName(name) != nullptr || Project.Files().FindByName(name) != nullptr;
}

void TIDEDesktop::CloseFile(TIDEFile* file) {
  if (!file) return;
  const int index = Modules.IndexOf(file);
  if (file->IsNew()) {
    // Its entry came without a change to the project and goes without one.
    if (TProjectFile* entry = file->ProjectFile()) Project.Files().Remove(entry);
    file->SetProjectFile(nullptr);
  }
  if (index >= 0)
    Modules.Delete(index);
  else
    delete file;
}

bool TIDEDesktop::AnyModified() const { return Modules.AnyModified() || Project.Modified(); }

void TIDEDesktop::LinkProjectEntry(TIDEFile* file) const {
  file->SetProjectFile(Project.Files().FindByFileName(file->FileName()));
}

void TIDEDesktop::LinkProjectEntries() const {
  QStringList paths;
  paths.reserve(Modules.Count());
  for (int i = 0; i < Modules.Count(); ++i) paths << Modules.Items(i)->FileName();
  const std::vector<TProjectFile*> entries = Project.Files().FindByFileNames(paths);
  for (int i = 0; i < Modules.Count(); ++i) Modules.Items(i)->SetProjectFile(entries[i]);
}

void TIDEDesktop::MoveTo(const QString& name) {
  if (QFileInfo(name).absolutePath() != QFileInfo(FileName).absolutePath()) relativeModuleNames_.clear();
  FileName = name;
}

namespace {

// The window manager's frame around a window (zero while it has none).
QMargins FrameExtents(const QWidget& w) {
  const QRect frame = w.frameGeometry(), client = w.geometry();
  return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                  frame.bottom() - client.bottom());
}

constexpr Qt::WindowStates kNotPlain = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;

}  // namespace

void TIDEDesktop::ReadMainWindowBounds() {
  if (!MainWindow) return;
  const Qt::WindowStates state = MainWindow->windowState();
  Maximized = state.testFlag(Qt::WindowMaximized);
  if (!(state & kNotPlain)) MainWindowPlaced();
  // Maximised before it was ever placed: the toolkit's bounds of its plain
  // state.
  if (normalBounds_.isNull()) normalBounds_ = MainWindow->normalGeometry();
  Left = normalBounds_.x();
  Top = normalBounds_.y();
  Width = normalBounds_.width();
  Height = normalBounds_.height();
}

void TIDEDesktop::MainWindowPlaced() {
  if (!MainWindow || (MainWindow->windowState() & kNotPlain)) return;
  // pos() is the frame's corner once the window is framed, and the place
  // given before.
  normalBounds_ = QRect(MainWindow->pos(), MainWindow->size());
}

void TIDEDesktop::ApplyMainWindowBounds() {
  if (!MainWindow) return;
  // The plain bounds first; a maximised window takes them back when it is
  // restored.
  if (MainWindow->windowState() & kNotPlain)
    MainWindow->setWindowState(MainWindow->windowState() & ~kNotPlain);
  // A window on the screen knows its frame; one not yet framed is fitted
  // again once it is (KeepFrameOnScreen).
  const bool framed = MainWindow->isVisible() && MainWindow->frameGeometry() != MainWindow->geometry();
  PlaceMainWindow(framed ? FrameExtents(*MainWindow) : QMargins());
  frameChecked_ = framed;
  if (Maximized) MainWindow->setWindowState(MainWindow->windowState() | Qt::WindowMaximized);
}

void TIDEDesktop::PlaceMainWindow(const QMargins& extents) {
  // No larger than the screens: a stored size of two billion pixels would
  // cost gigabytes before the window manager cut it down.
  const QList<QRect> screens = screenfit::AvailableAreas();
  Width = screenfit::FitWidth(Width, screens);
  Height = screenfit::FitHeight(Height, screens);
  const QRect wanted(Left, Top, Width + extents.left() + extents.right(),
                     Height + extents.top() + extents.bottom());
  const QRect frame = screenfit::FitFrame(wanted, screenfit::AreaFor(wanted, screens));
  Left = frame.x();
  Top = frame.y();
  Width = std::max(0, frame.width() - extents.left() - extents.right());
  Height = std::max(0, frame.height() - extents.top() - extents.bottom());
  MainWindow->resize(Width, Height);
  MainWindow->move(Left, Top);
  // Before the window manager has framed the window, the toolkit would
  // take the place for the client area's: the frame is asked for instead.
  if (QWindow* window = MainWindow->windowHandle(); window && extents.isNull())
    window->setFramePosition(QPoint(Left, Top));
  normalBounds_ = QRect(Left, Top, Width, Height);
}

void TIDEDesktop::KeepFrameOnScreen() {
  if (!MainWindow || frameChecked_ || !MainWindow->isVisible()) return;
  if (MainWindow->frameGeometry() == MainWindow->geometry()) return;  // not framed yet
  frameChecked_ = true;
  if (MainWindow->windowState() & kNotPlain) return;  // the window manager's bounds
  const QRect before(MainWindow->pos(), MainWindow->size());
  Left = before.x();
  Top = before.y();
  Width = before.width();
  Height = before.height();
  PlaceMainWindow(FrameExtents(*MainWindow));
}
