// Function list: type words, declaration lines, loading, lookups and the
// completion list's prefix search; the shipped funclist.txt.
#include "FunctionDefs.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

using FT = TFunctionType;

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  ASSERT_EQ(file.write(bytes), bytes.size());
}

std::string LoadError(TFunctionDeclList& list, const QString& path) {
  try {
    list.LoadFromFile(path);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(no error)";
}

// ---- type words ----

TEST(TypeWords, WrittenWordsRoundTripAndAliasesReadAsTheirValue) {
  const std::vector<std::pair<const char*, FT>> written = {
      {"unknown", FT::ftUnknown}, {"array", FT::ftArray},   {"double", FT::ftDouble},    {"int", FT::ftInt},
      {"object", FT::ftObject},   {"string", FT::ftString}, {"mixed", FT::ftMixed},      {"bool", FT::ftBool},
      {"void", FT::ftVoid},       {"class", FT::ftClass},   {"resource", FT::ftResource}};
  for (int value = 0; value < static_cast<int>(written.size()); ++value) {
    const auto& [word, type] = written[static_cast<std::size_t>(value)];
    EXPECT_EQ(static_cast<int>(type), value) << word;
    EXPECT_EQ(TypeWordToType(QString::fromLatin1(word)), type) << word;
    EXPECT_EQ(TypeToTypeWord(type), QString::fromLatin1(word));
  }
  const std::vector<std::pair<const char*, FT>> aliases = {
      {"float", FT::ftDouble}, {"nt", FT::ftInt}, {"boolean", FT::ftBool}, {"booelan", FT::ftBool}};
  for (const auto& [word, type] : aliases) EXPECT_EQ(TypeWordToType(QString::fromLatin1(word)), type) << word;
}

TEST(TypeWords, UnlistedWordsAreUnknown) {
  for (const char* word : {"", "Int", "BOOL", "Float", "integer", "int ", " int", "number", "null"}) {
    EXPECT_EQ(TypeWordToType(QString::fromLatin1(word)), FT::ftUnknown) << '"' << word << '"';
  }
  EXPECT_EQ(TypeToTypeWord(static_cast<FT>(11)), "unknown");
  EXPECT_EQ(TypeToTypeWord(static_cast<FT>(255)), "unknown");
  EXPECT_EQ(sizeof(TFunctionType), 1u);
}

// ---- declaration lines ----

struct LineCase {
  const char* Line;
  FT Type;
  const char* Word;  // TypeToTypeWord(Type)
  const char* Name;
  const char* ParamText;
  const char* ParamsAsText;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << '"' << c.Line << '"'; }

class ParseLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseLineTest, FillsTypeNameAndParameters) {
  const LineCase& c = GetParam();
  TFunctionDecl decl;
  // Left over from an earlier line: ParseLine starts from a cleared declaration.
  decl.ParseLine(QStringLiteral("resource stale(mixed old)"));
  decl.ParseLine(QString::fromUtf8(c.Line));
  EXPECT_EQ(decl.ReturnType, c.Type);
  EXPECT_EQ(TypeToTypeWord(decl.ReturnType), QString::fromUtf8(c.Word));
  EXPECT_EQ(decl.Name, QString::fromUtf8(c.Name));
  EXPECT_EQ(decl.ParamText, QString::fromUtf8(c.ParamText));
  EXPECT_EQ(decl.ParamsAsText(), QString::fromUtf8(c.ParamsAsText));
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ParseLineTest,
    ::testing::Values(
        LineCase{"string substr(string str, int start [, int length])", FT::ftString, "string", "substr",
                 "(string str, int start [, int length])", "(string str, int start [, int length])"},
        LineCase{"float abs(mixed number)", FT::ftDouble, "double", "abs", "(mixed number)",
                 "(mixed number)"},
        LineCase{"booelan is_file(string filename)", FT::ftBool, "bool", "is_file", "(string filename)",
                 "(string filename)"},
        LineCase{"nt count(mixed var)", FT::ftInt, "int", "count", "(mixed var)", "(mixed var)"},
        LineCase{"Bool is_int(mixed var)", FT::ftUnknown, "unknown", "is_int", "(mixed var)", "(mixed var)"},
        LineCase{"void phpinfo", FT::ftVoid, "void", "phpinfo", "", "(void)"},
        LineCase{"void phpinfo()", FT::ftVoid, "void", "phpinfo", "()", "()"},
        LineCase{"int  strlen(string str)", FT::ftInt, "int", " strlen", "(string str)", "(string str)"},
        LineCase{"int strlen (string str)", FT::ftInt, "int", "strlen ", "(string str)", "(string str)"},
        LineCase{"mixed call(callable f(x), mixed ...args)", FT::ftMixed, "mixed", "call",
                 "(callable f(x), mixed ...args)", "(callable f(x), mixed ...args)"},
        LineCase{"resource", FT::ftResource, "resource", "", "", "(void)"},
        LineCase{"int(string str)", FT::ftUnknown, "unknown", "str)", "", "(void)"},
        LineCase{"int(mixed)", FT::ftUnknown, "unknown", "", "", "(void)"},
        LineCase{"string ", FT::ftString, "string", "", "", "(void)"},
        LineCase{"   ", FT::ftUnknown, "unknown", "  ", "", "(void)"},
        LineCase{"", FT::ftUnknown, "unknown", "", "", "(void)"},
        LineCase{"string grüße(string wört)", FT::ftString, "string", "grüße", "(string wört)",
                 "(string wört)"}));

// ---- the list: loading and lookups ----

class FunctionListFile : public ::testing::Test {
 protected:
  QTemporaryDir dir_;
  QString Path(const char* name) const { return dir_.filePath(QString::fromLatin1(name)); }
};

TEST_F(FunctionListFile, ReadsCrLfAndLfLinesSkippingEmptyOnes) {
  ASSERT_TRUE(dir_.isValid());
  const QString path = Path("funclist.txt");
  WriteFile(path,
            "int strlen(string str)\r\n"
            "\r\n"
            "string substr(string str, int start [, int length])\n"
            "\n"
            "   \r\n"
            "void phpinfo\r\n"
            "array last(mixed x)");  // no line end after the last line
  TFunctionDeclList list;
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), 5);
  EXPECT_EQ(list.Items(0)->Name, "strlen");
  EXPECT_EQ(list.Items(0)->ParamText, "(string str)");  // no CR left behind
  EXPECT_EQ(list.Items(1)->Name, "substr");
  EXPECT_EQ(list.Items(1)->ParamText, "(string str, int start [, int length])");
  EXPECT_EQ(list.Items(2)->ReturnType, FT::ftUnknown);  // the line of blanks
  EXPECT_EQ(list.Items(2)->Name, "  ");
  EXPECT_EQ(list.Items(3)->Name, "phpinfo");
  EXPECT_EQ(list.Items(3)->ParamText, "");
  EXPECT_EQ(list.Items(4)->ReturnType, FT::ftArray);
  EXPECT_EQ(list.Items(4)->ParamText, "(mixed x)");

  // Loading again replaces the contents.
  WriteFile(path, "bool one()\r\n");
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Items(0)->Name, "one");
}

TEST_F(FunctionListFile, EmptyFileGivesEmptyList) {
  const QString path = Path("empty.txt");
  WriteFile(path, "\r\n\n\r\n");
  TFunctionDeclList list;
  list.AddLine(QStringLiteral("int old()"));
  list.LoadFromFile(path);
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FunctionListFile, MissingFileRaisesFileNotFoundAndLeavesTheListEmpty) {
  TFunctionDeclList list;
  list.AddLine(QStringLiteral("int old()"));
  EXPECT_EQ(LoadError(list, Path("no-such-file.txt")), "File not found");
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FunctionListFile, DirectoryRaisesAClearMessage) {
  TFunctionDeclList list;
  list.AddLine(QStringLiteral("int old()"));
  const std::string dirError = LoadError(list, dir_.path());
  EXPECT_EQ(dirError.rfind("Cannot read file '" + dir_.path().toStdString() + "': ", 0), 0u) << dirError;
  EXPECT_EQ(list.Count(), 0);
}

TEST_F(FunctionListFile, UnreadableFileRaisesAClearMessage) {
  TFunctionDeclList list;
  const QString locked = Path("locked.txt");
  WriteFile(locked, "int strlen(string str)\r\n");
  QFile::setPermissions(locked, QFileDevice::Permissions());
  QFile probe(locked);
  if (probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "running with rights to read any file";
  const std::string lockedError = LoadError(list, locked);
  EXPECT_EQ(lockedError.rfind("Cannot read file '" + locked.toStdString() + "': ", 0), 0u) << lockedError;
}

TEST(FunctionList, FindByNameIgnoresCaseAndReturnsTheFirstOfEqualNames) {
  TFunctionDeclList list;
  list.AddLine(QStringLiteral("int strlen(string str)"));
  TFunctionDecl* firstSubstr = list.AddLine(QStringLiteral("string substr(string str, int start)"));
  list.AddLine(QStringLiteral("string substr(string other)"));
  list.AddLine(QStringLiteral("int spaced (string str)"));

  ASSERT_NE(list.FindByName(QStringLiteral("STRLEN")), nullptr);
  EXPECT_EQ(list.FindByName(QStringLiteral("STRLEN"))->Name, "strlen");
  EXPECT_EQ(list.FindByName(QStringLiteral("StrLen")), list.Items(0));
  EXPECT_EQ(list.FindByName(QStringLiteral("substr")), firstSubstr);
  EXPECT_EQ(list.FindByName(QStringLiteral("SubStr")), firstSubstr);
  EXPECT_EQ(list.FindByName(QStringLiteral("spaced")), nullptr);  // the name is "spaced "
  EXPECT_EQ(list.FindByName(QStringLiteral("spaced ")), list.Items(3));
  EXPECT_EQ(list.FindByName(QStringLiteral("strle")), nullptr);
  EXPECT_EQ(list.FindByName(QStringLiteral("strlenx")), nullptr);

  TFunctionDeclList empty;
  EXPECT_EQ(empty.FindByName(QStringLiteral("strlen")), nullptr);
}

// ---- prefix comparison and search ----

TFunctionDeclList ListOf(const std::vector<const char*>& names) {
  TFunctionDeclList list;
  for (const char* name : names) list.AddLine(QStringLiteral("int %1()").arg(QString::fromUtf8(name)));
  return list;
}

TEST(PrefixComparison, FoldsLowerCaseLettersAndSortsShorterNamesFirst) {
  EXPECT_EQ(ComparePrefix(QStringLiteral("STR"), QStringLiteral("strlen")), 0);
  EXPECT_EQ(ComparePrefix(QStringLiteral("str"), QStringLiteral("STRLEN")), 0);
  EXPECT_EQ(ComparePrefix(QStringLiteral(""), QStringLiteral("strlen")), 0);
  EXPECT_GT(ComparePrefix(QStringLiteral("strlen"), QStringLiteral("str")), 0);  // name shorter
  EXPECT_LT(ComparePrefix(QStringLiteral("abs"), QStringLiteral("acos")), 0);
  EXPECT_GT(ComparePrefix(QStringLiteral("str_"), QStringLiteral("strlen")), 0);  // "_" after letters
  EXPECT_LT(ComparePrefix(QStringLiteral("STRZ"), QStringLiteral("str_repeat")), 0);
  EXPECT_LT(ComparePrefix(QStringLiteral("z"), QStringLiteral("ä")), 0);
  EXPECT_NE(ComparePrefix(QStringLiteral("Ä"), QStringLiteral("ä")), 0);  // only a-z fold
  // Code point order, as the bytes of UTF-8 text: U+FFFD before U+1F600.
  EXPECT_LT(ComparePrefix(QStringLiteral("\uFFFD"), QString::fromUtf8("\xF0\x9F\x98\x80")), 0);
}

struct PrefixCase {
  std::vector<const char*> Names;
  const char* Prefix;
  int Expected;
};

void PrintTo(const PrefixCase& c, std::ostream* os) {
  *os << '"' << c.Prefix << "\" in {";
  for (const char* name : c.Names) *os << ' ' << name;
  *os << " }";
}

class FindPrefixIndexTest : public ::testing::TestWithParam<PrefixCase> {};

TEST_P(FindPrefixIndexTest, FindsTheFirstNameWithThePrefix) {
  const PrefixCase& c = GetParam();
  const TFunctionDeclList list = ListOf(c.Names);
  EXPECT_EQ(FindPrefixIndex(list, 0, list.Count() - 1, QString::fromUtf8(c.Prefix)), c.Expected)
      << "prefix " << c.Prefix;
}

const std::vector<const char*> kAbc = {"abs", "acos", "addslashes"};
const std::vector<const char*> kStr = {"sqrt", "strlen", "strpos", "str_repeat", "substr"};

INSTANTIATE_TEST_SUITE_P(
    Cases, FindPrefixIndexTest,
    ::testing::Values(PrefixCase{kAbc, "ac", 1}, PrefixCase{kAbc, "ad", 2}, PrefixCase{kAbc, "acos", 1},
                      PrefixCase{kAbc, "a", 0}, PrefixCase{kAbc, "ABS", 0}, PrefixCase{kAbc, "AddSl", 2},
                      PrefixCase{kAbc, "", 0}, PrefixCase{kAbc, "b", -1}, PrefixCase{kAbc, "acosh", -1},
                      PrefixCase{kAbc, "aa", -1}, PrefixCase{kAbc, "ae", -1},
                      PrefixCase{{"acos", "acosh", "acosx"}, "acos", 0},
                      PrefixCase{{"acos", "acosh", "acosx"}, "acosx", 2}, PrefixCase{kStr, "STR", 1},
                      PrefixCase{kStr, "str_", 3}, PrefixCase{kStr, "s", 0}, PrefixCase{kStr, "su", 4},
                      PrefixCase{{"strlen"}, "s", 0}, PrefixCase{{"strlen"}, "STR", 0},
                      PrefixCase{{"strlen"}, "strlen", 0}, PrefixCase{{"strlen"}, "strlenx", -1},
                      PrefixCase{{"strlen"}, "a", -1}, PrefixCase{{"strlen"}, "z", -1},
                      PrefixCase{{}, "a", -1}, PrefixCase{{}, "", -1}));

TEST(FindPrefixIndex, AgreesWithALinearScanOnLongRunsOfSharedPrefixes) {
  // Runs of every length up to a few hundred names sharing a prefix, so the
  // step back crosses every power of two.
  std::vector<std::string> names;
  std::mt19937 random(7);
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const int run = static_cast<int>(random() % 300);
    for (int i = 0; i < run; ++i) {
      std::string name(1, letter);
      const int extra = static_cast<int>(random() % 4);
      for (int k = 0; k < extra; ++k) name += "abcdefgh_"[random() % 9];
      names.push_back(name + std::to_string(i % 13));
    }
  }
  TFunctionDeclList list;
  std::vector<QString> sorted;
  for (const std::string& name : names) sorted.push_back(QString::fromStdString(name));
  std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
    const int cmp = ComparePrefix(a, b.left(a.size()));
    return cmp != 0 ? cmp < 0 : a.size() < b.size();
  });
  for (const QString& name : sorted) list.AddLine(QStringLiteral("int ") + name + QStringLiteral("()"));

  std::vector<QString> prefixes;
  for (const QString& name : sorted)
    for (qsizetype n = 0; n <= name.size(); n += 1) prefixes.push_back(name.left(n).toUpper());
  prefixes.push_back(QStringLiteral("zz~"));
  prefixes.push_back(QStringLiteral("_"));
  int checked = 0;
  for (std::size_t p = 0; p < prefixes.size(); p += 7) {
    int expected = -1;
    for (int i = 0; i < list.Count(); ++i) {
      if (NameHasPrefix(list.Items(i)->Name, prefixes[p])) {
        expected = i;
        break;
      }
    }
    ASSERT_EQ(FindPrefixIndex(list, 0, list.Count() - 1, prefixes[p]), expected) << prefixes[p].toStdString();
    ++checked;
  }
  EXPECT_GT(checked, 1000);
}

TEST(FindPrefixIndex, StaysInsideTheGivenRange) {
  const TFunctionDeclList list = ListOf({"a1", "a2", "a3", "a4", "a5", "b1"});
  EXPECT_EQ(FindPrefixIndex(list, 2, 4, QStringLiteral("a")), 2);
  EXPECT_EQ(FindPrefixIndex(list, 3, 5, QStringLiteral("a")), 3);
  EXPECT_EQ(FindPrefixIndex(list, 0, 1, QStringLiteral("b")), -1);
  EXPECT_EQ(FindPrefixIndex(list, 4, 3, QStringLiteral("a")), -1);
  // Bounds outside the list are held to it.
  EXPECT_EQ(FindPrefixIndex(list, -5, 99, QStringLiteral("b")), 5);
}

// ---- the shipped list ----

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

TEST(ShippedFunctionList, IsCrLfSortedAndEveryLineDeclaresAFunction) {
  const QString path = QStringLiteral(KESTRIN_SOURCE_FUNCLIST);
  const QByteArray bytes = ReadAll(path);
  ASSERT_FALSE(bytes.isEmpty()) << path.toStdString();
  ASSERT_TRUE(bytes.endsWith("\r\n"));
  QList<QByteArray> rawLines = bytes.split('\n');
  ASSERT_TRUE(rawLines.last().isEmpty());
  rawLines.removeLast();
  for (const QByteArray& raw : rawLines) {
    ASSERT_TRUE(raw.endsWith('\r')) << raw.toStdString();
    const QByteArray line = raw.chopped(1);
    ASSERT_FALSE(line.isEmpty());
    ASSERT_FALSE(line.contains('\r'));
    // The type word is one of the written words.
    const QString word = QString::fromUtf8(line.left(line.indexOf(' ')));
    EXPECT_EQ(TypeToTypeWord(TypeWordToType(word)), word) << line.toStdString();
  }

  TFunctionDeclList list;
  list.LoadFromFile(path);
  ASSERT_EQ(list.Count(), rawLines.size());
  ASSERT_GT(list.Count(), 1000);
  for (int i = 0; i < list.Count(); ++i) {
    const TFunctionDecl& decl = *list.Items(i);
    ASSERT_FALSE(decl.Name.isEmpty()) << i;
    EXPECT_FALSE(decl.Name.contains(u' ')) << decl.Name.toStdString();
    EXPECT_TRUE(decl.ParamText.startsWith(u'(') && decl.ParamText.endsWith(u')')) << decl.Name.toStdString();
    EXPECT_EQ(decl.ParamText.count(u'['), decl.ParamText.count(u']')) << decl.Name.toStdString();
    if (i > 0) {
      // Strictly ascending: bytes with a-z folded to A-Z, shorter names first.
      const QString& before = list.Items(i - 1)->Name;
      const int cmp = ComparePrefix(before, decl.Name.left(before.size()));
      EXPECT_TRUE(cmp < 0 || (cmp == 0 && before.size() < decl.Name.size()))
          << before.toStdString() << " / " << decl.Name.toStdString();
    }
    // So the prefix search finds every name at its own place, in any case.
    ASSERT_EQ(FindPrefixIndex(list, 0, list.Count() - 1, decl.Name.toUpper()), i) << decl.Name.toStdString();
  }
}

TEST(ShippedFunctionList, DeclaresCommonFunctionsWithTheirParameters) {
  TFunctionDeclList list;
  list.LoadFromFile(QStringLiteral(KESTRIN_SOURCE_FUNCLIST));
  struct Expected {
    const char* Name;
    FT Type;
    const char* ParamText;
  };
  for (const Expected& e : {
           Expected{"strlen", FT::ftInt, "(string string)"},
           Expected{"substr", FT::ftString, "(string string, int offset [, int length])"},
           Expected{"str_replace", FT::ftMixed,
                    "(array|string search, array|string replace, array|string subject [, mixed &count])"},
           Expected{"sprintf", FT::ftString, "(string format, mixed ...values)"},
           Expected{"mt_rand", FT::ftInt, "([int min [, int max]])"},
           Expected{"fopen", FT::ftResource,
                    "(string filename, string mode [, bool use_include_path [, mixed context]])"},
           Expected{"strpos", FT::ftInt, "(string haystack, string needle [, int offset])"},
           Expected{"abs", FT::ftMixed, "(int|float num)"},
           Expected{"sqrt", FT::ftDouble, "(float num)"},
           Expected{"time", FT::ftInt, "()"},
           Expected{"date_create", FT::ftObject, "([string datetime [, DateTimeZone timezone]])"},
       }) {
    const TFunctionDecl* decl = list.FindByName(QString::fromLatin1(e.Name).toUpper());
    ASSERT_NE(decl, nullptr) << e.Name;
    EXPECT_EQ(decl->Name, QString::fromLatin1(e.Name));
    EXPECT_EQ(decl->ReturnType, e.Type) << e.Name;
    EXPECT_EQ(decl->ParamText, QString::fromLatin1(e.ParamText)) << e.Name;
  }
  // "STR" selects the first str... name: strcasecmp comes before strlen and str_*.
  const int str = FindPrefixIndex(list, 0, list.Count() - 1, QStringLiteral("STR"));
  ASSERT_GE(str, 1);
  EXPECT_TRUE(list.Items(str)->Name.startsWith(QLatin1String("str")));
  EXPECT_FALSE(list.Items(str - 1)->Name.startsWith(QLatin1String("str"), Qt::CaseInsensitive));
}

TEST(ShippedFunctionList, IsCopiedBesideTheExecutables) {
  const QString besides = QDir(QStringLiteral(KESTRIN_BIN_DIR)).filePath(QStringLiteral("funclist.txt"));
  const QByteArray copy = ReadAll(besides);
  ASSERT_FALSE(copy.isEmpty()) << besides.toStdString();
  EXPECT_EQ(copy, ReadAll(QStringLiteral(KESTRIN_SOURCE_FUNCLIST)));
}

}  // namespace
