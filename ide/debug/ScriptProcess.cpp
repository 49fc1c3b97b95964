#include "ScriptProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>

namespace {

struct TDecoders {
  QStringDecoder Out{QStringDecoder::Utf8};
  QStringDecoder Err{QStringDecoder::Utf8};
};

}  // namespace

void WatchProcessOutput(QProcess& process, const TProcessOutput& output) {
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.setStandardInputFile(QProcess::nullDevice());
  auto decoders = std::make_shared<TDecoders>();
  QProcess* p = &process;
  auto read = [p, decoders, &output](bool isError) {
    p->setReadChannel(isError ? QProcess::StandardError : QProcess::StandardOutput);
    const QByteArray bytes = p->readAll();
    if (bytes.isEmpty()) return;
    const QString text = isError ? decoders->Err.decode(bytes) : decoders->Out.decode(bytes);
    if (!text.isEmpty() && output.OnText) output.OnText(text, isError);
  };
  QObject::connect(p, &QProcess::readyReadStandardOutput, p, [read] { read(false); });
  QObject::connect(p, &QProcess::readyReadStandardError, p, [read] { read(true); });
  QObject::connect(p, &QProcess::started, p, [p, &output] {
    if (output.OnStarted) output.OnStarted(CommandLineText(p->program(), p->arguments()));
  });
  QObject::connect(p, &QProcess::finished, p, [read, &output](int exitCode, QProcess::ExitStatus status) {
    // What is still in the pipes belongs before the end.
    read(false);
    read(true);
    if (output.OnFinished) output.OnFinished(exitCode, status == QProcess::CrashExit);
  });
}

QStringList IniOptionArguments(const QStringList& options) {
  QStringList arguments;
  for (const QString& option : options) {
    const QString text = option.trimmed();
    if (text.isEmpty() || text.startsWith(u'=')) continue;
    arguments << QStringLiteral("-d") << text;
  }
  return arguments;
}

void ApplyEnvironment(QProcess& process, const QStringList& environment) {
  if (environment.isEmpty()) return;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const QString& entry : environment) {
    const qsizetype eq = entry.indexOf(u'=');
    const QString name = (eq < 0 ? entry : entry.left(eq)).trimmed();
    if (name.isEmpty()) continue;
    env.insert(name, eq < 0 ? QString() : entry.mid(eq + 1));
  }
  process.setProcessEnvironment(env);
}

QString CommandLineText(const QString& program, const QStringList& arguments) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  QStringList words;
  for (const QString& word : QStringList{program} + arguments) {
    if (plain.match(word).hasMatch()) {
      words << word;
    } else {
      QString quoted = word;
      quoted.replace(u'\'', QStringLiteral("'\\''"));
      words << u'\'' + quoted + u'\'';
    }
  }
  return words.join(u' ');
}
