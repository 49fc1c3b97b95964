// What a started interpreter gets besides its script, and where its output
// goes. Used by the debug session controller for runs and syntax checks and
// by the built-in web server.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

// Options of one start of the interpreter.
struct TLaunchOptions {
  QStringList Arguments;     // after the script
  QString WorkingDirectory;  // empty: the caller's default
  QStringList IniOptions;    // "key=value", each passed as -d key=value
  QStringList Environment;   // "NAME=value", added to the IDE's environment
};

// Receives a program's start, its output as it arrives and its end. An
// empty function is skipped.
struct TProcessOutput {
  std::function<void(const QString& commandLine)> OnStarted;
  // Text of standard output (isError false) or standard error, decoded as
  // UTF-8; a character split between two reads comes whole with the second.
  std::function<void(const QString& text, bool isError)> OnText;
  // exitCode is the program's status; crashed when a signal ended it.
  std::function<void(int exitCode, bool crashed)> OnFinished;
};

// Reads the process's two channels whenever they have data and passes it
// on to output, which must outlive the process; raises OnStarted now and
// OnFinished when the process ends. Call before start; nothing is ever kept
// beyond one read, so a program that writes without end costs no memory here.
void WatchProcessOutput(QProcess& process, const TProcessOutput& output);

// The arguments "-d key=value" for each option that has a key.
QStringList IniOptionArguments(const QStringList& options);
// Applies Environment on top of the IDE's own environment.
void ApplyEnvironment(QProcess& process, const QStringList& environment);
// The program and its arguments as a user would type them, quoted where
// a shell would need it; for showing only.
QString CommandLineText(const QString& program, const QStringList& arguments);
