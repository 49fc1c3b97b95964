// Open files that another program changes on disk, through the main window:
// the watcher's and the activation's checks, and the checks at a save.
#include <QAction>
#include <QApplication>
#include <QSaveFile>

#include <iostream>

#include "FileSafetyTestSupport.h"

namespace {

class DiskChangesTest : public MainWindowTest {
 protected:
  TfrmMain& w() { return *window; }

  // Another program appends to the file in place.
  static void Append(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
  }
  // Another program saves the file as most editors do: a new file renamed
  // over the old one.
  static void RenameOver(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    ASSERT_TRUE(file.commit());
  }

  static QByteArray Lines(int count) {
    QByteArray text = "<?php\n";
    for (int i = 1; i < count; ++i)
      text += "$line" + QByteArray::number(i) + " = " + QByteArray::number(i) + ";\n";
    return text;
  }

  QString EditorText() const { return window->memMain->text(); }
  bool Save() {
    return TfrmMain::Guard([&] { w().RunAction(w().atnSave); });
  }
};

TEST_F(DiskChangesTest, AnUnmodifiedFileIsReadAgainWithItsCaretAndScroll) {
  const struct {
    const char* how;
    void (*change)(const QString&, const QByteArray&);
  } cases[] = {
      {"appended in place", [](const QString& p, const QByteArray& b) { Append(p, b); }},
      {"renamed over", [](const QString& p, const QByteArray& b) { RenameOver(p, Lines(200) + b); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    const QString path = WriteFile("a.php", Lines(200));
    Start();
    w().OpenFile(path, true);
    w().memMain->SetCaretLine(150);
    w().memMain->SetCaretColumn(3);
    w().memMain->SetTopLine(120);
    Settle();
    ASSERT_EQ(w().memMain->TopLine(), 120);
    c.change(path, "// added by another program\n");
    ASSERT_TRUE(
        WaitUntilNoticed(w(), [&] { return EditorText().endsWith("// added by another program\n"); }));
    EXPECT_EQ(w().memMain->CaretLine(), 150);
    EXPECT_EQ(w().memMain->CaretColumn(), 3);
    EXPECT_EQ(w().memMain->TopLine(), 120);
    EXPECT_FALSE(w().memMain->isModified());
    EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Kinds().join(' ').toStdString();
    EXPECT_TRUE(MessageLines(w()).join('\n').contains("was changed on disk and has been read again"));
    // The next edit is saved over the file as it is now, without a question.
    Type("//x\n");
    EXPECT_TRUE(Save());
    EXPECT_TRUE(ReadFile(path).endsWith("// added by another program\n"));
    EXPECT_TRUE(ReadFile(path).startsWith("<?php\n$line1"));
    EXPECT_TRUE(dialogs.Log.isEmpty());
    window.reset();
  }
}

// A file opened through a link whose target another editor saves by
// renaming: the link still leads to the same place, so the file is read
// again, and the next save goes through the link as before.
TEST_F(DiskChangesTest, AFileOpenedThroughALinkFollowsItsTargetsSaves) {
  const QString target = WriteFile("real/config.php", "<?php // v1\n");
  const QString link = Path("config.php");
  ASSERT_TRUE(QFile::link(target, link));
  Start();
  w().OpenFile(link, true);
  RenameOver(target, "<?php // v2\n");
  ASSERT_TRUE(WaitUntilNoticed(w(), [&] { return EditorText() == "<?php // v2\n"; }));
  Type("// mine\n");
  EXPECT_TRUE(Save());
  EXPECT_TRUE(QFileInfo(link).isSymLink());
  EXPECT_EQ(ReadFile(target), "// mine\n<?php // v2\n");
  EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Kinds().join(' ').toStdString();
}

TEST_F(DiskChangesTest, AModifiedFileAsksToReloadKeepOrCompare) {
  const struct {
    QStringList answers;
    QByteArray text;  // the editor's after the question
    bool modified;
  } cases[] = {
      {{"Reload"}, "<?php\necho 'theirs';\n", false},
      {{"Keep mine"}, "// mine\n<?php\necho 'old';\n", true},
      {{"Compare", "Keep mine"}, "// mine\n<?php\necho 'old';\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answers.join(", ").toStdString());
    const QString path = WriteFile("a.php", "<?php\necho 'old';\n");
    dialogs.Log.clear();
    dialogs.ChooseAnswers.assign(c.answers.begin(), c.answers.end());
    Start();
    w().OpenFile(path, true);
    Type("// mine\n");
    RenameOver(path, "<?php\necho 'theirs';\n");
    ASSERT_TRUE(WaitUntilNoticed(w(), [&] { return !dialogs.Texts("Choose").isEmpty(); }));
    EXPECT_TRUE(dialogs.Texts("Choose")[0].startsWith("The file '" + path + "' was changed on disk"));
    EXPECT_EQ(dialogs.Log[0].Choices, (QStringList{"Reload", "Keep mine", "Compare"}));
    EXPECT_EQ(EditorText(), c.text);
    EXPECT_EQ(w().memMain->isModified(), c.modified);
    if (c.answers.first() == "Compare") {
      ASSERT_EQ(dialogs.Log.size(), 3);
      EXPECT_EQ(dialogs.Log[1].Kind, "Text");
      const QString diff = dialogs.Log[1].Choices.value(0);
      EXPECT_TRUE(diff.contains("-echo 'theirs';") && diff.contains("+// mine") &&
                  diff.contains("+echo 'old';"))
          << diff.toStdString();
      EXPECT_TRUE(diff.contains(path + " (on disk)")) << diff.toStdString();
    }
    if (c.modified) {
      // Kept: the save writes over the file on disk without asking again.
      EXPECT_TRUE(Save());
      EXPECT_EQ(ReadFile(path), c.text);
      EXPECT_EQ(dialogs.Texts("Confirm"), QStringList());
    }
    window.reset();
  }
}

TEST_F(DiskChangesTest, ASaveOverAFileChangedOnDiskAsksFirst) {
  for (const TMsgButton answer : {TMsgButton::No, TMsgButton::Yes}) {
    SCOPED_TRACE(answer == TMsgButton::Yes ? "Yes" : "No");
    const QString path = WriteFile("a.php", "<?php\n");
    dialogs.Log.clear();
    dialogs.Answers = {answer};
    Start();
    w().OpenFile(path, true);
    Type("// mine\n");
    Append(path, "// theirs\n");  // saved before the window has looked
    Save();
    ASSERT_EQ(dialogs.Texts("Confirm").size(), 1);
    EXPECT_EQ(dialogs.Texts("Confirm")[0], "The file '" + path +
                                               "' was changed on disk by another program since it was read.\r"
                                               "Save your version over it?");
    EXPECT_EQ(ReadFile(path), answer == TMsgButton::Yes ? "// mine\n<?php\n" : "<?php\n// theirs\n");
    EXPECT_EQ(w().memMain->isModified(), answer == TMsgButton::No);
    window.reset();
  }
}

TEST_F(DiskChangesTest, ADeclinedSaveStopsTheClose) {
  const QString path = WriteFile("a.php", "<?php\n");
  Start();
  w().OpenFile(path, true);
  Type("// mine\n");
  Append(path, "// theirs\n");
  dialogs.Answers = {TMsgButton::Yes, TMsgButton::No};  // save changes? write over theirs?
  TfrmMain::Guard([&] { w().RunAction(w().atnClose); });
  EXPECT_EQ(w().TabCount(), 1);
  EXPECT_EQ(EditorText(), "// mine\n<?php\n");
  EXPECT_EQ(ReadFile(path), "<?php\n// theirs\n");
}

TEST_F(DiskChangesTest, ADeletedFileIsMarkedAndSavedAgainOnRequest) {
  const QString path = WriteFile("gone.php", "<?php\necho 1;\n");
  Start();
  w().OpenFile(path, true);
  ASSERT_FALSE(w().atnSave->isEnabled());
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(WaitUntilNoticed(w(), [&] { return TabCaptions() == QStringList{"gone.php (deleted)"}; }));
  EXPECT_TRUE(w().CurrentFile()->IsModified());
  EXPECT_TRUE(w().atnSave->isEnabled());
  EXPECT_EQ(EditorText(), "<?php\necho 1;\n");
  EXPECT_TRUE(MessageLines(w()).join('\n').contains("'" + path + "' was deleted on disk"));
  // The user has been told: Save makes the file again without a question.
  EXPECT_TRUE(Save());
  EXPECT_EQ(ReadFile(path), "<?php\necho 1;\n");
  EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Kinds().join(' ').toStdString();
  EXPECT_EQ(TabCaptions(), QStringList{"gone.php"});
  EXPECT_FALSE(w().CurrentFile()->IsModified());
}

TEST_F(DiskChangesTest, ASaveAfterAnUnnoticedDeletionAsksFirst) {
  const QString path = WriteFile("gone.php", "<?php\n");
  dialogs.Answers = {TMsgButton::No};
  Start();
  w().OpenFile(path, true);
  Type("x");
  ASSERT_TRUE(QFile::remove(path));
  Save();
  EXPECT_EQ(dialogs.Texts("Confirm"),
            QStringList{"The file '" + path + "' was deleted on disk since it was read.\rSave it again?"});
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(DiskChangesTest, ADeletedFileThatComesBackIsReadAgain) {
  const QString path = WriteFile("a.php", "<?php\n");
  Start();
  w().OpenFile(path, true);
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(WaitUntilNoticed(w(), [&] { return TabCaptions() == QStringList{"a.php (deleted)"}; }));
  WriteFile("a.php", "<?php // back\n");
  ASSERT_TRUE(WaitUntilNoticed(w(), [&] { return EditorText() == "<?php // back\n"; }));
  EXPECT_EQ(TabCaptions(), QStringList{"a.php"});
  EXPECT_FALSE(w().CurrentFile()->IsModified());
}

TEST_F(DiskChangesTest, ActivatingTheWindowChecksTheOpenFiles) {
  const QString path = WriteFile("a.php", "<?php\n");
  const QString parked = WriteFile("b.php", "<?php // b\n");
  Start();
  w().OpenFile(parked, true);
  w().OpenFile(path, true);
  Append(path, "// theirs\n");
  RenameOver(parked, "<?php // b, theirs\n");
  // No event has been handled since the change: the activation alone finds it.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(window.get(), &activate);
  EXPECT_EQ(EditorText(), "<?php\n// theirs\n");
  // The parked file is read again when it is shown.
  w().SelectTab(0);
  EXPECT_EQ(EditorText(), "<?php // b, theirs\n");
  EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Kinds().join(' ').toStdString();
}

// The second Kestrin on the same file, in a process of its own: it types
// at the top and saves, then ends.
TEST(SecondInstance, DISABLED_TypesAndSaves) {
  TScriptedDialogs dialogs;
  const std::unique_ptr<TfrmMain> window = SecondInstanceWindow("// the other Kestrin\n");
  window->RunAction(window->atnSave);
  ASSERT_TRUE(dialogs.Log.isEmpty()) << dialogs.Log.value(0).Text.toStdString();
  std::cout << "saved" << std::endl;
}

// Two instances of Kestrin on one file: the one that did not save follows
// the other's save, and never silently writes over it.
TEST_F(DiskChangesTest, ASecondKestrinsSaveIsSeenAndNeverDiscarded) {
  for (const bool edited : {false, true}) {
    SCOPED_TRACE(edited ? "with unsaved edits" : "unmodified");
    const QString path = WriteFile("shared.php", "<?php\n");
    dialogs.Log.clear();
    Start();
    w().OpenFile(path, true);
    if (edited) Type("// mine\n");
    QProcess second;
    StartSecondInstance(second, "TypesAndSaves", Ini(), path);
    QByteArray out;
    ASSERT_TRUE(WaitForLine(second, "saved", out)) << out.toStdString();
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(ReadFile(path), "// the other Kestrin\n<?php\n");
    if (!edited) {
      ASSERT_TRUE(WaitUntilNoticed(w(), [&] { return EditorText() == "// the other Kestrin\n<?php\n"; }));
      EXPECT_FALSE(w().memMain->isModified());
      EXPECT_TRUE(dialogs.Log.isEmpty()) << dialogs.Kinds().join(' ').toStdString();
    } else {
      // Saved before this window has looked: the save asks, and No keeps
      // the other's text on disk.
      dialogs.Answers = {TMsgButton::No};
      Save();
      ASSERT_EQ(dialogs.Texts("Confirm").size(), 1);
      EXPECT_TRUE(dialogs.Texts("Confirm")[0].contains("was changed on disk by another program"));
      EXPECT_EQ(ReadFile(path), "// the other Kestrin\n<?php\n");
      EXPECT_TRUE(w().memMain->isModified());
    }
    window.reset();
  }
}

}  // namespace
