// Recovery copies of modified buffers through the main window: written soon
// after an edit, owner-only, gone when they are no longer needed, and
// offered again after the IDE was killed.
#include <QApplication>
#include <QProcess>
#include <QStandardPaths>

#include <iostream>
#include <string>

#include <sys/stat.h>

#include "FileSafetyTestSupport.h"
#include "RecoveryWriter.h"

namespace {

class RecoveryTest : public MainWindowTest {
 protected:
  TfrmMain& w() { return *window; }

  QString RecoveryFolder() const {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/recovery";
  }
  // The copies kept now, by any session.
  QStringList Copies() const {
    QStringList copies;
    for (const QFileInfo& session : QDir(RecoveryFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      for (const QFileInfo& copy : QDir(session.filePath()).entryInfoList({"*.copy"}, QDir::Files))
        copies << copy.absoluteFilePath();
    return copies;
  }
  // Opens path, types at its top and waits for the recovery copy.
  void EditUnsaved(const QString& path) {
    w().OpenFile(path, true);
    Type("// unsaved\n");
    WaitForCopy();
  }
  // Waits for the writer's thread to have written a copy.
  void WaitForCopy() {
    ASSERT_TRUE(w().RecoveryWriter());
    QSignalSpy spy(w().RecoveryWriter(), &TRecoveryWriter::Written);
    ASSERT_TRUE(spy.wait(20000));
  }
  // Waits for what the writer was given to be done (a removal).
  void Drain() {
    QCoreApplication::processEvents();
    w().WriteRecoveryCopies();
    w().RecoveryWriter()->Finish();
  }
  static mode_t ModeOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
  }
};

TEST_F(RecoveryTest, ACopyFollowsAnEditWithinSecondsAndIsTheOwnersAlone) {
  const QString path = WriteFile("a.php", "<?php\n");
  Start();
  EditUnsaved(path);
  const QStringList copies = Copies();
  ASSERT_EQ(copies.size(), 1);
  EXPECT_EQ(ModeOf(copies[0]), 0600u);
  EXPECT_EQ(ModeOf(QFileInfo(copies[0]).absolutePath()), 0700u);
  EXPECT_EQ(ModeOf(RecoveryFolder()), 0700u);
  TRecoveryCopy copy;
  ASSERT_TRUE(TRecoveryStore::Decode(ReadFile(copies[0]), copy));
  EXPECT_EQ(copy.FileName, path);
  EXPECT_FALSE(copy.IsNew);
  EXPECT_EQ(copy.Text, "// unsaved\n<?php\n");
  // A window that ends normally leaves nothing behind.
  window.reset();
  EXPECT_EQ(Copies(), QStringList());
}

TEST_F(RecoveryTest, TheCopyGoesWhenItIsNoLongerNeeded) {
  const struct {
    const char* what;
    void (*end)(TfrmMain&, TScriptedDialogs&);
  } cases[] = {
      {"saved", [](TfrmMain& w, TScriptedDialogs&) { w.RunAction(w.atnSave); }},
      {"undone to what is saved",
       [](TfrmMain& w, TScriptedDialogs&) {
         w.memMain->undo();
         w.FlushEditorChange();
       }},
      {"closed without saving",
       [](TfrmMain& w, TScriptedDialogs& d) {
         d.Answers = {TMsgButton::No};
         w.RunAction(w.atnClose);
       }},
      {"read again after a change on disk",
       [](TfrmMain& w, TScriptedDialogs& d) {
         d.ChooseAnswers = {"Reload"};
         QFile file(w.CurrentFile()->FileName());
         ASSERT_TRUE(file.open(QIODevice::Append));
         file.write("// theirs\n");
         file.close();
         QEvent activate(QEvent::WindowActivate);
         QApplication::sendEvent(&w, &activate);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = WriteFile("a.php", "<?php\n");
    Start();
    w().tmrRecovery->setInterval(0);  // the copy at the next turn of the event loop
    EditUnsaved(path);
    ASSERT_EQ(Copies().size(), 1);
    c.end(w(), dialogs);
    Drain();
    EXPECT_EQ(Copies(), QStringList());
    window.reset();
  }
}

// The IDE that is killed, in a process of its own started by the test
// below: it opens the file, types, waits for its copy and then for the end.
TEST(SecondInstance, DISABLED_TypesAndWaitsToBeKilled) {
  TScriptedDialogs dialogs;
  const std::unique_ptr<TfrmMain> window = SecondInstanceWindow("// typed before the crash\n");
  QSignalSpy spy(window->RecoveryWriter(), &TRecoveryWriter::Written);
  ASSERT_TRUE(spy.wait(20000));
  std::cout << "copied" << std::endl;
  std::string never;
  std::getline(std::cin, never);
}

TEST_F(RecoveryTest, AKilledIdesChangesAreOfferedAtTheNextStart) {
  const struct {
    TMsgButton answer;
    bool restored;
    bool offeredAgain;
  } cases[] = {
      {TMsgButton::Yes, true, false},
      {TMsgButton::No, false, false},
      {TMsgButton::Cancel, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.answer));
    const QString path = WriteFile("a.php", "<?php\necho 1;\n");
    QProcess child;
    StartSecondInstance(child, "TypesAndWaitsToBeKilled", Ini(), path);
    QByteArray out;
    ASSERT_TRUE(WaitForLine(child, "copied", out)) << out.toStdString();
    child.kill();  // SIGKILL: nothing of the IDE runs any more
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ReadFile(path), "<?php\necho 1;\n");

    dialogs.Log.clear();
    dialogs.Answers = {c.answer};
    Start();
    ASSERT_EQ(dialogs.Texts("Confirm").size(), 1);
    EXPECT_EQ(dialogs.Texts("Confirm")[0],
              "Kestrin ended without closing last time. Unsaved changes to these files were kept:\r" + path +
                  "\rRestore them?");
    if (c.restored) {
      ASSERT_TRUE(w().CurrentFile());
      EXPECT_EQ(w().CurrentFile()->FileName(), path);
      EXPECT_EQ(w().memMain->text(), "// typed before the crash\n<?php\necho 1;\n");
      EXPECT_TRUE(w().memMain->isModified());
      w().memMain->undo();  // back to the file as it is on disk
      EXPECT_EQ(w().memMain->text(), "<?php\necho 1;\n");
      w().memMain->redo();
      // The restored buffer has a copy of this session's.
      WaitForCopy();
      w().RunAction(w().atnSave);
      EXPECT_EQ(ReadFile(path), "// typed before the crash\n<?php\necho 1;\n");
    } else {
      EXPECT_EQ(w().TabCount(), 0);
    }
    window.reset();
    dialogs.Log.clear();
    Start();
    EXPECT_EQ(dialogs.Texts("Confirm").size(), c.offeredAgain ? 1 : 0);
    window.reset();
    for (const QFileInfo& session : QDir(RecoveryFolder()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      QDir(session.filePath()).removeRecursively();
  }
}

TEST_F(RecoveryTest, ARunningIdesCopiesAreNotOfferedToAnother) {
  const QString path = WriteFile("a.php", "<?php\n");
  Start();
  EditUnsaved(path);
  TfrmMain second(TMainWindowOptions{Path("second.ini"), QStringList()});
  second.show();
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList());
  EXPECT_EQ(Copies().size(), 1);
}

TEST_F(RecoveryTest, ARecoveryFolderOthersCanEnterIsNotUsed) {
  ASSERT_TRUE(QDir().mkpath(RecoveryFolder()));
  ASSERT_EQ(::chmod(QFile::encodeName(RecoveryFolder()).constData(), 0777), 0);
  const QString path = WriteFile("a.php", "<?php\n");
  Start();
  Settle();
  EXPECT_EQ(w().RecoveryWriter(), nullptr);
  EXPECT_TRUE(MessageLines(w()).join('\n').contains(
      "No recovery copies are kept of unsaved changes: " + RecoveryFolder() + " is not this user's alone"))
      << MessageLines(w()).join('\n').toStdString();
  w().OpenFile(path, true);
  Type("x");
  EXPECT_EQ(Copies(), QStringList());
}

}  // namespace
