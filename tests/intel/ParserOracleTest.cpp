// The index's definitions against PHP-Parser's (Debian's php-parser) over
// every PHP file of /usr/share/php: kind, fully qualified name and line of
// each class, interface, trait, enum, case, method, property, class
// constant, function and constant must be the same, file by file.
//
// Files PHP-Parser cannot parse are left out and counted (their PHP is
// newer than it, or broken on purpose: a library's own test fixtures).
// Differences that remain are listed in kExplained with their reason; any
// other fails the test.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <cstdio>

#include "CodeModel.h"
#include "PhpTree.h"
#include "SymbolExtractor.h"

namespace {

const char* const kTree = "/usr/share/php";

// A difference that is understood: a line of either side ("kind fqn line"
// of a file ending in File) and why.
struct TExplained {
  const char* File;
  const char* Line;
  const char* Reason;
};
// None remain over Debian 12's tree with php-twig, php-parser,
// php-league-commonmark, php-monolog, phpunit and composer.
constexpr std::array<TExplained, 0> kExplained{};

bool Explained(const QString& path, const QString& line) {
  for (const TExplained& e : kExplained)
    if (path.endsWith(QString::fromUtf8(e.File)) && line == QString::fromUtf8(e.Line)) return true;
  return false;
}

TEST(ParserOracle, DefinitionsEqualPhpParsersOverTheLibraryTree) {
  if (!QFileInfo::exists(QStringLiteral("/usr/share/php/PhpParser/autoload.php")) ||
      !QFileInfo(QStringLiteral(KESTRIN_PHP)).isExecutable())
    GTEST_SKIP() << "php or Debian's php-parser missing (tools/install-deps installs them)";
  QStringList files;
  QDirIterator it(QString::fromLatin1(kTree), {QStringLiteral("*.php")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  ASSERT_GT(files.size(), 200);
  QTemporaryFile list;
  ASSERT_TRUE(list.open());
  list.write(files.join(QLatin1Char('\n')).toUtf8());
  list.flush();

  QProcess php;
  php.start(QStringLiteral(KESTRIN_PHP), {QStringLiteral("-d"), QStringLiteral("memory_limit=2G"),
                                          QStringLiteral(KESTRIN_PARSER_DEFINITIONS), list.fileName()});
  ASSERT_TRUE(php.waitForStarted());
  // PHP-Parser takes a few seconds here; the bound is for a hung process.
  ASSERT_TRUE(php.waitForFinished(300000)) << "PHP-Parser did not finish";
  ASSERT_EQ(php.exitCode(), 0) << php.readAllStandardError().toStdString();

  QHash<QString, QStringList> theirs;
  QSet<QString> unparsed;
  for (const QByteArray& raw : php.readAllStandardOutput().split('\n')) {
    const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
    if (fields.size() != 4) continue;
    if (fields[1] == QLatin1String("error")) {
      unparsed.insert(fields[0]);
      continue;
    }
    theirs[fields[0]] << fields[1] + QLatin1Char(' ') + fields[2] + QLatin1Char(' ') + fields[3];
  }

  TPhpParser parser;
  int compared = 0;
  int definitions = 0;
  QStringList differences;
  for (const QString& path : files) {
    if (unparsed.contains(path)) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray text = file.readAll();
    const TFileIndex index = ExtractFileIndex(parser.Parse(text), text, path);
    QStringList ours;
    for (const TSymbol& s : index.Symbols)
      ours << QString::fromLatin1(SymbolKindWord(s.Kind)) + QLatin1Char(' ') + s.Fqn + QLatin1Char(' ') +
                  QString::number(s.Line + 1);
    QStringList expected = theirs.value(path);
    ours.sort();
    expected.sort();
    ++compared;
    definitions += int(expected.size());
    if (ours == expected) continue;
    for (const QString& line : expected)
      if (!ours.contains(line) && !Explained(path, line))
        differences << path + QStringLiteral(": missing ") + line;
    for (const QString& line : ours)
      if (!expected.contains(line) && !Explained(path, line))
        differences << path + QStringLiteral(": extra ") + line;
  }
  printf("compared %d files, %d definitions; %d files PHP-Parser could not parse\n", compared, definitions,
         int(unparsed.size()));
  for (const QString& path : unparsed) printf("  not parsed by PHP-Parser: %s\n", qPrintable(path));
  EXPECT_TRUE(differences.isEmpty()) << differences.mid(0, 50).join(QLatin1Char('\n')).toStdString();
}

}  // namespace
