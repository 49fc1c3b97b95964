// Kestrin's command line:
//
//   kestrin [OPTION]... [PROJECT.phj] [FILE[:LINE[:COLUMN]]]...
//
// The first argument whose extension is ".phj" (in any letter case) names
// the project; every other argument is a file to open in a tab, in order,
// the last one shown. A line comes after the file's name (app.php:12, as
// compilers print places) or before it (+12 app.php, as vi and emacs take
// it; also -l 12 and --line=12). A name that is a file as it stands is
// taken whole, colons and all. "--" ends the options, "-h"/"--help" and
// "-v"/"--version" answer and end the program. Qt's own options
// (-platform, -style...) are taken out by the application object before
// the main window parses the rest.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

struct TFileToOpen {
  QString Path;
  int Line = 0;    // 1-based; 0: none given
  int Column = 0;  // 1-based; 0: none given
};

struct TCommandLine {
  enum class TAction { Start, Help, Version, Error };
  TAction Action = TAction::Start;
  QString Project;  // as given; empty: none
  QList<TFileToOpen> Files;
  QString Error;  // for TAction::Error, the message
};

// Parses the arguments after the program's name; isFile tells whether a
// name is an existing file (tests give tables).
TCommandLine ParseCommandLine(const QStringList& arguments,
                              const std::function<bool(const QString&)>& isFile);

// Only --help or --version, looked for before the application object
// exists, so both answer without a display; Start for anything else.
TCommandLine::TAction EarlyCommandLineAction(const QStringList& arguments);

// The texts --help and --version print.
QString CommandLineHelp(const QString& settingsFile);
QString CommandLineVersion();
