// Another local user swaps links in for the files of their own project
// while root has it open: root's saves and root's desktop file never write
// through them.
#include <QAction>
#include <QApplication>

#include <sys/stat.h>

#include "FileSafetyTestSupport.h"

namespace {

class OtherUserTest : public MainWindowTest {
 protected:
  void SetUp() override {
    if (!user.SkipReason().isEmpty()) GTEST_SKIP() << user.SkipReason().toStdString();
    // The other user's project folder: theirs alone to write, root may
    // read it. Root's own file sits in the test's folder (rwx------).
    QByteArray folder = QFile::encodeName(QDir::tempPath() + "/kestrin-project-XXXXXX");
    ASSERT_TRUE(::mkdtemp(folder.data()));
    project = QFile::decodeName(folder);
    ASSERT_EQ(::chown(folder.constData(), user.Uid(), user.Gid()), 0);
    ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    secret = WriteFile("root-only", "root's own text\n");
    ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0600), 0);
  }
  void TearDown() override {
    if (!project.isEmpty()) QDir(project).removeRecursively();
  }

  // A file of the other user's in their project.
  QString TheirFile(const QString& name, const QByteArray& text) {
    const QString path = project + "/" + name;
    EXPECT_TRUE(user.Run({"sh", "-c", "printf '%s' \"$1\" > \"$2\"", "sh", QString::fromUtf8(text), path}));
    return path;
  }
  // The other user replaces their file by a link to root's.
  void SwapForLink(const QString& path) { ASSERT_TRUE(user.Run({"ln", "-sfn", secret, path})); }

  static bool IsLink(const QString& path) { return QFileInfo(path).isSymLink(); }
  static uid_t OwnerOf(const QString& path) {
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st.st_uid;
  }

  OtherUser user;
  QString project;
  QString secret;
};

TEST_F(OtherUserTest, ASaveNeverWritesThroughALinkSwappedInForTheFile) {
  for (const TMsgButton answer : {TMsgButton::No, TMsgButton::Yes}) {
    SCOPED_TRACE(answer == TMsgButton::Yes ? "replace the link" : "leave it");
    const QString index = TheirFile("index.php", "<?php echo 'theirs';\n");
    dialogs.Log.clear();
    Start();
    window->OpenFile(index, true);
    SwapForLink(index);
    // The unmodified file is not read through the link: the window says
    // what it found and keeps the text it read.
    ASSERT_TRUE(WaitUntilNoticed(*window, [&] {
      return MessageLines(*window).join('\n').contains("is now a symbolic link to '" + secret + "'");
    }));
    EXPECT_EQ(window->memMain->text(), "<?php echo 'theirs';\n");
    Type("// root was here\n");
    dialogs.Answers = {answer};
    TfrmMain::Guard([&] { window->RunAction(window->atnSave); });
    ASSERT_EQ(dialogs.Texts("Confirm").size(), 1);
    EXPECT_EQ(dialogs.Texts("Confirm")[0],
              "'" + index + "' is now a symbolic link to '" + secret +
                  "', not the file that was read.\rReplace the link by the file? "
                  "The file it leads to is left as it is.");
    EXPECT_EQ(ReadFile(secret), "root's own text\n");
    if (answer == TMsgButton::Yes) {
      EXPECT_FALSE(IsLink(index));
      EXPECT_EQ(ReadFile(index), "// root was here\n<?php echo 'theirs';\n");
      EXPECT_EQ(OwnerOf(index), user.Uid());  // still the project's file
      EXPECT_FALSE(window->memMain->isModified());
    } else {
      EXPECT_TRUE(IsLink(index));
      EXPECT_TRUE(window->memMain->isModified());
    }
    window.reset();
    QFile::remove(index);
  }
}

TEST_F(OtherUserTest, TheDesktopIsNeverWrittenThroughALinkSwappedInForIt) {
  const QString index = TheirFile("index.php", "<?php\n");
  const QString phj =
      TheirFile("p.phj", QStringLiteral("[Project]\nFileCount=1\n[Files]\nFile0=%1\n").arg(index).toUtf8());
  const QString dsk = project + "/p.dsk";
  Start({phj});
  window->OpenFile(index, true);
  SwapForLink(dsk);
  ASSERT_TRUE(window->close());
  EXPECT_EQ(ReadFile(secret), "root's own text\n");
  EXPECT_FALSE(IsLink(dsk));
  EXPECT_TRUE(ReadFile(dsk).startsWith("[Desktop]")) << ReadFile(dsk).toStdString();
}

}  // namespace
