// The project's tools: composer.json's scripts in the file's order, broken
// files said, and the commands of composer and PHPUnit for a folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ProjectTools.h"

namespace {

TEST(ProjectTools, ComposerScriptsInTheFilesOrder) {
  struct Case {
    const char* Json;
    QStringList Scripts;
    const char* ErrorStart;
  };
  const Case cases[] = {
      {R"({"scripts": {"test": "phpunit", "lint": ["a", "b"], "post-install-cmd": "x"}})",
       {"test", "lint", "post-install-cmd"},
       ""},
      {R"({"name": "a/b", "require": {"test": "1"}, "scripts": {"zeta": "z", "alpha": "a"}})",
       {"zeta", "alpha"},
       ""},
      {R"({"name": "a/b"})", {}, ""},
      {R"({"scripts": []})", {}, ""},
      {R"({"scripts": )", {}, "composer.json is not valid JSON: "},
      {R"(["scripts"])", {}, "composer.json holds no object"},
      {"", {}, "composer.json is not valid JSON: "},
  };
  for (const Case& c : cases) {
    QString error;
    EXPECT_EQ(ComposerScripts(QByteArray(c.Json), &error), c.Scripts) << c.Json;
    if (*c.ErrorStart) {
      EXPECT_TRUE(error.startsWith(QLatin1String(c.ErrorStart))) << c.Json << " / " << error.toStdString();
    } else {
      EXPECT_TRUE(error.isEmpty()) << c.Json << " / " << error.toStdString();
    }
  }
}

TEST(ProjectTools, CommandsForAFolder) {
  QTemporaryDir dir;
  const QString folder = dir.path();
  EXPECT_EQ(ComposerScriptCommand(folder, "test", "composer"),
            (TToolCommand{"composer", {"run-script", "--no-interaction", "test"}, folder}));
  // No configuration, no tests folder: the folder itself.
  EXPECT_EQ(PhpUnitCommand(folder, "phpunit"), (TToolCommand{"phpunit", {"."}, folder}));
  QDir(folder).mkdir("tests");
  EXPECT_EQ(PhpUnitCommand(folder, "phpunit"), (TToolCommand{"phpunit", {"tests"}, folder}));
  QFile(QDir(folder).filePath("phpunit.xml.dist")).open(QIODevice::WriteOnly);
  EXPECT_EQ(PhpUnitCommand(folder, "phpunit"), (TToolCommand{"phpunit", {}, folder}));
  // The project's own PHPUnit comes first.
  QDir(folder).mkpath("vendor/bin");
  QFile(QDir(folder).filePath("vendor/bin/phpunit")).open(QIODevice::WriteOnly);
  EXPECT_EQ(PhpUnitCommand(folder, "phpunit").Program, QDir(folder).filePath("vendor/bin/phpunit"));
}

}  // namespace
