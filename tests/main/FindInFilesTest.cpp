// Find and Replace in files through the main window: the dialog filled in
// while it runs, the search in the background into the Find results
// window (waited for through its Finished signal), double-click on a
// match, the open files' texts searched, the replacement one undo step per
// file and nothing written to disk.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <sys/stat.h>

#include "EditingAidsTestSupport.h"
#include "FileSearch.h"
#include "FindInFilesDlg.h"
#include "FindResultsWnd.h"
#include "IDEFile.h"
#include "ToolWindows.h"

namespace {

class FindInFilesTest : public EditingAidsTest {
 protected:
  void SetUp() override {
    WriteFile("tree/a.php", "<?php\n$needle = 1;\necho $needle;\n");
    WriteFile("tree/sub/b.php", "<?php\n// needle\n");
    WriteFile("tree/notes.txt", "needle in a text file\n");
    WriteFile("tree/image.png", QByteArray("\x89PNG\0needle", 11));
    ASSERT_EQ(mkfifo(Path("tree/pipe.php").toLocal8Bit().constData(), 0600), 0);
    QFile big(Path("tree/big.php"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(qint64(50) << 20));
  }

  // Runs Find (or Replace) in files with the dialog (the main window's)
  // filled in; waits for the search's end.
  TfrmFindResults& Search(QAction* action, const QString& text, const QString& names = QString(),
                          const QString& replacement = QString(), bool regex = false) {
    TfrmMain& w = *window;
    QTimer::singleShot(0, &w, [=, this, &w] {
      TFindInFilesDialog* d = w.FindInFilesDialog;
      ASSERT_NE(d, nullptr);
      d->cbxFind->setEditText(text);
      d->cbxReplace->setEditText(replacement);
      d->chkRegularExpressions->setChecked(regex);
      d->rbFolder->setChecked(true);
      d->edtFolder->setText(Path("tree"));
      d->edtNamePatterns->setText(names);
      d->btnOK->click();
    });
    w.RunAction(action);
    TfrmFindResults* results = w.ToolWindows().FindResults();
    EXPECT_NE(results, nullptr);
    EXPECT_NE(w.FileSearch(), nullptr);
    if (w.FileSearch() && w.FileSearch()->IsRunning()) {
      // Until the search ends: the busy bar and Stop.
      EXPECT_TRUE(results->IsSearching());
      EXPECT_TRUE(results->btnStop->isEnabled());
      QSignalSpy finished(w.FileSearch(), &TFileSearch::Finished);
      EXPECT_TRUE(finished.wait(120000));
    }
    Settle();
    EXPECT_FALSE(results->IsSearching());
    EXPECT_FALSE(results->btnStop->isEnabled());
    EXPECT_TRUE(results->barProgress->isHidden());
    return *results;
  }
};

TEST_F(FindInFilesTest, FindsInTheBackgroundSkipsReportsAndGoesToAMatch) {
  TfrmMain& w = Start();
  TfrmFindResults& results = Search(w.atnFindInFiles, "needle");
  EXPECT_TRUE(results.isVisible());
  const QString tree = Path("tree");
  EXPECT_EQ(results.Title(), "'needle' in " + tree);
  EXPECT_EQ(results.Rows(), (QStringList{
                                tree + "/a.php (2)",
                                "  2: $needle = 1;",
                                "  3: echo $needle;",
                                tree + "/notes.txt (1)",
                                "  1: needle in a text file",
                                tree + "/sub/b.php (1)",
                                "  2: // needle",
                                "Passed over (3)",
                                "  " + tree + "/big.php: larger than 16 MB",
                                "  " + tree + "/image.png: binary file",
                                "  " + tree + "/pipe.php: not a regular file",
                            }));
  EXPECT_EQ(results.Summary(), "4 matches in 3 files (3 files searched, 3 passed over)");
  EXPECT_EQ(w.PanelText(3), results.Summary());

  // Double-click on a match: its file at its line, the match selected.
  QTreeWidgetItem* item = results.tvwResults->topLevelItem(0)->child(1);
  emit results.tvwResults->itemDoubleClicked(item, 0);
  Settle();
  ASSERT_NE(w.CurrentFile(), nullptr);
  EXPECT_EQ(w.CurrentFile()->FileName(), tree + "/a.php");
  EXPECT_EQ(w.memMain->SelText(), "needle");
  EXPECT_EQ(w.PanelText(0), "   3:  13");

  // File names choose the files; a modified open file is searched as the
  // editor holds it.
  w.memMain->SetSelStart(0);
  Type("// one more needle\n");
  TfrmFindResults& again = Search(w.atnFindInFiles, "needle", "*.php");
  EXPECT_EQ(again.Matches().size(), 4);
  EXPECT_EQ(again.Rows().value(0), tree + "/a.php (3)");
  EXPECT_EQ(again.Rows().value(1), "  1: // one more needle");
  EXPECT_EQ(again.Summary(), "4 matches in 2 files (2 files searched, 2 passed over)");
  EXPECT_EQ(Search(w.atnFindInFiles, "$needle", "*.php").Summary(),
            "2 matches in 1 file (2 files searched, 2 passed over)");
}

// F6 and Shift+F6 (in the editor, through its key map) walk the places the
// Find results window lists, round from the last to the first.
TEST_F(FindInFilesTest, NextAndPreviousResultWalkTheMatches) {
  TfrmMain& w = Start();
  w.RunAction(w.atnNextResult);
  EXPECT_EQ(w.statusBar()->currentMessage(), "No results to go to");
  const QString tree = Path("tree");
  TfrmFindResults& results = Search(w.atnFindInFiles, "needle", "*.php");
  ASSERT_EQ(results.Matches().size(), 3);
  struct Step {
    Qt::KeyboardModifiers Modifiers;
    const char* File;
    int Line;  // 1-based, as the caret panel says
  };
  const Step steps[] = {
      {Qt::NoModifier, "a.php", 2}, {Qt::NoModifier, "a.php", 3},        {Qt::NoModifier, "sub/b.php", 2},
      {Qt::NoModifier, "a.php", 2}, {Qt::ShiftModifier, "sub/b.php", 2}, {Qt::ShiftModifier, "a.php", 3},
  };
  for (const Step& step : steps) {
    w.memMain->setFocus();
    Key(Qt::Key_F6, step.Modifiers);
    ASSERT_NE(w.CurrentFile(), nullptr);
    EXPECT_EQ(w.CurrentFile()->FileName(), tree + "/" + step.File);
    EXPECT_EQ(w.memMain->CaretLine(), step.Line) << step.File;
    EXPECT_EQ(w.memMain->SelText(), "needle");
  }
}

// The dialog's options, file names and lists come back at the next start;
// the folder is proposed anew.
TEST_F(FindInFilesTest, TheDialogsChoicesSurviveARestart) {
  TfrmMain& w = Start();
  Search(w.atnFindInFiles, "needle", "*.txt");
  TFindInFilesDialog* d = w.FindInFilesDialog;
  ASSERT_NE(d, nullptr);
  d->chkCaseSensitive->setChecked(true);
  d->chkWholeWord->setChecked(true);
  Search(w.atnReplaceInFiles, "ne+dle", "*.php; *.inc", "pin", true);
  const TFindInFilesChoices before = d->Choices();
  EXPECT_EQ(before.Finds, (QStringList{"ne+dle", "needle"}));
  EXPECT_EQ(before.Replaces, QStringList{"pin"});
  window->close();
  window.reset();

  TfrmMain& again = Start();
  bool checked = false;
  QTimer::singleShot(0, &again, [&] {
    TFindInFilesDialog* shown = again.FindInFilesDialog;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Choices(), before);
    EXPECT_TRUE(shown->chkRegularExpressions->isChecked());
    EXPECT_EQ(shown->edtNamePatterns->text(), "*.php; *.inc");
    checked = true;
    shown->btnCancel->click();
  });
  again.RunAction(again.atnFindInFiles);
  EXPECT_TRUE(checked);
}

// Browse asks the IDE's dialogs for a folder, starting at the one entered.
TEST_F(FindInFilesTest, BrowseChoosesTheFolder) {
  TfrmMain& w = Start();
  dialogs.OpenAnswers.push_back({Path("tree/sub")});
  QTimer::singleShot(0, &w, [&] {
    TFindInFilesDialog* d = w.FindInFilesDialog;
    ASSERT_NE(d, nullptr);
    d->cbxFind->setEditText("needle");
    d->rbFolder->setChecked(true);
    d->edtFolder->setText(Path("tree"));
    d->btnBrowse->click();
    EXPECT_EQ(d->edtFolder->text(), Path("tree/sub"));
    d->btnOK->click();
  });
  w.RunAction(w.atnFindInFiles);
  ASSERT_EQ(dialogs.Log.size(), 1);
  EXPECT_EQ(dialogs.Log[0].Kind, "Open");
  EXPECT_EQ(dialogs.Log[0].Spec.Directory, Path("tree"));
  EXPECT_TRUE(dialogs.Log[0].Spec.ChooseFolder);
  ASSERT_NE(w.FileSearch(), nullptr);
  EXPECT_EQ(w.FileSearch()->Options().Folders, QStringList{Path("tree/sub")});
}

TEST_F(FindInFilesTest, ABadPatternOrFolderIsSaidAndNothingRuns) {
  TfrmMain& w = Start();
  w.FindInFilesDialog = new TFindInFilesDialog(&w);
  QTimer::singleShot(0, &w, [&] {
    w.FindInFilesDialog->cbxFind->setEditText("(needle");
    w.FindInFilesDialog->chkRegularExpressions->setChecked(true);
    w.FindInFilesDialog->btnOK->click();
  });
  w.atnFindInFiles->trigger();
  QTimer::singleShot(0, &w, [&] {
    w.FindInFilesDialog->cbxFind->setEditText("needle");
    w.FindInFilesDialog->chkRegularExpressions->setChecked(false);
    w.FindInFilesDialog->edtFolder->setText(Path("no-such-folder"));
    w.FindInFilesDialog->btnOK->click();
  });
  w.atnFindInFiles->trigger();
  const QStringList errors = dialogs.Texts("Error");
  ASSERT_EQ(errors.size(), 2);
  EXPECT_TRUE(errors[0].startsWith("Invalid regular expression: ")) << errors[0].toStdString();
  EXPECT_EQ(errors[1], "There is no folder \"" + Path("no-such-folder") + "\"");
  EXPECT_EQ(w.FileSearch(), nullptr);
}

TEST_F(FindInFilesTest, ReplaceInFilesPreviewsThenReplacesTheCheckedMatchesOneUndoStepPerFile) {
  TfrmMain& w = Start();
  TfrmFindResults& results =
      Search(w.atnReplaceInFiles, R"(\$(\w+))", "*.php", R"($this->\1)", /*regex=*/true);
  ASSERT_TRUE(results.IsReplacing());
  EXPECT_TRUE(results.btnReplace->isVisible());
  EXPECT_TRUE(results.btnReplace->isEnabled());
  ASSERT_EQ(results.Matches().size(), 2);
  // The preview: each line as the replacement makes it.
  QTreeWidgetItem* first = results.tvwResults->topLevelItem(0)->child(0);
  EXPECT_EQ(first->text(TfrmFindResults::colReplacement), "$this->needle = 1;");
  EXPECT_EQ(first->checkState(TfrmFindResults::colPlace), Qt::Checked);

  // The second match unchecked; the first file changed in the editor since
  // the search, above the match: the match is no longer where the list has
  // it and is left alone.
  results.SetMatchChecked(1, false);
  w.OpenFile(Path("tree/a.php"), true);
  w.memMain->SetSelStart(0);
  Type("// top\n");
  w.OpenFile(Path("tree/sub/b.php"), true);
  results.btnReplace->click();
  Settle();
  EXPECT_FALSE(results.IsReplacing());
  EXPECT_EQ(results.Summary(),
            "Replaced 0 occurrences in 0 files; 1 no longer found as listed and left as it is");

  // Again on the files as they stand: the matches of a.php, both checked.
  TfrmFindResults& fresh = Search(w.atnReplaceInFiles, R"(\$(\w+))", "*.php", R"($this->\1)", true);
  ASSERT_EQ(fresh.Matches().size(), 2);
  fresh.btnReplace->click();
  Settle();
  EXPECT_EQ(fresh.Summary(), "Replaced 2 occurrences in 1 file; the file is open and not saved yet");
  // The file shown before stays shown; a.php is open, modified, its disk text
  // as it was; one undo gives the text before the replacement.
  EXPECT_EQ(w.CurrentFile()->FileName(), Path("tree/sub/b.php"));
  w.OpenFile(Path("tree/a.php"), true);
  EXPECT_EQ(w.memMain->text(), "// top\n<?php\n$this->needle = 1;\necho $this->needle;\n");
  EXPECT_TRUE(w.CurrentFile()->IsModified());
  EXPECT_EQ(ReadFile(Path("tree/a.php")), "<?php\n$needle = 1;\necho $needle;\n");
  w.memMain->undo();
  EXPECT_EQ(w.memMain->text(), "// top\n<?php\n$needle = 1;\necho $needle;\n");
}

}  // namespace
