// Hand-written project and desktop files, and tool window layouts, through a
// start and a close of the main window.
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "DockFrmBase.h"
#include "DockPanels.h"
#include "MainWindowTestSupport.h"
#include "ProjectManager.h"
#include "ToolWindows.h"

namespace {

class DesktopCycleTest : public MainWindowTest {
 protected:
  void Close() {
    window->close();
    window.reset();
  }
  void Events() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // Section names and keys of a written desktop file, in order.
  static QStringList Keys(const QByteArray& text) {
    QStringList result;
    for (const QString& line : QString::fromUtf8(text).split(u'\n', Qt::SkipEmptyParts))
      result << (line.startsWith(u'[') ? line : line.section(u'=', 0, 0));
    return result;
  }
  std::optional<TDockPanel> PanelOf(TDockableFormBase* w) const { return window->DockPanels->PanelOf(w); }
};

// A desktop of four modules whose first file is gone and whose second is a
// directory, with odd values, CR LF line ends and a repeated section.
TEST_F(DesktopCycleTest, OddDesktopAndProjectThroughStartAndClose) {
  const QString a = WriteFile("a.php", "<?php\necho 1;\n");
  const QString b = WriteFile("b.php", "<?php\n// b\n$x=1;\n$y=2;\n");
  const QString c = WriteFile("c.php", "<?php\n// c\n");
  QDir().mkpath(Path("adir"));
  const QByteArray project =
      QStringLiteral(
          "\uFEFF[project]\r\nDescription = old\r\n FileCount = 0x5 \r\n[Files]\r\nFile0 = %1\r\nFile1=\r\n"
          "File2=%2\r\n[Files]\r\nFile3=dup.php\r\n[Other]\r\nkeep=me\r\n")
          .arg(b, a)
          .toUtf8();
  const QString phj = WriteFile("shop.phj", project);
  WriteFile(
      "shop.dsk",
      QStringLiteral(
          "[Desktop]\r\nLeft = 0x20\r\nWidth=99999999999\r\nHeight=500\r\nModuleCount=2000000000\r\n"
          "CurrentModule=2\r\n[ProjectManager]\r\nVisible=yes\r\nDockable=0x0\r\nStatusBar=0\r\n"
          "[DeskModule0]\r\nFileName=%1\r\n[DeskModule1]\r\nFileName=%2\r\n[DeskModule2]\r\nFileName=%3\r\n"
          "CursorY=2\r\nTopLine=-5\r\n[DeskModule3]\r\nFileName=%4\r\nCursorX=7\r\nCursorY=9\r\n"
          "[deskmodule3]\r\nFileName=%5\r\n")
          .arg(Path("gone.php"), Path("adir"), c, a, b)
          .toUtf8());
  dialogs.Answers = {TMsgButton::Yes, TMsgButton::Yes};
  Start({phj});
  Events();
  EXPECT_EQ(dialogs.Texts("Confirm"),
            QStringList({"Could not open \"" + Path("gone.php") + "\".  Continue loading files?",
                         "Could not open \"" + Path("adir") + "\".  Continue loading files?"}));
  EXPECT_EQ(TabCaptions(), QStringList({"c.php", "a.php"}));
  EXPECT_EQ(CurrentName(), "c.php");
  ASSERT_EQ(window->Desktop()->Project.Files().Count(), 2);  // File0 and File2; File1 empty
  ASSERT_TRUE(window->ToolWindows().ProjectManager());
  EXPECT_FALSE(window->ToolWindows().ProjectManager()->isVisible());  // "yes" is no number: the default
  EXPECT_FALSE(window->ToolWindows().ProjectManager()->Dockable());
  Close();

  const QByteArray written = ReadFile(Path("shop.dsk"));
  EXPECT_EQ(Keys(written), QStringList({"[Desktop]",
                                        "Left",
                                        "Top",
                                        "Width",
                                        "Height",
                                        "LeftPanelSize",
                                        "RightPanelSize",
                                        "BottomPanelSize",
                                        "ModuleCount",
                                        "CurrentModule",
                                        "[MessagesWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "[LocalVariables]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "Column0Width",
                                        "Column1Width",
                                        "[AutoVariables]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "Column0Width",
                                        "Column1Width",
                                        "[ProjectManager]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "StatusBar",
                                        "Column0Width",
                                        "Column1Width",
                                        "[OutputWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "[DeskModule0]",
                                        "FileName",
                                        "CursorX",
                                        "CursorY",
                                        "TopLine",
                                        "[DeskModule1]",
                                        "FileName",
                                        "CursorX",
                                        "CursorY",
                                        "TopLine",
                                        "[BreakpointsWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "Column0Width",
                                        "Column1Width",
                                        "Column2Width",
                                        "Column3Width",
                                        "Column4Width",
                                        "[WatchesWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "Column0Width",
                                        "Column1Width",
                                        "WatchCount",
                                        "[CallStackWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "Column0Width",
                                        "Column1Width",
                                        "Column2Width",
                                        "[OutlineWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "[FindResultsWindow]",
                                        "Left",
                                        "Top",
                                        "Height",
                                        "Width",
                                        "LRDockWidth",
                                        "TBDockHeight",
                                        "Dockable",
                                        "Visible",
                                        "DockParents",
                                        "[Breakpoints]",
                                        "FileCount"}))
      << written.constData();
  TIniFile dsk(Path("shop.dsk"));
  EXPECT_EQ(dsk.ReadInteger("Desktop", "Left", -1), 32);
  EXPECT_EQ(dsk.ReadInteger("Desktop", "Width", -1), 600);
  EXPECT_EQ(dsk.ReadInteger("Desktop", "BottomPanelSize", -1), 125);
  EXPECT_EQ(dsk.ReadInteger("Desktop", "ModuleCount", -1), 2);
  EXPECT_EQ(dsk.ReadInteger("Desktop", "CurrentModule", -1), 0);
  EXPECT_EQ(dsk.ReadString("DeskModule0", "FileName", ""), c);
  EXPECT_EQ(dsk.ReadInteger("DeskModule0", "CursorY", -1), 2);
  EXPECT_EQ(dsk.ReadString("DeskModule1", "FileName", ""), a);
  EXPECT_EQ(dsk.ReadInteger("DeskModule1", "CursorX", -1), 7);
  EXPECT_EQ(dsk.ReadInteger("DeskModule1", "CursorY", -1), 9);
  EXPECT_EQ(dsk.ReadInteger("ProjectManager", "Dockable", -1), 0);
  EXPECT_FALSE(written.contains('\r'));  // a fresh file in the store's own line ends
  // The project was not changed, so it is not written.
  EXPECT_EQ(ReadFile(phj), project);
}

// The empty project's desktop lives in the user's data directory; docked
// windows stay docked, hidden ones hidden, the project manager's status bar
// hidden, across two start and close cycles.
TEST_F(DesktopCycleTest, LayoutSurvivesCloseAndStart) {
  Start();
  window->RunAction(window->atnViewProjectManager);
  window->RunAction(window->atnViewMessages);
  window->RunAction(window->atnViewLocalVars);
  window->DockPanels->ManualDock(window->ToolWindows().ProjectManager(), TDockPanel::pnlLeft);
  window->DockPanels->ManualDock(window->ToolWindows().Messages(), TDockPanel::pnlBottom);
  Events();
  window->ToolWindows().ProjectManager()->mniStatusBarClick();
  window->ToolWindows().Messages()->hide();
  Events();
  ASSERT_FALSE(window->ToolWindows().ProjectManager()->StatusBar->isVisible());
  Close();
  const QString dsk = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/.dsk";
  ASSERT_TRUE(QFileInfo(dsk).isFile());
  const QByteArray first = ReadFile(dsk);

  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    Start();
    Events();
    EXPECT_TRUE(window->ToolWindows().ProjectManager()->isVisible());
    EXPECT_EQ(PanelOf(window->ToolWindows().ProjectManager()), TDockPanel::pnlLeft);
    EXPECT_FALSE(window->ToolWindows().ProjectManager()->StatusBar->isVisible());
    EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlLeft), 150);
    EXPECT_FALSE(window->ToolWindows().Messages()->isVisible());
    EXPECT_EQ(PanelOf(window->ToolWindows().Messages()), TDockPanel::pnlBottom);
    EXPECT_TRUE(window->ToolWindows().LocalVariables()->isVisible());
    EXPECT_TRUE(window->ToolWindows().LocalVariables()->isFloating());
    EXPECT_FALSE(window->ToolWindows().AutoVariables()->isVisible());
    Close();
    EXPECT_EQ(ReadFile(dsk), first);
  }

  // The hidden window shown again opens its panel to the remembered size.
  Start();
  Events();
  window->RunAction(window->atnViewMessages);
  Events();
  EXPECT_TRUE(window->ToolWindows().Messages()->isVisible());
  EXPECT_EQ(PanelOf(window->ToolWindows().Messages()), TDockPanel::pnlBottom);
  EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlBottom), 100);
}

// Opening another project rereads the layout into the same windows and
// writes the desktop of the project left; the last one read is written.
TEST_F(DesktopCycleTest, OpenProjectReappliesTheLayoutToTheSameWindows) {
  const QString p1 = WriteProject("p1.phj", {});
  const QString p2 = WriteProject("p2.phj", {});
  WriteFile("p1.dsk",
            "[ProjectManager]\nVisible=1\nDockParents=pnlLeft@frmMain\n"
            "[MessagesWindow]\nVisible=1\nDockParents=pnlBottom@pnlMiddle@frmMain\n");
  const QByteArray first = ReadFile(Path("p1.dsk"));
  WriteFile("p2.dsk",
            "[ProjectManager]\nVisible=0\nLeft=300\nTop=200\nWidth=250\nHeight=300\n"
            "[MessagesWindow]\nVisible=1\nDockParents=pnlRight@frmMain\n"
            "[LocalVariables]\nVisible=1\nDockParents=pnlBottom@pnlMiddle@frmMain\n");
  Start({p1});
  Events();
  TfrmProjectManager* const manager = window->ToolWindows().ProjectManager();
  TfrmMessages* const messages = window->ToolWindows().Messages();
  auto expectP1 = [&] {
    EXPECT_EQ(PanelOf(window->ToolWindows().ProjectManager()), TDockPanel::pnlLeft);
    EXPECT_TRUE(window->ToolWindows().ProjectManager()->isVisible());
    EXPECT_EQ(PanelOf(window->ToolWindows().Messages()), TDockPanel::pnlBottom);
    EXPECT_FALSE(window->ToolWindows().LocalVariables()->isVisible());
    EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlLeft), 150);
    EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlRight), 0);
    EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlBottom), 100);
  };
  {
    SCOPED_TRACE("p1");
    expectP1();
  }

  dialogs.OpenAnswers = {{p2}};
  window->RunAction(window->atnOpenProject);
  Events();
  EXPECT_EQ(window->ToolWindows().ProjectManager(), manager);
  EXPECT_EQ(window->ToolWindows().Messages(), messages);
  EXPECT_FALSE(window->ToolWindows().ProjectManager()->isVisible());
  EXPECT_TRUE(window->ToolWindows().ProjectManager()->isFloating());
  EXPECT_EQ(
      QRect(window->ToolWindows().ProjectManager()->pos(), window->ToolWindows().ProjectManager()->size()),
      QRect(300, 200, 250, 300));
  EXPECT_EQ(PanelOf(window->ToolWindows().Messages()), TDockPanel::pnlRight);
  EXPECT_EQ(PanelOf(window->ToolWindows().LocalVariables()), TDockPanel::pnlBottom);
  EXPECT_TRUE(window->ToolWindows().LocalVariables()->isVisible());
  EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlLeft), 0);
  // The project left has its desktop written, with the layout it had.
  EXPECT_NE(ReadFile(Path("p1.dsk")), first);
  EXPECT_EQ(TIniFile(Path("p1.dsk")).ReadString("ProjectManager", "DockParents", ""), "pnlLeft@frmMain");
  EXPECT_EQ(TIniFile(Path("p1.dsk")).ReadString("MessagesWindow", "DockParents", ""),
            "pnlBottom@pnlMiddle@frmMain");

  dialogs.OpenAnswers = {{p1}};
  window->RunAction(window->atnOpenProject);
  Events();
  {
    SCOPED_TRACE("p1 again");
    expectP1();
  }
  Close();
  TIniFile written(Path("p1.dsk"));
  EXPECT_EQ(written.ReadString("ProjectManager", "DockParents", ""), "pnlLeft@frmMain");
  EXPECT_EQ(written.ReadString("LocalVariables", "DockParents", "<absent>"), "");
  EXPECT_FALSE(written.ReadBool("LocalVariables", "Visible", true));
  EXPECT_TRUE(dialogs.Texts("Confirm").isEmpty());
}

}  // namespace

// Relative names in a project and its desktop are relative to their own
// folder, whatever the working directory, and are written back unchanged.
TEST_F(DesktopCycleTest, RelativeEntriesAreRelativeToTheirFileNotTheWorkingDirectory) {
  WriteFile("shop/index.php", "<?php\necho 1;\n");
  WriteFile("shop/lib/util.php", "<?php\n// util\n");
  const QString phj = WriteFile("shop/shop.phj",
                                "[Project]\nDescription=shop\nFileCount=2\n[Files]\n"
                                "File0=index.php\nFile1=lib/util.php\n");
  WriteFile("shop/shop.dsk",
            "[Desktop]\nModuleCount=1\nCurrentModule=0\n[DeskModule0]\nFileName=index.php\n");
  QDir().mkpath(Path("elsewhere"));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(Path("elsewhere")));
  Start({phj});
  Events();
  EXPECT_EQ(dialogs.Texts("Confirm"), QStringList());
  EXPECT_EQ(TabCaptions(), QStringList({"index.php"}));
  ASSERT_TRUE(window->CurrentFile());
  EXPECT_EQ(window->CurrentFile()->FileName(), Path("shop/index.php"));
  EXPECT_TRUE(window->CurrentFile()->InProject());

  // A double-click on the entry in the project manager opens it.
  ASSERT_TRUE(window->ToolWindows().ProjectManager());
  QTreeWidgetItem* util = nullptr;
  QTreeWidgetItem* project = window->ToolWindows().ProjectManager()->ProjectNode();
  for (int i = 0; project && i < project->childCount(); ++i)
    if (window->ToolWindows().ProjectManager()->tvwProjectGetText(project->child(i), 0) == "util.php")
      util = project->child(i);
  ASSERT_TRUE(util);
  window->ToolWindows().ProjectManager()->tvwProject->setCurrentItem(util);
  window->ToolWindows().ProjectManager()->tvwProjectDblClick();
  EXPECT_EQ(dialogs.Texts("Error"), QStringList());
  EXPECT_EQ(TabCaptions(), QStringList({"index.php", "util.php"}));
  EXPECT_EQ(CurrentName(), "util.php");
  EXPECT_TRUE(window->CurrentFile()->InProject());
  Close();
  QDir::setCurrent(previous);

  const QString desktop = QString::fromUtf8(ReadFile(Path("shop/shop.dsk")));
  EXPECT_TRUE(desktop.contains("FileName=index.php\n")) << desktop.toStdString();
  EXPECT_TRUE(desktop.contains("FileName=" + Path("shop/lib/util.php") + "\n")) << desktop.toStdString();
  EXPECT_TRUE(QString::fromUtf8(ReadFile(phj)).contains("File1=lib/util.php\n"));
}

namespace {

// A panel widened with its splitter has that width after a restart.
TEST_F(DesktopCycleTest, WidenedPanelKeepsItsWidthAcrossARestart) {
  const QString phj = WriteProject("w.phj", {});
  WriteFile("w.dsk",
            "[Desktop]\nLeft=0\nTop=0\nWidth=1000\nHeight=600\nLeftPanelSize=150\n"
            "[ProjectManager]\nVisible=1\nDockParents=pnlLeft@frmMain\n");
  Start({phj});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Events();
  ASSERT_TRUE(window->ToolWindows().ProjectManager());
  ASSERT_EQ(PanelOf(window->ToolWindows().ProjectManager()), TDockPanel::pnlLeft);
  // What dragging the splitter does.
  window->resizeDocks({window->ToolWindows().ProjectManager()}, {260}, Qt::Horizontal);
  Events();
  const int widened = window->DockPanels->PanelSize(TDockPanel::pnlLeft);
  ASSERT_GT(widened, 200);
  Close();
  EXPECT_EQ(TIniFile(Path("w.dsk")).ReadInteger("Desktop", "LeftPanelSize", 0), widened);

  Start({phj});
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  Events();
  EXPECT_EQ(window->DockPanels->PanelSize(TDockPanel::pnlLeft), widened);
  Close();
}

}  // namespace
