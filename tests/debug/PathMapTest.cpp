// Path mappings as a table: prefixes by whole names, the longest one
// winning, trailing separators, letter case, Windows server paths, local
// folders reached through a symbolic link, and the suggestion made for a
// server path that no mapping covers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "PathMap.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const QList<TPathMapping> kMappings = {
    {QStringLiteral("/srv/app"), QStringLiteral("/home/ada/shop")},
    {QStringLiteral("/srv/app/vendor/"), QStringLiteral("/home/ada/vendor-src/")},
    {QStringLiteral("/var/www"), QStringLiteral("/home/ada/www")},
    {QStringLiteral("C:\\inetpub\\Site"), QStringLiteral("/home/ada/site")},
    {QStringLiteral("/opt/Case"), QStringLiteral("/home/ada/case")},
};

struct Case {
  const char* name;
  const char* server;
  const char* local;
  bool covered;
  const char* serverBack;  // what the local file maps back to (nullptr: `server`)
};

class PathMapRules : public ::testing::TestWithParam<Case> {};

TEST_P(PathMapRules, MapBothWays) {
  const Case& c = GetParam();
  const TPathMap map(kMappings);
  const QString server = QString::fromUtf8(c.server);
  const QString local = QString::fromUtf8(c.local);
  EXPECT_EQ(map.CoversServerPath(server), c.covered);
  EXPECT_EQ(map.ToLocal(server), local);
  EXPECT_EQ(map.ToServer(local), QString::fromUtf8(c.serverBack ? c.serverBack : c.server));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathMapRules,
    ::testing::Values(
        Case{"file below a prefix", "/srv/app/index.php", "/home/ada/shop/index.php", true, nullptr},
        Case{"deeper file", "/srv/app/src/Cart/Item.php", "/home/ada/shop/src/Cart/Item.php", true, nullptr},
        Case{"the prefix itself", "/srv/app", "/home/ada/shop", true, nullptr},
        Case{"longest prefix wins", "/srv/app/vendor/twig/Env.php", "/home/ada/vendor-src/twig/Env.php", true,
             nullptr},
        Case{"trailing slash in the path", "/srv/app/vendor/", "/home/ada/vendor-src", true,
             "/srv/app/vendor"},
        Case{"names, not characters", "/srv/apple/x.php", "/srv/apple/x.php", false, nullptr},
        Case{"prefix of a name", "/srv/ap/x.php", "/srv/ap/x.php", false, nullptr},
        Case{"unmapped path stays", "/usr/share/php/Twig/Environment.php",
             "/usr/share/php/Twig/Environment.php", false, nullptr},
        Case{"relative path stays", "app/x.php", "app/x.php", false, nullptr},
        Case{"case counts on a Unix server", "/opt/case/a.php", "/opt/case/a.php", false, nullptr},
        Case{"exact case maps", "/opt/Case/a.php", "/home/ada/case/a.php", true, nullptr},
        Case{"Windows path", "C:\\inetpub\\Site\\lib\\a.php", "/home/ada/site/lib/a.php", true, nullptr},
        Case{"Windows path in other case and slashes", "c:/INETPUB/site/lib/a.php",
             "/home/ada/site/lib/a.php", true, "C:\\inetpub\\Site\\lib\\a.php"},
        Case{"Windows prefix by names", "C:\\inetpub\\Sites\\a.php", "C:\\inetpub\\Sites\\a.php", false,
             nullptr}),
    [](const auto& param) {
      std::string n = param.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

TEST(PathMap, EmptySidesAreLeftOutAndTheRootCoversAll) {
  const TPathMap empty({{QString(), QStringLiteral("/x")}, {QStringLiteral("/y"), QStringLiteral("  ")}});
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.ToLocal(QStringLiteral("/y/a.php")), QStringLiteral("/y/a.php"));
  const TPathMap root({{QStringLiteral("/"), QStringLiteral("/home/ada/root/")}});
  EXPECT_EQ(root.ToLocal(QStringLiteral("/etc/a.php")), QStringLiteral("/home/ada/root/etc/a.php"));
  EXPECT_EQ(root.ToServer(QStringLiteral("/home/ada/root/etc/a.php")), QStringLiteral("/etc/a.php"));
  EXPECT_EQ(root.ToServer(QStringLiteral("/home/ada/other.php")), QStringLiteral("/home/ada/other.php"));
  const TPathMap toRoot({{QStringLiteral("/srv/app"), QStringLiteral("/")}});
  EXPECT_EQ(toRoot.ToLocal(QStringLiteral("/srv/app/a.php")), QStringLiteral("/a.php"));
}

TEST(PathMap, LocalFoldersReachedThroughALink) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString real = QDir(dir.path()).canonicalPath() + QStringLiteral("/real");
  const QString link = QDir(dir.path()).canonicalPath() + QStringLiteral("/link");
  ASSERT_TRUE(QDir().mkpath(real + QStringLiteral("/src")));
  ASSERT_EQ(::symlink(real.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
  QFile file(real + QStringLiteral("/src/a.php"));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // The mapping names the link; the editor has the file by its real path.
  const TPathMap viaLink({{QStringLiteral("/srv/app"), link}});
  EXPECT_EQ(viaLink.ToServer(real + QStringLiteral("/src/a.php")), QStringLiteral("/srv/app/src/a.php"));
  EXPECT_EQ(viaLink.ToServer(link + QStringLiteral("/src/a.php")), QStringLiteral("/srv/app/src/a.php"));
  EXPECT_EQ(viaLink.ToLocal(QStringLiteral("/srv/app/src/a.php")), link + QStringLiteral("/src/a.php"));
  // The mapping names the real folder; the editor has it through the link.
  const TPathMap viaReal({{QStringLiteral("/srv/app"), real}});
  EXPECT_EQ(viaReal.ToServer(link + QStringLiteral("/src/a.php")), QStringLiteral("/srv/app/src/a.php"));
  // A file that does not exist cannot be resolved, and stays.
  EXPECT_EQ(viaReal.ToServer(link + QStringLiteral("/src/none.php")), link + QStringLiteral("/src/none.php"));
}

struct SuggestCase {
  const char* name;
  const char* server;
  QStringList local;
  std::optional<TPathMapping> expected;
};

class PathMapSuggest : public ::testing::TestWithParam<SuggestCase> {};

TEST_P(PathMapSuggest, FromTheLongestSharedTail) {
  const SuggestCase& c = GetParam();
  EXPECT_EQ(TPathMap::Suggest(QString::fromUtf8(c.server), c.local), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PathMapSuggest,
    ::testing::Values(
        SuggestCase{"shared folder",
                    "/srv/app/src/Cart.php",
                    {"/home/ada/shop/index.php", "/home/ada/shop/src/Cart.php"},
                    TPathMapping{"/srv/app", "/home/ada/shop"}},
        SuggestCase{"longest tail wins",
                    "/srv/app/src/index.php",
                    {"/home/ada/shop/index.php", "/home/ada/shop/src/index.php"},
                    TPathMapping{"/srv/app", "/home/ada/shop"}},
        SuggestCase{"file name only",
                    "/srv/app/index.php",
                    {"/home/ada/shop/public/index.php"},
                    TPathMapping{"/srv/app", "/home/ada/shop/public"}},
        SuggestCase{"Windows server",
                    "C:\\inetpub\\site\\lib\\A.php",
                    {"/home/ada/site/lib/a.php"},
                    TPathMapping{"C:\\inetpub", "/home/ada"}},
        SuggestCase{"file at the server's root",
                    "/index.php",
                    {"/home/ada/shop/index.php"},
                    TPathMapping{"/", "/home/ada/shop"}},
        SuggestCase{"no file of that name", "/srv/app/other.php", {"/home/ada/shop/index.php"}, std::nullopt},
        SuggestCase{"the same path", "/home/ada/shop/index.php", {"/home/ada/shop/index.php"}, std::nullopt},
        SuggestCase{"nothing known", "/srv/app/index.php", {}, std::nullopt}),
    [](const auto& param) {
      std::string n = param.param.name;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
