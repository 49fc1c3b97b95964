// Names of desktop files.
#pragma once

#include <QString>

// The desktop file of a project: the project file name with its extension
// (from the last "." after the last "/") replaced by ".dsk", or ".dsk"
// appended when it has none. For the empty project (no file name) the bare
// ".dsk" in the user's data directory (EmptyProjectDesktopFileName).
QString DesktopFileNameFor(const QString& projectFileName);
// QStandardPaths::AppDataLocation + "/.dsk"; the directory is created.
QString EmptyProjectDesktopFileName();
