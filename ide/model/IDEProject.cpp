#include "IDEProject.h"

#include "IniFile.h"
#include "ModelText.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QPair>

#include <algorithm>
#include <climits>
#include <stdexcept>

namespace {

const QString kProject = QStringLiteral("Project");
const QString kFiles = QStringLiteral("Files");
const QString kFileCount = QStringLiteral("FileCount");
const QString kDescription = QStringLiteral("Description");
const QString kFile = QStringLiteral("File");

// The k of a key "File<k>" (any letter case, k decimal without leading
// zeros, as the keys are written), or -1.
int FileKeyIndex(const QString& key) {
  if (key.size() <= kFile.size() || !key.startsWith(kFile, Qt::CaseInsensitive)) return -1;
  const QStringView digits = QStringView(key).mid(kFile.size());
  if (digits.size() > 1 && digits[0] == u'0') return -1;
  int k = 0;
  for (QChar c : digits) {
    if (c < u'0' || c > u'9') return -1;
    const int digit = c.unicode() - u'0';
    if (k > (INT_MAX - digit) / 10) return -1;
    k = k * 10 + digit;
  }
  return k;
}

}  // namespace

// --- TProjectFile

void TProjectFile::SetFileName(const QString& path) {
  fileName_ = path;
  name_ = model::FileNamePart(path);
}

QString TProjectFile::Path() const {
  if (fileName_.isEmpty() || QDir::isAbsolutePath(fileName_) || !project_ || !project_->HasFileName())
    return fileName_;
  return QDir::cleanPath(QFileInfo(project_->FileName()).absoluteDir().filePath(fileName_));
}

// --- TProjectFileList

TProjectFile* TProjectFileList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index].get();
}

int TProjectFileList::IndexOf(const TProjectFile* entry) const {
  for (int i = 0; i < Count(); ++i)
    if (items_[i].get() == entry) return i;
  return -1;
}

TProjectFile* TProjectFileList::Add(const QString& path) {
  auto entry = std::make_shared<TProjectFile>(project_);
  entry->SetFileName(path);
  items_.push_back(entry);
  if (project_) project_->SetModified(true);
  return entry.get();
}

void TProjectFileList::Delete(int index) {
  Items(index);  // bounds check
  items_.erase(items_.begin() + index);
}

bool TProjectFileList::Remove(const TProjectFile* entry) {
  const int index = IndexOf(entry);
  if (index < 0) return false;
  Delete(index);
  return true;
}

void TProjectFileList::Clear() { items_.clear(); }

TProjectFile* TProjectFileList::FindByName(const QString& name) const {
  for (const auto& entry : items_)
    if (model::SameTextLocale(entry->Name(), name)) return entry.get();
  return nullptr;
}

TProjectFile* TProjectFileList::FindByFileName(const QString& path) const {
  for (const auto& entry : items_)
    if (model::SameTextLocale(entry->FileName(), path)) return entry.get();
  if (!QDir::isAbsolutePath(path)) return nullptr;
  const QString wanted = QDir::cleanPath(path);
  for (const auto& entry : items_)
    if (entry->Path() == wanted) return entry.get();
  return nullptr;
}

std::vector<TProjectFile*> TProjectFileList::FindByFileNames(const QStringList& paths) const {
  // The entries ordered by path, the earliest first among equal paths: the
  // first of a run of equals is what the linear search finds.
  std::vector<std::pair<QCollatorSortKey, int>> byPath;
  byPath.reserve(items_.size());
  for (int i = 0; i < Count(); ++i) byPath.emplace_back(model::SortKeyLocale(items_[i]->FileName()), i);
  std::stable_sort(byPath.begin(), byPath.end(),
                   [](const auto& a, const auto& b) { return a.first.compare(b.first) < 0; });
  // An absolute path not found by name is looked up by the entries' paths.
  QHash<QString, int> byAbsolutePath;  // the earliest entry of each path
  for (int i = Count() - 1; i >= 0; --i) byAbsolutePath.insert(items_[i]->Path(), i);
  std::vector<TProjectFile*> found;
  found.reserve(paths.size());
  for (const QString& path : paths) {
    const QCollatorSortKey key = model::SortKeyLocale(path);
    const auto at = std::lower_bound(
        byPath.begin(), byPath.end(), key,
        [](const auto& entry, const QCollatorSortKey& k) { return entry.first.compare(k) < 0; });
    TProjectFile* entry =
        at != byPath.end() && at->first.compare(key) == 0 ? items_[at->second].get() : nullptr;
    if (!entry && QDir::isAbsolutePath(path)) {
      const auto same = byAbsolutePath.constFind(QDir::cleanPath(path));
      if (same != byAbsolutePath.constEnd()) entry = items_[*same].get();
    }
    found.push_back(entry);
  }
  return found;
}

void TProjectFileList::Sort() {
  // The selection sort's own result (the earliest of equal names is taken,
  // then exchanged with position i), found in n log n: a tournament tree
  // over the positions not placed yet gives the earliest smallest one, and
  // each exchange updates two leaves.
  const int count = Count();
  if (count < 2) return;
  std::vector<QCollatorSortKey> keys;
  keys.reserve(count);
  for (const auto& entry : items_) keys.push_back(model::SortKeyLocale(entry->Name()));
  int leaves = 1;
  while (leaves < count) leaves *= 2;
  constexpr int kPlaced = -1;
  std::vector<int> tree(2 * leaves, kPlaced);
  const auto better = [&](int a, int b) {
    if (a == kPlaced) return b;
    if (b == kPlaced) return a;
    const int order = keys[a].compare(keys[b]);
    return order < 0 || (order == 0 && a < b) ? a : b;
  };
  const auto set = [&](int position, int value) {
    int node = leaves + position;
    tree[node] = value;
    for (node /= 2; node >= 1; node /= 2) tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  };
  for (int i = 0; i < count; ++i) tree[leaves + i] = i;
  for (int node = leaves - 1; node >= 1; --node) tree[node] = better(tree[2 * node], tree[2 * node + 1]);
  for (int i = 0; i < count - 1; ++i) {
    const int m = tree[1];
    if (m != i) {
      std::swap(items_[i], items_[m]);
      std::swap(keys[i], keys[m]);
      set(m, m);  // the entry that was at i now sits at m
    }
    set(i, kPlaced);
  }
}

// --- TProject

TProject::TProject() : files_(this) {}

TProject::~TProject() = default;

void TProject::ClearContents() {
  files_.Clear();
  run_ = TRunSettings();
  modified_ = false;
  name_.clear();
}

void TProject::Clear() {
  ClearContents();
  fileName_.clear();
}

void TProject::Load() {
  if (fileName_.isEmpty()) {
    Clear();
    return;
  }
  if (!QFileInfo(fileName_).isFile())
    throw std::runtime_error(
        (QStringLiteral("Project file \"") + fileName_ + QStringLiteral("\" does not exist.")).toStdString());

  // One parse; only the File<k> keys that exist below FileCount are
  // visited, however large FileCount is.
  TIniFile ini(fileName_, TIniFile::Buffered);
  ClearContents();
  name_ = model::WithoutExtension(model::FileNamePart(fileName_));
  const int count = ini.ReadInteger(kProject, kFileCount, 0);
  std::vector<std::pair<int, QString>> found;
  for (const auto& [key, value] : ini.ReadSectionValues(kFiles)) {
    const int k = FileKeyIndex(key);
    if (k >= 0 && k < count && !value.isEmpty()) found.emplace_back(k, value);
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [k, path] : found) files_.Add(path);
  files_.Sort();
  run_.Read(ini);
  modified_ = false;
}

void TProject::LoadFromFile(const QString& path) {
  fileName_ = path;
  Load();
}

void TProject::Save() {
  if (fileName_.isEmpty()) throw std::runtime_error("Project.Save - Filename not set");
  TIniFile ini(fileName_, TIniFile::Buffered);
  ini.WriteString(kProject, kDescription, name_);
  for (int k = 0; k < files_.Count(); ++k)
    ini.WriteString(kFiles, kFile + QString::number(k), files_.Items(k)->FileName());
  ini.WriteInteger(kProject, kFileCount, files_.Count());
  run_.Write(ini);
  ini.Flush();
  modified_ = false;
}

void TProject::SaveToFile(const QString& path) {
  const QString previous = fileName_;
  fileName_ = path;
  try {
    Save();
  } catch (...) {
    fileName_ = previous;
    throw;
  }
}

void TProject::SaveAs(const QString& path) {
  const QString previousFile = fileName_;
  const QString previousName = name_;
  const QDir oldBase = HasFileName() ? QFileInfo(fileName_).absoluteDir() : QDir::current();
  const QDir newBase = QFileInfo(path).absoluteDir();
  QList<QPair<TProjectFile*, QString>> renamed;
  for (int k = 0; k < files_.Count(); ++k) {
    TProjectFile* entry = files_.Items(k);
    const QString name = entry->FileName();
    if (name.isEmpty() || QDir::isAbsolutePath(name)) continue;
    const QString absolute = QDir::cleanPath(oldBase.filePath(name));
    if (!name.contains(QLatin1Char('/')) && !QFileInfo::exists(absolute)) continue;
    const QString relative = newBase.relativeFilePath(absolute);
    const QString rebased = relative.startsWith(QStringLiteral("../")) ? absolute : relative;
    if (rebased == name) continue;
    renamed.append({entry, name});
    entry->SetFileName(rebased);
  }
  fileName_ = path;
  name_ = model::WithoutExtension(model::FileNamePart(path));
  try {
    Save();
  } catch (...) {
    fileName_ = previousFile;
    name_ = previousName;
    for (const auto& [entry, name] : renamed) entry->SetFileName(name);
    throw;
  }
}

void TProject::SetRunSettings(const TRunSettings& settings) {
  if (settings == run_) return;
  run_ = settings;
  modified_ = true;
}

QString TProject::Folder() const {
  return fileName_.isEmpty() ? QString() : QFileInfo(fileName_).absolutePath();
}

void TProject::RemoveFile(TProjectFile* entry) {
  files_.Remove(entry);
  modified_ = true;
}
