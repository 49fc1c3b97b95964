// The indexer: a folder indexed on its threads, then followed on disk as
// another program changes it; the editor's texts taking over a file.
// Waits are for the indexer's own signals.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <functional>

#include "Indexer.h"
#include "IntelTestSupport.h"

namespace {

void Write(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QSaveFile file(path);  // written aside and renamed over, as editors do
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
  ASSERT_TRUE(file.commit());
}

// Waits for the indexer's reports of path until holds() is true: an
// earlier change's report may come first (its own signal, no clock).
void WaitForFile(TIndexer& indexer, const QString& path, const std::function<bool()>& holds) {
  QSignalSpy spy(&indexer, &TIndexer::FileIndexed);
  while (!holds()) {
    ASSERT_TRUE(spy.wait(60000)) << "no FileIndexed for " << path.toStdString();
  }
}

class IndexerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    Write(Path("src/Cart.php"), "<?php\nnamespace Shop;\nclass Cart { public function add() {} }\n");
    Write(Path("src/deep/er/Item.php"), "<?php\nnamespace Shop;\nclass Item {}\n");
    Write(Path("src/view.phtml"), "<html><?php function view() {} ?></html>");
    Write(Path("src/notes.txt"), "<?php class NotSource {}");
    Write(Path("src/.git/hook.php"), "<?php class InGit {}");
    Write(Path("src/node_modules/x.php"), "<?php class InNodeModules {}");
    QByteArray binary(3, '\0');
    binary[1] = '\xff';
    binary[2] = '\xfe';
    binary += "<?php class ";
    binary += '\0';
    binary += "Bin {}";
    Write(Path("src/binary.php"), binary);
    Write(Path("single.php"), "<?php function single() {}\n");
  }
  QString Path(const QString& name) const { return dir_.filePath(name); }
  void IndexAll() {
    QSignalSpy finished(&indexer_, &TIndexer::Finished);
    indexer_.SetSources({Path("single.php")}, {Path("src")});
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_FALSE(indexer_.IsRunning());
  }

  QTemporaryDir dir_;
  TProjectIndex index_;
  TIndexer indexer_{index_};
};

TEST_F(IndexerTest, IndexesTheSourcesOfFoldersAndFiles) {
  QSignalSpy progress(&indexer_, &TIndexer::Progress);
  IndexAll();
  QStringList names;
  for (const QString& p : index_.Paths()) names << QDir(dir_.path()).relativeFilePath(p);
  names.sort();
  EXPECT_EQ(names, QStringList({"single.php", "src/Cart.php", "src/binary.php", "src/deep/er/Item.php",
                                "src/view.phtml"}));
  EXPECT_EQ(index_.FindClass(QStringLiteral("Shop\\Item")).size(), 1);
  EXPECT_EQ(index_.FindFunction(QStringLiteral("view")).size(), 1);
  ASSERT_FALSE(progress.isEmpty());
  EXPECT_EQ(progress.last().value(0).toInt(), 5);
  EXPECT_EQ(progress.last().value(1).toInt(), 5);
}

TEST_F(IndexerTest, FollowsAnotherProgramsChanges) {
  IndexAll();
  // A class renamed, a file added in a new folder, a file removed.
  Write(Path("src/Cart.php"), "<?php\nnamespace Shop;\nclass Basket { public function add() {} }\n");
  WaitForFile(indexer_, Path("src/Cart.php"),
              [&] { return !index_.FindClass(QStringLiteral("Shop\\Basket")).isEmpty(); });
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Shop\\Cart")).isEmpty());
  EXPECT_EQ(index_.FindClass(QStringLiteral("Shop\\Basket")).size(), 1);

  Write(Path("src/Order.php"), "<?php\nnamespace Shop;\nclass Order {}\n");
  WaitForFile(indexer_, Path("src/Order.php"),
              [&] { return !index_.FindClass(QStringLiteral("Shop\\Order")).isEmpty(); });
  EXPECT_EQ(index_.FindClass(QStringLiteral("Shop\\Order")).size(), 1);

  ASSERT_TRUE(QFile::remove(Path("src/deep/er/Item.php")));
  WaitForFile(indexer_, Path("src/deep/er/Item.php"),
              [&] { return !index_.File(Path("src/deep/er/Item.php")); });
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Shop\\Item")).isEmpty());

  // Renamed again after the rename: still watched.
  Write(Path("src/Cart.php"), "<?php\nnamespace Shop;\nclass Trolley {}\n");
  WaitForFile(indexer_, Path("src/Cart.php"),
              [&] { return !index_.FindClass(QStringLiteral("Shop\\Trolley")).isEmpty(); });
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Shop\\Basket")).isEmpty());
}

TEST_F(IndexerTest, TheEditorsTextTakesOverUntilReleased) {
  IndexAll();
  const QString path = Path("src/Cart.php");
  const QByteArray edited = "<?php\nnamespace Shop;\nclass EditedCart {}\n";
  TPhpParser parser;
  indexer_.UseEditorText(path, parser.Parse(edited), edited);
  WaitForFile(indexer_, path,
              [&] { return !index_.FindClass(QStringLiteral("Shop\\EditedCart")).isEmpty(); });
  EXPECT_EQ(index_.FindClass(QStringLiteral("Shop\\EditedCart")).size(), 1);
  // The disk's changes wait while the editor has the file.
  Write(path, "<?php\nnamespace Shop;\nclass DiskCart {}\n");
  Write(Path("src/Other.php"), "<?php\nclass Other {}\n");
  WaitForFile(indexer_, Path("src/Other.php"),
              [&] { return !index_.FindClass(QStringLiteral("Other")).isEmpty(); });
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Shop\\DiskCart")).isEmpty());
  indexer_.ReleaseEditorText(path);
  WaitForFile(indexer_, path, [&] { return !index_.FindClass(QStringLiteral("Shop\\DiskCart")).isEmpty(); });
  EXPECT_EQ(index_.FindClass(QStringLiteral("Shop\\DiskCart")).size(), 1);
  EXPECT_TRUE(index_.FindClass(QStringLiteral("Shop\\EditedCart")).isEmpty());
}

TEST_F(IndexerTest, TextsGivenFasterThanIndexedEndAtTheLatest) {
  TPhpParser parser;
  const QString path = QStringLiteral("unsaved:7f00");  // a file never saved keeps its name
  for (int i = 0; i < 200; ++i) {
    const QByteArray text = "<?php class Typed" + QByteArray::number(i) + " {}";
    indexer_.UseEditorText(path, parser.Parse(text), text);
  }
  WaitForFile(indexer_, path, [&] { return !index_.FindClass(QStringLiteral("Typed199")).isEmpty(); });
  ASSERT_TRUE(index_.File(path));
  EXPECT_EQ(index_.File(path)->Symbols.size(), 1u);
}

TEST_F(IndexerTest, ANewSourceListReplacesTheOldAndAJobCanBeCancelled) {
  QSignalSpy finished(&indexer_, &TIndexer::Finished);
  indexer_.SetSources({}, {Path("src")});
  indexer_.SetSources({Path("single.php")}, {});  // cancels the first
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(finished.size(), 1);
  EXPECT_EQ(finished.first().value(0).toInt(), 1);
  EXPECT_EQ(index_.Paths(), QStringList({Path("single.php")}));
}

TEST_F(IndexerTest, MissingFoldersAndFilesAreNoError) {
  QSignalSpy finished(&indexer_, &TIndexer::Finished);
  indexer_.SetSources({Path("gone.php")}, {Path("nowhere")});
  ASSERT_TRUE(finished.wait(60000));
  EXPECT_EQ(index_.FileCount(), 0);
}

}  // namespace
