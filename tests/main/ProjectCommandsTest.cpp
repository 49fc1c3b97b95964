// Projects from the menus: New project, Save project as, the unnamed
// project's save, the desktop of the project left, recent projects and
// files (File menu and start page), and each dialog's last folder.
#include <QListWidget>
#include <QMenu>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "BreakpointsWnd.h"
#include "DesktopFile.h"
#include "MainWindowTestSupport.h"
#include "ProjectManager.h"
#include "RecentPlaces.h"
#include "StartPage.h"
#include "ToolWindows.h"

namespace {

class ProjectCommandsTest : public MainWindowTest {
 protected:
  TfrmMain& w() { return *window; }
  QStringList EntryPaths() const {
    QStringList paths;
    const TProjectFileList& files = window->Desktop()->Project.Files();
    for (int i = 0; i < files.Count(); ++i) paths << files.Items(i)->Path();
    return paths;
  }
  // The entries of a recent menu, without the separator and "Clear list".
  static QStringList MenuPaths(QMenu* menu) {
    QStringList paths;
    for (QAction* a : menu->actions())
      if (a->data().isValid()) paths << a->data().toString();
    return paths;
  }
  static QAction* MenuEntry(QMenu* menu, const QString& path) {
    for (QAction* a : menu->actions())
      if (a->data().toString() == path) return a;
    return nullptr;
  }
  static QStringList ListPaths(const QListWidget* list) {
    QStringList paths;
    for (int i = 0; i < list->count(); ++i) paths << list->item(i)->data(Qt::UserRole).toString();
    return paths;
  }
  // Closes the window, saying No to any question.
  void CloseWindow() {
    dialogs.Answers = {TMsgButton::No};
    window->close();
    window.reset();
    dialogs.Log.clear();
    dialogs.Answers.clear();
  }
};

// The walk that failed: Close all, New file, typed into, then the project
// is made and named from the menus; nothing reports an error.
TEST_F(ProjectCommandsTest, NewProjectIsMadeNamedAndSavedFromTheMenus) {
  const QString old = WriteProject("old/old.phj", {WriteFile("old/a.php", "<?php\n")});
  Start({old});
  dialogs.Answers = {TMsgButton::No};
  w().RunAction(w().atnCloseAll);
  EXPECT_TRUE(w().atnSaveProjectAs->isEnabled());
  EXPECT_TRUE(w().atnAddToProject->isEnabled());

  dialogs.SaveAnswers = {Path("shop/shop")};
  QDir().mkpath(Path("shop"));
  w().RunAction(w().atnNewProject);
  EXPECT_EQ(dialogs.Texts("Save"), QStringList{"New project..."});
  EXPECT_EQ(dialogs.Log.last().Spec.Filter, TfrmMain::ProjectFilter);
  const QString shop = Path("shop/shop.phj");
  ASSERT_TRUE(QFileInfo(shop).isFile());
  EXPECT_EQ(w().Desktop()->Project.FileName(), shop);
  EXPECT_EQ(w().Desktop()->Project.Name(), "shop");
  EXPECT_EQ(w().Desktop()->FileName, Path("shop/shop.dsk"));
  EXPECT_TRUE(w().ToolWindows().ProjectManager()->isVisible());

  // Files join it and it is saved without a dialog for the project.
  w().RunAction(w().atnNew);
  Type(QStringLiteral("<?php\n"));
  dialogs.SaveAnswers = {Path("shop/index.php")};
  w().RunAction(w().atnSaveAll);
  EXPECT_EQ(dialogs.Texts("Save").last(), "Save untitled1 as...");
  TProject reread;
  reread.LoadFromFile(shop);
  ASSERT_EQ(reread.Files().Count(), 1);
  EXPECT_EQ(reread.Files().Items(0)->Path(), Path("shop/index.php"));
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty());
  CloseWindow();
  EXPECT_EQ(ReadIni("Defaults", "Project"), shop);
  EXPECT_TRUE(QFileInfo(Path("shop/shop.dsk")).isFile());
}

// The unnamed project's save asks for its name before anything is written,
// and every cancel on the way leaves nothing done and says no error.
TEST_F(ProjectCommandsTest, TheUnnamedProjectIsNamedFirstAndACancelLeavesNothingDone) {
  const QString a = WriteFile("a.php", "<?php\n");
  const QString q = WriteProject("q/q.phj", {WriteFile("q/b.php", "<?php\n")});
  Start();
  dialogs.OpenAnswers = {{a}};
  w().RunAction(w().atnAddToProject);
  Type(QStringLiteral("x"));
  ASSERT_TRUE(w().Desktop()->Project.Modified());

  const struct {
    const char* what;
    std::function<void()> act;
    QStringList kinds;
  } cases[] = {
      {"Save all", [&] { w().RunAction(w().atnSaveAll); }, {"Save"}},
      {"the project manager's Save", [&] { w().SaveAllFiles(false); }, {"Save"}},
      {"Open project, Yes", [&] { w().RunAction(w().atnOpenProject); }, {"Confirm", "Save"}},
      {"Close all, Yes", [&] { w().RunAction(w().atnCloseAll); }, {"Confirm", "Save"}},
      {"New project, Yes", [&] { w().RunAction(w().atnNewProject); }, {"Confirm", "Save"}},
  };
  for (const auto& c : cases) {
    dialogs.Log.clear();
    dialogs.Answers = {TMsgButton::Yes};
    dialogs.OpenAnswers = {{q}};  // only asked once the project was saved
    c.act();
    EXPECT_EQ(dialogs.Kinds(), c.kinds) << c.what;
    EXPECT_EQ(dialogs.Texts("Save"), QStringList{"Save project as..."}) << c.what;
    EXPECT_EQ(dialogs.Texts("Error"), QStringList{}) << c.what;
    EXPECT_EQ(ReadFile(a), "<?php\n") << c.what;
    EXPECT_FALSE(w().Desktop()->Project.HasFileName()) << c.what;
    EXPECT_EQ(EntryPaths(), QStringList{a}) << c.what;
    EXPECT_EQ(w().TabCount(), 1) << c.what;
  }
  EXPECT_EQ(dialogs.Log.first().Text, "Save changes to the unnamed project?\rModified files: a.php");

  // Named, it is written with its file, and Open project goes on.
  dialogs.Log.clear();
  dialogs.Answers = {TMsgButton::Yes};
  dialogs.SaveAnswers = {Path("named.phj")};
  dialogs.OpenAnswers = {{q}};
  w().RunAction(w().atnOpenProject);
  EXPECT_EQ(dialogs.Kinds(), (QStringList{"Confirm", "Save", "Open"}));
  EXPECT_EQ(ReadFile(a), "x<?php\n");
  TProject named;
  named.LoadFromFile(Path("named.phj"));
  ASSERT_EQ(named.Files().Count(), 1);
  EXPECT_EQ(named.Files().Items(0)->Path(), a);
  EXPECT_EQ(w().Desktop()->Project.FileName(), q);
  EXPECT_TRUE(QFileInfo(Path("named.dsk")).isFile());
}

// A name chosen for a project never replaces another project unasked.
TEST_F(ProjectCommandsTest, AnExistingProjectIsReplacedOnlyWhenTheUserSaysSo) {
  const QString other = WriteProject("other.phj", {Path("keep.php")});
  const QByteArray before = ReadFile(other);
  const QString p = WriteProject("p/p.phj", {});
  Start({p});
  for (QAction* action : {w().atnNewProject, w().atnSaveProjectAs}) {
    dialogs.Log.clear();
    dialogs.SaveAnswers = {other};
    dialogs.Answers = {TMsgButton::No};
    w().RunAction(action);
    EXPECT_EQ(dialogs.Texts("Confirm"), QStringList{"\"" + other + "\" already exists.\rReplace it?"})
        << action->objectName().toStdString();
    EXPECT_EQ(ReadFile(other), before);
    EXPECT_EQ(w().Desktop()->Project.FileName(), p);
  }
  // Saving a project under its own name asks nothing.
  dialogs.Log.clear();
  dialogs.SaveAnswers = {p};
  w().RunAction(w().atnSaveProjectAs);
  EXPECT_EQ(dialogs.Kinds(), QStringList{"Save"});
}

// Save project as into another folder keeps every entry naming its file.
TEST_F(ProjectCommandsTest, SaveProjectAsIntoAnotherFolderKeepsTheEntries) {
  const QString lib = WriteFile("site/lib/x.php", "<?php\n");
  const QString index = WriteFile("site/index.php", "<?php\n");
  const QString far = WriteFile("far.php", "<?php\n");
  WriteFile("site/site.phj", "[Project]\nFileCount=3\n[Files]\nFile0=lib/x.php\nFile1=index.php\nFile2=" +
                                 far.toUtf8() + "\n");
  Start({Path("site/site.phj")});
  QDir().mkpath(Path("copies/deep"));
  dialogs.SaveAnswers = {Path("copies/deep/copy.phj")};
  w().RunAction(w().atnSaveProjectAs);
  EXPECT_EQ(EntryPaths(), (QStringList{far, index, lib}));  // in name order
  TProject reread;
  reread.LoadFromFile(Path("copies/deep/copy.phj"));
  QStringList paths;
  for (int i = 0; i < reread.Files().Count(); ++i) paths << reread.Files().Items(i)->Path();
  EXPECT_EQ(paths, (QStringList{far, index, lib}));
  EXPECT_EQ(w().windowTitle(), "Kestrin Development Studio");
}

// A project opened without a desktop file keeps the window and the tool
// windows as they were, and its project manager shows its files.
TEST_F(ProjectCommandsTest, AProjectWithoutADesktopKeepsTheWindowAndShowsItsFiles) {
  const QString p = WriteProject("p/p.phj", {WriteFile("p/a.php", "<?php\n")});
  WriteFile("p/p.dsk",
            "[Desktop]\nLeft=40\nTop=30\nWidth=760\nHeight=540\n"
            "[MessagesWindow]\nVisible=1\nDockParents=pnlBottom@pnlMiddle@frmMain\n"
            "[ProjectManager]\nVisible=0\nDockParents=pnlLeft@frmMain\n");
  const QString q =
      WriteProject("q/q.phj", {WriteFile("q/b.php", "<?php\n"), WriteFile("q/c.php", "<?php\n")});
  Start({p});
  QCoreApplication::processEvents();
  const QSize size = w().size();
  ASSERT_EQ(size, QSize(760, 540));  // within the offscreen screen
  dialogs.OpenAnswers = {{q}};
  w().RunAction(w().atnOpenProject);
  QCoreApplication::processEvents();
  EXPECT_EQ(w().size(), size);
  EXPECT_TRUE(w().ToolWindows().Messages()->isVisible());
  TfrmProjectManager* manager = w().ToolWindows().ProjectManager();
  EXPECT_TRUE(manager->isVisible());
  ASSERT_EQ(manager->ProjectNode()->childCount(), 2);
  EXPECT_EQ(manager->tvwProjectGetText(manager->ProjectNode(), 0), "q.phj");
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty());
}

// The project manager's status line names the file clicked in the tree,
// follows the keys, and names nothing of a project left.
TEST_F(ProjectCommandsTest, ProjectManagersStatusLineFollowsTheFocusedFile) {
  const QString a = WriteFile("p/a.php", "<?php\n"), b = WriteFile("p/b.php", "<?php\n");
  const QString p = WriteProject("p/p.phj", {a, b});
  const QString q = WriteProject("q/q.phj", {WriteFile("q/c.php", "<?php\n")});
  Start({p});
  TfrmProjectManager* manager = w().ToolWindows().ProjectManager();
  manager->show();
  QTreeWidget* tree = manager->tvwProject;
  ASSERT_TRUE(QTest::qWaitForWindowExposed(manager->window()));
  const QTreeWidgetItem* first = manager->ProjectNode()->child(0);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(first).center());
  EXPECT_EQ(manager->StatusBar->currentMessage(), a);
  QTest::keyClick(tree, Qt::Key_Down);
  EXPECT_EQ(manager->StatusBar->currentMessage(), b);
  dialogs.OpenAnswers = {{q}};
  w().RunAction(w().atnOpenProject);
  EXPECT_EQ(manager->tvwProjectGetText(manager->ProjectNode(), 0), "q.phj");
  EXPECT_EQ(manager->StatusBar->currentMessage(), "");
}

// Leaving a project (Close all, Open project) writes its desktop, and its
// breakpoints and watches leave with it; they come back with the project.
TEST_F(ProjectCommandsTest, BreakpointsAndWatchesLeaveWithTheirProject) {
  const QString a = WriteFile("p/index.php", "<?php\n$a = 1;\n$b = 2;\n");
  const QString p = WriteProject("p/p.phj", {a});
  const QString q = WriteProject("q/q.phj", {WriteFile("q/index.php", "<?php\n")});
  const struct {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"Close all", [&] { w().RunAction(w().atnCloseAll); }},
      {"Open project",
       [&] {
         dialogs.OpenAnswers = {{q}};
         w().RunAction(w().atnOpenProject);
       }},
  };
  for (const auto& c : cases) {
    QFile::remove(Path("p/p.dsk"));
    Start({p});
    w().OpenFile(a, true);
    w().memMain->SetCaretLine(3);
    w().RunAction(w().atnDebugBreakpoint);
    ASSERT_EQ(w().Desktop()->Breakpoints.Count(), 1);
    w().RunAction(w().atnViewWatches);
    ASSERT_TRUE(w().ToolWindows().Watches()->AddWatch(QStringLiteral("$a")));
    c.leave();
    EXPECT_EQ(w().Desktop()->Breakpoints.Count(), 0) << c.what;
    EXPECT_EQ(w().ToolWindows().Breakpoints()->RowCount(), 0) << c.what;
    EXPECT_EQ(w().ToolWindows().Watches()->Expressions(), QStringList{}) << c.what;
    const TIniFile dsk(Path("p/p.dsk"));
    EXPECT_EQ(dsk.ReadInteger("Desktop", "ModuleCount", -1), 1) << c.what;
    EXPECT_EQ(dsk.ReadString("WatchesWindow", "Watch0", ""), "$a") << c.what;
    // Named as the project names its files: relative to its folder.
    EXPECT_EQ(dsk.ReadString("BreakpointFile0", "FileName", ""), "index.php") << c.what;

    dialogs.OpenAnswers = {{p}};
    w().RunAction(w().atnOpenProject);
    EXPECT_EQ(w().Desktop()->Breakpoints.Of(a).size(), 1) << c.what;
    EXPECT_EQ(w().ToolWindows().Watches()->Expressions(), QStringList{"$a"}) << c.what;
    EXPECT_TRUE(dialogs.Texts("Error").isEmpty()) << c.what;
    CloseWindow();
  }
}

// The projects and files opened last, in the File menu and on the start
// page, across a restart; a vanished one goes from the list when chosen.
TEST_F(ProjectCommandsTest, RecentProjectsAndFilesOpenFromTheMenuAndTheStartPage) {
  const QString p1 = WriteProject("p1/p1.phj", {});
  const QString p2 = WriteProject("p2/p2.phj", {});
  const QString f = WriteFile("f.php", "<?php\n");
  Start({p1});
  dialogs.OpenAnswers = {{p2}};
  w().RunAction(w().atnOpenProject);
  dialogs.OpenAnswers = {{f}};
  w().RunAction(w().atnOpen);
  EXPECT_EQ(MenuPaths(w().mnuRecentProjects), (QStringList{p2, p1}));
  EXPECT_EQ(MenuPaths(w().mnuRecentFiles), QStringList{f});
  EXPECT_EQ(MenuEntry(w().mnuRecentProjects, p2)->text(), "&1 " + p2);

  // From the menu: back to p1, which moves to the front.
  MenuEntry(w().mnuRecentProjects, p1)->trigger();
  EXPECT_EQ(w().Desktop()->Project.FileName(), p1);
  EXPECT_EQ(MenuPaths(w().mnuRecentProjects), (QStringList{p1, p2}));
  CloseWindow();

  // At the next start the empty page lists them; Return opens the file.
  WriteSetting("Defaults", "Project", "");
  Start();
  TStartPage* page = w().StartPage;
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(ListPaths(page->lstRecentProjects), (QStringList{p1, p2}));
  EXPECT_EQ(ListPaths(page->lstRecentFiles), QStringList{f});
  page->lstRecentFiles->setCurrentRow(0);
  QTest::keyClick(page->lstRecentFiles, Qt::Key_Return);
  EXPECT_EQ(CurrentName(), "f.php");
  w().RunAction(w().atnClose);

  // A project that is gone is said and taken off the list.
  QFile::remove(p2);
  page->lstRecentProjects->setCurrentRow(1);
  QTest::keyClick(page->lstRecentProjects, Qt::Key_Return);
  EXPECT_EQ(dialogs.Texts("Information"),
            QStringList{"The project \"" + p2 + "\" no longer exists.\rIt is taken off the list."});
  EXPECT_EQ(ListPaths(page->lstRecentProjects), QStringList{p1});
  EXPECT_EQ(MenuPaths(w().mnuRecentProjects), QStringList{p1});
  EXPECT_TRUE(dialogs.Texts("Error").isEmpty());
}

// A list that another program damaged reads as its well-formed items, at
// most ten; adding moves a path to the front once.
TEST(RecentPlacesTest, ListsStayShortUniqueAndNewestFirst) {
  const struct {
    QStringList list;
    QString path;
    QStringList expected;
  } cases[] = {
      {{}, "/a", {"/a"}},
      {{"/a", "/b"}, "/b", {"/b", "/a"}},
      {{"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}},
      {{"/a"}, "", {"/a"}},
      {{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"},
       "/new",
       {"/new", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"}},
  };
  for (const auto& c : cases) EXPECT_EQ(WithRecent(c.list, c.path, 10), c.expected) << c.path.toStdString();

  QTemporaryDir dir;
  const QString ini = dir.filePath("Kestrin.ini");
  QFile file(ini);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(
      "[RecentFiles]\nCount=2147483647\nItem3=/c\nItem0=/a\nItem1=\nItem2=/a\nItemX=/x\nItem-1=/y\n"
      "Item5=" +
      QByteArray(5000, 'z') + "\n");
  file.close();
  TRecentPlaces recent(ini);
  EXPECT_EQ(recent.Files(), (QStringList{"/a", "/c"}));
  recent.AddFile("/d");
  EXPECT_EQ(recent.Files(), (QStringList{"/d", "/a", "/c"}));
  EXPECT_EQ(TIniFile(ini).ReadInteger("RecentFiles", "Count", -1), 3);
}

// Each file dialog opens where it was last used (before that, the
// project's folder), on its own and across a restart.
TEST_F(ProjectCommandsTest, EachDialogOpensInTheFolderItShowedLast) {
  const QString p = WriteProject("proj/p.phj", {});
  const QString inA = WriteFile("a/x.php", "<?php\n");
  const QString inB = WriteProject("b/other.phj", {});
  WriteFile("c/profile.kep", "");
  Start({p});
  const struct {
    QAction* TfrmMain::*action;
    const char* title;
  } dialogsOf[] = {
      {&TfrmMain::atnOpen, "Open file..."},
      {&TfrmMain::atnOpenProject, "Open project..."},
      {&TfrmMain::atnAddToProject, "Add file to project..."},
      {&TfrmMain::atnLoadEditProfile, "Load editor profile..."},
  };
  // Nothing chosen yet: the project's folder.
  for (const auto& d : dialogsOf) {
    dialogs.Log.clear();
    w().RunAction(w().*d.action);
    ASSERT_EQ(dialogs.Log.size(), 1) << d.title;
    EXPECT_EQ(dialogs.Log[0].Text, d.title);
    EXPECT_EQ(dialogs.Log[0].Spec.Directory, Path("proj")) << d.title;
  }
  dialogs.OpenAnswers = {{inA}};
  w().RunAction(w().atnOpen);
  dialogs.OpenAnswers = {{inB}};
  w().RunAction(w().atnOpenProject);
  CloseWindow();

  Start({p});
  const struct {
    QAction* TfrmMain::*action;
    QString folder;
  } expected[] = {
      {&TfrmMain::atnOpen, Path("a")},
      {&TfrmMain::atnOpenProject, Path("b")},
      {&TfrmMain::atnAddToProject, Path("proj")},
      {&TfrmMain::atnLoadEditProfile, Path("proj")},
  };
  for (const auto& e : expected) {
    dialogs.Log.clear();
    w().RunAction(w().*e.action);
    ASSERT_EQ(dialogs.Log.size(), 1);
    EXPECT_EQ(dialogs.Log[0].Spec.Directory, e.folder) << dialogs.Log[0].Text.toStdString();
  }
}

}  // namespace
