#include "RecentPlaces.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <iterator>
#include <utility>

#include "IniFile.h"

namespace {

const QString kRecentProjects = QStringLiteral("RecentProjects");
const QString kRecentFiles = QStringLiteral("RecentFiles");
const QString kLastFolders = QStringLiteral("LastFolders");
const QString kCount = QStringLiteral("Count");
const QString kItem = QStringLiteral("Item");

// The settings keys of the dialogs, one row each, in TDialogFolder order.
const char* const kFolderKeys[] = {"OpenFile",    "SaveFile",          "AddToProject",     "OpenProject",
                                   "SaveProject", "LoadEditorProfile", "SaveEditorProfile"};
static_assert(std::size(kFolderKeys) == std::size_t(TDialogFolder::SaveEditorProfile) + 1,
              "one settings key per remembered dialog");

QString FolderKey(TDialogFolder dialog) { return QString::fromLatin1(kFolderKeys[std::size_t(dialog)]); }

QString Absolute(const QString& path) {
  return path.isEmpty() ? path : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

QStringList WithRecent(const QStringList& list, const QString& path, int max) {
  if (path.isEmpty()) return list.mid(0, std::max(max, 0));
  QStringList result{path};
  for (const QString& item : list) {
    if (result.size() >= max) break;
    if (item != path) result << item;
  }
  return result.mid(0, std::max(max, 0));
}

TRecentPlaces::TRecentPlaces(QString settingsFileName) : settingsFileName_(std::move(settingsFileName)) {}

QStringList TRecentPlaces::Read(const QString& section) const {
  const TIniFile ini(settingsFileName_, TIniFile::Buffered);
  const int count = std::clamp(ini.ReadInteger(section, kCount, 0), 0, INT_MAX);
  // The section's own keys, not Count lookups: a count of two billion costs
  // what the section holds.
  QStringList items;
  QList<QPair<int, QString>> found;
  for (const auto& [key, value] : ini.ReadSectionValues(section)) {
    if (!key.startsWith(kItem, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int index = key.mid(kItem.size()).toInt(&ok);
    if (!ok || index < 0 || index >= count || value.isEmpty() || value.size() > PATH_MAX) continue;
    found.append({index, value});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [index, value] : found) {
    if (items.size() >= kMaxRecent) break;
    if (!items.contains(value)) items << value;
  }
  return items;
}

void TRecentPlaces::Write(const QString& section, const QStringList& items) {
  QDir().mkpath(QFileInfo(settingsFileName_).absolutePath());
  TIniFile ini(settingsFileName_, TIniFile::Buffered);
  ini.EraseSection(section);
  ini.WriteInteger(section, kCount, int(items.size()));
  for (int i = 0; i < items.size(); ++i) ini.WriteString(section, kItem + QString::number(i), items[i]);
  ini.Flush();
}

QStringList TRecentPlaces::Projects() const { return Read(kRecentProjects); }

QStringList TRecentPlaces::Files() const { return Read(kRecentFiles); }

void TRecentPlaces::AddProject(const QString& path) {
  if (!path.isEmpty()) Write(kRecentProjects, WithRecent(Projects(), Absolute(path), kMaxRecent));
}

void TRecentPlaces::AddFile(const QString& path) {
  if (!path.isEmpty()) Write(kRecentFiles, WithRecent(Files(), Absolute(path), kMaxRecent));
}

void TRecentPlaces::RemoveProject(const QString& path) {
  QStringList items = Projects();
  if (items.removeAll(path) > 0) Write(kRecentProjects, items);
}

void TRecentPlaces::RemoveFile(const QString& path) {
  QStringList items = Files();
  if (items.removeAll(path) > 0) Write(kRecentFiles, items);
}

void TRecentPlaces::ClearProjects() { Write(kRecentProjects, {}); }

void TRecentPlaces::ClearFiles() { Write(kRecentFiles, {}); }

QString TRecentPlaces::Folder(TDialogFolder dialog) const {
  const QString folder = TIniFile(settingsFileName_).ReadString(kLastFolders, FolderKey(dialog), QString());
  return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QString();
}

void TRecentPlaces::ChoseIn(TDialogFolder dialog, const QString& chosenPath) {
  if (chosenPath.isEmpty()) return;
  const QString folder = QFileInfo(Absolute(chosenPath)).absolutePath();
  QDir().mkpath(QFileInfo(settingsFileName_).absolutePath());
  TIniFile(settingsFileName_).WriteString(kLastFolders, FolderKey(dialog), folder);
}
