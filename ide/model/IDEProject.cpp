#include "IDEProject.h"

#include "IniFile.h"
#include "ModelText.h"

#include <QDir>
#include <QFileInfo>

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

void TProjectFileList::Sort() {
  const int count = Count();
  if (count < 2) return;
  std::vector<QCollatorSortKey> keys;
  keys.reserve(count);
  for (const auto& entry : items_) keys.push_back(model::SortKeyLocale(entry->Name()));
  for (int i = 0; i < count - 1; ++i) {
    int m = i;
    for (int j = i + 1; j < count; ++j)
      if (keys[j].compare(keys[m]) < 0) m = j;
    if (m != i) {
      std::swap(items_[i], items_[m]);
      std::swap(keys[i], keys[m]);
    }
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
