#include "IDEDesktop.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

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

void TIDEDesktop::ReadMainWindowBounds() {
  if (!MainWindow) return;
  // A window placed while it is being shown is framed by the window manager
  // afterwards; until it moves, the toolkit takes the place given for the
  // client area and so reports a frame above and left of the real one. A
  // window that stands where it was put keeps the bounds it was given.
  if (MainWindow->geometry() != appliedGeometry_) {
    Left = MainWindow->x();
    Top = MainWindow->y();
  }
  Width = MainWindow->width();
  Height = MainWindow->height();
}

void TIDEDesktop::ApplyMainWindowBounds() {
  if (!MainWindow) return;
  // A window that would start off the screen is moved onto it, its title bar
  // first: the top-left corner within the screen's available area, and at
  // least kMinOnScreen pixels of it inside on the right and at the bottom.
  constexpr int kMinOnScreen = 100;
  const QScreen* screen = QGuiApplication::screenAt(QPoint(Left, Top));
  if (!screen) screen = MainWindow->screen();
  if (screen) {
    const QRect area = screen->availableGeometry();
    Left = std::clamp(Left, area.left(), std::max(area.left(), area.right() + 1 - kMinOnScreen));
    Top = std::clamp(Top, area.top(), std::max(area.top(), area.bottom() + 1 - kMinOnScreen));
  }
  // No larger than the screens: a stored size of two billion pixels would
  // cost gigabytes before the window manager cut it down.
  const QList<QRect> screens = screenfit::AvailableAreas();
  Width = screenfit::FitWidth(Width, screens);
  Height = screenfit::FitHeight(Height, screens);
  MainWindow->move(Left, Top);
  MainWindow->resize(Width, Height);
  appliedGeometry_ = MainWindow->geometry();
  frameChecked_ = false;
}

void TIDEDesktop::KeepFrameOnScreen() {
  if (!MainWindow || frameChecked_ || !MainWindow->isVisible()) return;
  const QRect frame = MainWindow->frameGeometry();
  if (frame == MainWindow->geometry()) return;  // not framed yet
  frameChecked_ = true;
  const QScreen* screen = MainWindow->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QPoint onScreen(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
  if (onScreen == frame.topLeft()) return;
  // A window placed by its client area before it was framed: the kept
  // bounds stay as they were read, so a restart places it the same way.
  const bool atApplied = MainWindow->geometry() == appliedGeometry_;
  MainWindow->move(onScreen);
  if (atApplied) appliedGeometry_ = MainWindow->geometry();
}
