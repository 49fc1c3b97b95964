#include "PathMap.h"

#include <QFileInfo>

namespace {

bool IsSeparator(QChar c, bool windows) { return c == u'/' || (windows && c == u'\\'); }

// The form in which paths are compared: for a Windows path "/" for "\" and
// lower case; a trailing separator dropped (not the root's).
QString Key(const QString& path, bool windows) {
  QString key = windows ? QString(path).replace(u'\\', u'/').toLower() : path;
  while (key.size() > 1 && key.endsWith(u'/')) key.chop(1);
  return key;
}

// The length of the part of `path` that `prefix` covers (both in Key form),
// or -1 when it does not cover it.
qsizetype Covered(const QString& prefixKey, const QString& pathKey) {
  if (prefixKey.isEmpty() || !pathKey.startsWith(prefixKey)) return -1;
  if (pathKey.size() == prefixKey.size() || prefixKey.endsWith(u'/') || pathKey[prefixKey.size()] == u'/')
    return prefixKey.size();
  return -1;
}

// `folder` and the rest of a path after a covered prefix, joined by one
// `separator`.
QString Join(QString folder, QString rest, QChar separator, bool windowsRest) {
  if (windowsRest) rest.replace(u'\\', u'/');
  while (!rest.isEmpty() && (rest.front() == u'/' || rest.front() == u'\\')) rest.remove(0, 1);
  while (folder.size() > 1 && IsSeparator(folder.back(), true)) folder.chop(1);
  if (rest.isEmpty()) return folder;
  if (separator == u'\\') rest.replace(u'/', u'\\');
  if (IsSeparator(folder.back(), true)) return folder + rest;
  return folder + separator + rest;
}

// The names of a path and where each begins.
struct Names {
  QStringList Parts;
  QList<qsizetype> Starts;
};

Names Split(const QString& path, bool windows) {
  Names names;
  qsizetype i = 0;
  while (i < path.size()) {
    while (i < path.size() && IsSeparator(path[i], windows)) ++i;
    const qsizetype start = i;
    while (i < path.size() && !IsSeparator(path[i], windows)) ++i;
    if (i > start) {
      names.Parts << path.mid(start, i - start);
      names.Starts << start;
    }
  }
  return names;
}

// The folder that holds the last `tail` names of a path: the text before
// the first of them, without its separator ("/" for the root).
QString Above(const QString& path, const Names& names, qsizetype tail) {
  const qsizetype start = names.Starts[names.Parts.size() - tail];
  QString folder = path.left(start);
  while (folder.size() > 1 && IsSeparator(folder.back(), true)) folder.chop(1);
  return folder.isEmpty() ? QStringLiteral("/") : folder;
}

}  // namespace

TPathMap::TPathMap(const QList<TPathMapping>& mappings) {
  for (const TPathMapping& m : mappings) {
    const TPathMapping trimmed{m.ServerPath.trimmed(), m.LocalPath.trimmed()};
    if (!trimmed.ServerPath.isEmpty() && !trimmed.LocalPath.isEmpty()) mappings_.append(trimmed);
  }
}

bool TPathMap::IsWindowsPath(const QString& path) {
  if (path.contains(u'\\')) return true;
  return path.size() >= 2 && path[1] == u':' && path[0].isLetter() && path[0].unicode() < 128;
}

bool TPathMap::CoversServerPath(const QString& serverPath) const {
  for (const TPathMapping& m : mappings_) {
    const bool windows = IsWindowsPath(m.ServerPath);
    if (Covered(Key(m.ServerPath, windows), Key(serverPath, windows)) >= 0) return true;
  }
  return false;
}

QString TPathMap::ToLocal(const QString& serverPath) const {
  const TPathMapping* best = nullptr;
  qsizetype bestLength = -1;
  for (const TPathMapping& m : mappings_) {
    const bool windows = IsWindowsPath(m.ServerPath);
    const qsizetype n = Covered(Key(m.ServerPath, windows), Key(serverPath, windows));
    if (n > bestLength) {
      best = &m;
      bestLength = n;
    }
  }
  if (!best) return serverPath;
  return Join(best->LocalPath, serverPath.mid(bestLength), u'/', IsWindowsPath(best->ServerPath));
}

QString TPathMap::ToServer(const QString& localPath) const {
  auto find = [this](const QString& path, bool real, qsizetype& length) -> const TPathMapping* {
    const TPathMapping* best = nullptr;
    length = -1;
    for (const TPathMapping& m : mappings_) {
      const QString folder = real ? QFileInfo(m.LocalPath).canonicalFilePath() : m.LocalPath;
      if (folder.isEmpty()) continue;
      const qsizetype n = Covered(Key(folder, false), Key(path, false));
      if (n > length) {
        best = &m;
        length = n;
      }
    }
    return best;
  };
  qsizetype length = -1;
  QString path = localPath;
  const TPathMapping* best = find(path, false, length);
  if (!best) {
    path = QFileInfo(localPath).canonicalFilePath();
    if (!path.isEmpty()) best = find(path, true, length);
  }
  if (!best) return localPath;
  const bool windows = IsWindowsPath(best->ServerPath);
  return Join(best->ServerPath, path.mid(length), windows ? u'\\' : u'/', false);
}

std::optional<TPathMapping> TPathMap::Suggest(const QString& serverPath, const QStringList& localFiles) {
  const bool windows = IsWindowsPath(serverPath);
  const Names server = Split(serverPath, windows);
  if (server.Parts.isEmpty()) return std::nullopt;
  const Qt::CaseSensitivity cs = windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
  qsizetype bestTail = 0;
  QString bestFile;
  Names bestNames;
  for (const QString& file : localFiles) {
    const Names local = Split(file, false);
    qsizetype tail = 0;
    while (tail < local.Parts.size() && tail < server.Parts.size() &&
           local.Parts[local.Parts.size() - 1 - tail].compare(server.Parts[server.Parts.size() - 1 - tail],
                                                              cs) == 0)
      ++tail;
    if (tail > bestTail) {
      bestTail = tail;
      bestFile = file;
      bestNames = local;
    }
  }
  if (bestTail == 0) return std::nullopt;
  TPathMapping mapping{Above(serverPath, server, bestTail), Above(bestFile, bestNames, bestTail)};
  // The same path on both sides needs no mapping.
  if (mapping.ServerPath == mapping.LocalPath) return std::nullopt;
  return mapping;
}
