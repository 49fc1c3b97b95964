#include <gtest/gtest.h>
#include <QFileInfo>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>
#include <optional>

#include "ConjoinHost.h"
#include "DesktopFile.h"
#include "DockPanels.h"
#include "IDEDesktop.h"
#include "IniFile.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"
#include "WindowsTestSupport.h"

namespace {

// Every test starts without tool windows; its desktops load them into tools.
class DesktopFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (TConjoinDockHost* h : TConjoinDockHost::AllHosts()) delete h;
    for (TDockableFormBase* w : tools.All()) delete w;
    main.reset();
    Settle();
  }
  QString Path(const QString& name) const { return dir.filePath(name); }
  void WriteFile(const QString& name, const QByteArray& text) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
  }
  QStringList Lines(const QString& name) {
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
  }
  void MakeMainWindow(TIDEDesktop& desktop) {
    main = std::make_unique<QMainWindow>();
    main->setObjectName("frmMain");
    auto* middle = new QLabel("editor");
    middle->setObjectName("pnlMiddle");
    main->setCentralWidget(middle);
    main->resize(900, 650);
    panels = new TDockPanels(main.get(), desktop);
    desktop.MainWindow = main.get();
    main->show();
    Settle();
  }

  QTemporaryDir dir;
  TToolWindows tools;
  std::unique_ptr<QMainWindow> main;
  TDockPanels* panels = nullptr;
};

TEST_F(DesktopFileTest, MissingFileGivesDefaults) {
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  EXPECT_FALSE(tools.Messages());
  desktop.Load(Path("none.dsk"));
  EXPECT_EQ(desktop.FileName, Path("none.dsk"));
  EXPECT_EQ(desktop.Width, 600);
  EXPECT_EQ(desktop.Height, 400);
  EXPECT_EQ(desktop.LeftPanelSize, 150);
  EXPECT_EQ(desktop.RightPanelSize, 150);
  EXPECT_EQ(desktop.BottomPanelSize, 100);
  EXPECT_EQ(desktop.Modules.Count(), 0);
  ASSERT_TRUE(tools.Messages() && tools.LocalVariables() && tools.AutoVariables() && tools.ProjectManager());
  const std::pair<TDockableFormBase*, const char*> windows[] = {{tools.Messages(), "Messages"},
                                                                {tools.LocalVariables(), "Local variables"},
                                                                {tools.AutoVariables(), "Automatic watches"},
                                                                {tools.ProjectManager(), "Project manager"}};
  for (const auto& [w, caption] : windows) {
    EXPECT_EQ(w->windowTitle(), caption);
    EXPECT_TRUE(w->isHidden()) << caption;
    EXPECT_TRUE(w->Dockable()) << caption;
    EXPECT_EQ(w->Place(), TDockPlace::Floating) << caption;
  }
  EXPECT_EQ(tools.Messages()->objectName(), "MessagesWindow");
  EXPECT_EQ(tools.ProjectManager()->Desktop(), &desktop);

  // An empty name reads nothing and creates nothing more; the windows of the
  // first load are reused by the next.
  QPointer<TfrmMessages> messages = tools.Messages();
  desktop.Load(Path("none.dsk"));
  EXPECT_EQ(tools.Messages(), messages);
  TIDEDesktop other;
  other.Load(QString());
  EXPECT_TRUE(other.FileName.isEmpty());
  EXPECT_EQ(other.Width, 0);
  other.Save();  // no name: nothing written
}

TEST_F(DesktopFileTest, WrittenAndReadBack) {
  const QString dsk = Path("shop.dsk");
  {
    TIDEDesktop desktop;
    desktop.ToolWindows = &tools;
    desktop.Load(dsk);
    desktop.Left = 0;
    desktop.Top = 5;
    desktop.Width = 800;
    desktop.Height = 600;
    desktop.LeftPanelSize = 111;
    desktop.RightPanelSize = 122;
    desktop.BottomPanelSize = 133;
    TIDEFile* a = desktop.AddFile("/www/a.php");
    a->SetCursorX(4);
    a->SetCursorY(7);
    a->SetTopLine(3);
    desktop.NewFile();  // never saved: its bare untitled name is written
    desktop.AddFile("/www/c.php");
    ShowToolWindow(tools.LocalVariables());
    tools.LocalVariables()->FloatAt(QRect(20, 30, 250, 300));
    tools.Messages()->hide();
    desktop.CurrentModule = 2;
    desktop.Save();
    EXPECT_EQ(desktop.CurrentModule, 2);  // no file shown: left as it was
  }
  const QStringList lines = Lines("shop.dsk");
  ASSERT_FALSE(lines.isEmpty());
  // Sections in order, the Desktop keys in order, CurrentModule absent.
  QStringList sections;
  for (const QString& l : lines)
    if (l.startsWith('[')) sections << l;
  EXPECT_EQ(sections,
            QStringList({"[Desktop]", "[MessagesWindow]", "[LocalVariables]", "[AutoVariables]",
                         "[ProjectManager]", "[OutputWindow]", "[DeskModule0]", "[DeskModule1]",
                         "[DeskModule2]", "[BreakpointsWindow]", "[WatchesWindow]", "[CallStackWindow]",
                         "[OutlineWindow]", "[FindResultsWindow]", "[Breakpoints]"}));
  EXPECT_EQ(lines.mid(0, 9),
            QStringList({"[Desktop]", "Left=0", "Top=5", "Width=800", "Height=600", "LeftPanelSize=111",
                         "RightPanelSize=122", "BottomPanelSize=133", "ModuleCount=3"}));
  EXPECT_FALSE(lines.join('\n').contains("CurrentModule"));
  const int pm = lines.indexOf("[ProjectManager]");
  ASSERT_GE(pm, 0);
  QStringList pmKeys;
  for (int i = pm + 1; i < lines.size() && !lines[i].startsWith('['); ++i)
    pmKeys << lines[i].section('=', 0, 0);
  EXPECT_EQ(pmKeys, QStringList({"Left", "Top", "Height", "Width", "LRDockWidth", "TBDockHeight", "Dockable",
                                 "Visible", "DockParents", "StatusBar", "Column0Width", "Column1Width"}));
  const int m0 = lines.indexOf("[DeskModule0]");
  EXPECT_EQ(lines.mid(m0, 5),
            QStringList({"[DeskModule0]", "FileName=/www/a.php", "CursorX=4", "CursorY=7", "TopLine=3"}));
  EXPECT_EQ(lines[lines.indexOf("[DeskModule1]") + 1], "FileName=untitled1.php");

  // Read back into a fresh desktop; the windows exist already and take the
  // layout again.
  tools.Messages()->show();
  tools.LocalVariables()->hide();
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  desktop.CurrentModule = 9;
  desktop.Load(dsk);
  EXPECT_EQ(desktop.Top, 5);
  EXPECT_EQ(desktop.Width, 800);
  EXPECT_EQ(desktop.LeftPanelSize, 111);
  EXPECT_EQ(desktop.BottomPanelSize, 133);
  ASSERT_EQ(desktop.Modules.Count(), 3);
  EXPECT_EQ(desktop.Modules.Items(0)->FileName(), "/www/a.php");
  EXPECT_EQ(desktop.Modules.Items(0)->CursorX(), 4);
  EXPECT_EQ(desktop.Modules.Items(0)->CursorY(), 7);
  EXPECT_EQ(desktop.Modules.Items(0)->TopLine(), 3);
  // A name without a folder is in the desktop file's folder.
  EXPECT_EQ(desktop.Modules.Items(1)->FileName(), QFileInfo(dsk).absolutePath() + "/untitled1.php");
  EXPECT_EQ(desktop.Modules.Items(2)->CursorX(), 1);
  EXPECT_EQ(desktop.CurrentModule, 0);        // absent reads as 0
  EXPECT_TRUE(tools.Messages()->isHidden());  // hidden windows come back hidden
  EXPECT_TRUE(tools.LocalVariables()->isVisible());
  EXPECT_EQ(tools.LocalVariables()->FloatBounds(), QRect(20, 30, 250, 300));
}

TEST_F(DesktopFileTest, ShownModuleIsCurrent) {
  const QString dsk = Path("cur.dsk");
  const QString file = Path("b.php");
  WriteFile("b.php", "<?php\n\necho 1;\n");
  TSyntaxMemo editor;  // outlives the files it showed
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  desktop.Load(dsk);
  desktop.AddFile(Path("a.php"));
  TIDEFile* b = desktop.AddFile(file);
  b->Attach(&editor);
  editor.setCursorPosition(2, 3);  // line 3, column 4
  desktop.Save();
  EXPECT_EQ(desktop.CurrentModule, 1);
  TIniFile ini(dsk);
  EXPECT_EQ(ini.ReadInteger("Desktop", "CurrentModule", -1), 1);
  EXPECT_EQ(ini.ReadInteger("DeskModule1", "CursorY", 0), 3);
  EXPECT_EQ(ini.ReadInteger("DeskModule1", "CursorX", 0), 4);
  b->Detach(&editor);
}

TEST_F(DesktopFileTest, ModulesWithGapsHexAndHugeCounts) {
  const struct {
    const char* what;
    QByteArray text;
    std::vector<const char*> files;
    int current;
  } cases[] = {
      {"section without a file name skipped",
       "[Desktop]\nModuleCount=3\nCurrentModule=2\n[DeskModule0]\nFileName=/a.php\n[DeskModule1]\nCursorX=5\n"
       "[DeskModule2]\nFileName=/c.php\n",
       {"/a.php", "/c.php"},
       1},
      {"current module skipped keeps the previous value",
       "[Desktop]\nModuleCount=2\nCurrentModule=1\n[DeskModule0]\nFileName=/a.php\n",
       {"/a.php"},
       -7},
      {"huge count",
       "[Desktop]\nModuleCount=2000000000\n[deskmodule1]\nFileName=/b.php\n[DeskModule0]\nFileName=/a.php\n",
       {"/a.php", "/b.php"},
       0},
      {"count limits the sections read",
       "[Desktop]\nModuleCount=0x1\n[DeskModule0]\nFileName=/a.php\n"
       "[DeskModule1]\nFileName=/b.php\n",
       {"/a.php"},
       0},
      {"negative count", "[Desktop]\nModuleCount=-5\n[DeskModule0]\nFileName=/a.php\n", {}, -7},
      {"other spellings are other sections",
       "[Desktop]\nModuleCount=3\n[DeskModule01]\nFileName=/x.php\n"
       "[ DeskModule2 ]\nFileName=/c.php\n",
       {"/c.php"},
       -7},
      {"CR line ends",
       "[Desktop]\rModuleCount=2\rCurrentModule=1\r[DeskModule0]\rFileName=/a.php\r"
       "[DeskModule1]\rFileName=/b.php\r",
       {"/a.php", "/b.php"},
       1},
      {"CR LF line ends and a byte order mark",
       "\xEF\xBB\xBF[Desktop]\r\nModuleCount=1\r\n[DeskModule0]\r\n"
       "FileName=/a.php\r\n",
       {"/a.php"},
       0},
      {"a repeated section: the first counts",
       "[Desktop]\nModuleCount=1\n[DeskModule0]\nFileName=/a.php\n"
       "[deskmodule0]\nFileName=/b.php\n",
       {"/a.php"},
       0},
  };
  for (const auto& c : cases) {
    WriteFile("m.dsk", c.text);
    TIDEDesktop desktop;
    desktop.ToolWindows = &tools;
    desktop.CurrentModule = -7;
    desktop.Load(Path("m.dsk"));
    QStringList got;
    for (int i = 0; i < desktop.Modules.Count(); ++i) got << desktop.Modules.Items(i)->FileName();
    QStringList want;
    for (const char* f : c.files) want << f;
    EXPECT_EQ(got, want) << c.what;
    EXPECT_EQ(desktop.CurrentModule, c.current) << c.what;
  }

  WriteFile("hex.dsk", "[Desktop]\nLeft=0x20\nWidth=1000\nHeight=abc\n");
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  desktop.Load(Path("hex.dsk"));
  EXPECT_EQ(desktop.Left, 32);
  EXPECT_EQ(desktop.Height, 400);
  EXPECT_EQ(desktop.LeftPanelSize, 250);  // Width div 4
  EXPECT_EQ(desktop.BottomPanelSize, 100);
}

TEST_F(DesktopFileTest, ModulesLinkToProjectEntries) {
  WriteFile("p.dsk",
            "[Desktop]\nModuleCount=2\n[DeskModule0]\nFileName=/www/A.php\n[DeskModule1]\nFileName=/b.php\n");
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  TProjectFile* entry = desktop.Project.Files().Add("/www/a.php");
  desktop.AddFile("/old.php");
  desktop.Load(Path("p.dsk"));
  ASSERT_EQ(desktop.Modules.Count(), 2);  // the old modules are gone
  EXPECT_EQ(desktop.Modules.Items(0)->ProjectFile(), entry);
  EXPECT_EQ(desktop.Modules.Items(1)->ProjectFile(), nullptr);
}

TEST_F(DesktopFileTest, DockedWindowsComeBackDocked) {
  const QString dsk = Path("docked.dsk");
  {
    TIDEDesktop desktop;
    desktop.ToolWindows = &tools;
    MakeMainWindow(desktop);
    desktop.Load(dsk, panels);
    EXPECT_EQ(tools.Messages()->parentWidget(), main.get());
    desktop.LeftPanelSize = 180;
    desktop.BottomPanelSize = 140;
    ShowToolWindow(tools.ProjectManager());
    panels->ManualDock(tools.ProjectManager(), TDockPanel::pnlLeft);
    ShowToolWindow(tools.Messages());
    panels->ManualDock(tools.Messages(), TDockPanel::pnlBottom);
    // Two in a host, one of them hidden with it.
    ShowToolWindow(tools.LocalVariables());
    ShowToolWindow(tools.AutoVariables());
    tools.LocalVariables()->FloatAt(QRect(300, 200, 260, 240));
    tools.AutoVariables()->FloatAt(QRect(600, 200, 260, 240));
    Settle();
    ASSERT_EQ(tools.LocalVariables()->DockClientDrop(tools.AutoVariables(),
                                                     tools.LocalVariables()->ClientRect().center()),
              TDockableFormBase::TDropResult::Conjoined);
    Settle();
    const QPoint autoOnScreen = tools.AutoVariables()->mapToGlobal(QPoint(0, 0));
    Settle();
    EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 180);
    desktop.Save();
    TIniFile ini(dsk);
    EXPECT_EQ(ini.ReadString("ProjectManager", "DockParents", ""), "pnlLeft@frmMain");
    EXPECT_EQ(ini.ReadString("MessagesWindow", "DockParents", ""), "pnlBottom@pnlMiddle@frmMain");
    EXPECT_EQ(ini.ReadString("AutoVariables", "DockParents", ""), "ConjoinDockHost");
    EXPECT_EQ(ini.ReadInteger("AutoVariables", "Left", 0), autoOnScreen.x());
    EXPECT_EQ(ini.ReadInteger("Desktop", "LeftPanelSize", 0), 180);

    // Float everything, as another project's desktop might have it.
    for (TDockableFormBase* w : std::initializer_list<TDockableFormBase*>{
             tools.Messages(), tools.LocalVariables(), tools.AutoVariables(), tools.ProjectManager()})
      w->FloatAt(w->FloatBounds());
    Settle();
    EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 0);

    desktop.LeftPanelSize = desktop.BottomPanelSize = 1;
    desktop.Load(dsk, panels);
    Settle();
    EXPECT_EQ(panels->PanelOf(tools.ProjectManager()), TDockPanel::pnlLeft);
    EXPECT_EQ(panels->PanelOf(tools.Messages()), TDockPanel::pnlBottom);
    EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 180);
    EXPECT_EQ(panels->PanelSize(TDockPanel::pnlBottom), 140);
    EXPECT_EQ(desktop.LeftPanelSize, 180);  // not overwritten by windows leaving during the load
    EXPECT_EQ(panels->PanelSize(TDockPanel::pnlRight), 0);
    // Saved in a host: floating at the stored bounds.
    EXPECT_EQ(tools.AutoVariables()->Place(), TDockPlace::Floating);
    EXPECT_EQ(tools.AutoVariables()->pos(), autoOnScreen);
    EXPECT_TRUE(tools.AutoVariables()->isVisible());
  }
}

TEST_F(DesktopFileTest, PanelsOfALoadedDesktopOpenToTheirSizes) {
  WriteFile("sizes.dsk",
            "[Desktop]\nWidth=760\nHeight=560\nLeftPanelSize=210\nRightPanelSize=190\nBottomPanelSize=90\n"
            "[ProjectManager]\nVisible=1\nDockParents=pnlRight@frmMain\n"
            "[MessagesWindow]\nVisible=1\nDockParents=pnlBottom@pnlMiddle@frmMain\n"
            "[LocalVariables]\nVisible=0\nDockParents=pnlLeft@frmMain\n");
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  MakeMainWindow(desktop);
  desktop.Load(Path("sizes.dsk"), panels);
  Settle();
  EXPECT_EQ(main->geometry().size(), QSize(760, 560));
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlRight), 190);
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlBottom), 90);
  // A hidden window keeps its panel; the panel stays collapsed until it shows.
  EXPECT_EQ(panels->PanelOf(tools.LocalVariables()), TDockPanel::pnlLeft);
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 0);
  ShowToolWindow(tools.LocalVariables());
  Settle();
  EXPECT_EQ(panels->PanelSize(TDockPanel::pnlLeft), 210);
}

// The Output window came after the other tool windows: where a desktop
// says nothing of it, it waits hidden in the bottom panel, unless the
// desktop has no layout at all and the window already has a place (and
// stays as it is shown).
TEST_F(DesktopFileTest, OutputWindowWaitsInTheBottomPanelWhereTheDesktopSaysNothingOfIt) {
  WriteFile("placed.dsk",
            "[OutputWindow]\nLeft=300\nTop=200\nWidth=400\nHeight=150\nVisible=1\nDockParents=\n");
  WriteFile("older.dsk", "[MessagesWindow]\nVisible=0\nDockParents=pnlBottom@pnlMiddle@frmMain\n");
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  MakeMainWindow(desktop);
  const struct {
    const char* desktop;
    std::optional<TDockPanel> panel;  // none: floating
    bool visible;
  } loads[] = {
      {"none.dsk", TDockPanel::pnlBottom, false},  // made by this load
      {"placed.dsk", std::nullopt, true},
      {"none.dsk", std::nullopt, true},  // no layout: stays where and as it is
      {"older.dsk", TDockPanel::pnlBottom, false},
  };
  for (const auto& load : loads) {
    desktop.Load(Path(load.desktop), panels);
    Settle();
    ASSERT_TRUE(tools.Output()) << load.desktop;
    EXPECT_EQ(tools.Output()->objectName(), "OutputWindow");
    EXPECT_EQ(panels->PanelOf(tools.Output()), load.panel) << load.desktop;
    EXPECT_EQ(tools.Output()->Place(), load.panel ? TDockPlace::Panel : TDockPlace::Floating) << load.desktop;
    EXPECT_EQ(tools.Output()->isVisible(), load.visible) << load.desktop;
  }
}

// The debugger's windows wait, hidden, in the panels of their kind when the
// desktop was saved before they existed.
TEST_F(DesktopFileTest, DebuggerWindowsWaitInTheirPanelsWhereTheDesktopSaysNothingOfThem) {
  WriteFile("older.dsk", "[MessagesWindow]\nVisible=1\nDockParents=pnlBottom@pnlMiddle@frmMain\n");
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  MakeMainWindow(desktop);
  desktop.Load(Path("older.dsk"), panels);
  Settle();
  const struct {
    TToolWindow id;
    TDockPanel panel;
  } windows[] = {
      {TToolWindow::Breakpoints, TDockPanel::pnlBottom},
      {TToolWindow::Watches, TDockPanel::pnlRight},
      {TToolWindow::CallStack, TDockPanel::pnlBottom},
  };
  for (const auto& w : windows) {
    TDockableFormBase* window = tools.Window(w.id);
    ASSERT_TRUE(window);
    EXPECT_EQ(panels->PanelOf(window), w.panel) << window->objectName().toStdString();
    EXPECT_FALSE(window->isVisible()) << window->objectName().toStdString();
  }
}

TEST_F(DesktopFileTest, DesktopFileNames) {
  QStandardPaths::setTestModeEnabled(true);
  const QString empty = EmptyProjectDesktopFileName();
  EXPECT_TRUE(empty.endsWith("/.dsk"));
  EXPECT_TRUE(QDir(QFileInfo(empty).absolutePath()).exists());
  EXPECT_EQ(QFileInfo(empty).absolutePath(),
            QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absolutePath());
  const struct {
    const char* project;
    QString desktop;
  } cases[] = {
      {"/www/shop/shop.phj", "/www/shop/shop.dsk"},
      {"/www/shop/shop.PHJ", "/www/shop/shop.dsk"},
      {"/www/shop.v2/project", "/www/shop.v2/project.dsk"},
      {"/www/a.b.phj", "/www/a.b.dsk"},
      {"", empty},
  };
  for (const auto& c : cases) EXPECT_EQ(DesktopFileNameFor(c.project), c.desktop) << c.project;
  QStandardPaths::setTestModeEnabled(false);
}

TEST_F(DesktopFileTest, FailedWriteIsReportedAndKeepsTheOldFile) {
  WriteFile("keep.dsk", "[Desktop]\nWidth=777\n");
  TIDEDesktop desktop;
  desktop.ToolWindows = &tools;
  desktop.Load(Path("keep.dsk"));
  // Make the desktop file name a path below a regular file: no write can
  // succeed there.
  desktop.FileName = Path("keep.dsk") + "/sub.dsk";
  EXPECT_THROW(desktop.Save(), std::runtime_error);
  EXPECT_EQ(Lines("keep.dsk"), QStringList({"[Desktop]", "Width=777"}));
}

}  // namespace
