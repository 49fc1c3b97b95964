// How a project's scripts are run: the script that Run and Check syntax
// start, its arguments, working directory, extra interpreter options and
// environment, and the built-in web server's document root and address.
// Kept in the project file under a section of its own, [Run], which readers
// that do not know it leave alone:
//
//   [Run]
//   MainScript=index.php          relative paths are taken from the
//   Arguments=--user "Ada L"        project file's folder
//   WorkingDirectory=
//   OptionCount=1  Option0=memory_limit=256M      -d key=value, one each
//   EnvironmentCount=1  Environment0=APP_ENV=dev  NAME=value, one each
//   DocumentRoot=public
//   ServerAddress=127.0.0.1:8080
//   DebugEngine=Xdebug            Vantrel, Xdebug or Automatic; empty: the
//                                   preference's
//
// Empty values are not written; an absent key reads as the default.
#pragma once

#include <QString>
#include <QStringList>

class TIniFile;

struct TRunSettings {
  QString MainScript;        // empty: the active file
  QString Arguments;         // one line, split as a shell would (quotes)
  QString WorkingDirectory;  // empty: the script's folder
  QStringList IniOptions;    // "key=value", passed as -d key=value
  QStringList Environment;   // "NAME=value", added to the IDE's own
  QString DocumentRoot;      // empty: the project file's folder
  QString ServerAddress;     // empty: kDefaultServerAddress
  QString DebugEngine;       // empty: [Preferences] DebugEngine (EngineChoice.h)

  static constexpr const char* kSection = "Run";
  static constexpr const char* kDefaultServerAddress = "127.0.0.1:8080";

  bool operator==(const TRunSettings&) const = default;

  void Read(const TIniFile& ini);
  // Replaces the [Run] section; no section at all when every value is empty.
  void Write(TIniFile& ini) const;

  // The values with relative paths made absolute against baseDir (the
  // project file's folder) and the defaults filled in. activeFile is the
  // file shown in the editor; the script is empty when neither it nor a
  // main script is set.
  QString ScriptFor(const QString& baseDir, const QString& activeFile) const;
  QString WorkingDirectoryFor(const QString& baseDir, const QString& script) const;
  QString DocumentRootFor(const QString& baseDir) const;
  QString ServerAddressOrDefault() const;
  // Arguments split into a list: double and single quotes group, a
  // backslash escapes the next character outside single quotes.
  QStringList ArgumentList() const;
};
