// Kestrin's command line and where it finds its data and settings: pure
// functions over tables.
#include <gtest/gtest.h>

#include <QSet>

#include "AppPaths.h"
#include "CommandLine.h"

namespace {

using TAction = TCommandLine::TAction;

struct TOpened {
  const char* path;
  int line;
  int column;
};

TEST(CommandLineTest, ArgumentsToProjectFilesAndLines) {
  // Existing files, for the names that hold a colon or begin with "+".
  const QSet<QString> files = {QStringLiteral("notes:2024.txt"), QStringLiteral("+plus.php"),
                               QStringLiteral("a.php:7")};
  const struct {
    QStringList arguments;
    TAction action;
    const char* project;
    std::vector<TOpened> opened;
  } cases[] = {
      {{}, TAction::Start, "", {}},
      {{"shop.phj"}, TAction::Start, "shop.phj", {}},
      {{"Shop.PHJ", "a.php"}, TAction::Start, "Shop.PHJ", {{"a.php", 0, 0}}},
      {{"a.php", "shop.phj"}, TAction::Start, "shop.phj", {{"a.php", 0, 0}}},
      {{"a.php:12"}, TAction::Start, "", {{"a.php", 12, 0}}},
      {{"a.php:12:5"}, TAction::Start, "", {{"a.php", 12, 5}}},
      {{"a.php:0"}, TAction::Start, "", {{"a.php:0", 0, 0}}},  // no line 0: a name
      {{"a.php:x"}, TAction::Start, "", {{"a.php:x", 0, 0}}},  // not a number: a name
      {{"a.php:7"}, TAction::Start, "", {{"a.php:7", 0, 0}}},  // an existing file is taken whole
      {{"notes:2024.txt"}, TAction::Start, "", {{"notes:2024.txt", 0, 0}}},
      {{"+12", "a.php", "b.php"}, TAction::Start, "", {{"a.php", 12, 0}, {"b.php", 0, 0}}},
      {{"-l", "3", "a.php"}, TAction::Start, "", {{"a.php", 3, 0}}},
      {{"--line=4", "a.php"}, TAction::Start, "", {{"a.php", 4, 0}}},
      {{"+9", "p.phj"}, TAction::Start, "", {{"p.phj", 9, 0}}},  // a line: the project file as text
      {{"+plus.php"}, TAction::Start, "", {{"+plus.php", 0, 0}}},
      {{"--", "-odd.php", "--help"}, TAction::Start, "", {{"-odd.php", 0, 0}, {"--help", 0, 0}}},
      {{"-"}, TAction::Start, "", {{"-", 0, 0}}},
      {{"a.php", "--help"}, TAction::Help, "", {}},
      {{"-h"}, TAction::Help, "", {}},
      {{"--version"}, TAction::Version, "", {}},
      {{"-v", "x.php"}, TAction::Version, "", {}},
      {{"--bogus"}, TAction::Error, "", {}},
      {{"+0", "a.php"}, TAction::Error, "", {}},
      {{"+abc", "a.php"}, TAction::Error, "", {}},
      {{"-l"}, TAction::Error, "", {}},
      {{"a.php", "+5"}, TAction::Error, "", {}},  // a line with no file after it
      {{"a.phj", "b.phj"}, TAction::Error, "", {}},
  };
  for (const auto& c : cases) {
    const QString label = c.arguments.join(QLatin1Char(' '));
    const TCommandLine line =
        ParseCommandLine(c.arguments, [&](const QString& path) { return files.contains(path); });
    EXPECT_EQ(line.Action, c.action) << label.toStdString();
    if (c.action == TAction::Error) {
      EXPECT_FALSE(line.Error.isEmpty()) << label.toStdString();
      continue;
    }
    if (c.action != TAction::Start) continue;
    EXPECT_EQ(line.Project, QString::fromUtf8(c.project)) << label.toStdString();
    ASSERT_EQ(line.Files.size(), qsizetype(c.opened.size())) << label.toStdString();
    for (size_t i = 0; i < c.opened.size(); ++i) {
      EXPECT_EQ(line.Files[qsizetype(i)].Path, QString::fromUtf8(c.opened[i].path)) << label.toStdString();
      EXPECT_EQ(line.Files[qsizetype(i)].Line, c.opened[i].line) << label.toStdString();
      EXPECT_EQ(line.Files[qsizetype(i)].Column, c.opened[i].column) << label.toStdString();
    }
  }
}

TEST(CommandLineTest, HelpAndVersionAreFoundBeforeTheApplicationStarts) {
  const struct {
    QStringList arguments;
    TAction action;
  } cases[] = {
      {{}, TAction::Start},
      {{"-platform", "offscreen", "a.php"}, TAction::Start},  // Qt's options are no error yet
      {{"-platform", "offscreen", "--version"}, TAction::Version},
      {{"--help"}, TAction::Help},
      {{"--", "--help"}, TAction::Start},
  };
  for (const auto& c : cases)
    EXPECT_EQ(EarlyCommandLineAction(c.arguments), c.action) << c.arguments.join(' ').toStdString();
  EXPECT_TRUE(CommandLineHelp(QStringLiteral("/home/u/.config/Kestrin/Kestrin.ini"))
                  .contains(QLatin1String("Settings: /home/u/.config/Kestrin/Kestrin.ini")));
  EXPECT_TRUE(CommandLineVersion().startsWith(QLatin1String("Kestrin Development Studio 1.")));
}

TEST(AppPathsTest, BuildTreeOrInstalledLayout) {
  const TInstallDirs dirs{QStringLiteral("bin"), QStringLiteral("share/kestrin"),
                          QStringLiteral("lib/php/20220829")};
  const QString config = QStringLiteral("/home/u/.config/Kestrin");
  const struct {
    const char* exeDir;
    QSet<QString> files;
    bool writable;
    bool installed;
    const char* data;
    const char* monitor;
    const char* settings;
  } cases[] = {
      // The build tree: data beside the executable, settings too while the folder is writable.
      {"/src/build/bin",
       {"/src/build/bin/funclist.txt"},
       true,
       false,
       "/src/build/bin",
       "/src/build/bin/vantrel.so",
       "/src/build/bin/Kestrin.ini"},
      {"/src/build/bin",
       {"/src/build/bin/funclist.txt"},
       false,
       false,
       "/src/build/bin",
       "/src/build/bin/vantrel.so",
       "/home/u/.config/Kestrin/Kestrin.ini"},
      // Installed under /usr or any other prefix: settings in the configuration folder,
      // even where root may write beside the executable.
      {"/usr/bin",
       {"/usr/share/kestrin/funclist.txt"},
       true,
       true,
       "/usr/share/kestrin",
       "/usr/lib/php/20220829/vantrel.so",
       "/home/u/.config/Kestrin/Kestrin.ini"},
      {"/opt/k/bin",
       {"/opt/k/share/kestrin/funclist.txt"},
       false,
       true,
       "/opt/k/share/kestrin",
       "/opt/k/lib/php/20220829/vantrel.so",
       "/home/u/.config/Kestrin/Kestrin.ini"},
      // A function list beside the executable wins: a build tree inside a prefix.
      {"/usr/bin",
       {"/usr/bin/funclist.txt", "/usr/share/kestrin/funclist.txt"},
       true,
       false,
       "/usr/bin",
       "/usr/bin/vantrel.so",
       "/usr/bin/Kestrin.ini"},
      // Neither: as the build tree (a test binary, a copied executable).
      {"/tmp/x", {}, true, false, "/tmp/x", "/tmp/x/vantrel.so", "/tmp/x/Kestrin.ini"},
  };
  for (const auto& c : cases) {
    const TAppPaths paths = AppPathsFor(
        QString::fromUtf8(c.exeDir), config, dirs, [&](const QString& p) { return c.files.contains(p); },
        [&](const QString&) { return c.writable; });
    const std::string label = c.exeDir + std::string(c.writable ? " writable" : " read-only");
    EXPECT_EQ(paths.Installed, c.installed) << label;
    EXPECT_EQ(paths.DataDir, QString::fromUtf8(c.data)) << label;
    EXPECT_EQ(paths.FunctionList, QString::fromUtf8(c.data) + "/funclist.txt") << label;
    EXPECT_EQ(paths.DocsDir, QString::fromUtf8(c.data) + "/phpDocs/") << label;
    EXPECT_EQ(paths.MonitorPath, QString::fromUtf8(c.monitor)) << label;
    EXPECT_EQ(paths.SettingsFile, QString::fromUtf8(c.settings)) << label;
  }
}

TEST(AppPathsTest, DeeperBinaryFolders) {
  const TInstallDirs dirs{QStringLiteral("lib/kestrin/bin"), QStringLiteral("share/kestrin"),
                          QStringLiteral("lib/php/20240924")};
  const TAppPaths paths = AppPathsFor(
      QStringLiteral("/usr/lib/kestrin/bin"), QStringLiteral("/c"), dirs,
      [](const QString& p) { return p == QLatin1String("/usr/share/kestrin/funclist.txt"); },
      [](const QString&) { return true; });
  EXPECT_TRUE(paths.Installed);
  EXPECT_EQ(paths.MonitorPath, "/usr/lib/php/20240924/vantrel.so");
}

}  // namespace
