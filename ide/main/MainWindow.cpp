#include "MainWindow.h"

#include "DbgpEngine.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrinter>
#include <QStackedLayout>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <iterator>
#include <stdexcept>

#include <malloc.h>

#include "ActionGlyphs.h"
#include "AppPaths.h"
#include "BrowserWnd.h"
#include "CodeIntelPresenter.h"
#include "ColorSchemes.h"
#include "CommandLine.h"
#include "DebugEngine.h"
#include "DebugPresenter.h"
#include "DesktopFile.h"
#include "DockPanels.h"
#include "EditorFns.h"
#include "EditorPrinter.h"
#include "EditorTabBar.h"
#include "Evaluate.h"
#include "FileIO.h"
#include "FileWatcher.h"
#include "FunctionDefs.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "IDEProject.h"
#include "IniFile.h"
#include "RecentPlaces.h"
#include "RecoveryStore.h"
#include "RecoveryWriter.h"
#include "RichHintWnd.h"
#include "Splash.h"
#include "StartPage.h"
#include "SyntaxMemo.h"
#include "ToolProcess.h"
#include "ToolWindows.h"
#include "WebServer.h"

const QString TfrmMain::FileFilter = QStringLiteral("PHP files (*.php)|*.php|All files (*.*)|*.*");
const QString TfrmMain::ProjectFilter =
    QStringLiteral("Kestrin project files (*.phj)|*.phj|All files (*.*)|*.*");
const QString TfrmMain::PHPWebSite = QStringLiteral("https://www.php.net/");
const QString TfrmMain::KestrinWebSite = QStringLiteral("https://kestrin.sourceforge.io/");

namespace {

// A file name for a message box: a long one keeps its beginning and its
// end, so the box stays a box.
QString ElidedFileName(const QString& name) {
  constexpr qsizetype kLongest = 200;
  if (name.size() <= kLongest) return name;
  return name.left(kLongest / 2) + QChar(0x2026) + name.right(kLongest / 2 - 1);
}

// The largest editor profile read: far beyond any real one.
constexpr qint64 kLargestEditorProfile = qint64(16) << 20;

const char* const kCategoryProperty = "Category";
const char* const kHintProperty = "Hint";

constexpr QKeyCombination kNoKey = QKeyCombination(Qt::Key_unknown);

bool ClipboardHasText() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data && data->hasText() && !data->text().isEmpty();
}

// Design width of status panel 0 (caret position).
constexpr int kCaretPanelWidth = 65;

// Status panel 2: drawn by the window.
class TDrawnPanel : public QFrame {
 public:
  explicit TDrawnPanel(std::function<void(QPainter&, const QRect&)> draw, QWidget* parent)
      : QFrame(parent), draw_(std::move(draw)) {
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    QPainter painter(this);
    draw_(painter, contentsRect());
  }

 private:
  std::function<void(QPainter&, const QRect&)> draw_;
};

}  // namespace

// The action list: order, names, categories, captions, hints, shortcuts and
// the handler each action runs (none: the action does nothing yet).
struct TfrmMain::TActionDef {
  QAction* TfrmMain::*Member;
  const char* Name;
  const char* Category;
  const char* Caption;
  const char* Hint;
  QKeyCombination Key;
  void (TfrmMain::*Execute)();
};

#define ACTION(name, category, caption, hint, key, execute) \
  { &TfrmMain::name, #name, category, caption, hint, key, execute }

std::span<const TfrmMain::TActionDef> TfrmMain::ActionTable() {
  static const TActionDef kActions[] = {
      ACTION(atnNew, "File", "New", "Create a new file", Qt::CTRL | Qt::Key_N, &TfrmMain::NewFileTab),
      ACTION(atnAbout, "Help", "About...", "Display the \"about\" box", kNoKey, &TfrmMain::atnAboutExecute),
      ACTION(atnOpen, "File", "Open", "Open an existing file", Qt::CTRL | Qt::Key_O,
             &TfrmMain::atnOpenExecute),
      ACTION(atnReplaceWord, "Edit", "Autoreplace word", "Autoselect word at cursor and paste",
             Qt::CTRL | Qt::Key_B, &TfrmMain::atnReplaceWordExecute),
      ACTION(atnSave, "File", "Save", "Save current file", Qt::CTRL | Qt::Key_S, &TfrmMain::atnSaveExecute),
      ACTION(atnSaveAll, "File", "Save all", "Save all open files", kNoKey, &TfrmMain::atnSaveAllExecute),
      ACTION(atnExit, "File", "Exit", "Exit Kestrin", Qt::ALT | Qt::Key_F4, &TfrmMain::atnExitExecute),
      ACTION(atnClose, "File", "Close", "Close the current file", Qt::CTRL | Qt::Key_F4,
             &TfrmMain::CloseCurrentFile),
      ACTION(atnCloseAll, "File", "Close all", "Close all files", kNoKey, &TfrmMain::atnCloseAllExecute),
      ACTION(atnCut, "Edit", "Cut", "Cut", Qt::CTRL | Qt::Key_X, &TfrmMain::atnCutExecute),
      ACTION(atnCopy, "Edit", "Copy", "Copy", Qt::CTRL | Qt::Key_C, &TfrmMain::atnCopyExecute),
      ACTION(atnPaste, "Edit", "Paste", "Paste", Qt::CTRL | Qt::Key_V, &TfrmMain::atnPasteExecute),
      ACTION(atnSelectAll, "Edit", "Select All", "Select all text in buffer", kNoKey,
             &TfrmMain::atnSelectAllExecute),
      ACTION(atnPrint, "File", "Print...", "Print", kNoKey, &TfrmMain::PrintCurrentFile),
      ACTION(atnEditorPrefs, "Edit", "Editor preferences...", "Configure editior preferences", kNoKey,
             &TfrmMain::atnEditorPrefsExecute),
      ACTION(atnUndo, "Edit", "Undo", "Undo last action", Qt::CTRL | Qt::Key_Z, &TfrmMain::atnUndoExecute),
      ACTION(atnRedo, "Edit", "Redo", "Redo last undo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
             &TfrmMain::atnRedoExecute),
      ACTION(atnFind, "Find", "Find...", "Find text", Qt::CTRL | Qt::Key_F, &TfrmMain::atnFindExecute),
      ACTION(atnFindAgain, "Find", "Search again", "Find the last text again", Qt::CTRL | Qt::Key_L,
             &TfrmMain::atnFindAgainExecute),
      ACTION(atnReplace, "Find", "Replace...", "Find and replace", Qt::CTRL | Qt::Key_R,
             &TfrmMain::atnReplaceExecute),
      ACTION(atnGotoLine, "Find", "Goto line...", "Goto line", Qt::CTRL | Qt::Key_G,
             &TfrmMain::atnGotoLineExecute),
      ACTION(atnHelp, "Help", "Help", "Help", kNoKey, nullptr),
      ACTION(atnScriptHelp, "Help", "PHP script reference", "Execute context sensitive help",
             QKeyCombination(Qt::Key_F1), &TfrmMain::atnScriptHelpExecute),
      ACTION(atnSaveAs, "File", "Save as...", "Save file as", kNoKey, &TfrmMain::atnSaveAsExecute),
      ACTION(atnNextEditor, "Navigation", "atnNextEditor", "Select the next editor window",
             Qt::CTRL | Qt::Key_Tab, &TfrmMain::atnNextEditorExecute),
      ACTION(atnPrevEditor, "Navigation", "atnPrevEditor", "", Qt::CTRL | Qt::SHIFT | Qt::Key_Tab,
             &TfrmMain::atnPrevEditorExecute),
      ACTION(atnCodeComplete, "", "Do code complete", "Execute function code complete",
             Qt::CTRL | Qt::Key_Space, &TfrmMain::atnCodeCompleteExecute),
      ACTION(atnLoadEditProfile, "Edit", "Load editor profile...", "Load editor profile", kNoKey,
             &TfrmMain::atnLoadEditProfileExecute),
      ACTION(atnSaveEditProfile, "Edit", "Save editor profile...", "Save editor profile", kNoKey,
             &TfrmMain::atnSaveEditProfileExecute),
      ACTION(atnIndent, "Edit", "Indent block", "Indent selected block", Qt::CTRL | Qt::SHIFT | Qt::Key_I,
             &TfrmMain::atnIndentExecute),
      ACTION(atnUnIndent, "Edit", "Unindent block", "Unindent selected block",
             Qt::CTRL | Qt::SHIFT | Qt::Key_U, &TfrmMain::atnUnIndentExecute),
      ACTION(atnOpenFileAtCursor, "Edit", "Open file at cursor", "Open file at cursor",
             Qt::CTRL | Qt::Key_Return, &TfrmMain::atnOpenFileAtCursorExecute),
      ACTION(atnDebugGo, "Debugger", "Run", "Launch debugger", QKeyCombination(Qt::Key_F9),
             &TfrmMain::atnDebugGoExecute),
      ACTION(atnDebugTrace, "Debugger", "Trace into", "Debug trace into", QKeyCombination(Qt::Key_F7),
             &TfrmMain::atnDebugTraceExecute),
      ACTION(atnDebugStep, "Debugger", "Step over", "Debug step over", QKeyCombination(Qt::Key_F8),
             &TfrmMain::atnDebugStepExecute),
      ACTION(atnDebugReset, "Debugger", "Reset execution", "Debug reset program", Qt::CTRL | Qt::Key_F2,
             &TfrmMain::atnDebugResetExecute),
      ACTION(atnDebugBreakpoint, "Debugger", "Toggle breakpoint", "Debug toggle breakpoint",
             QKeyCombination(Qt::Key_F5), &TfrmMain::atnDebugBreakpointExecute),
      ACTION(atnSynaxCheck, "Debugger", "Check syntax", "Syntax check source", Qt::CTRL | Qt::Key_F9,
             &TfrmMain::atnSynaxCheckExecute),
      ACTION(atnViewProjectManager, "View", "Project manager", "View project manager",
             Qt::CTRL | Qt::ALT | Qt::Key_P,
             &TfrmMain::atnViewToolWindowExecute<TToolWindow::ProjectManager>),
      ACTION(atnViewLocalVars, "View", "Local variables", "View local variables",
             Qt::CTRL | Qt::ALT | Qt::Key_L,
             &TfrmMain::atnViewToolWindowExecute<TToolWindow::LocalVariables>),
      ACTION(atnViewBrowser, "View", "Browser window", "View browser window", Qt::CTRL | Qt::ALT | Qt::Key_B,
             &TfrmMain::atnViewBrowserExecute),
      ACTION(atnViewWatches, "View", "Watch list", "View watch window", Qt::CTRL | Qt::ALT | Qt::Key_W,
             &TfrmMain::atnViewToolWindowExecute<TToolWindow::Watches>),
      ACTION(atnViewMessages, "View", "Messages", "View the messages list", Qt::CTRL | Qt::ALT | Qt::Key_M,
             &TfrmMain::atnViewToolWindowExecute<TToolWindow::Messages>),
      ACTION(atnViewWindowList, "View", "Window list", "View the window list", Qt::CTRL | Qt::ALT | Qt::Key_0,
             nullptr),
      ACTION(atnLeftTag, "Tags", "Start Tag <>", "Insert starting HTML tag", Qt::CTRL | Qt::Key_Comma,
             &TfrmMain::atnLeftTagExecute),
      ACTION(atnRightTag, "Tags", "Closing tag </>", "Insert closing HTML tag", Qt::CTRL | Qt::Key_Period,
             &TfrmMain::atnRightTagExecute),
      ACTION(atnEscapedQuote, "Tags", "Escaped quote \\\"", "Insert escaped quote",
             Qt::CTRL | Qt::Key_Apostrophe, &TfrmMain::atnEscapedQuoteExecute),
      ACTION(atnViewAutoWatch, "View", "Automatic watches", "View the auto watches windows",
             Qt::CTRL | Qt::ALT | Qt::Key_A, &TfrmMain::atnViewToolWindowExecute<TToolWindow::AutoVariables>),
      ACTION(atnEvaluate, "Debugger", "Evaluate", "Evaluate", Qt::CTRL | Qt::Key_F7,
             &TfrmMain::atnEvaluateExecute),
      ACTION(atnAddToProject, "File", "Add to project...", "Add a file to the project", kNoKey,
             &TfrmMain::AddFilesToProject),
      ACTION(atnRemoveFromProject, "File", "Remove from project", "Remove this file from the project", kNoKey,
             &TfrmMain::atnRemoveFromProjectExecute),
      ACTION(atnOpenProject, "File", "Open project...", "Open a project", kNoKey,
             &TfrmMain::atnOpenProjectExecute),
      ACTION(atnSaveProjectAs, "File", "Save project as...", "Save the current project as", kNoKey,
             &TfrmMain::atnSaveProjectAsExecute),
      ACTION(atnShowAllChars, "Edit", "Show all editor chars", "Show hidden editor characters", kNoKey,
             &TfrmMain::atnShowAllCharsExecute),
      ACTION(atnNextParser, "View", "atnNextParser", "Select the next parser", QKeyCombination(Qt::Key_F12),
             &TfrmMain::atnNextParserExecute),
      ACTION(atnParamComplete, "", "atnParamComplete", "Execute parameter code complete",
             Qt::CTRL | Qt::SHIFT | Qt::Key_Space, &TfrmMain::atnParamCompleteExecute),
      ACTION(atnNBSP, "Tags", "Nonbreaking space &&nbsp;", "Insert nonbreaking space tag ",
             Qt::CTRL | Qt::Key_Semicolon, &TfrmMain::atnNBSPExecute),
      ACTION(atnISQL, "View", "Interactive SQL", "View the interacive SQL client window",
             Qt::CTRL | Qt::ALT | Qt::Key_I, nullptr),
      ACTION(atnViewBreakpoints, "View", "Breakpoints", "View the breakpoints of all files",
             Qt::CTRL | Qt::ALT | Qt::Key_K, &TfrmMain::atnViewToolWindowExecute<TToolWindow::Breakpoints>),
      ACTION(atnViewCallStack, "View", "Call stack", "View the call stack", Qt::CTRL | Qt::ALT | Qt::Key_S,
             &TfrmMain::atnViewToolWindowExecute<TToolWindow::CallStack>),
      ACTION(atnAddWatch, "Debugger", "Add watch", "Add a watch expression", Qt::CTRL | Qt::Key_F5,
             &TfrmMain::atnAddWatchExecute),
      ACTION(atnDebugListen, "Debugger", "Listen for debug connections",
             "Listen for debug connections from web servers", kNoKey, &TfrmMain::atnDebugListenExecute),
      ACTION(atnRunInBrowser, "Debugger", "Run in browser",
             "Serve the project with PHP's web server and open the page in the browser", kNoKey,
             &TfrmMain::atnRunInBrowserExecute),
      ACTION(atnStopServer, "Debugger", "Stop web server", "Stop the project's web server", kNoKey,
             &TfrmMain::StopWebServer),
      ACTION(atnViewOutput, "View", "Output", "View the output of the scripts",
             Qt::CTRL | Qt::ALT | Qt::Key_O, &TfrmMain::atnViewToolWindowExecute<TToolWindow::Output>),
      ACTION(atnProjectOptions, "File", "Project options...", "Set how the project's scripts run", kNoKey,
             &TfrmMain::atnProjectOptionsExecute),
      ACTION(atnDebugStepOut, "Debugger", "Step out", "Debug step out of the function",
             Qt::SHIFT | Qt::Key_F8, &TfrmMain::atnDebugStepOutExecute),
      ACTION(atnDebugRunToCursor, "Debugger", "Run to cursor", "Debug run to the cursor's line",
             QKeyCombination(Qt::Key_F4), &TfrmMain::atnDebugRunToCursorExecute),
      ACTION(atnNewProject, "File", "New project...", "Create a new project", kNoKey,
             &TfrmMain::atnNewProjectExecute),
      // The code's commands: the keys of PHP's Eclipse-born IDEs (F12 selects
      // the next parser here).
      ACTION(atnGotoDefinition, "Find", "Go to definition", "Go to the declaration of the name at the cursor",
             QKeyCombination(Qt::Key_F3), &TfrmMain::atnGotoDefinitionExecute),
      ACTION(atnFindUsages, "Find", "Find usages", "List the places that use the symbol at the cursor",
             Qt::CTRL | Qt::SHIFT | Qt::Key_G, &TfrmMain::atnFindUsagesExecute),
      ACTION(atnFindSymbol, "Find", "Find symbol...",
             "Find a class, function or member of the project by name", Qt::CTRL | Qt::SHIFT | Qt::Key_T,
             &TfrmMain::atnFindSymbolExecute),
      ACTION(atnNavigateBack, "Navigation", "Back", "Go back to the place before the last jump",
             Qt::ALT | Qt::Key_Left, &TfrmMain::atnNavigateBackExecute),
      ACTION(atnNavigateForward, "Navigation", "Forward", "Go forward to the place of the next jump",
             Qt::ALT | Qt::Key_Right, &TfrmMain::atnNavigateForwardExecute),
      ACTION(atnViewOutline, "View", "Outline", "View the symbols of the current file",
             Qt::CTRL | Qt::ALT | Qt::Key_N, &TfrmMain::atnViewToolWindowExecute<TToolWindow::Outline>),
      // The usages are listed in the Find results window; the action keeps
      // its place (the editor's command numbers follow the table) and key.
      ACTION(atnViewUsages, "View", "Usages", "View the usages found last", Qt::CTRL | Qt::ALT | Qt::Key_U,
             &TfrmMain::atnViewToolWindowExecute<TToolWindow::FindResults>),
      ACTION(atnIndexFolders, "File", "Index folders...",
             "Set the folders indexed besides the project's files", kNoKey,
             &TfrmMain::atnIndexFoldersExecute),
      ACTION(atnDebugPause, "Debugger", "Pause", "Debug pause the running script", kNoKey,
             &TfrmMain::atnDebugPauseExecute),
      ACTION(atnFindInFiles, "Find", "Find in files...", "Find text in the files of a folder or the project",
             Qt::CTRL | Qt::SHIFT | Qt::Key_F, &TfrmMain::atnFindInFilesExecute),
      ACTION(atnReplaceInFiles, "Find", "Replace in files...",
             "Replace text in the files of a folder or the project", Qt::CTRL | Qt::SHIFT | Qt::Key_H,
             &TfrmMain::atnReplaceInFilesExecute),
      ACTION(atnViewFindResults, "View", "Find results", "View what find in files or find usages found last",
             Qt::CTRL | Qt::ALT | Qt::Key_F, &TfrmMain::atnViewToolWindowExecute<TToolWindow::FindResults>),
      ACTION(atnToggleComment, "Edit", "Toggle comment", "Comment or uncomment the selected lines",
             Qt::CTRL | Qt::Key_Slash, &TfrmMain::atnToggleCommentExecute),
      ACTION(atnToggleBlockComment, "Edit", "Toggle block comment",
             "Comment or uncomment the selection as a block", Qt::ALT | Qt::SHIFT | Qt::Key_A,
             &TfrmMain::atnToggleBlockCommentExecute),
      ACTION(atnFoldBlock, "View", "Fold block", "Fold the block around the cursor", Qt::CTRL | Qt::Key_Minus,
             &TfrmMain::atnFoldBlockExecute),
      ACTION(atnUnfoldBlock, "View", "Unfold block", "Unfold the block at the cursor",
             Qt::CTRL | Qt::Key_Equal, &TfrmMain::atnUnfoldBlockExecute),
      ACTION(atnFoldAll, "View", "Fold all", "Fold every block of the file",
             Qt::CTRL | Qt::ALT | Qt::Key_Minus, &TfrmMain::atnFoldAllExecute),
      ACTION(atnUnfoldAll, "View", "Unfold all", "Unfold every block of the file",
             Qt::CTRL | Qt::ALT | Qt::Key_Equal, &TfrmMain::atnUnfoldAllExecute),
      ACTION(atnRunComposerScript, "Run", "Composer script...", "Run a script of the project's composer.json",
             kNoKey, &TfrmMain::atnRunComposerScriptExecute),
      ACTION(atnRunTests, "Run", "PHPUnit tests", "Run the project's PHPUnit tests", Qt::SHIFT | Qt::Key_F9,
             &TfrmMain::atnRunTestsExecute),
      ACTION(atnStopTool, "Run", "Stop tool", "Stop the composer script or the tests that run",
             Qt::CTRL | Qt::SHIFT | Qt::Key_F2, &TfrmMain::atnStopToolExecute),
      ACTION(atnNextResult, "Find", "Next result", "Go to the next place in the Find results",
             QKeyCombination(Qt::Key_F6), &TfrmMain::atnNextResultExecute),
      ACTION(atnPreviousResult, "Find", "Previous result", "Go to the place before in the Find results",
             Qt::SHIFT | Qt::Key_F6, &TfrmMain::atnPreviousResultExecute),
      ACTION(atnDebugSessions, "Debugger", "Waiting sessions...",
             "The debug sessions that wait for their turn: debug one next, let it run or end it", kNoKey,
             &TfrmMain::atnDebugSessionsExecute),
  };
  static_assert(std::size(kActions) == 93, "the action list holds 93 actions");
  return kActions;
}

#undef ACTION

// ---- Construction ------------------------------------------------------------

TfrmMain::TfrmMain(const TMainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      settingsFileName_(options.SettingsFileName.isEmpty() ? DefaultSettingsFileName()
                                                           : options.SettingsFileName),
      arguments_(options.Arguments ? *options.Arguments : QCoreApplication::arguments().mid(1)),
      toolWindows_(std::make_unique<TToolWindows>()),
      recent_(std::make_unique<TRecentPlaces>(settingsFileName_)),
      debugPresenter_(std::make_unique<TDebugPresenter>(*this, *toolWindows_)),
      codeIntel_(std::make_unique<TCodeIntelPresenter>(*this, *toolWindows_)) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Kestrin Development Studio"));
  resize(720, 492);
  // The bottom dock area sits under the editor, between the left and right areas.
  setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
  setCorner(Qt::BottomRightCorner, Qt::RightDockWidgetArea);

  CreateCentralArea();
  ConfigureEditor();
  CreateActions();
  CreateMenus();
  CreateToolBars();
  CreatePopupMenus();
  CreateStatusBar();
  codeIntel_->AttachEditor(*memMain);

  tmrHideSplash = new QTimer(this);
  tmrHideSplash->setObjectName(QStringLiteral("tmrHideSplash"));
  tmrHideSplash->setInterval(1000);
  connect(tmrHideSplash, &QTimer::timeout, this, [this] { Guard([this] { tmrHideSplashTimer(); }); });
  tmrCodeComplete = new QTimer(this);
  tmrCodeComplete->setObjectName(QStringLiteral("tmrCodeComplete"));
  tmrRecovery = new QTimer(this);
  tmrRecovery->setObjectName(QStringLiteral("tmrRecovery"));
  tmrRecovery->setSingleShot(true);
  tmrRecovery->setInterval(2000);
  connect(tmrRecovery, &QTimer::timeout, this, [this] { Guard([this] { WriteRecoveryCopies(); }); });

  fileWatcher_ = new TFileWatcher(this);
  connect(fileWatcher_, &TFileWatcher::Changed, this,
          [this](const QStringList& paths) { Guard([&] { CheckOpenFiles(paths); }); });

  ConnectHandlers();
  ConnectEditingAids();

  // An error in a step of FormCreate is shown; the steps after it are not
  // carried out and what they would set keeps its design value.
  Guard([this] { FormCreate(); });
}

TfrmMain::~TfrmMain() {
  // The application's palette goes back to the light one this window found.
  if (colorScheme_ != TColorScheme::Light) QApplication::setPalette(SchemePalette(TColorScheme::Light));
  // A search in files or a tool still running stops before the windows it
  // reports to go.
  fileSearch_.reset();
  delete toolProcess_;
  toolProcess_ = nullptr;
  // The web server's end still reports to the Output window and the actions.
  delete webServer_;
  webServer_ = nullptr;
  // No notification of the editor or the tab bar may reach a half-destroyed window.
  memMain->disconnect(this);
  tabsEditor->disconnect(this);
  memMain->removeEventFilter(this);
  memMain->viewport()->removeEventFilter(this);
  QApplication::clipboard()->disconnect(this);
  // A window that ends leaves no copies behind: they are for a crash.
  EndRecovery();
  // FormDestroy: the function list, then the desktop with the open files and
  // the project.
  delete FunctionList;
  FunctionList = nullptr;
  delete HoverHint;
  HoverHint = nullptr;
  currentFile_ = nullptr;
  delete desktop_;
  desktop_ = nullptr;
}

QString TfrmMain::DefaultSettingsFileName() { return CurrentAppPaths().SettingsFile; }

void TfrmMain::CreateCentralArea() {
  pnlMiddle = new QWidget(this);
  pnlMiddle->setObjectName(QStringLiteral("pnlMiddle"));
  auto* stack = new QStackedLayout(pnlMiddle);
  stack->setContentsMargins(0, 0, 0, 0);

  lblMiddleCaption = new QLabel(QStringLiteral("Pigs are filled with bacon"), pnlMiddle);
  lblMiddleCaption->setObjectName(QStringLiteral("lblMiddleCaption"));
  lblMiddleCaption->setAlignment(Qt::AlignCenter);
  StartPage = new TStartPage(lblMiddleCaption, pnlMiddle);
  stack->addWidget(StartPage);

  editorArea_ = new QWidget(pnlMiddle);
  editorArea_->setObjectName(QStringLiteral("tabsEditorArea"));
  auto* column = new QVBoxLayout(editorArea_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabsEditor = new TEditorTabBar(editorArea_);
  tabsEditor->setObjectName(QStringLiteral("tabsEditor"));
  tabsEditor->setContextMenuPolicy(Qt::CustomContextMenu);
  column->addWidget(tabsEditor);
  memMain = new TSyntaxMemo(editorArea_);
  memMain->setObjectName(QStringLiteral("memMain"));
  column->addWidget(memMain, 1);
  stack->addWidget(editorArea_);

  setCentralWidget(pnlMiddle);
  ShowTabsEditor(false);
  SetTabsMultiLine(true);
}

void TfrmMain::ConfigureEditor() {
  // The editor's own defaults are the window's settings (font, gutter, right
  // margin at 80, tab width 2, block indent 1, auto indent, selection colours,
  // line numbers); parser 1, PHP, is active.
  memMain->SetActiveParser(1);
  memMain->setContextMenuPolicy(Qt::CustomContextMenu);
  memMain->installEventFilter(this);
  memMain->viewport()->installEventFilter(this);
}

void TfrmMain::CreateActions() {
  for (const TActionDef& def : ActionTable()) {
    auto* action = new QAction(QString::fromUtf8(def.Caption), this);
    action->setObjectName(QString::fromLatin1(def.Name));
    action->setProperty(kCategoryProperty, QString::fromUtf8(def.Category));
    SetActionTag(action, 0);
    const QString hint = QString::fromUtf8(def.Hint);
    action->setProperty(kHintProperty, hint);
    if (!hint.isEmpty()) {
      action->setToolTip(hint);
      action->setStatusTip(hint);
    }
    if (def.Key != kNoKey) action->setShortcut(QKeySequence(def.Key));
    action->setIcon(ActionGlyph(action->objectName()));
    action->setIconVisibleInMenu(true);
    this->*(def.Member) = action;
    if (const auto execute = def.Execute) handlers_[action] = [this, execute] { (this->*execute)(); };
    ActionList.append(action);
    addAction(action);  // shortcuts of actions outside menus work too
    connect(action, &QAction::triggered, this, [this, action] {
      FlushEditorChange();
      if (!action->isEnabled()) return;
      const auto it = handlers_.constFind(action);
      if (it != handlers_.constEnd() && *it) Guard(*it);
    });
  }
  // Design states.
  atnSaveAll->setEnabled(false);
  atnStopTool->setEnabled(false);
  atnViewWindowList->setVisible(false);
  atnISQL->setEnabled(false);
  atnISQL->setVisible(false);
}

void TfrmMain::CreateMenus() {
  MainMenu = new QMenuBar(this);
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  setMenuBar(MainMenu);
  auto add = [](QMenu* menu, std::initializer_list<QAction*> actions) {
    for (QAction* a : actions) {
      if (a)
        menu->addAction(a);
      else
        menu->addSeparator();
    }
  };
  mnuFile = MainMenu->addMenu(QStringLiteral("&File"));
  CreateRecentMenus();
  add(mnuFile, {atnNew, atnNewProject, atnOpen, atnOpenProject});
  mnuFile->addMenu(mnuRecentFiles);
  mnuFile->addMenu(mnuRecentProjects);
  add(mnuFile, {nullptr, atnSave, atnSaveAs, atnSaveProjectAs, atnSaveAll, atnClose, atnCloseAll, nullptr,
                atnAddToProject, atnRemoveFromProject, atnProjectOptions, atnIndexFolders, nullptr, atnPrint,
                nullptr, atnExit});
  mnuEdit = MainMenu->addMenu(QStringLiteral("&Edit"));
  add(mnuEdit, {atnEditorPrefs});
  mnuEditorProfiles = mnuEdit->addMenu(QStringLiteral("Editor profiles"));
  add(mnuEditorProfiles, {atnLoadEditProfile, atnSaveEditProfile, nullptr});
  add(mnuEdit, {atnShowAllChars, nullptr, atnUndo, atnRedo, nullptr, atnCut, atnCopy, atnPaste,
                atnReplaceWord, atnSelectAll, nullptr, atnToggleComment, atnToggleBlockComment});
  mnuFind = MainMenu->addMenu(QStringLiteral("F&ind"));
  add(mnuFind, {atnFind, atnFindAgain, atnReplace, atnGotoLine, nullptr, atnFindInFiles, atnReplaceInFiles,
                atnNextResult, atnPreviousResult, nullptr, atnGotoDefinition, atnFindUsages, atnFindSymbol,
                atnNavigateBack, atnNavigateForward});
  mnuView = MainMenu->addMenu(QStringLiteral("&View"));
  add(mnuView,
      {atnViewProjectManager, atnViewBrowser, atnViewLocalVars, atnViewWatches, atnViewMessages,
       atnViewOutput, atnViewWindowList, atnViewAutoWatch, atnISQL, atnViewBreakpoints, atnViewCallStack,
       atnViewOutline, atnViewFindResults, nullptr, atnFoldBlock, atnUnfoldBlock, atnFoldAll, atnUnfoldAll});
  mnuDebugger = MainMenu->addMenu(QStringLiteral("&Debugger"));
  add(mnuDebugger, {atnDebugGo, atnSynaxCheck, atnDebugReset, atnDebugStep, atnDebugTrace, atnDebugStepOut,
                    atnDebugRunToCursor, atnDebugPause, nullptr, atnDebugBreakpoint, atnEvaluate, atnAddWatch,
                    nullptr, atnDebugListen, atnDebugSessions, atnRunInBrowser, atnStopServer});
  mnuRun = MainMenu->addMenu(QStringLiteral("&Run"));
  add(mnuRun, {atnRunComposerScript, atnRunTests, nullptr, atnStopTool});
  mnuTags = MainMenu->addMenu(QStringLiteral("Ta&gs"));
  add(mnuTags, {atnLeftTag, atnRightTag, atnEscapedQuote, atnNBSP});
  mnuHelp = MainMenu->addMenu(QStringLiteral("&Help"));
  add(mnuHelp, {atnHelp, atnScriptHelp, nullptr});
  mniPHPWebSite = mnuHelp->addAction(QStringLiteral("PHP web site"));
  mniPHPWebSite->setObjectName(QStringLiteral("mniPHPWebSite"));
  mniKestrinWebSite = mnuHelp->addAction(QStringLiteral("Kestrin web site"));
  mniKestrinWebSite->setObjectName(QStringLiteral("mniKestrinWebSite"));
  add(mnuHelp, {nullptr, atnAbout});
  connect(mniPHPWebSite, &QAction::triggered, this, [this] { Guard([this] { OpenWebPage(PHPWebSite); }); });
  connect(mniKestrinWebSite, &QAction::triggered, this,
          [this] { Guard([this] { OpenWebPage(KestrinWebSite); }); });
  for (QMenu* menu : {mnuFile, mnuEdit, mnuEditorProfiles, mnuFind, mnuView, mnuDebugger, mnuRun, mnuTags,
                      mnuHelp, mnuRecentFiles, mnuRecentProjects}) {
    connect(menu, &QMenu::aboutToShow, this, [this] { FlushEditorChange(); });
  }
}

void TfrmMain::CreateToolBars() {
  barEdit = new QToolBar(QStringLiteral("barEdit"), this);
  barEdit->setObjectName(QStringLiteral("barEdit"));
  barEdit->setToolButtonStyle(Qt::ToolButtonIconOnly);
  barEdit->setIconSize(QSize(16, 16));
  for (QAction* a :
       {atnNew, static_cast<QAction*>(nullptr), atnOpen, atnSave, atnSaveAll, static_cast<QAction*>(nullptr),
        atnUndo, atnRedo, atnCut, atnCopy, atnPaste, static_cast<QAction*>(nullptr), atnFind, atnReplace}) {
    if (a)
      barEdit->addAction(a);
    else
      barEdit->addSeparator();
  }
  addToolBar(Qt::TopToolBarArea, barEdit);
  barDebug = new QToolBar(QStringLiteral("barDebug"), this);
  barDebug->setObjectName(QStringLiteral("barDebug"));
  barDebug->setToolButtonStyle(Qt::ToolButtonIconOnly);
  barDebug->setIconSize(QSize(16, 16));
  barDebug->addActions(
      {atnDebugGo, atnDebugTrace, atnDebugStep, atnDebugStepOut, atnDebugReset, atnDebugListen});
  addToolBar(Qt::TopToolBarArea, barDebug);
}

void TfrmMain::CreatePopupMenus() {
  pumEditor = new QMenu(this);
  pumEditor->setObjectName(QStringLiteral("pumEditor"));
  for (QAction* a : {atnClose, atnOpenFileAtCursor, static_cast<QAction*>(nullptr), atnCut, atnCopy, atnPaste,
                     atnSelectAll, atnShowAllChars, static_cast<QAction*>(nullptr), atnIndent, atnUnIndent,
                     atnToggleComment, static_cast<QAction*>(nullptr), atnScriptHelp, atnAddWatch}) {
    if (a)
      pumEditor->addAction(a);
    else
      pumEditor->addSeparator();
  }
  connect(pumEditor, &QMenu::aboutToShow, this, [this] { FlushEditorChange(); });
  connect(memMain, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
    if (!memMainGutterContextMenu(pos)) pumEditor->popup(memMain->mapToGlobal(pos));
  });

  pumMultiLineEditor = new QMenu(this);
  pumMultiLineEditor->setObjectName(QStringLiteral("pumMultiLineEditor"));
  mniEditorMultiline = pumMultiLineEditor->addAction(QStringLiteral("Multiline"));
  mniEditorMultiline->setObjectName(QStringLiteral("mniEditorMultiline"));
  mniEditorMultiline->setCheckable(true);
  mniEditorMultiline->setChecked(true);
  // Qt has already toggled the check mark when the item is chosen; the click
  // handler toggles it itself, so Qt's toggle is undone first.
  connect(mniEditorMultiline, &QAction::triggered, this, [this](bool checked) {
    mniEditorMultiline->setChecked(!checked);
    Guard([this] { mniEditorMultilineClick(); });
  });
  connect(tabsEditor, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pumMultiLineEditor->popup(tabsEditor->mapToGlobal(pos)); });
}

void TfrmMain::CreateStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  struct PanelDef {
    int Width;
    Qt::Alignment Align;
    const char* DesignText;
  };
  const PanelDef defs[] = {{kCaretPanelWidth, Qt::AlignRight | Qt::AlignVCenter, " 292:  77"},
                           {65, Qt::AlignHCenter | Qt::AlignVCenter, "Modified"},
                           {24, Qt::AlignCenter, nullptr},
                           {50, Qt::AlignLeft | Qt::AlignVCenter, ""}};
  for (int i = 0; i < 4; ++i) {
    const PanelDef& def = defs[i];
    if (i == 2) {
      glyphPanel_ = new TDrawnPanel(
          [this](QPainter& painter, const QRect& rect) { StatusBarDrawPanel(painter, 2, rect); }, bar);
      glyphPanel_->setFixedWidth(def.Width);
      glyphPanel_->setMinimumHeight(16);
      glyphPanel_->setObjectName(QStringLiteral("StatusPanel2"));
      bar->addWidget(glyphPanel_);
      panels_.append(nullptr);
      continue;
    }
    auto* label = new QLabel(QString::fromUtf8(def.DesignText), bar);
    label->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    label->setAlignment(def.Align);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    if (i == 3) {
      // The last panel takes the rest of the bar, as the last panel of a
      // status bar does.
      label->setMinimumWidth(def.Width);
      bar->addWidget(label, 1);
    } else {
      label->setFixedWidth(def.Width);
      label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
      bar->addWidget(label);
    }
    panels_.append(label);
  }
}

void TfrmMain::ConnectHandlers() {
  connect(tabsEditor, &TEditorTabBar::currentChanged, this, &TfrmMain::tabsEditorUserChanged);
  connect(memMain, &QsciScintilla::textChanged, this, [this] {
    ScheduleEditorChange(TMemoChange::TextChanged);
    NoteEditForRecovery();
  });
  connect(memMain, &QsciScintilla::modificationChanged, this,
          [this](bool) { ScheduleEditorChange(TMemoChange::TextChanged); });
  // The editor's own report only says that something may have changed: it
  // comes at the next paint, repeats caret moves already delivered, and
  // counts marker, colour and styling updates as content changes. Caret and
  // first visible line are compared when the notification is delivered;
  // edits come with textChanged.
  memMain->OnChange = [this](int) { ScheduleEditorChange({}); };
  // Keys of the window's actions that the editor's key map answers.
  connect(memMain, &TSyntaxMemo::UserCommand, this, [this](int command) {
    for (QAction* action : ActionList) {
      if (ActionTag(action) == command) {
        if (action->isEnabled())
          Guard([&] { RunAction(action); });
        else
          ExplainDisabledAction(action);
        return;
      }
    }
  });
  connect(QApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
    if (!currentFile_) return;
    atnPaste->setEnabled(ClipboardHasText());
    atnReplaceWord->setEnabled(atnPaste->isEnabled());
  });

  ConnectDebugActions();
  ConnectRunActions();
}

// ---- Action properties -------------------------------------------------------

QString TfrmMain::ActionCategory(const QAction* action) {
  return action->property(kCategoryProperty).toString();
}

int TfrmMain::ActionTag(const QAction* action) { return ::ActionTag(action); }

void TfrmMain::SetActionTag(QAction* action, int tag) { ::SetActionTag(action, tag); }

void TfrmMain::SetActionHandler(QAction* action, std::function<void()> handler) {
  handlers_[action] = std::move(handler);
}

void TfrmMain::RunAction(QAction* action) {
  FlushEditorChange();
  if (!action || !action->isEnabled()) return;
  const auto it = handlers_.constFind(action);
  if (it != handlers_.constEnd() && *it) (*it)();
}

bool TfrmMain::Guard(const std::function<void()>& fn) {
  try {
    fn();
    return true;
  } catch (const std::exception& e) {
    ShowException(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowException(QStringLiteral("Unknown error"));
  }
  return false;
}

void TfrmMain::ShowException(const QString& message) { IDEDialogs().Error(message); }

// ---- Status bar -----------------------------------------------------------------

QString TfrmMain::PanelText(int panel) const {
  if (panel < 0 || panel >= panels_.size() || !panels_[panel]) return {};
  return panels_[panel]->text();
}

void TfrmMain::SetPanelText(int panel, const QString& text) {
  if (panel < 0 || panel >= panels_.size() || !panels_[panel]) return;
  panels_[panel]->setText(text);
}

QWidget* TfrmMain::StatusPanel(int panel) const {
  if (panel == 2) return glyphPanel_;
  if (panel < 0 || panel >= panels_.size()) return nullptr;
  return panels_[panel];
}

void TfrmMain::RepaintStatusBar() { statusBar()->repaint(); }

// ---- Settings --------------------------------------------------------------------

QString TfrmMain::ReadSetting(const QString& section, const QString& key, const QString& def) const {
  return TIniFile(settingsFileName_).ReadString(section, key, def);
}

void TfrmMain::WriteSetting(const QString& section, const QString& key, const QString& value) {
  QDir().mkpath(QFileInfo(settingsFileName_).absolutePath());
  TIniFile(settingsFileName_).WriteString(section, key, value);
}

// A size in megabytes from [Preferences], within what the editor can hold;
// the default when unset or not a positive number.
qint64 TfrmMain::SettingMegabytes(const QString& key, qint64 def) const {
  bool ok = false;
  const qint64 megabytes = ReadSetting(QStringLiteral("Preferences"), key, QString()).toLongLong(&ok);
  return std::min<qint64>(ok && megabytes > 0 ? megabytes : def, fileio::kNoLimit >> 20);
}

// ---- Start-up --------------------------------------------------------------------

void TfrmMain::FormCreate() {
  SetInitialExecutionMarkGlyph();
  SetSplashStatus(QStringLiteral("Creating top level environment..."));
  FunctionList = new TFunctionDeclList();
  desktop_ = new TIDEDesktop();
  desktop_->Modules.SetSizeLimit(SettingMegabytes(QStringLiteral("FileSizeLimit"), kFileSizeLimitMegabytes)
                                 << 20);
  desktop_->MainWindow = this;
  desktop_->ToolWindows = toolWindows_.get();
  DockPanels = new TDockPanels(this, *desktop_);
  CreateHintWindow();
  SetSplashStatus(QStringLiteral("Loading base Code Complete..."));
  LoadFunctionList();
  SetPanelText(1, QString());
  SetPanelText(0, QString());
  SetSplashStatus(QStringLiteral("Loading preferences..."));
  RefreshRecent();
  LoadPreferences();
  SetSplashStatus(QStringLiteral("Defining standard keyboard actions..."));
  DefineKeyboardActions();
  SetSplashStatus(QStringLiteral("Extending and remapping keyboard..."));
  RemapEditorKeys();
  SetSplashStatus(QStringLiteral("Establishing editor baseline..."));
  UpdateEditorActions();
  ShowDebugPhase(TDebugPhase::Idle);
  EnableHoverHints(false);
  StartRecovery();
}

void TfrmMain::LoadFunctionList() {
  const QString path =
      ReadSetting(QStringLiteral("Paths"), QStringLiteral("FuncList"), CurrentAppPaths().FunctionList);
  FunctionList->LoadFromFile(path);
  FillCompletionList();
}

void TfrmMain::LoadPreferences() {
  DocsDirectory = ReadSetting(QStringLiteral("Paths"), QStringLiteral("PHPDocs"), CurrentAppPaths().DocsDir);
  EditorProfile = ReadSetting(QStringLiteral("Preferences"), QStringLiteral("EditorProfile"), QString());
  if (!EditorProfile.isEmpty()) LoadEditorProfile(EditorProfile);
}

void TfrmMain::DefineKeyboardActions() {
  SetActionTag(atnCut, 12);
  SetActionTag(atnCopy, 13);
  SetActionTag(atnPaste, 14);
  SetActionTag(atnUndo, 41);
  SetActionTag(atnRedo, 42);
}

void TfrmMain::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (formShown_) return;
  formShown_ = true;
  if (windowHandle()) windowHandle()->installEventFilter(this);
  // An error in a start-up step is shown and the remaining steps are skipped.
  Guard([this] { FormShow(); });
}

// The desktop keeps the window's bounds of its plain state.
void TfrmMain::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (desktop_) desktop_->MainWindowPlaced();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  if (desktop_) desktop_->MainWindowPlaced();
}

void TfrmMain::FormShow() {
  InstallDebugEvents();
  // The splash closes at the window's first paint (eventFilter); the timer
  // closes it when no paint comes: a window started minimized, or a start-up
  // step's message box waiting for an answer before the window is shown.
  tmrHideSplash->start();
  SetSplashStatus(QStringLiteral("Loading project..."));
  OpenStartupProject();
  RefreshProjectManager();
  SetSplashStatus(QStringLiteral("Reopening desktop files..."));
  ReopenDesktopFiles();
  OpenCommandLineFiles();
  OfferRecoveryCopies();
  SetSplashStatus(QStringLiteral("Ready for action"));
}

void TfrmMain::OpenCommandLineFiles() {
  const TCommandLine commandLine = StartupCommandLine();
  for (const TFileToOpen& file : commandLine.Files) {
    // A file that cannot be opened is reported and the others still open.
    Guard([&] {
      OpenFile(QFileInfo(file.Path).absoluteFilePath(), true);
      if (file.Line > 0) {
        // A column past the line's end stands at its end.
        QString text = memMain->text(file.Line - 1);
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
        const int column = std::clamp(file.Column - 1, 0, int(text.size()));
        GotoPosition(*memMain, memMain->Document().LineIndex(file.Line - 1) + column, 0);
        FlushEditorChange();
      }
    });
  }
}

TCommandLine TfrmMain::StartupCommandLine() const {
  return ParseCommandLine(arguments_, [](const QString& path) { return QFileInfo(path).isFile(); });
}

void TfrmMain::OpenStartupProject() {
  QString projectFile;
  const TCommandLine commandLine = StartupCommandLine();
  if (!commandLine.Project.isEmpty()) {
    // Made absolute: the name is kept as the last project at close and read
    // again by a start from another working directory.
    projectFile = QFileInfo(commandLine.Project).absoluteFilePath();
  } else {
    projectFile = ReadSetting(QStringLiteral("Defaults"), QStringLiteral("Project"), QString());
  }
  // A project that is missing now (a folder not mounted) keeps its name, so
  // it is the last project again at the next start.
  if (!projectFile.isEmpty() && !QFileInfo(projectFile).isFile()) desktop_->Project.SetFileName(projectFile);
  OpenProject(projectFile);
}

void TfrmMain::tmrHideSplashTimer() { ::tmrHideSplashTimer(tmrHideSplash); }

void TfrmMain::ShowWindow(TDockableFormBase* window) {
  if (window) ShowToolWindow(window);
}

template <TToolWindow window>
void TfrmMain::atnViewToolWindowExecute() {
  ShowWindow(toolWindows_->Window(window));
}

void TfrmMain::atnViewBrowserExecute() { ShowWindow(BrowserWindow); }

void TfrmMain::atnAboutExecute() { ShowAboutBox(this); }

void TfrmMain::atnExitExecute() { close(); }

void TfrmMain::atnEvaluateExecute() {
  TModifier modify;
  if (debug_ && debug_->Supports(TDebugCapability::ModifyValues))
    modify = [this](const QString& expression, const QString& value) {
      return debug_ ? debug_->Modify(expression, value) : QString();
    };
  ShowEvaluateDialog(
      this, QString(),
      [this](const QString& expression) { return debug_ ? debug_->Evaluate(expression) : QString(); },
      std::move(modify));
}

// ---- Close and shutdown ----------------------------------------------------------

void TfrmMain::closeEvent(QCloseEvent* event) {
  bool canClose = false;
  // An error inside the close query is shown and the window stays open.
  Guard([&] { canClose = FormCloseQuery(); });
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  emit Closed();
}

bool TfrmMain::FormCloseQuery() { return QueryAbortDebugging() && QuerySaveProject(); }

void TfrmMain::FormClose() {
  StopWebServer();
  SaveDesktopAndDefaults();
}

void TfrmMain::SaveDesktopAndDefaults() {
  // Each write is tried on its own: a desktop file that cannot be written
  // must not also lose the last project.
  Guard([this] { SaveDesktop(); });
  Guard([this] {
    WriteSetting(QStringLiteral("Defaults"), QStringLiteral("Project"),
                 desktop_ ? desktop_->Project.FileName() : QString());
  });
}

// ---- Debugger -----------------------------------------------------------------------

void TfrmMain::InstallDebugEvents() {
  if (!debug_) return;
  debugPresenter_->Install(*debug_);
  ShowDebugPhase(debug_->Phase());
  ConfigureDebugEngine();
  RestoreListening();
}

void TfrmMain::SetDebugEngines(TDebugEngine* vantrel, TDebugEngine* xdebug) {
  vantrelEngine_ = vantrel;
  xdebugEngine_ = xdebug;
  debug_ = vantrel ? vantrel : xdebug;
}

void TfrmMain::ConfigureDebugEngine() {
  if (!debug_) return;
  debug_->InterpreterPath =
      ReadSetting(QStringLiteral("Paths"), QStringLiteral("PHP_CGI"), QStringLiteral("php"));
  debug_->MonitorPath =
      ReadSetting(QStringLiteral("Paths"), QStringLiteral("PHP_Debugger"), CurrentAppPaths().MonitorPath);
  debug_->ListenAddress =
      ReadSetting(QStringLiteral("Preferences"), QStringLiteral("DebugListenAddress"), QString());
  // A port of the user's choice; anything but 1 to 65535 is the protocol's own.
  const uint listenPort =
      ReadSetting(QStringLiteral("Preferences"), QStringLiteral("DebugListenPort"), QString()).toUInt();
  debug_->ListenPort = listenPort <= 65535 ? quint16(listenPort) : 0;
  bool limitRead = false;
  const int limit = ReadSetting(QStringLiteral("Preferences"), QStringLiteral("DebugSessionLimit"), QString())
                        .toInt(&limitRead);
  debug_->SessionLimit = limitRead && limit >= 0 ? limit : TDebugEngine::kDefaultSessionLimit;
  if (auto* dbgp = qobject_cast<TDbgpEngine*>(debug_)) {
    // Xdebug's port and where its extension is.
    bool ok = false;
    const int port = ReadSetting(QStringLiteral("Preferences"), QStringLiteral("XdebugPort"),
                                 QString::number(TDbgpEngine::kDefaultPort))
                         .toInt(&ok);
    // 0: any free port (the scripts the IDE starts are told which).
    dbgp->Port = ok && port >= 0 && port < 65536 ? port : TDbgpEngine::kDefaultPort;
    dbgp->ExtensionPath =
        ReadSetting(QStringLiteral("Paths"), QStringLiteral("Xdebug"), QStringLiteral("xdebug.so"));
    const auto probe = probes_.constFind(dbgp->InterpreterPath + QLatin1Char('\n') + dbgp->MonitorPath +
                                         QLatin1Char('\n') + dbgp->ExtensionPath);
    dbgp->ExtensionLoaded = probe != probes_.constEnd() && probe->XdebugLoaded;
  }
}

void TfrmMain::ChooseDebugEngine(bool probe) {
  if (!vantrelEngine_ || !xdebugEngine_ || !debug_ || InSession(debug_->Phase())) return;
  QString setting = desktop_ ? desktop_->Project.RunSettings().DebugEngine : QString();
  if (setting.trimmed().isEmpty())
    setting = ReadSetting(QStringLiteral("Preferences"), QStringLiteral("DebugEngine"),
                          QStringLiteral("Automatic"));
  const TEngineSetting wanted = EngineSettingOf(setting);
  TInterpreterProbe answers;
  const QString interpreter =
      ReadSetting(QStringLiteral("Paths"), QStringLiteral("PHP_CGI"), QStringLiteral("php"));
  const QString monitor =
      ReadSetting(QStringLiteral("Paths"), QStringLiteral("PHP_Debugger"), CurrentAppPaths().MonitorPath);
  const QString xdebug =
      ReadSetting(QStringLiteral("Paths"), QStringLiteral("Xdebug"), QStringLiteral("xdebug.so"));
  const QString key = interpreter + QLatin1Char('\n') + monitor + QLatin1Char('\n') + xdebug;
  if (wanted != TEngineSetting::Vantrel) {
    // Asked once per interpreter and extensions: each ask starts PHP.
    auto known = probes_.constFind(key);
    if (known == probes_.constEnd()) {
      if (!probe && wanted == TEngineSetting::Automatic) return;
      known = probes_.insert(key, ProbeInterpreter(interpreter, monitor, xdebug));
    }
    answers = *known;
  }
  const TEngineChoice choice = ChooseEngine(wanted, answers);
  TDebugEngine* engine = choice.Kind == TEngineKind::Xdebug ? xdebugEngine_.data() : vantrelEngine_.data();
  // Said at each run, and when a project's opening changes the engine.
  const bool say = probe || engine != debug_;
  if (engine != debug_) {
    const bool listening = debug_->ListenMode();
    if (listening) debug_->SetListenMode(false);
    debug_->ClearEvents();
    debug_ = engine;
    debugPresenter_->Install(*debug_);
    ShowDebugPhase(debug_->Phase());
    ConfigureDebugEngine();
    if (listening) SetListening(true);
  } else {
    ConfigureDebugEngine();
  }
  if (TfrmMessages* messages = toolWindows_->Messages(); messages && say) messages->AddMessage(choice.Reason);
}

bool TfrmMain::QueryAbortDebugging() {
  // A script being reset already is not asked about again.
  if (!debug_ || !InSession(debug_->Phase()) || debug_->Phase() == TDebugPhase::Ending) return true;
  const TMsgButton answer =
      IDEDialogs().Confirm(QStringLiteral("You are currently debugging.  Do you wish to abort?"),
                           TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
  if (answer != TMsgButton::Yes) return false;
  debug_->Reset();
  return true;
}

void TfrmMain::ClearErrorLine() { debugPresenter_->ClearErrorLine(); }

// ---- Tabs ---------------------------------------------------------------------------

int TfrmMain::TabCount() const { return tabsEditor->count(); }

QString TfrmMain::TabCaption(int index) const { return tabsEditor->tabText(index); }

TIDEFile* TfrmMain::EditorForTab(int index) const {
  TIDEFile* file = nullptr;
  if (index >= 0 && index < tabsEditor->count())
    file = static_cast<TIDEFile*>(tabsEditor->tabData(index).value<void*>());
  if (!file) throw std::logic_error("Tab did not hold and editor");
  return file;
}

int TfrmMain::TabOfFile(const TIDEFile* file) const {
  for (int i = 0; i < tabsEditor->count(); ++i) {
    if (tabsEditor->tabData(i).value<void*>() == file) return i;
  }
  return -1;
}

int TfrmMain::AppendTab(TIDEFile* file) {
  programmaticTabChange_ = true;
  const int index = tabsEditor->addTab(file->ShortName());
  tabsEditor->setTabData(index, QVariant::fromValue(static_cast<void*>(file)));
  tabsEditor->setTabToolTip(index, file->FileName());
  tabsEditor->setTabModified(index, file->IsModified());
  programmaticTabChange_ = false;
  return index;
}

void TfrmMain::MarkModifiedTabs() {
  for (int i = 0; i < tabsEditor->count(); ++i)
    if (const auto* file = static_cast<const TIDEFile*>(tabsEditor->tabData(i).value<void*>()))
      tabsEditor->setTabModified(i, file->IsModified());
}

void TfrmMain::RemoveTab(int index) {
  programmaticTabChange_ = true;
  tabsEditor->removeTab(index);
  programmaticTabChange_ = false;
}

void TfrmMain::SelectTab(int index) {
  if (index < -1 || index >= tabsEditor->count()) index = -1;
  selectedTab_ = index;
  if (index >= 0) {
    programmaticTabChange_ = true;
    tabsEditor->setCurrentIndex(index);
    programmaticTabChange_ = false;
  }
  tabsEditorChange();
}

void TfrmMain::tabsEditorUserChanged(int index) {
  if (programmaticTabChange_ || index < 0) return;
  selectedTab_ = index;
  Guard([this] { tabsEditorChange(); });
}

void TfrmMain::tabsEditorChange() {
  inTabChange_ = true;
  std::exception_ptr failure;
  const bool hadFile = currentFile_ != nullptr;
  try {
    if (currentFile_) {
      TIDEFile* leaving = currentFile_;
      FollowBreakpoints(leaving);
      leaving->Detach(memMain);
      currentFile_ = nullptr;
    }
    if (selectedTab_ >= 0) {
      currentFile_ = EditorForTab(selectedTab_);
      const bool firstShowing = !currentFile_->Document();
      // A first showing that cannot read the file still leaves the file
      // shown (with an empty text); the error is reported after the switch.
      currentFile_->Attach(memMain);
      if (firstShowing) PlaceBreakpoints(currentFile_);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  UpdateCaption();
  ShowTabsEditor(selectedTab_ >= 0);
  UpdateEditorActions();
  WatchOpenFiles();
  if (hadFile && !currentFile_) ClearFilePanels();
  inTabChange_ = false;
  // The entered file's caret and modified state reach the status bar.
  pendingChanges_ = TMemoChange::CaretMoved;
  if (lastTopLine_ != memMain->firstVisibleLine()) pendingChanges_ |= TMemoChange::TopLineChanged;
  FlushEditorChange();
  codeIntel_->FileShown();
  if (failure) std::rethrow_exception(failure);
}

// The editor's change event skips the status bar while no file is shown, so
// the caret and "Modified" of a file that left the editor are cleared here.
void TfrmMain::ClearFilePanels() {
  SetPanelText(1, QString());
  SetPanelText(0, QString());
}

void TfrmMain::ClearTabs() {
  programmaticTabChange_ = true;
  while (tabsEditor->count() > 0) tabsEditor->removeTab(tabsEditor->count() - 1);
  programmaticTabChange_ = false;
  SelectTab(-1);
}

void TfrmMain::ShowTabsEditor(bool shown) {
  auto* stack = static_cast<QStackedLayout*>(pnlMiddle->layout());
  stack->setCurrentWidget(shown ? editorArea_ : static_cast<QWidget*>(StartPage));
}

bool TfrmMain::IsTabsEditorShown() const {
  auto* stack = static_cast<QStackedLayout*>(pnlMiddle->layout());
  return stack->currentWidget() == editorArea_;
}

bool TfrmMain::IsTabsMultiLine() const { return multiLine_; }

void TfrmMain::mniEditorMultilineClick() {
  mniEditorMultiline->setChecked(!mniEditorMultiline->isChecked());
  SetTabsMultiLine(mniEditorMultiline->isChecked());
}

void TfrmMain::SetTabsMultiLine(bool multiLine) {
  // The tab bar has one row: in multi-line mode the captions shrink so that
  // the tabs stay in view (down to a few characters each); otherwise the
  // row scrolls.
  multiLine_ = multiLine;
  tabsEditor->setUsesScrollButtons(!multiLine);
  tabsEditor->setElideMode(multiLine ? Qt::ElideMiddle : Qt::ElideNone);
}

void TfrmMain::atnNextEditorExecute() {
  const int count = tabsEditor->count();
  if (count == 1) return;
  if (count == 0) {
    selectedTab_ = -1;
    return;
  }
  SelectTab(selectedTab_ == count - 1 || selectedTab_ < 0 ? 0 : selectedTab_ + 1);
}

void TfrmMain::atnPrevEditorExecute() {
  const int count = tabsEditor->count();
  if (count == 1) return;
  if (count == 0) {
    selectedTab_ = -1;
    return;
  }
  SelectTab(selectedTab_ <= 0 ? count - 1 : selectedTab_ - 1);
}

// ---- Editor change and action states ----------------------------------------------

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == windowHandle() && event->type() == QEvent::Expose) {
    // The window manager has framed the window by the time it is exposed.
    if (desktop_) desktop_->KeepFrameOnScreen();
    // The first exposure paints the window, usable from then on: the
    // start-up splash closes right after that paint instead of covering it
    // until the hide timer's tick.
    if (!exposedOnce_ && windowHandle()->isExposed()) {
      exposedOnce_ = true;
      QMetaObject::invokeMethod(
          this, [this] { Guard([this] { tmrHideSplashTimer(); }); }, Qt::QueuedConnection);
    }
  }
  if (watched == memMain || watched == memMain->viewport()) {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::InputMethod: ScheduleEditorChange({}); break;
      default: break;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::ScheduleEditorChange(TMemoChanges changes) {
  pendingChanges_ |= changes;
  if (inTabChange_ || changeScheduled_) return;
  changeScheduled_ = true;
  QMetaObject::invokeMethod(
      this, [this] { FlushEditorChange(); }, Qt::QueuedConnection);
}

void TfrmMain::FlushEditorChange() {
  changeScheduled_ = false;
  if (inTabChange_) return;
  TMemoChanges changes = pendingChanges_;
  pendingChanges_ = {};
  const int caret = int(memMain->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  const int top = memMain->firstVisibleLine();
  if (caret != lastCaretPos_) changes |= TMemoChange::CaretMoved;
  if (top != lastTopLine_) changes |= TMemoChange::TopLineChanged;
  lastCaretPos_ = caret;
  lastTopLine_ = top;
  if (changes) Guard([&] { memMainChange(changes); });
}

void TfrmMain::memMainChange(TMemoChanges changes) {
  if (!currentFile_) return;
  if (changes.testFlag(TMemoChange::CaretMoved)) {
    ShowCaretPosition();
    HideHintWindow();
  }
  if (!changes.testFlag(TMemoChange::TopLineChanged)) ClearErrorLine();
  if (changes.testFlag(TMemoChange::TextChanged)) FollowBreakpoints(currentFile_);
  codeIntel_->EditorChanged(changes);
  const bool modified = memMain->isModified();
  tabsEditor->setTabModified(selectedTab_, currentFile_->IsModified());
  atnUndo->setEnabled(modified);
  atnRedo->setEnabled(memMain->isRedoAvailable());
  atnPaste->setEnabled(ClipboardHasText());
  // A file deleted on disk can be saved again without an edit.
  if (modified || currentFile_->IsDeletedOnDisk()) {
    SetPanelText(1, QStringLiteral("Modified"));
    atnSave->setEnabled(true);
    atnSaveAll->setEnabled(true);
  } else {
    SetPanelText(1, QString());
    atnSave->setEnabled(false);
    atnSaveAll->setEnabled(desktop_ && desktop_->AnyModified());
  }
}

void TfrmMain::ShowCaretPosition() {
  const QString text = QString::asprintf("%4d:%4d", memMain->CaretLine(), memMain->CaretColumn());
  SetPanelText(0, text);
  // The panel keeps its design width and grows for longer numbers, so a
  // line of six or more digits is shown whole.
  if (QLabel* panel = panels_.value(0)) {
    const int needed = panel->fontMetrics().horizontalAdvance(text) + 2 * panel->frameWidth() +
                       panel->fontMetrics().averageCharWidth();
    panel->setFixedWidth(std::max(kCaretPanelWidth, needed));
  }
}

void TfrmMain::UpdateEditorActions() {
  const bool f = currentFile_ != nullptr;
  for (QAction* a : {atnSaveAs, atnSelectAll, atnClose, atnCloseAll, atnCut, atnCopy, atnFind, atnFindAgain,
                     atnReplace, atnGotoLine, atnPrint, atnToggleComment, atnToggleBlockComment, atnFoldBlock,
                     atnUnfoldBlock, atnFoldAll, atnUnfoldAll}) {
    a->setEnabled(f);
  }
  const bool modified = f && memMain->isModified();
  atnUndo->setEnabled(modified);
  atnSave->setEnabled(modified || (f && currentFile_->IsDeletedOnDisk()));
  atnRedo->setEnabled(f && memMain->isRedoAvailable());
  atnPaste->setEnabled(f && ClipboardHasText());
  atnReplaceWord->setEnabled(atnPaste->isEnabled());
  // Saves and switches change what the tabs of parked files show too.
  MarkModifiedTabs();
}

void TfrmMain::UpdateProjectActions() {
  // The empty project takes files and a name like any other.
  const bool project = desktop_ != nullptr;
  atnAddToProject->setEnabled(project);
  atnRemoveFromProject->setEnabled(project);
  atnSaveProjectAs->setEnabled(project);
  atnSaveAll->setEnabled(desktop_ && desktop_->AnyModified());
  atnOpenProject->setEnabled(true);
}

void TfrmMain::UpdateCaption() {
  if (currentFile_) {
    setWindowTitle(ApplicationTitle() + QStringLiteral(" - ") + currentFile_->ShortName());
  } else {
    setWindowTitle(ApplicationTitle());
  }
}

void TfrmMain::RefreshProjectManager() {
  if (TfrmProjectManager* manager = toolWindows_->ProjectManager()) manager->RefreshTree();
}

// ---- File commands ------------------------------------------------------------------

void TfrmMain::NewFileTab() {
  TIDEFile* file = desktop_->NewFile();
  const int index = AppendTab(file);
  RefreshProjectManager();
  SelectTab(index);
}

int TfrmMain::OpenInTab(const QString& path) {
  for (int i = 0; i < tabsEditor->count(); ++i) {
    if (EditorForTab(i)->FileName() == path) return i;
  }
  if (!QFileInfo(path).isFile()) return -1;
  TIDEFile* file = desktop_->Modules.FindByFileName(path);
  if (!file) file = desktop_->AddFile(path);
  return AppendTab(file);
}

void TfrmMain::atnOpenExecute() {
  const QStringList files = ChooseFilesToOpen(
      TDialogFolder::OpenFile, {QStringLiteral("Open file..."), FileFilter, QStringLiteral("php"), true});
  if (files.isEmpty()) return;
  int index = -1;
  for (const QString& path : files) {
    index = OpenInTab(path);
    if (index >= 0) RememberRecentFile(path);
  }
  SelectTab(index);
  memMain->setFocus();
}

void TfrmMain::OpenFile(const QString& path, bool failIfMissing) {
  const int index = OpenInTab(path);
  if (index == -1) {
    if (failIfMissing)
      throw std::runtime_error((QStringLiteral("Can not open file:\r") + path).toStdString());
    return;
  }
  RememberRecentFile(path);
  SelectTab(index);
  memMain->setFocus();
}

void TfrmMain::SaveFile(TIDEFile* file) {
  if (!file) return;
  if (file->IsNew())
    SaveFileAs(file);
  else
    SaveCheckedFile(file);
}

void TfrmMain::SaveFileAs(TIDEFile* file) {
  if (!file) return;
  const QString path = ChooseFileToSave(
      TDialogFolder::SaveFile, {QStringLiteral("Save ") + file->DisplayName() + QStringLiteral(" as..."),
                                FileFilter, QStringLiteral("php"), false});
  if (path.isEmpty()) return;
  file->SaveAs(path);
  WatchOpenFiles();
  DropRecoveryCopy(file);
  RememberRecentFile(path);
  if (TProjectFile* entry = file->ProjectFile()) {
    entry->SetFileName(path);
    desktop_->Project.SetModified(true);
  }
  const int tab = TabOfFile(file);
  if (tab >= 0) {
    tabsEditor->setTabText(tab, file->DisplayName());
    tabsEditor->setTabToolTip(tab, file->FileName());
  }
  if (file == currentFile_) UpdateCaption();
  desktop_->Project.Files().Sort();
  RefreshProjectManager();
}

bool TfrmMain::SaveAllFiles(bool all) {
  TProject& project = desktop_->Project;
  // A project without a file is named before anything is written: a
  // cancelled name leaves every file as it was.
  QString projectPath;
  if (project.Modified() && !project.HasFileName()) {
    projectPath = ChooseProjectFile(QStringLiteral("Save project as..."));
    if (projectPath.isEmpty()) return false;
  }
  bool complete = true;
  TIDEFileList& modules = desktop_->Modules;
  for (int i = 0; i < modules.Count(); ++i) {
    TIDEFile* file = modules.Items(i);
    if (!file->IsModified() || !(all || file->InProject())) continue;
    if (file->IsNew()) {
      SaveFileAs(file);
      complete = complete && !file->IsNew();
    } else {
      // A file the user declines to write over stays modified; the others
      // are still saved.
      complete = SaveCheckedFile(file) && complete;
    }
  }
  if (!projectPath.isEmpty())
    SaveProjectAs(projectPath);
  else if (project.Modified())
    project.Save();
  UpdateEditorActions();
  UpdateProjectActions();
  return complete;
}

void TfrmMain::CloseCurrentFile() {
  bool refresh = false;
  if (TIDEFile* file = currentFile_) {
    refresh = file->IsNew() && file->InProject();
    if (file->IsModified()) {
      const TMsgButton answer = IDEDialogs().Confirm(
          QStringLiteral("Save changes to file '") + file->FileName() + QStringLiteral("'?"),
          TMsgButton::Yes | TMsgButton::No | TMsgButton::Cancel);
      if (answer == TMsgButton::Cancel) return;
      // A failed save stops the close; the file stays open. So does a
      // save the user declined over a file changed on disk.
      if (answer == TMsgButton::Yes) {
        RunAction(atnSave);
        if (!file->IsNew() && file->IsModified()) return;
      }
    }
    FollowBreakpoints(file);
    file->Detach(memMain);
    currentFile_ = nullptr;
    ClearFilePanels();
    DropRecoveryCopy(file);
    desktop_->CloseFile(file);
    WatchOpenFiles();
    malloc_trim(0);  // as in CloseAllFiles
  }
  const int removed = selectedTab_;
  if (removed >= 0 && removed < tabsEditor->count()) {
    RemoveTab(removed);
    selectedTab_ = -1;
    SelectTab(removed < tabsEditor->count() ? removed : tabsEditor->count() - 1);
  }
  if (refresh) RefreshProjectManager();
}

void TfrmMain::atnCloseAllExecute() { CloseAllFiles(); }

void TfrmMain::atnSaveExecute() { SaveFile(currentFile_); }

void TfrmMain::atnSaveAsExecute() { SaveFileAs(currentFile_); }

void TfrmMain::atnSaveAllExecute() { SaveAllFiles(true); }

void TfrmMain::atnRemoveFromProjectExecute() {
  if (currentFile_) RemoveFromProject(currentFile_->ProjectFile());
}

void TfrmMain::AddFilesToProject() {
  const QStringList files =
      ChooseFilesToOpen(TDialogFolder::AddToProject,
                        {QStringLiteral("Add file to project..."), FileFilter, QStringLiteral("php"), true});
  if (files.isEmpty()) return;
  int index = -1;
  for (const QString& path : files) {
    TProjectFile* entry = desktop_->Project.Files().Add(path);
    const bool wasOpen = desktop_->Modules.FindByFileName(path) != nullptr;
    index = OpenInTab(path);
    // A file object made here belongs to the new entry (not to an earlier
    // entry of the same path); a file that was open keeps its link.
    if (!wasOpen && index >= 0) EditorForTab(index)->SetProjectFile(entry);
  }
  desktop_->Project.Files().Sort();
  RefreshProjectManager();
  codeIntel_->FilesAdded(files);
  SelectTab(index);
  memMain->setFocus();
}

void TfrmMain::RemoveFromProject(TProjectFile* entry) {
  if (!entry) return;
  TIDEFile* file = desktop_->Modules.FindByProjectFile(entry);
  desktop_->Project.RemoveFile(entry);
  if (file) file->SetProjectFile(nullptr);
  RefreshProjectManager();
  UpdateProjectActions();
}

void TfrmMain::ReopenDesktopFiles() {
  TIDEFileList& modules = desktop_->Modules;
  const int currentIndex = desktop_->CurrentModule;
  TIDEFile* current =
      currentIndex >= 0 && currentIndex < modules.Count() ? modules.Items(currentIndex) : nullptr;
  int toSelect = -1;
  bool yesToAll = false;
  // The tabs open so far by file, so that a desktop of n files costs n
  // lookups, not n searches of the tab row.
  QHash<QString, int> tabs;
  for (int t = 0; t < tabsEditor->count(); ++t) tabs.insert(EditorForTab(t)->FileName(), t);
  int i = 0;
  while (i < modules.Count()) {
    TIDEFile* member = modules.Items(i);
    const auto open = tabs.constFind(member->FileName());
    int index = open != tabs.cend() ? *open : -1;
    if (index == -1 && QFileInfo(member->FileName()).isFile()) {
      index = AppendTab(member);
      tabs.insert(member->FileName(), index);
    }
    if (index != -1 || yesToAll) {
      if (member == current) toSelect = index;
      ++i;
      continue;
    }
    const TMsgButton answer =
        IDEDialogs().Confirm(QStringLiteral("Could not open \"") + ElidedFileName(member->FileName()) +
                                 QStringLiteral("\".  Continue loading files?"),
                             TMsgButton::Yes | TMsgButton::No | TMsgButton::YesToAll);
    if (member == current) current = nullptr;
    modules.Delete(i);
    if (answer == TMsgButton::YesToAll)
      yesToAll = true;
    else if (answer != TMsgButton::Yes)
      break;
  }
  if (toSelect != -1) SelectTab(toSelect);
}

void TfrmMain::OpenWebPage(const QString& address) { QDesktopServices::openUrl(QUrl(address)); }

void TfrmMain::PrintCurrentFile() {
  TEditorPrinter printer(QPrinter::HighResolution);
  if (!IDEDialogs().Print(printer)) return;
  if (!currentFile_) return;
  // The editor prints with its document name (the file's path) as the title.
  if (!memMain->Print(printer) && memMain->length() > 0)
    throw std::runtime_error(
        QStringLiteral("Could not print \"%1\"").arg(memMain->DocumentName()).toStdString());
}

// ---- Start-up steps: splash, hint window, desktop ------------------------------------

void TfrmMain::SetSplashStatus(const QString& text) { ::SetSplashStatus(text); }

void TfrmMain::CreateHintWindow() {
  HintWindow = new TRichHintWnd(this);
  HintWindow->setObjectName(QStringLiteral("HintWindow"));
  HoverHint = new THoverHint();
  TRichHintWnd::InstallApplicationHintLook();
}

void TfrmMain::HideHintWindow() {
  if (HintWindow && HintWindow->isVisible()) HintWindow->ReleaseHint();
}

void TfrmMain::LoadDesktopForProject() {
  ClearTabs();
  DropAllRecoveryCopies();
  desktop_->Load(DesktopFileNameFor(desktop_->Project.FileName()), DockPanels);
  if (TfrmProjectManager* manager = toolWindows_->ProjectManager()) manager->SetCommands(this);
  if (TfrmFindResults* results = toolWindows_->FindResults()) results->SetCommands(this);
  if (TfrmOutput* output = toolWindows_->Output())
    output->OnOpenReference = [this](const QString& path, int line) {
      Guard([&] { OpenOutputReference(path, line); });
    };
  AttachDebugWindows();
  WatchOpenFiles();
  codeIntel_->ProjectOpened();
}

void TfrmMain::SaveDesktop() {
  FollowBreakpoints(currentFile_);
  if (DockPanels) DockPanels->StoreShownSizes();
  desktop_->Save();
}

void TfrmMain::SetInitialExecutionMarkGlyph() { memMain->SetExecutionGlyph(14); }
void TfrmMain::LoadEditorProfile(const QString& fileName) {
  // Only a regular file of a profile's size: a FIFO or a device named in
  // the settings would block the start-up or fill the memory.
  const fileio::ReadResult file = fileio::ReadRegularFile(fileName, kLargestEditorProfile);
  if (!file.Ok())
    throw std::runtime_error(QStringLiteral("Cannot open file %1").arg(fileName).toStdString() +
                             (file.TooLarge ? ": " + file.Error.toStdString() : std::string()));
  QBuffer buffer;
  buffer.setData(file.Bytes);
  buffer.open(QIODevice::ReadOnly);
  memMain->LoadSettings(buffer);
  ApplyColorScheme();
  RemapEditorKeys();
}

void TfrmMain::ApplyColorScheme() {
  const TColorScheme scheme = SchemeOfName(memMain->Settings().ColorScheme);
  if (scheme == colorScheme_) return;
  colorScheme_ = scheme;
  // The windows around the editor: menus, the tab row, the tool windows
  // and the dialogs take the application's palette.
  QApplication::setPalette(SchemePalette(scheme));
}

TColorScheme TfrmMain::ColorScheme() const { return colorScheme_; }

void TfrmMain::RemapEditorKeys() {
  RegisterEditorCommands(*memMain, ActionList);
  SyncActionShortCuts(*memMain, ActionList);
}
// StatusBarDrawPanel: MainDebug.cpp; the debugger's event handlers: DebugPresenter.cpp.
