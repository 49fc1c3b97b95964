#include "IniFile.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>
#include <climits>
#include <csignal>
#include <functional>
#include <stdexcept>

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  QString Path(const QString& name = QStringLiteral("test.ini")) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

// A file written by hand: odd case, spacing, comments, duplicates.
const QByteArray kSample =
    "; settings\n"
    "[Paths]\n"
    "PHP_CGI = /usr/bin/php \n"
    "phpdocs=/docs/\n"
    "\n"
    "[desktop]\n"
    "Left=0x20\n"
    "Top=-15\n"
    "Width=0X1f\n"
    "Height=12abc\n"
    "Big=2147483648\n"
    "Neg=-2147483648\n"
    "All=0xFFFFFFFF\n"
    "Empty=\n"
    "Yes=1\n"
    "No=0\n"
    "Two=2\n"
    "Word=yes\n"
    "HexZero=0x0\n"
    "Dup=first\n"
    "dup=second\n"
    "[Desktop]\n"
    "Right=99\n";

struct ReadCase {
  const char* section;
  const char* key;
  const char* def;
  const char* expected;
};

TEST_F(IniFileTest, ReadStringIgnoresCaseAndTrimsAndFallsBack) {
  WriteAll(Path(), kSample);
  TIniFile ini(Path());
  const ReadCase cases[] = {
      {"Paths", "PHP_CGI", "d", "/usr/bin/php"},
      {"PATHS", "php_cgi", "d", "/usr/bin/php"},
      {"paths", "PHPDocs", "d", "/docs/"},
      {"Paths", "Missing", "d", "d"},
      {"Nowhere", "PHP_CGI", "d", "d"},
      {"Desktop", "Empty", "d", ""},     // present but empty: not the default
      {"Desktop", "DUP", "d", "first"},  // first of repeated keys
      {"Desktop", "Right", "d", "d"},    // only the first section of a name counts
  };
  for (const ReadCase& c : cases) {
    EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), QString::fromUtf8(c.expected))
        << c.section << "/" << c.key;
  }
}

TEST_F(IniFileTest, ReadIntegerAndBool) {
  WriteAll(Path(), kSample);
  TIniFile ini(Path());
  const struct {
    const char* key;
    int def;
    int expected;
  } ints[] = {
      {"Left", 7, 32}, {"Top", 7, -15},     {"Width", 7, 31},  {"Height", 7, 7},
      {"Big", 7, 7},   {"Neg", 7, INT_MIN}, {"All", 7, -1},    {"Empty", 7, 7},
      {"Word", 7, 7},  {"Missing", 7, 7},   {"HexZero", 7, 0},
  };
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("DESKTOP", c.key, c.def), c.expected) << c.key;

  const struct {
    const char* key;
    bool def;
    bool expected;
  } bools[] = {
      {"Yes", false, true},    {"No", true, false},      {"Two", false, true},
      {"Top", false, true},    {"Word", true, true},     {"Word", false, false},
      {"Missing", true, true}, {"HexZero", true, false}, {"Left", false, true},
  };
  for (const auto& c : bools) EXPECT_EQ(ini.ReadBool("desktop", c.key, c.def), c.expected) << c.key;
}

TEST_F(IniFileTest, ParseIntegerTable) {
  const struct {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"0", true, 0},
      {"42", true, 42},
      {"+5", true, 5},
      {"-7", true, -7},
      {" 12 ", true, 12},
      {"0x10", true, 16},
      {"0XaB", true, 171},
      {"0x7FFFFFFF", true, INT_MAX},
      {"0x80000000", true, INT_MIN},
      {"0x100000000", false, 0},
      {"0x", false, 0},
      {"0xg", false, 0},
      {"-0x10", false, 0},
      {"", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"2147483647", true, INT_MAX},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"1e3", false, 0},
      {"٣", false, 0},  // Arabic-Indic digit
  };
  for (const auto& c : cases) {
    int value = 12345;
    EXPECT_EQ(TIniFile::ParseInteger(QString::fromUtf8(c.text), value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST_F(IniFileTest, MissingFileReadsDefaultsAndIsNotCreatedByReads) {
  TIniFile ini(Path());
  EXPECT_EQ(ini.ReadString("a", "b", "def"), "def");
  EXPECT_EQ(ini.ReadInteger("a", "b", 3), 3);
  EXPECT_FALSE(ini.SectionExists("a"));
  EXPECT_FALSE(ini.ValueExists("a", "b"));
  EXPECT_TRUE(ini.ReadSectionValues("a").isEmpty());
  ini.DeleteKey("a", "b");
  ini.EraseSection("a");
  EXPECT_FALSE(QFile::exists(Path()));
}

TEST_F(IniFileTest, FreshFileInWritingOrder) {
  TIniFile ini(Path());
  ini.WriteString("Project", "Description", "shop");
  ini.WriteString("Files", "File0", "/www/shop/cart.php");
  ini.WriteString("Files", "File1", "/www/shop/index.php");
  ini.WriteInteger("Project", "FileCount", 2);
  ini.WriteBool("Project", "Flag", true);
  ini.WriteBool("Project", "Off", false);
  EXPECT_EQ(ReadAll(Path()),
            "[Project]\n"
            "Description=shop\n"
            "FileCount=2\n"
            "Flag=1\n"
            "Off=0\n"
            "[Files]\n"
            "File0=/www/shop/cart.php\n"
            "File1=/www/shop/index.php\n");
}

TEST_F(IniFileTest, WritesKeepEverythingElseInPlace) {
  const QByteArray before =
      "\xEF\xBB\xBF; leading comment\r\n"
      "[Foreign]\r\n"
      "keep = me \r\n"
      "odd line without equals\r\n"
      "[SETTINGS]\r\n"
      "Alpha=1\r\n"
      "; comment inside\r\n"
      "Beta = 2\r\n"
      "\r\n"
      "; belongs before the next section\r\n"
      "[Other]\r\n"
      "x=\xC3\xA9t\xE9\r\n"  // not valid UTF-8: must come back byte for byte
      "last=line";           // no final line end
  WriteAll(Path(), before);
  TIniFile ini(Path());
  ini.WriteString("settings", "beta", "3");     // changed in place, key spelling kept
  ini.WriteString("Settings", "Gamma", "new");  // after the section's last key
  ini.WriteInteger("other", "more", 5);         // after a last line without line end
  ini.WriteString("Added", "k", "v");           // new section at the end
  EXPECT_EQ(ReadAll(Path()),
            "\xEF\xBB\xBF; leading comment\r\n"
            "[Foreign]\r\n"
            "keep = me \r\n"
            "odd line without equals\r\n"
            "[SETTINGS]\r\n"
            "Alpha=1\r\n"
            "; comment inside\r\n"
            "Beta=3\r\n"
            "Gamma=new\r\n"
            "\r\n"
            "; belongs before the next section\r\n"
            "[Other]\r\n"
            "x=\xC3\xA9t\xE9\r\n"
            "last=line\r\n"
            "more=5\r\n"
            "[Added]\r\n"
            "k=v\r\n");
  EXPECT_EQ(ini.ReadString("FOREIGN", "Keep", ""), "me");
}

TEST_F(IniFileTest, DeleteKeyAndEraseSection) {
  WriteAll(Path(),
           "[A]\n"
           "k=1\n"
           "K=2\n"
           "other=3\n"
           "[b]\n"
           "z=1\n"
           "[B]\n"
           "y=2\n"
           "[C]\n"
           "c=1\n");
  TIniFile ini(Path());
  ini.DeleteKey("a", "K");  // every line of the key, so it no longer exists
  EXPECT_FALSE(ini.ValueExists("A", "k"));
  ini.EraseSection("B");  // every section of the name
  EXPECT_FALSE(ini.SectionExists("b"));
  EXPECT_EQ(ReadAll(Path()),
            "[A]\n"
            "other=3\n"
            "[C]\n"
            "c=1\n");
}

TEST_F(IniFileTest, ReadSectionValuesInFileOrderFirstOfRepeatedKeys) {
  WriteAll(Path(), kSample);
  TIniFile ini(Path());
  const auto values = ini.ReadSectionValues("DESKTOP");
  ASSERT_EQ(values.size(), 14);
  EXPECT_EQ(values.first(), qMakePair(QStringLiteral("Left"), QStringLiteral("0x20")));
  EXPECT_EQ(values.last(), qMakePair(QStringLiteral("Dup"), QStringLiteral("first")));
}

TEST_F(IniFileTest, ReadSectionsOnceEachInFileOrder) {
  WriteAll(Path(), kSample);
  EXPECT_EQ(TIniFile(Path()).ReadSections(), (QStringList{"Paths", "desktop"}));
  EXPECT_EQ(TIniFile(Path("none.ini")).ReadSections(), QStringList());
}

TEST_F(IniFileTest, DirectModeOpensTheFileForEveryCall) {
  TIniFile ini(Path());
  ini.WriteString("S", "k", "one");
  TIniFile other(Path());
  other.WriteString("S", "k", "two");
  EXPECT_EQ(ini.ReadString("S", "k", ""), "two");
  WriteAll(Path(), "[S]\nk=three\n");
  EXPECT_EQ(ini.ReadString("s", "K", ""), "three");
}

TEST_F(IniFileTest, BufferedModeParsesOnceAndWritesOnFlush) {
  WriteAll(Path(), "[Keep]\na=1\n[S]\nk=old\n");
  {
    TIniFile ini(Path(), TIniFile::Buffered);
    WriteAll(Path(), "[Keep]\na=1\n[S]\nk=changed behind its back\n");
    EXPECT_EQ(ini.ReadString("S", "k", ""), "old");
    ini.WriteString("S", "k", "new");
    ini.WriteInteger("S", "n", 0x20);
    EXPECT_EQ(ini.ReadInteger("s", "N", 0), 32);
    EXPECT_EQ(ReadAll(Path()), "[Keep]\na=1\n[S]\nk=changed behind its back\n");
    ini.Flush();
    EXPECT_EQ(ReadAll(Path()), "[Keep]\na=1\n[S]\nk=new\nn=32\n");
    ini.WriteString("S", "lost", "x");  // no Flush: destruction writes nothing
  }
  EXPECT_EQ(ReadAll(Path()), "[Keep]\na=1\n[S]\nk=new\nn=32\n");

  TIniFile ini(Path(), TIniFile::Buffered);
  ini.Clear();
  EXPECT_FALSE(ini.SectionExists("Keep"));
  ini.WriteString("Only", "k", "v");
  ini.Flush();
  EXPECT_EQ(ReadAll(Path()), "[Only]\nk=v\n");
}

TEST_F(IniFileTest, DirectModeClearEmptiesTheFile) {
  WriteAll(Path(), "[S]\nk=v\n");
  TIniFile ini(Path());
  ini.Clear();
  EXPECT_TRUE(QFile::exists(Path()));
  EXPECT_EQ(ReadAll(Path()), "");
}

// Failed writes. The tests run as root, which ignores permission bits, so the
// writes are made to fail by a directory standing at the path, a missing
// parent directory, and a file size limit (a real write error on an existing
// file). A read-only directory is tried only when not running as root.
TEST_F(IniFileTest, WriteToADirectoryOrMissingDirectoryFails) {
  const QString asDir = Path("adir.ini");
  ASSERT_TRUE(QDir().mkpath(asDir));
  const QString noParent = Path("missing/sub/x.ini");
  for (const QString& path : {asDir, noParent}) {
    TIniFile direct(path);
    EXPECT_EQ(ErrorOf([&] { direct.WriteString("S", "k", "v"); }),
              "Unable to write to " + path.toStdString());
    EXPECT_EQ(ErrorOf([&] { direct.WriteInteger("S", "k", 1); }), "Unable to write to " + path.toStdString());
    EXPECT_EQ(direct.ReadString("S", "k", "def"), "def");
    TIniFile buffered(path, TIniFile::Buffered);
    buffered.WriteString("S", "k", "v");
    EXPECT_EQ(ErrorOf([&] { buffered.Flush(); }), "Unable to write to " + path.toStdString());
  }
  EXPECT_TRUE(QFileInfo(asDir).isDir());
  EXPECT_FALSE(QFileInfo::exists(Path("missing")));
}

TEST_F(IniFileTest, FailedWriteLeavesTheOldFileWhole) {
  QByteArray before = "[Keep]\n";
  for (int i = 0; i < 50; ++i) before += "Key" + QByteArray::number(i) + "=value\n";
  WriteAll(Path(), before);

  // Any write beyond 4 KB fails with EFBIG while the limit holds.
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TIniFile ini(Path());
  const std::string error = ErrorOf([&] { ini.WriteString("Keep", "Huge", QString(8000, u'x')); });
  TIniFile buffered(Path(), TIniFile::Buffered);
  buffered.WriteString("Keep", "Huge", QString(8000, u'x'));
  const std::string bufferedError = ErrorOf([&] { buffered.Flush(); });
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_EQ(error, "Unable to write to " + Path().toStdString());
  EXPECT_EQ(bufferedError, "Unable to write to " + Path().toStdString());
  EXPECT_EQ(ReadAll(Path()), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
            QStringList{"test.ini"});  // no temp file left
}

TEST_F(IniFileTest, ReadOnlyDirectoryFailsWhenNotRoot) {
  if (geteuid() == 0) GTEST_SKIP() << "root ignores permission bits";
  WriteAll(Path(), "[S]\nk=v\n");
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  TIniFile ini(Path());
  const std::string error = ErrorOf([&] { ini.WriteString("S", "k", "w"); });
  QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  EXPECT_EQ(error, "Unable to write to " + Path().toStdString());
  EXPECT_EQ(ReadAll(Path()), "[S]\nk=v\n");
}

TEST_F(IniFileTest, RefusesWhatWouldBreakTheLineStructure) {
  WriteAll(Path(), "[S]\nk=v\n");
  TIniFile ini(Path());
  const std::string prefix = "Unable to write to " + Path().toStdString();
  const struct {
    const char* section;
    const char* key;
    const char* value;
  } cases[] = {
      {"S", "k", "two\nlines"}, {"S", "k", "cr\rline"}, {"S", "a=b", "v"},   {"S", "[T]", "v"},
      {"S", ";c", "v"},         {"S]x", "k", "v"},      {"S\n[T", "k", "v"},
  };
  for (const auto& c : cases) {
    const std::string error = ErrorOf([&] { ini.WriteString(c.section, c.key, c.value); });
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
  }
  EXPECT_EQ(ReadAll(Path()), "[S]\nk=v\n");
}

TEST_F(IniFileTest, UnreadableExistingFileIsNeverWrittenOver) {
  // A directory stands in for a file that exists but cannot be read.
  const QString path = Path("unreadable.ini");
  ASSERT_TRUE(QDir().mkpath(path));
  TIniFile buffered(path, TIniFile::Buffered);
  EXPECT_EQ(buffered.ReadString("S", "k", "def"), "def");
  EXPECT_THROW(buffered.Flush(), std::runtime_error);
  TIniFile direct(path);
  EXPECT_THROW(direct.DeleteKey("S", "k"), std::runtime_error);
}

TEST_F(IniFileTest, UnicodeNamesAndValues) {
  TIniFile ini(Path());
  ini.WriteString(QString::fromUtf8("Ünïcode"), QString::fromUtf8("Schlüssel"), QString::fromUtf8("wert €"));
  EXPECT_EQ(ini.ReadString(QString::fromUtf8("üNÏCODE"), QString::fromUtf8("SCHLÜSSEL"), ""),
            QString::fromUtf8("wert €"));
  EXPECT_EQ(ReadAll(Path()), QString::fromUtf8("[Ünïcode]\nSchlüssel=wert €\n").toUtf8());
}

}  // namespace
