// Shared pieces of the fuzz harnesses: the input as a file on disk (the
// loaders read files), and an offscreen application for the editor.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cstdint>
#include <cstdlib>

namespace fuzz {

// A path of this process's own for the input, with the given extension.
inline QString InputPath(const char* extension) {
  return QDir::tempPath() + QStringLiteral("/kestrin-fuzz-%1.%2")
                                .arg(QCoreApplication::applicationPid())
                                .arg(QLatin1String(extension));
}

// Writes the input to path (aborts when the disk refuses: no finding).
inline QString WriteInput(const char* extension, const std::uint8_t* data, std::size_t size) {
  const QString path = InputPath(extension);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
    std::abort();
  return path;
}

// One offscreen application for the process, made on the first call and
// never destroyed: the windows the harnesses leave behind live to the exit.
inline void EnsureApplication() {
  static QApplication* app = nullptr;
  if (app) return;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "fuzz";
  static char* argv[] = {name, nullptr};
  app = new QApplication(argc, argv);
}

}  // namespace fuzz
