// File and project commands: New, Close and its question, Save as, Save all,
// failed saves, projects, reopening a desktop's files, printing.
#include <QAction>
#include <QDesktopServices>
#include <QPrinter>
#include <QUrl>

#include "IDEProject.h"
#include "MainWindowTestSupport.h"

namespace {

class FileCommandsTest : public MainWindowTest {
 protected:
  TfrmMain& w() { return *window; }
  QStringList EntryPaths() const {
    QStringList result;
    const TProjectFileList& files = window->Desktop()->Project.Files();
    for (int i = 0; i < files.Count(); ++i) result << files.Items(i)->FileName();
    return result;
  }
};

TEST_F(FileCommandsTest, CloseAModifiedNewFileAnsweredYesThenCancelledSave) {
  Start();
  w().RunAction(w().atnNew);
  EXPECT_EQ(TabCaptions(), QStringList{"untitled1.php"});
  EXPECT_EQ(EntryPaths(), QStringList{"untitled1.php"});
  Type(QStringLiteral("<?php echo 1;"));
  dialogs.Answers = {TMsgButton::Yes};
  w().RunAction(w().atnClose);
  EXPECT_EQ(dialogs.Kinds(), (QStringList{"Confirm", "Save"}));
  EXPECT_EQ(dialogs.Log[0].Text, "Save changes to file 'untitled1.php'?");
  EXPECT_EQ(dialogs.Log[0].Buttons, TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
  EXPECT_EQ(dialogs.Log[1].Text, "Save untitled1 as...");
  EXPECT_EQ(dialogs.Log[1].Spec.DefaultExt, "php");
  // The close went on: the text is discarded and the entry is gone.
  EXPECT_EQ(w().TabCount(), 0);
  EXPECT_EQ(w().Desktop()->Modules.Count(), 0);
  EXPECT_TRUE(EntryPaths().isEmpty());
  // The entry came and went with the file: nothing of the project to save.
  EXPECT_FALSE(w().Desktop()->Project.Modified());
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty());
}

TEST_F(FileCommandsTest, CloseQuestionAnswers) {
  const QString path = WriteFile("a.php", "<?php\n");
  const struct {
    TMsgButton answer;
    bool closed;
    const char* onDisk;
  } cases[] = {
      {TMsgButton::Cancel, false, "<?php\n"},
      {TMsgButton::No, true, "<?php\n"},
      {TMsgButton::Yes, true, "x<?php\n"},
  };
  for (const auto& c : cases) {
    WriteFile("a.php", "<?php\n");
    Start();
    w().OpenFile(path, true);
    Type(QStringLiteral("x"));
    dialogs.Log.clear();
    dialogs.Answers = {c.answer};
    w().RunAction(w().atnClose);
    EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{"Save changes to file '" + path + "'?"});
    EXPECT_EQ(w().TabCount(), c.closed ? 0 : 1) << int(c.answer);
    EXPECT_EQ(ReadFile(path), c.onDisk) << int(c.answer);
    window.reset();
  }
}

// A new file never typed into is not modified: it closes, and Kestrin
// closes, without a question.
TEST_F(FileCommandsTest, NewFileNeverTypedIntoClosesWithoutAQuestion) {
  Start();
  w().RunAction(w().atnNew);
  EXPECT_FALSE(w().atnSaveAll->isEnabled());
  w().RunAction(w().atnClose);
  EXPECT_EQ(dialogs.Kinds(), QStringList{});
  EXPECT_EQ(w().TabCount(), 0);
  w().RunAction(w().atnNew);
  EXPECT_TRUE(w().close());
  EXPECT_EQ(dialogs.Kinds(), QStringList{});
}

TEST_F(FileCommandsTest, FailedSaveInCloseKeepsTheFileOpen) {
  Start();
  const QString path = WriteFile("sub/a.php", "<?php\n");
  w().OpenFile(path, true);
  Type(QStringLiteral("x"));
  QDir(Path("sub")).removeRecursively();
  // Save changes? Yes; the file is gone from disk: save it again? Yes.
  dialogs.Answers = {TMsgButton::Yes, TMsgButton::Yes};
  TfrmMain::Guard([&] { w().RunAction(w().atnClose); });
  ASSERT_EQ(dialogs.Texts("Confirm").size(), 2);
  EXPECT_TRUE(dialogs.Texts("Confirm")[1].contains("was deleted on disk"))
      << dialogs.Texts("Confirm")[1].toStdString();
  ASSERT_EQ(dialogs.Texts("Error").size(), 1);
  EXPECT_TRUE(dialogs.Texts("Error")[0].contains(path)) << dialogs.Texts("Error")[0].toStdString();
  EXPECT_EQ(w().TabCount(), 1);
  EXPECT_TRUE(w().memMain->isModified());
  Settle();
  EXPECT_EQ(w().PanelText(1), "Modified");
  EXPECT_TRUE(w().atnSave->isEnabled());
}

TEST_F(FileCommandsTest, SaveAsOfAnUntitledFile) {
  const QString project = WriteProject("p.phj", {Path("zeta.php"), Path("alpha.php")});
  Start({project});
  EXPECT_EQ(EntryPaths(), (QStringList{Path("alpha.php"), Path("zeta.php")}));
  w().RunAction(w().atnNew);
  EXPECT_EQ(EntryPaths().last(), "untitled1.php");
  Type(QStringLiteral("<?php\n"));
  QDir().mkpath(Path("site"));
  dialogs.SaveAnswers = {Path("site/index")};  // the default extension is added
  w().RunAction(w().atnSaveAs);
  EXPECT_EQ(dialogs.Texts("Save"), QStringList{"Save untitled1 as..."});
  const QString saved = Path("site/index.php");
  EXPECT_EQ(ReadFile(saved), "<?php\n");
  EXPECT_EQ(TabCaptions(), QStringList{"index"});
  EXPECT_EQ(w().windowTitle(), "Kestrin Development Studio - index.php");
  EXPECT_EQ(EntryPaths(), (QStringList{Path("alpha.php"), saved, Path("zeta.php")}));
  EXPECT_EQ(w().CurrentFile()->ProjectFile()->FileName(), saved);
  EXPECT_FALSE(w().CurrentFile()->IsNew());
  EXPECT_TRUE(w().Desktop()->Project.Modified());
}

TEST_F(FileCommandsTest, SaveAllWithANewAndAModifiedFile) {
  Start();
  const QString a = WriteFile("a.php", "<?php\n");
  w().OpenFile(a, true);
  Type(QStringLiteral("a"));
  w().RunAction(w().atnNew);
  Type(QStringLiteral("n"));
  EXPECT_TRUE(w().atnSaveAll->isEnabled());
  // Cancelling the dialog for the new file still saves the other; the empty
  // project, which the entry of a file never saved does not change, is not
  // saved.
  TfrmMain::Guard([&] { w().RunAction(w().atnSaveAll); });
  EXPECT_EQ(dialogs.Texts("Save"), QStringList{"Save untitled1 as..."});
  EXPECT_EQ(ReadFile(a), "a<?php\n");
  EXPECT_EQ(dialogs.Texts("Error"), QStringList{});
  EXPECT_TRUE(w().CurrentFile()->IsModified());
}

TEST_F(FileCommandsTest, SaveAllInANamedProject) {
  const QString project = WriteProject("p.phj", {});
  Start({project});
  const QString a = WriteFile("a.php", "<?php\n");
  w().OpenFile(a, true);
  Type(QStringLiteral("a"));
  w().RunAction(w().atnNew);
  Type(QStringLiteral("n"));
  w().SelectTab(0);  // the new file is parked now
  dialogs.SaveAnswers = {Path("n.php")};
  w().RunAction(w().atnSaveAll);
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty());
  EXPECT_EQ(ReadFile(a), "a<?php\n");
  EXPECT_EQ(ReadFile(Path("n.php")), "n");
  EXPECT_EQ(TabCaptions(), (QStringList{"a.php", "n"}));
  EXPECT_FALSE(w().Desktop()->Project.Modified());
  EXPECT_FALSE(w().atnSaveAll->isEnabled());
  EXPECT_FALSE(w().atnSave->isEnabled());
  TProject reread;
  reread.LoadFromFile(project);
  ASSERT_EQ(reread.Files().Count(), 1);
  EXPECT_EQ(reread.Files().Items(0)->FileName(), Path("n.php"));
}

TEST_F(FileCommandsTest, OpenFileThatDoesNotExist) {
  Start();
  const QString missing = Path("nowhere.php");
  w().OpenFile(missing, false);
  EXPECT_EQ(w().TabCount(), 0);
  TfrmMain::Guard([&] { w().OpenFile(missing, true); });
  EXPECT_EQ(dialogs.Texts("Error"), QStringList{"Can not open file:\r" + missing});
  EXPECT_EQ(w().TabCount(), 0);
  EXPECT_EQ(w().OpenInTab(missing), -1);
  EXPECT_EQ(w().OpenInTab(dir.path()), -1);  // a directory is no file
}

TEST_F(FileCommandsTest, AddAndRemoveFromProject) {
  const QString project = WriteProject("p.phj", {Path("b.php")});
  const QString b = WriteFile("b.php", "<?php\n");
  const QString c = WriteFile("c.php", "<?php\n");
  Start({project});
  // Remove from project without a current file does nothing.
  w().atnRemoveFromProject->trigger();
  EXPECT_EQ(EntryPaths(), QStringList{b});
  EXPECT_FALSE(w().Desktop()->Project.Modified());

  dialogs.OpenAnswers = {{c, b}};
  w().RunAction(w().atnAddToProject);
  EXPECT_EQ(dialogs.Texts("Open"), QStringList{"Add file to project..."});
  // b is there twice now; sorted by name.
  EXPECT_EQ(EntryPaths(), (QStringList{b, b, c}));
  EXPECT_EQ(TabCaptions(), (QStringList{"c.php", "b.php"}));
  EXPECT_EQ(CurrentName(), "b.php");
  TProjectFile* link = w().CurrentFile()->ProjectFile();
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->FileName(), b);

  w().RunAction(w().atnRemoveFromProject);
  EXPECT_EQ(EntryPaths().size(), 2);
  EXPECT_EQ(w().CurrentFile()->ProjectFile(), nullptr);
  EXPECT_EQ(w().TabCount(), 2);  // the file stays open
  EXPECT_TRUE(w().Desktop()->Project.Modified());
  EXPECT_TRUE(w().atnSaveAll->isEnabled());
}

TEST_F(FileCommandsTest, QuerySaveProjectAnswers) {
  const QString project = WriteProject("p.phj", {});
  Start({project});
  // Nothing modified: no question.
  EXPECT_TRUE(w().QuerySaveProject());
  EXPECT_TRUE(dialogs.Log.isEmpty());
  const QString a = WriteFile("a.php", "<?php\n");
  dialogs.OpenAnswers = {{a}};
  w().RunAction(w().atnAddToProject);
  const struct {
    TMsgButton answer;
    bool result;
    bool saved;
  } cases[] = {
      {TMsgButton::Cancel, false, false}, {TMsgButton::No, true, false}, {TMsgButton::Yes, true, true}};
  for (const auto& c : cases) {
    dialogs.Log.clear();
    dialogs.Answers = {c.answer};
    EXPECT_EQ(w().QuerySaveProject(), c.result);
    EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{"Save changes to project 'p'?"});
    EXPECT_EQ(w().Desktop()->Project.Modified(), !c.saved);
  }
}

TEST_F(FileCommandsTest, CloseAllAndOpenProject) {
  const QString p = WriteProject("p.phj", {});
  const QString q = WriteProject("q.phj", {Path("q.php")});
  Start({p});
  w().OpenFile(WriteFile("a.php", "<?php\n"), true);
  Type(QStringLiteral("x"));
  // Cancel keeps everything.
  dialogs.Answers = {TMsgButton::Cancel};
  w().RunAction(w().atnCloseAll);
  EXPECT_EQ(w().TabCount(), 1);
  // No closes every file without saving and empties the project.
  dialogs.Answers = {TMsgButton::No};
  w().RunAction(w().atnCloseAll);
  EXPECT_EQ(w().TabCount(), 0);
  EXPECT_EQ(w().Desktop()->Modules.Count(), 0);
  EXPECT_FALSE(w().Desktop()->Project.HasFileName());
  EXPECT_EQ(ReadFile(Path("a.php")), "<?php\n");
  // The empty project takes files and a name too.
  EXPECT_TRUE(w().atnAddToProject->isEnabled());

  dialogs.Log.clear();
  dialogs.OpenAnswers = {{q}};
  w().RunAction(w().atnOpenProject);
  EXPECT_EQ(dialogs.Texts("Open"), QStringList{"Open project..."});
  EXPECT_EQ(dialogs.Log[0].Spec.Filter, "Kestrin project files (*.phj)|*.phj|All files (*.*)|*.*");
  EXPECT_EQ(w().Desktop()->Project.Name(), "q");
  EXPECT_EQ(EntryPaths(), QStringList{Path("q.php")});
  EXPECT_TRUE(w().atnAddToProject->isEnabled());

  // A project that does not exist: the error, and the project keeps its entries.
  dialogs.OpenAnswers = {{Path("none.phj")}};
  TfrmMain::Guard([&] { w().RunAction(w().atnOpenProject); });
  EXPECT_EQ(dialogs.Texts("Error"),
            QStringList{QStringLiteral("Project file \"%1\" does not exist.").arg(Path("none.phj"))});
  EXPECT_EQ(EntryPaths(), QStringList{Path("q.php")});
}

TEST_F(FileCommandsTest, SaveProjectAs) {
  const QString p = WriteProject("p.phj", {Path("a.php")});
  Start({p});
  dialogs.SaveAnswers = {Path("copy")};
  w().RunAction(w().atnSaveProjectAs);
  EXPECT_EQ(dialogs.Texts("Save"), QStringList{"Save project p as..."});
  EXPECT_EQ(w().Desktop()->Project.FileName(), Path("copy.phj"));
  // The project is the copy from now on, and its desktop lies beside it.
  EXPECT_EQ(w().Desktop()->Project.Name(), "copy");
  EXPECT_EQ(w().Desktop()->FileName, Path("copy.dsk"));
  TProject reread;
  reread.LoadFromFile(Path("copy.phj"));
  EXPECT_EQ(reread.Files().Count(), 1);
}

TEST_F(FileCommandsTest, ReopenDesktopFiles) {
  const struct {
    const char* what;
    std::deque<TMsgButton> answers;
    int questions;
    QStringList tabs;
    const char* selected;
    int modulesLeft;
  } cases[] = {
      {"yes", {TMsgButton::Yes}, 1, {"b.php", "c.php"}, "c.php", 2},
      // The members not yet visited stay, without tabs.
      {"no", {TMsgButton::No}, 1, {}, "<none>", 2},
      // b.php is missing too: passed over without a question, and kept.
      {"yes to all", {TMsgButton::YesToAll}, 1, {"c.php"}, "c.php", 2},
  };
  for (const auto& c : cases) {
    const QString a = Path("a.php");  // deleted
    const QString b = WriteFile("b.php", "<?php\n");
    const QString c2 = WriteFile("c.php", "<?php\n");
    const bool secondMissing = QString(c.what) == "yes to all";
    if (secondMissing) QFile::remove(b);
    Create();
    for (const QString& path : {a, b, c2}) w().Desktop()->AddFile(path);
    w().Desktop()->CurrentModule = 2;
    dialogs.Log.clear();
    dialogs.Answers = c.answers;
    w().ReopenDesktopFiles();
    EXPECT_EQ(dialogs.Texts("Confirm").size(), c.questions) << c.what;
    EXPECT_EQ(dialogs.Texts("Confirm").value(0), "Could not open \"" + a + "\".  Continue loading files?")
        << c.what;
    EXPECT_EQ(dialogs.Log.value(0).Buttons, TMsgButton::Yes | TMsgButton::No | TMsgButton::YesToAll);
    EXPECT_EQ(TabCaptions(), c.tabs) << c.what;
    EXPECT_EQ(CurrentName(), c.selected) << c.what;
    EXPECT_EQ(w().Desktop()->Modules.Count(), c.modulesLeft) << c.what;
    EXPECT_EQ(w().IsTabsEditorShown(), CurrentName() != "<none>") << c.what;
    window.reset();
  }
}

TEST_F(FileCommandsTest, PrintTheCurrentFile) {
  Start();
  w().OpenFile(WriteFile("a.php", "<?php\nfor ($i = 0; $i < 3; $i++) echo $i;\n"), true);
  const QString pdf = Path("out.pdf");
  QString jobName;
  dialogs.PrintAnswers = {[&](QPrinter& printer) {
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  }};
  w().RunAction(w().atnPrint);
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty()) << dialogs.Texts("Error").value(0).toStdString();
  EXPECT_TRUE(ReadFile(pdf).startsWith("%PDF"));
  // Cancelled: nothing printed.
  QFile::remove(pdf);
  w().RunAction(w().atnPrint);
  EXPECT_FALSE(QFileInfo::exists(pdf));
}

class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QStringList urls;
 public slots:
  void open(const QUrl& url) { urls << url.toString(); }
};

TEST_F(FileCommandsTest, WebSiteMenuItems) {
  Start();
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
  w().mniPHPWebSite->trigger();
  w().mniKestrinWebSite->trigger();
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  EXPECT_EQ(catcher.urls, (QStringList{TfrmMain::PHPWebSite, TfrmMain::KestrinWebSite}));
}

}  // namespace

#include "FileCommandsTest.moc"

namespace {

class DesktopTest : public MainWindowTest {
 protected:
  // p.phj with a desktop that lists a.php (caret 3:2) and b.php, b current.
  QString WriteProjectWithDesktop() {
    a = WriteFile("a.php", "<?php\n$a = 1;\n$b = 2;\n$c = 3;\n");
    b = WriteFile("b.php", "<?php\n");
    WriteFile("p.dsk", QStringLiteral("[Desktop]\nModuleCount=2\nCurrentModule=1\n"
                                      "[DeskModule0]\nFileName=%1\nCursorX=2\nCursorY=3\nTopLine=1\n"
                                      "[DeskModule1]\nFileName=%2\n")
                           .arg(a, b)
                           .toUtf8());
    return WriteProject("p.phj", {a, b});
  }
  QString a, b;
};

TEST_F(DesktopTest, StartUpReopensTheDesktopsFiles) {
  const QString project = WriteProjectWithDesktop();
  TfrmMain& w = Start({project});
  EXPECT_TRUE(dialogs.Log.isEmpty());
  EXPECT_EQ(TabCaptions(), (QStringList{"a.php", "b.php"}));
  EXPECT_EQ(CurrentName(), "b.php");
  w.SelectTab(0);
  EXPECT_EQ(w.memMain->CaretLine(), 3);
  EXPECT_EQ(w.memMain->CaretColumn(), 2);
  // Closing writes the desktop back: the open files and the current one.
  w.OpenFile(WriteFile("c.php", "<?php\n"), true);
  EXPECT_TRUE(w.close());
  TIniFile desktop(Path("p.dsk"));
  EXPECT_EQ(desktop.ReadInteger("Desktop", "ModuleCount", -1), 3);
  EXPECT_EQ(desktop.ReadInteger("Desktop", "CurrentModule", -1), 2);
  EXPECT_EQ(desktop.ReadString("DeskModule2", "FileName", ""), Path("c.php"));
}

TEST_F(DesktopTest, OpenProjectFromTheMenuLeavesTheTabsEmpty) {
  const QString project = WriteProjectWithDesktop();
  TfrmMain& w = Start();
  w.OpenFile(WriteFile("x.php", "<?php\n"), true);
  dialogs.OpenAnswers = {{project}};
  w.RunAction(w.atnOpenProject);
  EXPECT_EQ(w.TabCount(), 0);
  EXPECT_FALSE(w.IsTabsEditorShown());
  EXPECT_EQ(w.Desktop()->Modules.Count(), 2);
  // A file of the loaded desktop comes back where it was left.
  w.OpenFile(a, true);
  EXPECT_EQ(w.memMain->CaretLine(), 3);
  EXPECT_EQ(w.memMain->CaretColumn(), 2);
  EXPECT_EQ(w.Desktop()->Modules.Count(), 2);
  ASSERT_NE(w.CurrentFile()->ProjectFile(), nullptr);  // linked to its entry
}

}  // namespace

namespace {

// The project question names the files that No would discard, on a second
// line; without modified files it is the single question it always was.
TEST_F(FileCommandsTest, ProjectQuestionNamesTheModifiedFiles) {
  const QString p = WriteProject("my.phj", {});
  Start({p});
  const QString view = WriteFile("view.php", "<?php\n");
  const QString util = WriteFile("util.php", "<?php\n");
  const QString kept = WriteFile("kept.php", "<?php\n");
  for (const QString& path : {view, util, kept}) w().OpenFile(path, true);
  w().SelectTab(0);
  Type(QStringLiteral("x"));
  w().SelectTab(1);
  Type(QStringLiteral("y"));
  const QString question =
      QStringLiteral("Save changes to project 'my'?\rModified files: view.php, util.php");

  dialogs.Answers = {TMsgButton::Cancel};
  w().RunAction(w().atnCloseAll);
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{question});
  EXPECT_EQ(w().TabCount(), 3);

  dialogs.Log.clear();
  dialogs.Answers = {TMsgButton::Cancel};
  EXPECT_FALSE(w().close());
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{question});

  // The real box shows the names on a line of their own.
  EXPECT_EQ(TIDEDialogs::MessageText(question),
            QStringLiteral("Save changes to project 'my'?\nModified files: view.php, util.php"));
}

}  // namespace
