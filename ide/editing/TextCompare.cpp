#include "TextCompare.h"

#include "FileIO.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace textcompare {

namespace {

bool WriteTo(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return false;
  return file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

Result UnifiedDiff(const QByteArray& before, const QString& beforeLabel, const QByteArray& after,
                   const QString& afterLabel, qint64 maxBytes) {
  Result result;
  QTemporaryDir folder;  // made for this user alone (rwx------)
  const QString a = folder.filePath(QStringLiteral("a")), b = folder.filePath(QStringLiteral("b"));
  if (!folder.isValid() || !WriteTo(a, before) || !WriteTo(b, after)) {
    result.Error = QStringLiteral("the versions could not be written to a temporary folder");
    return result;
  }
  QProcess diff;
  diff.setProcessChannelMode(QProcess::SeparateChannels);
  diff.start(QStringLiteral("diff"), {QStringLiteral("-u"), QStringLiteral("--label"), beforeLabel,
                                      QStringLiteral("--label"), afterLabel, QStringLiteral("--"), a, b});
  if (!diff.waitForStarted(-1)) {
    result.Error = QStringLiteral("the program diff could not be started: %1").arg(diff.errorString());
    return result;
  }
  QByteArray out;
  bool cut = false;
  while (diff.state() != QProcess::NotRunning) {
    diff.waitForReadyRead(-1);
    out += diff.readAllStandardOutput();
    if (out.size() > maxBytes) {
      cut = true;
      diff.kill();
      diff.waitForFinished(-1);
      break;
    }
  }
  if (!cut) out += diff.readAllStandardOutput();
  if (!cut && (diff.exitStatus() != QProcess::NormalExit || diff.exitCode() > 1)) {
    result.Error =
        QStringLiteral("diff failed: %1").arg(QString::fromLocal8Bit(diff.readAllStandardError()).trimmed());
    return result;
  }
  if (cut) {
    out.truncate(maxBytes);
    out.truncate(out.lastIndexOf('\n') + 1);
  }
  result.Diff = QString::fromUtf8(out);
  if (cut)
    result.Diff += QStringLiteral("... (the comparison goes on; only its first %1 are shown)\n")
                       .arg(fileio::SizeText(maxBytes));
  return result;
}

}  // namespace textcompare
