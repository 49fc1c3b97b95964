#include "Breakpoints.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <set>

#include "IniFile.h"

namespace {

const QString kSection = QStringLiteral("Breakpoints");
const QString kFilePrefix = QStringLiteral("BreakpointFile");

QString FileSection(int i) { return kFilePrefix + QString::number(i); }
QString Key(const char* name, int j) { return QLatin1String(name) + QString::number(j); }

void SortByLine(QList<TIDEBreakpoint>& list) {
  std::stable_sort(list.begin(), list.end(),
                   [](const TIDEBreakpoint& a, const TIDEBreakpoint& b) { return a.Line < b.Line; });
}

// A condition is kept on one line: the desktop file and the monitor's
// command lines hold no line breaks.
QString OneLine(const QString& text) {
  QString result = text;
  result.replace(QLatin1String("\r\n"), QLatin1String(" "));
  result.replace(QLatin1Char('\r'), QLatin1Char(' '));
  result.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return result.trimmed();
}

}  // namespace

QString TIDEBreakpoint::HitCountText() const {
  if (HitCount <= 0) return {};
  return EveryHit ? QStringLiteral("every %1").arg(HitCount) : QString::number(HitCount);
}

bool TIDEBreakpoint::StopsAtPass(int pass) const {
  if (HitCount <= 0) return true;
  return EveryHit ? pass % HitCount == 0 : pass == HitCount;
}

bool TIDEBreakpoint::SameSettings(const TIDEBreakpoint& other) const {
  return Line == other.Line && Enabled == other.Enabled && Condition == other.Condition &&
         HitCount == other.HitCount && EveryHit == other.EveryHit;
}

QStringList TBreakpointList::Files() const {
  QStringList result;
  for (const auto& [file, list] : files_) result << file;
  return result;
}

QList<TIDEBreakpoint> TBreakpointList::Of(const QString& file) const {
  const auto it = files_.find(file);
  return it == files_.end() ? QList<TIDEBreakpoint>() : it->second;
}

const TIDEBreakpoint* TBreakpointList::Find(const QString& file, int line) const {
  const auto it = files_.find(file);
  if (it == files_.end()) return nullptr;
  for (const TIDEBreakpoint& bp : it->second)
    if (bp.Line == line) return &bp;
  return nullptr;
}

int TBreakpointList::Count() const {
  int count = 0;
  for (const auto& [file, list] : files_) count += int(list.size());
  return count;
}

void TBreakpointList::Set(const QString& file, const TIDEBreakpoint& breakpoint) {
  if (file.isEmpty() || breakpoint.Line < 1) return;
  TIDEBreakpoint bp = breakpoint;
  bp.Condition = OneLine(bp.Condition);
  bp.HitCount = std::max(0, bp.HitCount);
  QList<TIDEBreakpoint>& list = files_[file];
  for (TIDEBreakpoint& held : list) {
    if (held.Line != bp.Line) continue;
    if (bp.MarkerId < 0) bp.MarkerId = held.MarkerId;
    held = bp;
    Changed();
    return;
  }
  list.append(bp);
  SortByLine(list);
  Changed();
}

bool TBreakpointList::Remove(const QString& file, int line) {
  const auto it = files_.find(file);
  if (it == files_.end()) return false;
  QList<TIDEBreakpoint>& list = it->second;
  for (int i = 0; i < list.size(); ++i) {
    if (list[i].Line != line) continue;
    list.removeAt(i);
    if (list.isEmpty()) files_.erase(it);
    Changed();
    return true;
  }
  return false;
}

void TBreakpointList::Clear() {
  if (files_.empty()) return;
  files_.clear();
  Changed();
}

void TBreakpointList::Rename(const QString& oldName, const QString& newName) {
  if (oldName == newName || newName.isEmpty()) return;
  const auto it = files_.find(oldName);
  if (it == files_.end()) return;
  QList<TIDEBreakpoint> list = std::move(it->second);
  files_.erase(it);
  files_[newName] = std::move(list);
  Changed();
}

QString TBreakpointList::EnabledLines(const QString& file) const {
  QStringList lines;
  for (const TIDEBreakpoint& bp : Of(file))
    if (bp.Enabled) lines << QString::number(bp.Line);
  return lines.join(QLatin1Char(' '));
}

QString TBreakpointList::FileNamed(const QString& name,
                                   const std::function<bool(const QString&, const QString&)>& same) const {
  if (name.isEmpty()) return {};
  if (files_.count(name)) return name;
  for (const auto& [file, list] : files_)
    if (same(file, name)) return file;
  return {};
}

QList<int> TBreakpointList::Place(const QString& file,
                                  const std::function<int(int line, bool enabled)>& add) {
  QList<int> dropped;
  const auto it = files_.find(file);
  if (it == files_.end()) return dropped;
  QList<TIDEBreakpoint>& list = it->second;
  for (int i = 0; i < list.size();) {
    const int id = add(list[i].Line, list[i].Enabled);
    if (id < 0) {
      dropped << list[i].Line;
      list.removeAt(i);
      continue;
    }
    list[i].MarkerId = id;
    ++i;
  }
  if (list.isEmpty()) files_.erase(it);
  if (!dropped.isEmpty()) Changed();
  return dropped;
}

bool TBreakpointList::Follow(const QString& file, const QList<TBreakpointMark>& marks) {
  if (file.isEmpty()) return false;
  const auto it = files_.find(file);
  QList<TIDEBreakpoint> old = it == files_.end() ? QList<TIDEBreakpoint>() : it->second;
  QHash<int, int> markIndex;
  for (int i = 0; i < marks.size(); ++i) markIndex.insert(marks[i].Id, i);
  std::set<int> taken;
  QList<TIDEBreakpoint> now;
  for (const TIDEBreakpoint& bp : old) {
    const auto found = markIndex.constFind(bp.MarkerId);
    if (bp.MarkerId < 0 || found == markIndex.constEnd()) continue;  // its line went
    TIDEBreakpoint moved = bp;
    moved.Line = marks[*found].Line;
    moved.Enabled = marks[*found].Enabled;
    taken.insert(bp.MarkerId);
    now.append(moved);
  }
  for (const TBreakpointMark& mark : marks) {
    if (taken.count(mark.Id) || mark.Line < 1) continue;
    TIDEBreakpoint bp;
    bp.Line = mark.Line;
    bp.Enabled = mark.Enabled;
    bp.MarkerId = mark.Id;
    now.append(bp);
  }
  SortByLine(now);
  bool same = now.size() == old.size();
  for (int i = 0; same && i < now.size(); ++i)
    same = now[i].SameSettings(old[i]) && now[i].MarkerId == old[i].MarkerId;
  if (same) return false;
  if (now.isEmpty())
    files_.erase(file);
  else
    files_[file] = now;
  Changed();
  return true;
}

void TBreakpointList::Unplace(const QString& file) {
  const auto it = files_.find(file);
  if (it == files_.end()) return;
  for (TIDEBreakpoint& bp : it->second) bp.MarkerId = -1;
}

void TBreakpointList::Load(const TIniFile& ini) {
  files_.clear();
  const QDir folder = QFileInfo(ini.FileName()).absoluteDir();
  const int fileCount = ini.ReadInteger(kSection, QStringLiteral("FileCount"), 0);
  // Only the sections the file holds are looked at: a huge count costs no
  // more than the file's length.
  std::set<int> indexes;
  for (const QString& name : ini.ReadSections()) {
    if (!name.startsWith(kFilePrefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int i = name.mid(kFilePrefix.size()).toInt(&ok);
    if (ok && i >= 0 && i < fileCount && name.compare(FileSection(i), Qt::CaseInsensitive) == 0)
      indexes.insert(i);
  }
  for (int i : indexes) {
    const QString section = FileSection(i);
    const QString stored = ini.ReadString(section, QStringLiteral("FileName"), QString());
    if (stored.isEmpty()) continue;
    // Files below the desktop's folder are named relative to it, as the
    // project names them; older desktops have full paths.
    const QString file = QDir::isRelativePath(stored) ? QDir::cleanPath(folder.filePath(stored)) : stored;
    const int keys = int(ini.ReadSectionValues(section).size());
    const int count = std::min(ini.ReadInteger(section, QStringLiteral("Count"), 0), keys);
    QList<TIDEBreakpoint>& list = files_[file];
    for (int j = 0; j < count; ++j) {
      TIDEBreakpoint bp;
      bp.Line = ini.ReadInteger(section, Key("Line", j), 0);
      if (bp.Line < 1) continue;
      bp.Enabled = ini.ReadBool(section, Key("Enabled", j), true);
      bp.Condition = ini.ReadString(section, Key("Condition", j), QString()).trimmed();
      bp.HitCount = std::max(0, ini.ReadInteger(section, Key("HitCount", j), 0));
      bp.EveryHit = ini.ReadBool(section, Key("EveryHit", j), false);
      const bool taken = std::any_of(list.begin(), list.end(),
                                     [&](const TIDEBreakpoint& held) { return held.Line == bp.Line; });
      if (!taken) list.append(bp);
    }
    SortByLine(list);
    if (list.isEmpty()) files_.erase(file);
  }
  Changed();
}

void TBreakpointList::Save(TIniFile& ini) const {
  const QDir folder = QFileInfo(ini.FileName()).absoluteDir();
  // A file never saved has no path: its breakpoints end with it.
  const auto saved = std::count_if(files_.begin(), files_.end(),
                                   [](const auto& entry) { return !QDir::isRelativePath(entry.first); });
  ini.WriteInteger(kSection, QStringLiteral("FileCount"), int(saved));
  int i = 0;
  for (const auto& [file, list] : files_) {
    if (QDir::isRelativePath(file)) continue;
    const QString relative = folder.relativeFilePath(file);
    const QString section = FileSection(i++);
    ini.WriteString(section, QStringLiteral("FileName"),
                    relative.startsWith(QStringLiteral("../")) ? file : relative);
    ini.WriteInteger(section, QStringLiteral("Count"), int(list.size()));
    for (int j = 0; j < list.size(); ++j) {
      const TIDEBreakpoint& bp = list[j];
      ini.WriteInteger(section, Key("Line", j), bp.Line);
      ini.WriteBool(section, Key("Enabled", j), bp.Enabled);
      ini.WriteString(section, Key("Condition", j), bp.Condition);
      ini.WriteInteger(section, Key("HitCount", j), bp.HitCount);
      ini.WriteBool(section, Key("EveryHit", j), bp.EveryHit);
    }
  }
}

void TBreakpointList::Changed() const {
  if (OnChange) OnChange();
}
