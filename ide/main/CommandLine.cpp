#include "CommandLine.h"

#include <QFileInfo>
#include <QRegularExpression>

#include "Splash.h"

namespace {

// A positive line or column number, or 0.
int PositiveNumber(const QString& text) {
  bool ok = false;
  const int n = text.toInt(&ok);
  return ok && n > 0 ? n : 0;
}

bool IsProject(const QString& argument) {
  return QFileInfo(argument).suffix().compare(QLatin1String("phj"), Qt::CaseInsensitive) == 0;
}

// "name:12" or "name:12:5" when "name" is what is meant.
TFileToOpen FileArgument(const QString& argument, const std::function<bool(const QString&)>& isFile) {
  static const QRegularExpression kPlace(QStringLiteral("^(.+?):(\\d+)(?::(\\d+))?$"));
  if (!isFile(argument)) {
    const QRegularExpressionMatch m = kPlace.match(argument);
    if (m.hasMatch() && PositiveNumber(m.captured(2)) > 0)
      return {m.captured(1), PositiveNumber(m.captured(2)), PositiveNumber(m.captured(3))};
  }
  return {argument, 0, 0};
}

TCommandLine Failed(const QString& message) {
  TCommandLine line;
  line.Action = TCommandLine::TAction::Error;
  line.Error = message;
  return line;
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments,
                              const std::function<bool(const QString&)>& isFile) {
  TCommandLine result;
  bool options = true;
  int pendingLine = 0;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (options && argument == QLatin1String("--")) {
      options = false;
      continue;
    }
    if (options && (argument == QLatin1String("-h") || argument == QLatin1String("--help"))) {
      result.Action = TCommandLine::TAction::Help;
      return result;
    }
    if (options && (argument == QLatin1String("-v") || argument == QLatin1String("--version"))) {
      result.Action = TCommandLine::TAction::Version;
      return result;
    }
    QString lineText;
    bool lineOption = false;
    if (options && (argument == QLatin1String("-l") || argument == QLatin1String("--line"))) {
      if (i + 1 >= arguments.size())
        return Failed(QStringLiteral("option '%1' needs a line number").arg(argument));
      lineText = arguments[++i];
      lineOption = true;
    } else if (options && argument.startsWith(QLatin1String("--line="))) {
      lineText = argument.mid(7);
      lineOption = true;
    } else if (options && argument.startsWith(QLatin1Char('+')) && !isFile(argument)) {
      lineText = argument.mid(1);
      lineOption = true;
    }
    if (lineOption) {
      pendingLine = PositiveNumber(lineText);
      if (pendingLine == 0) return Failed(QStringLiteral("'%1' is no line number").arg(lineText));
      continue;
    }
    if (options && argument.size() > 1 && argument.startsWith(QLatin1Char('-')))
      return Failed(QStringLiteral("unknown option '%1'").arg(argument));
    if (IsProject(argument) && pendingLine == 0) {
      if (!result.Project.isEmpty())
        return Failed(QStringLiteral("one project at a time: '%1' and '%2'").arg(result.Project, argument));
      result.Project = argument;
      continue;
    }
    TFileToOpen file = FileArgument(argument, isFile);
    if (pendingLine > 0) {
      file = {argument, pendingLine, 0};
      pendingLine = 0;
    }
    result.Files.append(file);
  }
  if (pendingLine > 0) return Failed(QStringLiteral("a line number but no file after it"));
  return result;
}

TCommandLine::TAction EarlyCommandLineAction(const QStringList& arguments) {
  for (const QString& argument : arguments) {
    if (argument == QLatin1String("--")) break;
    if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
      return TCommandLine::TAction::Help;
    if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
      return TCommandLine::TAction::Version;
  }
  return TCommandLine::TAction::Start;
}

QString CommandLineHelp(const QString& settingsFile) {
  return QStringLiteral(
             "Usage: kestrin [OPTION]... [PROJECT.phj] [FILE[:LINE[:COLUMN]]]...\n"
             "Kestrin Development Studio: edit, run and debug PHP.\n"
             "\n"
             "Opens the project PROJECT.phj, or the one open when Kestrin last closed,\n"
             "then each FILE in a tab of its own, at LINE and COLUMN when given.\n"
             "\n"
             "  +LINE, -l LINE, --line=LINE  open the next FILE at LINE\n"
             "  -h, --help                   show this help and exit\n"
             "  -v, --version                show the version and exit\n"
             "  --                           every argument after it is a FILE\n"
             "\n"
             "Qt's options (-platform, -style, -reverse...) are taken as well.\n"
             "Settings: %1\n")
      .arg(settingsFile);
}

QString CommandLineVersion() {
  return QStringLiteral("Kestrin Development Studio %1\n").arg(GetVersionText());
}
