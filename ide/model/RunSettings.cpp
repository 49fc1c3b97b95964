#include "RunSettings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

#include "IniFile.h"

namespace {

const QString kSectionName = QString::fromLatin1(TRunSettings::kSection);

QString Absolute(const QString& baseDir, const QString& path) {
  if (path.isEmpty() || QFileInfo(path).isAbsolute()) return QDir::cleanPath(path);
  return QDir::cleanPath(QDir(baseDir.isEmpty() ? QDir::currentPath() : baseDir).absoluteFilePath(path));
}

QStringList ReadList(const TIniFile& ini, const QString& prefix) {
  QStringList list;
  const int count = ini.ReadInteger(kSectionName, prefix + QStringLiteral("Count"), 0);
  // Only the keys that exist are visited, however large the count is.
  QList<QPair<int, QString>> found;
  for (const auto& [key, value] : ini.ReadSectionValues(kSectionName)) {
    if (!key.startsWith(prefix, Qt::CaseInsensitive)) continue;
    bool ok = false;
    const int index = key.mid(prefix.size()).toInt(&ok);
    if (ok && index >= 0 && index < count &&
        key.compare(prefix + QString::number(index), Qt::CaseInsensitive) == 0 && !value.isEmpty())
      found.append({index, value});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& entry : found) list << entry.second;
  return list;
}

void WriteList(TIniFile& ini, const QString& prefix, const QStringList& list) {
  int count = 0;
  for (const QString& item : list) {
    if (item.trimmed().isEmpty()) continue;
    ini.WriteString(kSectionName, prefix + QString::number(count++), item);
  }
  if (count > 0) ini.WriteInteger(kSectionName, prefix + QStringLiteral("Count"), count);
}

}  // namespace

void TRunSettings::Read(const TIniFile& ini) {
  MainScript = ini.ReadString(kSectionName, QStringLiteral("MainScript"), QString());
  Arguments = ini.ReadString(kSectionName, QStringLiteral("Arguments"), QString());
  WorkingDirectory = ini.ReadString(kSectionName, QStringLiteral("WorkingDirectory"), QString());
  IniOptions = ReadList(ini, QStringLiteral("Option"));
  Environment = ReadList(ini, QStringLiteral("Environment"));
  DocumentRoot = ini.ReadString(kSectionName, QStringLiteral("DocumentRoot"), QString());
  ServerAddress = ini.ReadString(kSectionName, QStringLiteral("ServerAddress"), QString());
  DebugEngine = ini.ReadString(kSectionName, QStringLiteral("DebugEngine"), QString());
}

void TRunSettings::Write(TIniFile& ini) const {
  ini.EraseSection(kSectionName);
  auto put = [&](const char* key, const QString& value) {
    if (!value.isEmpty()) ini.WriteString(kSectionName, QString::fromLatin1(key), value);
  };
  put("MainScript", MainScript);
  put("Arguments", Arguments);
  put("WorkingDirectory", WorkingDirectory);
  WriteList(ini, QStringLiteral("Option"), IniOptions);
  WriteList(ini, QStringLiteral("Environment"), Environment);
  put("DocumentRoot", DocumentRoot);
  put("ServerAddress", ServerAddress);
  put("DebugEngine", DebugEngine);
}

QString TRunSettings::ScriptFor(const QString& baseDir, const QString& activeFile) const {
  if (!MainScript.trimmed().isEmpty()) return Absolute(baseDir, MainScript.trimmed());
  return activeFile.isEmpty() ? QString() : QFileInfo(activeFile).absoluteFilePath();
}

QString TRunSettings::WorkingDirectoryFor(const QString& baseDir, const QString& script) const {
  if (!WorkingDirectory.trimmed().isEmpty()) return Absolute(baseDir, WorkingDirectory.trimmed());
  return script.isEmpty() ? QString() : QFileInfo(script).absolutePath();
}

QString TRunSettings::DocumentRootFor(const QString& baseDir) const {
  if (!DocumentRoot.trimmed().isEmpty()) return Absolute(baseDir, DocumentRoot.trimmed());
  return baseDir.isEmpty() ? QDir::currentPath() : QDir::cleanPath(baseDir);
}

QString TRunSettings::ServerAddressOrDefault() const {
  const QString address = ServerAddress.trimmed();
  return address.isEmpty() ? QString::fromLatin1(kDefaultServerAddress) : address;
}

QStringList TRunSettings::ArgumentList() const {
  QStringList list;
  QString current;
  bool inWord = false;
  QChar quote;
  for (qsizetype i = 0; i < Arguments.size(); ++i) {
    const QChar c = Arguments[i];
    if (quote.isNull()) {
      if (c.isSpace()) {
        if (inWord) list << current;
        current.clear();
        inWord = false;
      } else if (c == u'"' || c == u'\'') {
        quote = c;
        inWord = true;
      } else if (c == u'\\' && i + 1 < Arguments.size()) {
        current += Arguments[++i];
        inWord = true;
      } else {
        current += c;
        inWord = true;
      }
    } else if (c == quote) {
      quote = QChar();
    } else if (c == u'\\' && quote == u'"' && i + 1 < Arguments.size() &&
               (Arguments[i + 1] == u'"' || Arguments[i + 1] == u'\\')) {
      current += Arguments[++i];
    } else {
      current += c;
    }
  }
  if (inWord) list << current;
  return list;
}
