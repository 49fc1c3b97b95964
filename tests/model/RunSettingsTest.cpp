// The project's run settings: the [Run] section of the project file, and
// the values a run takes from them.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "IDEProject.h"
#include "IniFile.h"
#include "RunSettings.h"

// Beside QString, where the failure messages' printer finds it.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

}  // namespace

TEST(RunSettingsTest, KeptInTheProjectFileBesideWhatOlderReadersWrote) {
  QTemporaryDir dir;
  const QString phj = dir.filePath("shop.phj");
  Write(phj, "[Project]\nDescription=shop\nFileCount=1\n[Files]\nFile0=/www/a.php\n[Other]\nkeep=me\n");
  TProject project;
  project.LoadFromFile(phj);
  EXPECT_EQ(project.RunSettings(), TRunSettings());
  TRunSettings run;
  run.MainScript = "index.php";
  run.Arguments = "--user \"Ada L\"";
  run.IniOptions = {"memory_limit=256M", "  ", "display_errors=1"};
  run.Environment = {"APP_ENV=dev"};
  run.ServerAddress = "127.0.0.1:9000";
  run.DebugEngine = "Xdebug";
  project.SetRunSettings(run);
  EXPECT_TRUE(project.Modified());
  project.Save();
  EXPECT_EQ(ReadAll(phj),
            "[Project]\nDescription=shop\nFileCount=1\n[Files]\nFile0=/www/a.php\n[Other]\nkeep=me\n"
            "[Run]\nMainScript=index.php\nArguments=--user \"Ada L\"\nOption0=memory_limit=256M\n"
            "Option1=display_errors=1\nOptionCount=2\nEnvironment0=APP_ENV=dev\nEnvironmentCount=1\n"
            "ServerAddress=127.0.0.1:9000\nDebugEngine=Xdebug\n");
  TProject again;
  again.LoadFromFile(phj);
  run.IniOptions = {"memory_limit=256M", "display_errors=1"};
  EXPECT_EQ(again.RunSettings(), run);
  EXPECT_FALSE(again.Modified());
  // Back to the defaults: the section goes; the same values change nothing.
  again.SetRunSettings(run);
  EXPECT_FALSE(again.Modified());
  again.SetRunSettings(TRunSettings());
  again.Save();
  EXPECT_FALSE(ReadAll(phj).contains("[Run]"));
  EXPECT_TRUE(ReadAll(phj).contains("[Other]\nkeep=me\n"));
}

TEST(RunSettingsTest, ListsReadOnlyTheirCountedKeysHoweverLargeTheCount) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("p.phj");
  Write(ini,
        "[Run]\nOptionCount=2000000000\nOption1=b=2\nOption0=a=1\nOption01=x=9\nOption7=\n"
        "EnvironmentCount=1\nEnvironment0=A=1\nEnvironment1=B=2\n");
  TRunSettings run;
  run.Read(TIniFile(ini, TIniFile::Buffered));
  EXPECT_EQ(run.IniOptions, (QStringList{"a=1", "b=2"}));
  EXPECT_EQ(run.Environment, QStringList{"A=1"});
}

TEST(RunSettingsTest, ValuesOfARun) {
  TRunSettings run;
  EXPECT_EQ(run.ScriptFor("/www/shop", "/www/shop/lib.php"), "/www/shop/lib.php");
  EXPECT_EQ(run.ScriptFor("/www/shop", ""), "");
  EXPECT_EQ(run.WorkingDirectoryFor("/www/shop", "/www/shop/bin/x.php"), "/www/shop/bin");
  EXPECT_EQ(run.DocumentRootFor("/www/shop"), "/www/shop");
  EXPECT_EQ(run.ServerAddressOrDefault(), "127.0.0.1:8080");
  run.MainScript = "bin/../index.php";
  run.WorkingDirectory = "tmp";
  run.DocumentRoot = "/srv/public/";
  EXPECT_EQ(run.ScriptFor("/www/shop", "/www/shop/lib.php"), "/www/shop/index.php");
  EXPECT_EQ(run.WorkingDirectoryFor("/www/shop", "/www/shop/index.php"), "/www/shop/tmp");
  EXPECT_EQ(run.DocumentRootFor("/www/shop"), "/srv/public");

  const struct {
    const char* text;
    QStringList list;
  } cases[] = {
      {"", {}},
      {"  a   b ", {"a", "b"}},
      {"--user \"Ada L\" 'x y'", {"--user", "Ada L", "x y"}},
      {"\"\" ''", {"", ""}},
      {"a\\ b \"q\\\"uote\" 'back\\slash'", {"a b", "q\"uote", "back\\slash"}},
      {"--name=\"a b\"c", {"--name=a bc"}},
      {"\"open", {"open"}},
  };
  for (const auto& c : cases) {
    run.Arguments = QString::fromUtf8(c.text);
    EXPECT_EQ(run.ArgumentList(), c.list) << c.text;
  }
}
