// Where Kestrin finds its data, its debug monitor and its settings.
//
// Two layouts, told apart by the files that are there, never by a setting:
// - the build tree (tools/build): the data, vantrel.so and "Kestrin.ini"
//   beside the executable; when that folder is not writable the settings go
//   to the user's configuration folder;
// - installed (cmake --install, the Debian packages): the executable in
//   <prefix>/bin, its data in <prefix>/share/kestrin/, the monitor in the
//   PHP API's extension folder <prefix>/lib/php/<API>/ and the settings
//   always in the user's configuration folder ($XDG_CONFIG_HOME/Kestrin/).
// Kestrin is installed when its shared data folder, found from the
// executable's folder by the relative paths of the install, holds the
// function list and no function list lies beside the executable.
#pragma once

#include <QString>

#include <functional>

struct TAppPaths {
  bool Installed = false;
  QString DataDir;       // the function list, the examples and the manual pages ("phpDocs/")
  QString FunctionList;  // [Paths] FuncList's default
  QString DocsDir;       // [Paths] PHPDocs's default, ending in "/"
  QString MonitorPath;   // [Paths] PHP_Debugger's default
  QString SettingsFile;  // "Kestrin.ini"
};

// The relative paths of an install, as GNUInstallDirs gave them at
// configure time (KestrinInstallDirs() has the ones compiled in).
struct TInstallDirs {
  QString BinDir;      // "bin"
  QString DataDir;     // "share/kestrin"
  QString MonitorDir;  // "lib/php/20220829"
};

TInstallDirs KestrinInstallDirs();

// The layout for an executable in exeDir; configDir is the user's
// configuration folder for Kestrin; isFile and isWritableDir answer for the
// file system (tests give tables).
TAppPaths AppPathsFor(const QString& exeDir, const QString& configDir, const TInstallDirs& dirs,
                      const std::function<bool(const QString&)>& isFile,
                      const std::function<bool(const QString&)>& isWritableDir);

// The layout of the running executable, looked up anew at each call (the
// user's configuration folder follows XDG_CONFIG_HOME).
TAppPaths CurrentAppPaths();
