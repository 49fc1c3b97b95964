#include "AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kFunctionList = QStringLiteral("funclist.txt");
const QString kSettings = QStringLiteral("Kestrin.ini");
const QString kMonitor = QStringLiteral("vantrel.so");

// The install's prefix seen from the executable's folder: as many ".." as
// the binary folder has parts ("bin" -> "..").
QString PrefixFrom(const QString& exeDir, const QString& binDir) {
  QString up;
  for (const QString& part : QDir::cleanPath(binDir).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
    if (part != QLatin1String(".")) up += QStringLiteral("/..");
  }
  return QDir::cleanPath(exeDir + up);
}

}  // namespace

TInstallDirs KestrinInstallDirs() {
  return {QStringLiteral(KESTRIN_INSTALL_BINDIR), QStringLiteral(KESTRIN_INSTALL_DATADIR),
          QStringLiteral(KESTRIN_INSTALL_MONITORDIR)};
}

TAppPaths AppPathsFor(const QString& exeDir, const QString& configDir, const TInstallDirs& dirs,
                      const std::function<bool(const QString&)>& isFile,
                      const std::function<bool(const QString&)>& isWritableDir) {
  TAppPaths paths;
  const QString prefix = PrefixFrom(exeDir, dirs.BinDir);
  const QString sharedData = QDir::cleanPath(prefix + QLatin1Char('/') + dirs.DataDir);
  paths.Installed = !isFile(exeDir + QLatin1Char('/') + kFunctionList) &&
                    isFile(sharedData + QLatin1Char('/') + kFunctionList);
  if (paths.Installed) {
    paths.DataDir = sharedData;
    paths.MonitorPath =
        QDir::cleanPath(prefix + QLatin1Char('/') + dirs.MonitorDir) + QLatin1Char('/') + kMonitor;
    paths.SettingsFile = configDir + QLatin1Char('/') + kSettings;
  } else {
    paths.DataDir = exeDir;
    paths.MonitorPath = exeDir + QLatin1Char('/') + kMonitor;
    paths.SettingsFile = (isWritableDir(exeDir) ? exeDir : configDir) + QLatin1Char('/') + kSettings;
  }
  paths.FunctionList = paths.DataDir + QLatin1Char('/') + kFunctionList;
  paths.DocsDir = paths.DataDir + QStringLiteral("/phpDocs/");
  return paths;
}

TAppPaths CurrentAppPaths() {
  return AppPathsFor(
      QCoreApplication::applicationDirPath(),
      QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation), KestrinInstallDirs(),
      [](const QString& path) { return QFileInfo(path).isFile(); },
      [](const QString& dir) { return QFileInfo(dir).isWritable(); });
}
