#include "IDEDesktop.h"

#include <QWidget>

#include <memory>
#include <stdexcept>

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
  file->SetProjectFile(Project.Files().Add(file->FileName()));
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
    Project.RemoveFile(file->ProjectFile());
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

void TIDEDesktop::ReadMainWindowBounds() {
  if (!MainWindow) return;
  Left = MainWindow->x();
  Top = MainWindow->y();
  Width = MainWindow->width();
  Height = MainWindow->height();
}

void TIDEDesktop::ApplyMainWindowBounds() const {
  if (!MainWindow) return;
  MainWindow->move(Left, Top);
  MainWindow->resize(Width, Height);
}
