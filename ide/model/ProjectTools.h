// The project's own tools as a PHP project has them: the scripts of its
// composer.json and its PHPUnit tests, as the commands that run them.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A program, its arguments and the folder it runs in.
struct TToolCommand {
  QString Program;
  QStringList Arguments;
  QString Folder;
  friend bool operator==(const TToolCommand&, const TToolCommand&) = default;
};

// The names of the "scripts" of a composer.json, in the file's order.
// Empty, with error set ("composer.json is not valid JSON: <reason> at
// offset N", "composer.json holds no object"), for a file that is not a
// JSON object; empty without an error when it has no scripts.
QStringList ComposerScripts(const QByteArray& json, QString* error);

// "composer run-script <script>" in the project's folder; composer is the
// program to run (a name found on PATH, or a path).
TToolCommand ComposerScriptCommand(const QString& folder, const QString& script, const QString& composer);

// The project's PHPUnit in its folder: vendor/bin/phpunit when the project
// has installed one, else the given phpunit. With a phpunit.xml or
// phpunit.xml.dist PHPUnit finds its tests itself; without one, a "tests"
// folder is named, or "." when there is none.
TToolCommand PhpUnitCommand(const QString& folder, const QString& phpunit);
