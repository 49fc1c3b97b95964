#include "IDEProject.h"
#include "IniFile.h"
#include "ModelTestSupport.h"
#include "ModelText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <stdexcept>

namespace {

QStringList FileNames(const TProject& project) {
  QStringList names;
  for (int i = 0; i < project.Files().Count(); ++i) names << project.Files().Items(i)->FileName();
  return names;
}

class ProjectTest : public ::testing::Test {
 protected:
  QString Path(const QString& name = QStringLiteral("shop.phj")) const { return dir.filePath(name); }
  QTemporaryDir dir;
};

TEST(ProjectFileTest, NameIsTheFileNamePart) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"/www/shop/cart.php", "cart.php"},
      {"untitled1.php", "untitled1.php"},
      {"rel/dir/x", "x"},
      {"/www/dir/", ""},
      {"c:\\www\\a.php", "c:\\www\\a.php"},  // "\" and ":" are ordinary characters here
  };
  for (const auto& c : cases) {
    TProjectFile entry;
    entry.SetFileName(c.path);
    EXPECT_EQ(entry.FileName(), c.path);
    EXPECT_EQ(entry.Name(), c.name) << c.path;
  }
}

TEST_F(ProjectTest, FreshFileLooksAsDocumented) {
  WriteAll(Path(), "");
  TProject project;
  project.LoadFromFile(Path());
  EXPECT_EQ(project.Name(), "shop");
  project.Files().Add("/www/shop/index.php");
  project.Files().Add("/www/shop/cart.php");
  project.Files().Sort();
  project.Save();
  EXPECT_EQ(ReadAll(Path()),
            "[Project]\n"
            "Description=shop\n"
            "FileCount=2\n"
            "[Files]\n"
            "File0=/www/shop/cart.php\n"
            "File1=/www/shop/index.php\n");
}

TEST_F(ProjectTest, SavingThreeOverFiveKeepsTheLeftoverKeys) {
  WriteAll(Path(),
           "[Project]\n"
           "Description=old\n"
           "FileCount=5\n"
           "[Files]\n"
           "File0=/p/a.php\n"
           "File1=/p/b.php\n"
           "File2=/p/c.php\n"
           "File3=/p/d.php\n"
           "File4=/p/e.php\n"
           "[Foreign]\n"
           "Keep=1\n");
  TProject project;
  project.LoadFromFile(Path());
  ASSERT_EQ(project.Files().Count(), 5);
  project.RemoveFile(project.Files().FindByName("b.php"));
  project.RemoveFile(project.Files().FindByName("d.php"));
  project.Save();
  EXPECT_EQ(ReadAll(Path()),
            "[Project]\n"
            "Description=shop\n"
            "FileCount=3\n"
            "[Files]\n"
            "File0=/p/a.php\n"
            "File1=/p/c.php\n"
            "File2=/p/e.php\n"
            "File3=/p/d.php\n"
            "File4=/p/e.php\n"
            "[Foreign]\n"
            "Keep=1\n");
  TProject again;
  again.LoadFromFile(Path());
  EXPECT_EQ(FileNames(again), (QStringList{"/p/a.php", "/p/c.php", "/p/e.php"}));
}

TEST_F(ProjectTest, LoadReadsOnlyNonEmptyKeysBelowTheCount) {
  const struct {
    const char* what;
    QByteArray file;
    QStringList expected;
  } cases[] = {
      {"empty File1 skipped",
       "[Project]\nFileCount=3\n[Files]\nFile0=/a.php\nFile1=\nFile2=/c.php\n",
       {"/a.php", "/c.php"}},
      {"missing keys skipped",
       "[Project]\nFileCount=4\n[Files]\nFile3=/d.php\nFile1=/b.php\n",
       {"/b.php", "/d.php"}},
      {"keys at or beyond the count ignored",
       "[Project]\nFileCount=1\n[Files]\nFile0=/a.php\nFile1=/b.php\n",
       {"/a.php"}},
      {"odd case", "[PROJECT]\nfilecount=2\n[files]\nFILE0=/a.php\nfile1=/b.php\n", {"/a.php", "/b.php"}},
      {"hex count",
       "[Project]\nFileCount=0x2\n[Files]\nFile0=/a.php\nFile1=/b.php\nFile2=/c.php\n",
       {"/a.php", "/b.php"}},
      {"no count", "[Files]\nFile0=/a.php\n", {}},
      {"count not a number", "[Project]\nFileCount=two\n[Files]\nFile0=/a.php\n", {}},
      {"negative count", "[Project]\nFileCount=-3\n[Files]\nFile0=/a.php\n", {}},
      {"leading zeros are other keys",
       "[Project]\nFileCount=2\n[Files]\nFile01=/x.php\nFile1=/b.php\n",
       {"/b.php"}},
      {"first of repeated keys",
       "[Project]\nFileCount=1\n[Files]\nFile0=/first.php\nfile0=/second.php\n",
       {"/first.php"}},
      {"two billion",
       "[Project]\nFileCount=2000000000\n[Files]\nFile0=/a.php\nFile1999999999=/z.php\n",
       {"/a.php", "/z.php"}},
      {"largest count",
       "[Project]\nFileCount=2147483647\n[Files]\nFile2147483646=/y.php\nFile2147483647=/no.php\n",
       {"/y.php"}},
      {"relative paths kept",
       "[Project]\nFileCount=2\n[Files]\nFile0=/b.php\nFile1=rel/a.php\n",
       {"rel/a.php", "/b.php"}},
  };
  for (const auto& c : cases) {
    WriteAll(Path(), c.file);
    TProject project;
    project.LoadFromFile(Path());
    EXPECT_EQ(FileNames(project), c.expected) << c.what;
    EXPECT_FALSE(project.Modified()) << c.what;
    EXPECT_EQ(project.Name(), "shop");
  }
}

TEST(ProjectFileListTest, SelectionSortOrder) {
  const struct {
    QStringList in;
    QStringList out;
  } cases[] = {
      {{"/b.php", "/A.php", "/c.php"}, {"/A.php", "/b.php", "/c.php"}},
      {{"x/index.php", "y/Index.php"}, {"x/index.php", "y/Index.php"}},
      {{"y/Index.php", "x/index.php"}, {"y/Index.php", "x/index.php"}},
      // Not a stable sort: exchanging a.php to the front moves y/B.php ahead of x/b.php.
      {{"x/b.php", "y/B.php", "a.php"}, {"a.php", "y/B.php", "x/b.php"}},
      {{"3/z", "2/Z", "1/z", "0/a"}, {"0/a", "2/Z", "1/z", "3/z"}},
      {{"one.php"}, {"one.php"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    TProject project;
    for (const QString& path : c.in) project.Files().Add(path);
    project.Files().Sort();
    EXPECT_EQ(FileNames(project), c.out) << c.in.join(",").toStdString();
  }
}

// The order of the plain selection sort, for lists of many equal names in
// varied orders: the sort must give exactly this order.
TEST(ProjectFileListTest, SortGivesTheSelectionSortsOrderForManyEqualNames) {
  const QStringList names = {"a.php", "B.php", "b.php", "c.php", "A.php", "index.php", "Index.php"};
  for (unsigned seed : {1u, 7u, 42u}) {
    std::srand(seed);
    TProject project;
    QStringList paths;
    for (int i = 0; i < 400; ++i) paths << QStringLiteral("d%1/").arg(i) + names[std::rand() % names.size()];
    for (const QString& path : paths) project.Files().Add(path);
    // The selection sort itself, on the same names.
    for (int i = 0; i + 1 < paths.size(); ++i) {
      int m = i;
      for (int j = i + 1; j < paths.size(); ++j)
        if (model::CompareTextLocale(model::FileNamePart(paths[j]), model::FileNamePart(paths[m])) < 0) m = j;
      if (m != i) paths.swapItemsAt(i, m);
    }
    project.Files().Sort();
    EXPECT_EQ(FileNames(project), paths) << "seed " << seed;
  }
}

TEST_F(ProjectTest, LoadSorts) {
  WriteAll(Path(), "[Project]\nFileCount=3\n[Files]\nFile0=x/b.php\nFile1=y/B.php\nFile2=a.php\n");
  TProject project;
  project.LoadFromFile(Path());
  EXPECT_EQ(FileNames(project), (QStringList{"a.php", "y/B.php", "x/b.php"}));
}

TEST_F(ProjectTest, ModifiedRules) {
  WriteAll(Path(), "[Project]\nFileCount=2\n[Files]\nFile0=/a.php\nFile1=/b.php\n");
  TProject project;
  project.LoadFromFile(Path());
  EXPECT_FALSE(project.Modified());  // entries were added, but loading clears it

  TProjectFile stranger;
  project.RemoveFile(&stranger);
  EXPECT_TRUE(project.Modified());  // not in the list: still modified
  EXPECT_EQ(project.Files().Count(), 2);
  project.Save();
  EXPECT_FALSE(project.Modified());

  TProjectFile* added = project.Files().Add("/c.php");
  EXPECT_TRUE(project.Modified());
  EXPECT_EQ(added->Project(), &project);
  EXPECT_EQ(project.Files().Project(), &project);
  project.Save();

  project.RemoveFile(project.Files().Items(0));
  EXPECT_TRUE(project.Modified());
  EXPECT_EQ(FileNames(project), (QStringList{"/b.php", "/c.php"}));

  project.ClearContents();
  EXPECT_FALSE(project.Modified());
  EXPECT_EQ(project.Files().Count(), 0);
  EXPECT_EQ(project.Name(), "");
  EXPECT_EQ(project.FileName(), Path());

  project.Files().Add("untitled1.php");  // the empty project can be modified too
  project.Clear();
  EXPECT_FALSE(project.Modified());
  EXPECT_FALSE(project.HasFileName());
}

TEST_F(ProjectTest, SaveToFileKeepsTheOldName) {
  WriteAll(Path(), "[Project]\nFileCount=1\n[Files]\nFile0=/a.php\n");
  TProject project;
  project.LoadFromFile(Path());
  const QString other = Path("renamed.phj");
  project.SaveToFile(other);
  EXPECT_EQ(project.Name(), "shop");
  EXPECT_EQ(project.FileName(), other);
  EXPECT_EQ(TIniFile(other).ReadString("Project", "Description", ""), "shop");
}

TEST_F(ProjectTest, LoadWithoutFileNameGivesTheEmptyProject) {
  TProject project;
  project.Files().Add("/a.php");
  project.Load();
  EXPECT_EQ(project.Files().Count(), 0);
  EXPECT_FALSE(project.Modified());
  EXPECT_EQ(project.Name(), "");
}

TEST_F(ProjectTest, MissingProjectFileChangesNothing) {
  WriteAll(Path(), "[Project]\nFileCount=1\n[Files]\nFile0=/a.php\n");
  TProject project;
  project.LoadFromFile(Path());
  project.Files().Add("/b.php");
  const QString missing = Path("gone.phj");
  ASSERT_TRUE(QDir().mkpath(Path("adir.phj")));
  for (const QString& path : {missing, Path("adir.phj")}) {
    EXPECT_EQ(ErrorOf([&] { project.LoadFromFile(path); }),
              "Project file \"" + path.toStdString() + "\" does not exist.");
    EXPECT_EQ(FileNames(project), (QStringList{"/a.php", "/b.php"}));
    EXPECT_TRUE(project.Modified());
    EXPECT_EQ(project.Name(), "shop");
  }
}

TEST_F(ProjectTest, SaveFailures) {
  TProject project;
  project.Files().Add("untitled1.php");
  EXPECT_EQ(ErrorOf([&] { project.Save(); }), "Project.Save - Filename not set");
  EXPECT_TRUE(project.Modified());
  EXPECT_EQ(project.Files().Count(), 1);

  // Running as root, a directory at the path makes the write fail.
  const QString target = Path("adir.phj");
  ASSERT_TRUE(QDir().mkpath(target));
  EXPECT_EQ(ErrorOf([&] { project.SaveToFile(target); }), "Unable to write to " + target.toStdString());
  EXPECT_TRUE(project.Modified());
  EXPECT_FALSE(project.HasFileName());  // the failed path is not kept

  const QString noParent = Path("missing/p.phj");
  EXPECT_EQ(ErrorOf([&] { project.SaveToFile(noParent); }), "Unable to write to " + noParent.toStdString());
  EXPECT_TRUE(project.Modified());

  // A path that would break the file's line structure is refused whole.
  WriteAll(Path(), "[Project]\nFileCount=0\n");
  project.Files().Add("/evil\n[Project]\nFileCount=99.php");
  EXPECT_NE(ErrorOf([&] { project.SaveToFile(Path()); }).find("Unable to write to"), std::string::npos);
  EXPECT_EQ(ReadAll(Path()), "[Project]\nFileCount=0\n");
  EXPECT_TRUE(project.Modified());
}

TEST(ProjectFileListTest, FindersIgnoreCaseAndTakeTheFirst) {
  TProject project;
  TProjectFile* a = project.Files().Add("/www/Shop/Cart.php");
  TProjectFile* b = project.Files().Add("/other/cart.PHP");
  TProjectFile* c = project.Files().Add("/www/\u00C4pfel.php");
  EXPECT_EQ(project.Files().FindByName("CART.php"), a);
  EXPECT_EQ(project.Files().FindByFileName("/OTHER/CART.php"), b);
  EXPECT_EQ(project.Files().FindByName(QString::fromUtf8("\u00E4PFEL.PHP")), c);
  EXPECT_EQ(project.Files().FindByName("cart"), nullptr);
  EXPECT_EQ(project.Files().FindByFileName("cart.php"), nullptr);
  EXPECT_EQ(project.Files().FindByFileName("/www/shop/cart.php "), nullptr);
  EXPECT_THROW(project.Files().Items(3), std::out_of_range);
  EXPECT_THROW(project.Files().Items(-1), std::out_of_range);
}

}  // namespace
