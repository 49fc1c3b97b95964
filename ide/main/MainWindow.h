// TfrmMain: the IDE's main window. One editor (memMain) for all open files,
// the tab bar tabsEditor above it, the ordered action list through which
// every menu entry, tool button and shortcut runs, the status bar, the dock
// areas pnlLeft, pnlRight and pnlBottom, and the workspace object (desktop)
// with the open files and the project.
#pragma once

#include <QFlags>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "BreakpointsWnd.h"
#include "DebugEngine.h"
#include "DebugView.h"
#include "EngineChoice.h"
#include "FileBreakpoints.h"
#include "FileIO.h"
#include "FindResultsWnd.h"
#include "ProjectManager.h"

class QKeyEvent;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QPainter;
class QPixmap;
class QTimer;
class QToolBar;
struct TCommandLine;
struct TBreakpointCondition;
class TCodeIntelPresenter;
class TDebugPresenter;
class TWebServer;
class TfrmWaitingSessions;
struct TLaunchOptions;
class TDockPanels;
class TEditorTabBar;
class TDockableFormBase;
class TfrmBrowserWnd;
class THoverHint;
class TRichHintWnd;
class TFileWatcher;
class TRecoveryStore;
class TRecoveryWriter;
struct TRecoveryCopy;
class TFindDialog;
class TFileSearch;
class TToolProcess;
struct TToolCommand;
class TFindInFilesDialog;
class TSearchDialogBase;
struct TFoundText;
class TFunctionDeclList;
class TIDEDesktop;
class TEditorDocument;
class TReplaceDialog;
class TIDEFile;
class TProjectFile;
class TSyntaxMemo;
class TToolWindows;
enum class TToolWindow;
enum class TColorScheme;
class TRecentPlaces;
class TStartPage;
enum class TDialogFolder;
struct TFileDialogSpec;

// What the window is started with; tests inject both.
struct TMainWindowOptions {
  // The settings file; empty means TfrmMain::DefaultSettingsFileName().
  QString SettingsFileName;
  // The command-line arguments after the program name; unset means the
  // process's own.
  std::optional<QStringList> Arguments;
};

// The kinds of change one editor change notification reports.
enum class TMemoChange { CaretMoved = 1, TextChanged = 2, TopLineChanged = 4 };
Q_DECLARE_FLAGS(TMemoChanges, TMemoChange)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMemoChanges)

class TfrmMain : public QMainWindow,
                 public TProjectCommands,
                 public TBreakpointCommands,
                 public TFindResultsCommands,
                 public TDebugView {
  Q_OBJECT

 public:
  explicit TfrmMain(const TMainWindowOptions& options = {}, QWidget* parent = nullptr);
  ~TfrmMain() override;

  // "Kestrin.ini" where the executable's layout keeps it (AppPaths.h): in
  // the user's configuration folder when installed, else beside the
  // executable unless its folder is not writable.
  static QString DefaultSettingsFileName();
  QString SettingsFileName() const { return settingsFileName_; }

  // ---- Components ----------------------------------------------------------
  TSyntaxMemo* memMain = nullptr;
  TEditorTabBar* tabsEditor = nullptr;
  QWidget* pnlMiddle = nullptr;
  QLabel* lblMiddleCaption = nullptr;  // the middle panel's caption
  // The middle panel while no file is open: lblMiddleCaption, the project
  // commands and the recent projects and files.
  TStartPage* StartPage = nullptr;
  QMenuBar* MainMenu = nullptr;
  QToolBar* barEdit = nullptr;
  QToolBar* barDebug = nullptr;
  QMenu* pumEditor = nullptr;
  QMenu* pumMultiLineEditor = nullptr;
  QAction* mniEditorMultiline = nullptr;
  QTimer* tmrHideSplash = nullptr;
  QTimer* tmrCodeComplete = nullptr;
  // Single shot, 2 seconds: started by the first edit after the last
  // recovery copies were taken (MainRecovery.cpp).
  QTimer* tmrRecovery = nullptr;
  // The menus by their captions' names: "File", "Edit", "Find", "View",
  // "Debugger", "Tags", "Help"; the Edit menu's "Editor profiles" submenu.
  QMenu* mnuFile = nullptr;
  QMenu* mnuEdit = nullptr;
  QMenu* mnuEditorProfiles = nullptr;
  QMenu* mnuFind = nullptr;
  QMenu* mnuView = nullptr;
  QMenu* mnuDebugger = nullptr;
  QMenu* mnuRun = nullptr;
  QMenu* mnuTags = nullptr;
  QMenu* mnuHelp = nullptr;
  // The File menu's lists of the projects and files opened last.
  QMenu* mnuRecentProjects = nullptr;
  QMenu* mnuRecentFiles = nullptr;
  QAction* mniPHPWebSite = nullptr;
  QAction* mniKestrinWebSite = nullptr;

  // The action list, in its fixed order (positions are command numbers).
  QList<QAction*> ActionList;
  QAction* atnNew = nullptr;
  QAction* atnAbout = nullptr;
  QAction* atnOpen = nullptr;
  QAction* atnReplaceWord = nullptr;
  QAction* atnSave = nullptr;
  QAction* atnSaveAll = nullptr;
  QAction* atnExit = nullptr;
  QAction* atnClose = nullptr;
  QAction* atnCloseAll = nullptr;
  QAction* atnCut = nullptr;
  QAction* atnCopy = nullptr;
  QAction* atnPaste = nullptr;
  QAction* atnSelectAll = nullptr;
  QAction* atnPrint = nullptr;
  QAction* atnEditorPrefs = nullptr;
  QAction* atnUndo = nullptr;
  QAction* atnRedo = nullptr;
  QAction* atnFind = nullptr;
  QAction* atnFindAgain = nullptr;
  QAction* atnReplace = nullptr;
  QAction* atnGotoLine = nullptr;
  QAction* atnHelp = nullptr;
  QAction* atnScriptHelp = nullptr;
  QAction* atnSaveAs = nullptr;
  QAction* atnNextEditor = nullptr;
  QAction* atnPrevEditor = nullptr;
  QAction* atnCodeComplete = nullptr;
  QAction* atnLoadEditProfile = nullptr;
  QAction* atnSaveEditProfile = nullptr;
  QAction* atnIndent = nullptr;
  QAction* atnUnIndent = nullptr;
  QAction* atnOpenFileAtCursor = nullptr;
  QAction* atnDebugGo = nullptr;
  QAction* atnDebugTrace = nullptr;
  QAction* atnDebugStep = nullptr;
  QAction* atnDebugStepOut = nullptr;
  QAction* atnDebugRunToCursor = nullptr;
  QAction* atnGotoDefinition = nullptr;
  QAction* atnFindUsages = nullptr;
  QAction* atnFindSymbol = nullptr;
  QAction* atnNavigateBack = nullptr;
  QAction* atnNavigateForward = nullptr;
  QAction* atnViewOutline = nullptr;
  QAction* atnViewUsages = nullptr;
  QAction* atnIndexFolders = nullptr;
  // Offered only with an engine that reads commands while the script runs.
  QAction* atnDebugPause = nullptr;
  QAction* atnFindInFiles = nullptr;
  QAction* atnReplaceInFiles = nullptr;
  QAction* atnViewFindResults = nullptr;
  QAction* atnNextResult = nullptr;
  QAction* atnPreviousResult = nullptr;
  QAction* atnToggleComment = nullptr;
  QAction* atnToggleBlockComment = nullptr;
  QAction* atnFoldBlock = nullptr;
  QAction* atnUnfoldBlock = nullptr;
  QAction* atnFoldAll = nullptr;
  QAction* atnUnfoldAll = nullptr;
  QAction* atnRunComposerScript = nullptr;
  QAction* atnRunTests = nullptr;
  QAction* atnStopTool = nullptr;
  QAction* atnDebugReset = nullptr;
  QAction* atnDebugBreakpoint = nullptr;
  QAction* atnSynaxCheck = nullptr;
  QAction* atnViewProjectManager = nullptr;
  QAction* atnViewLocalVars = nullptr;
  QAction* atnViewBrowser = nullptr;
  QAction* atnViewWatches = nullptr;
  QAction* atnViewMessages = nullptr;
  QAction* atnViewWindowList = nullptr;
  QAction* atnLeftTag = nullptr;
  QAction* atnRightTag = nullptr;
  QAction* atnEscapedQuote = nullptr;
  QAction* atnViewAutoWatch = nullptr;
  QAction* atnEvaluate = nullptr;
  QAction* atnAddToProject = nullptr;
  QAction* atnRemoveFromProject = nullptr;
  QAction* atnOpenProject = nullptr;
  QAction* atnSaveProjectAs = nullptr;
  QAction* atnShowAllChars = nullptr;
  QAction* atnNextParser = nullptr;
  QAction* atnParamComplete = nullptr;
  QAction* atnNBSP = nullptr;
  QAction* atnISQL = nullptr;
  QAction* atnViewBreakpoints = nullptr;
  QAction* atnViewCallStack = nullptr;
  QAction* atnAddWatch = nullptr;
  QAction* atnDebugListen = nullptr;
  QAction* atnDebugSessions = nullptr;
  QAction* atnRunInBrowser = nullptr;
  QAction* atnStopServer = nullptr;
  QAction* atnViewOutput = nullptr;
  QAction* atnProjectOptions = nullptr;
  QAction* atnNewProject = nullptr;

  // An action's category ("File", "Edit", ...) and its editor command
  // number (0 when it has none yet); both are properties of the QAction.
  static QString ActionCategory(const QAction* action);
  static int ActionTag(const QAction* action);
  static void SetActionTag(QAction* action, int tag);

  // ---- State ---------------------------------------------------------------
  TIDEDesktop* Desktop() const { return desktop_; }
  // The file shown in memMain; nullptr when no tab is selected.
  TIDEFile* CurrentFile() const { return currentFile_; }
  // The debugger; made after the window by the process start (tests set
  // their own) and installed when the window is first shown. May be null.
  TDebugEngine* Debug() const { return debug_; }
  void SetDebug(TDebugEngine* debug) { debug_ = debug; }
  // The two engines to choose from (EngineChoice.h): Vantrel's line
  // protocol and Xdebug's DBGp. Each run, Listen and Run in browser uses
  // the one the project's or the preference's setting names, and says in
  // the messages window which and why; the engine in use is Debug(). Set
  // before the window is first shown; without it Debug() is the only one.
  void SetDebugEngines(TDebugEngine* vantrel, TDebugEngine* xdebug);
  // The function list; made at start-up, freed at shutdown.
  TFunctionDeclList* FunctionList = nullptr;
  // The search dialogs, made by the process start after the window (tests
  // may leave them null); owned by the window.
  TFindDialog* FindDialog = nullptr;
  TReplaceDialog* ReplaceDialog = nullptr;
  // Find and Replace in files' dialog, made at its first use; owned by the
  // window.
  TFindInFilesDialog* FindInFilesDialog = nullptr;
  // The HTML browser window, made by the process start after the window
  // (tests may leave it null); owned by the window.
  TfrmBrowserWnd* BrowserWindow = nullptr;
  // The window's own hint window (parameter hints) and the hover hint's
  // memory of the last word.
  TRichHintWnd* HintWindow = nullptr;
  THoverHint* HoverHint = nullptr;
  // The dock panels pnlLeft, pnlRight and pnlBottom.
  TDockPanels* DockPanels = nullptr;
  // The tool windows, made by the first desktop load; owned by the window.
  TToolWindows& ToolWindows() const { return *toolWindows_; }
  // What the window shows of a debug session, and that session's state.
  TDebugPresenter& DebugPresenter() const { return *debugPresenter_; }
  // The project's index and what the editor asks of it (MainCodeIntel.cpp).
  TCodeIntelPresenter& CodeIntel() const { return *codeIntel_; }
  // [Paths] PHPDocs and [Preferences] EditorProfile as read at start-up.
  QString DocsDirectory;
  QString EditorProfile;

  // ---- Status bar ----------------------------------------------------------
  // Panels 0 (caret), 1 ("Modified"), 2 (drawn), 3 (debugger status).
  QString PanelText(int panel) const;
  void SetPanelText(int panel, const QString& text);
  void ClearFilePanels();
  QWidget* StatusPanel(int panel) const;
  // Repaints the status bar now.
  void RepaintStatusBar() override;

  // ---- Settings ------------------------------------------------------------
  QString ReadSetting(const QString& section, const QString& key, const QString& def) const;
  qint64 SettingMegabytes(const QString& key, qint64 def) const;
  // The largest file opened in the editor without [Preferences]
  // FileSizeLimit (megabytes): a larger one is refused with its size.
  static constexpr qint64 kFileSizeLimitMegabytes = 1024;
  void WriteSetting(const QString& section, const QString& key, const QString& value);

  // ---- Actions -------------------------------------------------------------
  // Every action runs the handler of its row in the action table (menus,
  // tool buttons, shortcuts and RunAction). This replaces it; errors the
  // handler raises are shown by the application's handler.
  void SetActionHandler(QAction* action, std::function<void()> handler);
  // Runs an action as a command does: nothing while it is disabled; errors
  // go to the caller.
  void RunAction(QAction* action);
  // Runs fn; a std::exception it raises is shown in the error box. Returns
  // false when it raised.
  static bool Guard(const std::function<void()>& fn);
  static void ShowException(const QString& message);

  // ---- Tabs and editor -----------------------------------------------------
  int TabCount() const;
  // The selected tab, -1 when none is (tabs may exist while none is).
  int SelectedTab() const { return selectedTab_; }
  QString TabCaption(int index) const;
  // Selects tab index (-1: none) and runs the tab change, whether or not the
  // index changed.
  void SelectTab(int index);
  // The open file tab index refers to; std::logic_error "Tab did not hold
  // and editor" when it refers to none.
  TIDEFile* EditorForTab(int index) const;
  // The tab that shows file, -1 when none.
  int TabOfFile(const TIDEFile* file) const;
  // Removes every tab, then SelectTab(-1).
  void ClearTabs();
  bool IsTabsEditorShown() const;
  bool IsTabsMultiLine() const;
  // The tab bar's pop-up item "Multiline": toggles its check mark and the
  // multi-line mode.
  void mniEditorMultilineClick();
  void UpdateEditorActions();
  void UpdateProjectActions();
  void UpdateCaption();
  void ShowCaretPosition();
  // Rebuilds the project manager's tree when that window exists.
  void RefreshProjectManager();

  // The editor's change notification (caret moved, text changed, first
  // visible line changed). The editor's own signals arrive late or not at all
  // while it is not painted, so the window collects them and delivers one
  // notification when control returns to the event loop, or at once through
  // FlushEditorChange().
  void memMainChange(TMemoChanges changes);
  void FlushEditorChange();

  // ---- Start-up and shutdown -----------------------------------------------
  void FormCreate();
  void FormShow();
  bool FormCloseQuery();
  void FormClose();
  void OpenStartupProject();
  // The files named on the command line, each in a tab, at its line.
  void OpenCommandLineFiles();
  TCommandLine StartupCommandLine() const;
  // Reads the function list named by [Paths] FuncList (start-up only).
  void LoadFunctionList();
  // Loads an editor profile into memMain, then RemapEditorKeys; "Cannot open
  // file %s" when it cannot be opened.
  void LoadEditorProfile(const QString& fileName);
  // Every action becomes a command of the editor's key map, and the menus
  // show the keys the map holds.
  void RemapEditorKeys();
  // The windows around the editor take the palette of the editor settings'
  // colour scheme (ColorSchemes.h); the light one is the style's own.
  void ApplyColorScheme();
  TColorScheme ColorScheme() const;
  // True once FormShow has run (it runs when the window is first shown).
  bool IsFormShown() const { return formShown_; }

  // ---- Debugger (MainDebug.cpp) ---------------------------------------------
  void InstallDebugEvents();
  // TDebugView (DebugView.h), for the debug presenter. The debugger actions
  // are enabled as the phase allows their commands (Run: Continue within a
  // session, Launch outside one); hover hints on or off take the hint text
  // and the word the hover hint remembers away either way.
  TFileId ShownFile() const override;
  bool IsOpen(TFileId file) const override;
  TFileId ShowDebuggerFile(const QString& path) override;
  TFileId ShowFile(const QString& path) override;
  void GoToLine(int line) override;
  void ShowLine(int line) override;
  void SetExecutionMark(TFileId file, int line) override;
  void SetFrameMark(TFileId file, int line) override;
  void SetErrorColours(TFileId file, int line, bool on) override;
  void ShowDebugPhase(TDebugPhase phase) override;
  void EnableHoverHints(bool enabled) override;
  QString DebugStatus() const override { return PanelText(3); }
  void SetDebugStatus(const QString& text) override;
  void ReportError(const QString& message) override { ShowException(message); }
  // The command a debugger action runs in the phase; none for other actions.
  std::optional<TDebugCommand> DebugCommandOf(const QAction* action, TDebugPhase phase) const;
  // A key of a debugger action that the phase has switched off: the status
  // bar says why.
  void ExplainDisabledAction(const QAction* action);
  bool QueryAbortDebugging();
  void ClearErrorLine();
  // Action handlers.
  void atnDebugGoExecute();
  void atnDebugTraceExecute();
  void atnDebugStepExecute();
  // Fast path: step out of the stopped function; run to the caret's line of
  // the file at hand (its breakpoints still stop on the way).
  void atnDebugStepOutExecute();
  void atnDebugPauseExecute();
  void atnDebugRunToCursorExecute();
  void atnDebugResetExecute();
  void atnDebugBreakpointExecute();
  void atnSynaxCheckExecute();
  // Editor handlers: a click in the gutter on a 0-based line, a mouse move
  // in memMain's widget coordinates (the hover hint).
  void memMainGutterClick(int line);
  void memMainMouseMove(const QPoint& pos);
  // Inner operations.
  void RunActiveFile();
  // Run or syntax check of the active file from disk.
  void LaunchActiveFile(bool syntaxCheck);
  void WaitForDebugger();
  // The open file that is the file at path: paths are compared after
  // resolving them (relative to the current directory, links followed), so
  // "index.php" and the monitor's absolute real path are one file. Never
  // saved files have no path. nullptr when none is open.
  TIDEFile* OpenFileNamed(const QString& path) const;
  // file is the file at path: the same name, or the same file once both are
  // resolved. Never for a file never saved.
  static bool IsFileAt(const TIDEFile* file, const QString& path);
  // file is one of the desktop's open files.
  bool IsOpenFile(const TIDEFile* file) const;
  // Runs fn on the file's document, shown or parked. False (fn not run) for
  // a file that is not open or was never shown.
  bool WithDocumentOf(TIDEFile* file, const std::function<void(TEditorDocument&)>& fn);
  // A path resolved as OpenFileNamed compares it, remembered for the
  // debug session: a lookup then costs no file-system calls per open file.
  QString ResolvedPathOf(const QString& path) const;
  // A debug session begins: the paths remembered for the last one go.
  void ForgetResolvedPaths() override { resolvedPaths_.clear(); }
  // Whether the debugger may open the file at path in a new tab: a regular
  // file of at most [Preferences] DebugFileSizeLimit megabytes (50), or a
  // larger one the user agrees to open. Sets sizeLimit to what may be read;
  // a refusal is said in the messages window.
  bool MayOpenForDebugger(const QString& path, qint64& sizeLimit);
  // The tabs the debugger opened itself are bounded: past kDebuggerTabs the
  // one shown least recently is closed, unless it is the file shown, is
  // modified or has bookmarks (breakpoints stay in the desktop's list).
  static constexpr int kDebuggerTabs = 32;
  void NoteDebuggerTab(TFileId file);
  void CloseShelvedFile(TIDEFile* file);
  // The status bar's connection images: 35 connected, 36 listening.
  static QPixmap DebugStateImage(int index);

  // ---- Running (MainRun.cpp): output, run settings, listening, web server ---
  // The built-in web server of Run in browser; owned by the window.
  TWebServer* WebServer() const { return webServer_; }
  // Listening for debug connections: the check mark of atnDebugListen, the
  // controller's listen mode and [Preferences] ListenForDebugConnections.
  // Turning it on when the port is busy shows why and leaves it off.
  void SetListening(bool on);
  // The session secret of listen mode, [Preferences] DebugSessionToken:
  // made once when the key is missing (an empty value means none), the
  // settings file then readable by its owner only. Monitors of web servers
  // that the IDE did not start name it in the fifth field of their
  // configuration line.
  QByteArray EnsureListenToken();
  // Action handlers; Listen follows the action's check mark.
  void atnDebugListenExecute();
  // The waiting sessions' dialog, opened or raised.
  void atnDebugSessionsExecute();
  // The messages window's line with the configuration line and its token,
  // while listening.
  void ShowListenLine();
  // Switches to the engine the settings choose, unless a session is open
  // (listening goes over to it); the sentence of the choice in the
  // messages window. The engine in use when there is nothing to choose from.
  // Without `probe`, an automatic setting whose interpreter was not asked
  // yet keeps the engine in use and says nothing (the start-up does not
  // wait for PHP).
  void ChooseDebugEngine(bool probe = true);
  // The settings of the engine in use, read again.
  void ConfigureDebugEngine();
  void atnRunInBrowserExecute();
  void StopWebServer();
  void atnProjectOptionsExecute();
  // The project's main script made absolute, empty when none is set; when
  // it is set but missing on disk the user is told and `missing` is set.
  QString MainScriptToRun(bool& missing) const;
  // Before a run or a syntax check: the modified open files are saved, so
  // that the interpreter reads what the editor shows (a new file through
  // its save dialog). With [Preferences] SaveBeforeRun=0 the user is asked
  // first. False when the run must not start (declined, or a save dialog
  // cancelled).
  bool SaveFilesForRun();
  TLaunchOptions LaunchOptionsFor(const QString& script) const;

  // ---- Debugger windows: breakpoints and watches (MainDebugWindows.cpp)
  // The breakpoints of an open file follow its editor's markers (after
  // edits, toggles and before it is parked or closed); a file shown for the
  // first time gets the markers of its breakpoints, and those on lines it no
  // longer has are dropped with a message.
  void FollowBreakpoints(TIDEFile* file);
  void PlaceBreakpoints(TIDEFile* file);
  // Drops the breakpoints of files on disk that are beyond their last line.
  void DropVanishedBreakpoints();
  // The breakpoint list's name of the monitor's file name: the open file
  // of that name, else the listed file that is the same file on disk
  // (empty: none). The editor's breakpoints are taken into the list first.
  QString BreakpointKeyFor(const QString& fileName);
  // The enabled lines sent for the monitor's file name: the plain
  // breakpoints the original protocol knows (conditions and hit counts stay
  // in the IDE).
  QString BreakpointLinesFor(const QString& fileName) override;
  // The conditions and hit counts of the same breakpoints that have one,
  // sent in the fast path after the lines.
  QList<TBreakpointCondition> BreakpointConditionsFor(const QString& fileName) override;
  // Every file that has breakpoints, by its absolute path, with its enabled
  // lines: what the fast path keeps in the monitor. A never-saved file has
  // no path the interpreter knows and is left out.
  QList<TFileBreakpoints> BreakpointFiles() const override;
  // The project's path mappings (its [Run] section); the files of the
  // project and the open ones; the question whether to add a mapping.
  void ShowWaitingSessions() override;
  TPathMap PathMappings() const override;
  QStringList KnownFiles() const override;
  bool OfferPathMapping(const QString& serverPath, const TPathMapping& mapping) override;
  // The breakpoint properties dialog for a line of a file (a new breakpoint
  // when the line has none); right-click in the gutter opens it for the
  // clicked line: true when the point was in the gutter.
  bool memMainGutterContextMenu(const QPoint& pos);
  // TBreakpointCommands (the breakpoints window).
  void GotoBreakpoint(const QString& file, int line) override;
  void RemoveBreakpoint(const QString& file, int line) override;
  void SetBreakpointEnabled(const QString& file, int line, bool enabled) override;
  void EditBreakpoint(const QString& file, int line) override;
  // A value entered in Local variables, Automatic watches or Watches: set
  // through the engine, the windows then show what it reads back.
  void SetVariableValue(const QString& expression, const QString& value);
  // Add watch: the selection, or the word at the caret, or asks.
  void atnAddWatchExecute();
  void AskNewWatch();

  // ---- File and project commands -------------------------------------------
  void NewFileTab();
  int OpenInTab(const QString& path);
  void OpenFile(const QString& path, bool failIfMissing) override;
  void SaveFile(TIDEFile* file) override;
  void SaveFileAs(TIDEFile* file) override;
  bool SaveAllFiles(bool all) override;
  void CloseCurrentFile();
  void CloseAllFiles();
  void AddFilesToProject() override;
  void RemoveFromProject(TProjectFile* entry) override;
  // Opens the project at path (empty: the empty project) after leaving the
  // one that is open; a missing file raises before anything changes.
  void OpenProject(const QString& path);
  // Asks whether to save the modified files and project; false when the
  // caller must stop (Cancel, or a save dialog cancelled on the way).
  bool QuerySaveProject();
  // The project becomes the one at path and is written there (Save project
  // as); false for an empty path. Its desktop is written beside it.
  bool SaveProjectAs(const QString& path);
  // The project, its file and desktop names come from a save dialog; an
  // existing file is replaced only when the user says so. Empty: cancelled.
  QString ChooseProjectFile(const QString& title);
  // The projects and files opened last, and each dialog's last folder.
  TRecentPlaces& RecentPlaces() const { return *recent_; }
  // Rebuilds the recent menus and the start page's lists.
  void RefreshRecent();
  void OpenRecentProject(const QString& path);
  void OpenRecentFile(const QString& path);
  // The file dialogs, opening in the folder the same dialog showed last
  // (before that: the project's folder, or the home folder) and remembering
  // the folder chosen. A name to save gets the default extension and is
  // made absolute.
  QStringList ChooseFilesToOpen(TDialogFolder dialog, TFileDialogSpec spec);
  QString ChooseFileToSave(TDialogFolder dialog, TFileDialogSpec spec);
  QString StartFolder(TDialogFolder dialog) const;
  void ReopenDesktopFiles();
  void OpenWebPage(const QString& address);
  void PrintCurrentFile();

  // ---- Files changed on disk by other programs (MainFileChecks.cpp) -------
  // Watches the open files whose text was read (not new ones): their names
  // follow opening, closing, Save as and the desktop.
  TFileWatcher& FileWatcher() const { return *fileWatcher_; }
  void WatchOpenFiles();
  // Compares the open files named (all when none are) with the file their
  // text was read from, when the disk shows something new: an unmodified
  // file that changed is read again (caret and first visible line kept), a
  // modified one asks (reload, keep mine, compare), a deleted one is marked
  // as such in its tab and counts as modified, and a name that leads
  // elsewhere now (a link swapped in, another folder) is reported in the
  // messages window, nothing read through it. Runs when the watcher or the
  // window's activation says so; while a modal box is open it waits for the
  // next activation.
  void CheckOpenFiles(const QStringList& paths = {});
  // Saves a file that is not new, after comparing the disk with what its
  // text was read from: a file changed or deleted since asks first, a name
  // that leads to another file now asks whether the link may be replaced by
  // the file (it is never written through), another folder refuses. False
  // when the user declines (the file stays modified).
  bool SaveCheckedFile(TIDEFile* file);

  // ---- Recovery copies (MainRecovery.cpp) ----------------------------------
  // Each modified buffer has a copy in the user's data folder, owner-only,
  // written on a thread of its own a few seconds after an edit (tmrRecovery)
  // and removed when the file is saved, read again, closed or back to what
  // was saved, and with the whole session when the window ends. The copies
  // of an IDE that ended without closing are offered at the next start.
  TRecoveryWriter* RecoveryWriter() const { return recoveryWriter_.get(); }
  // Takes copies of the buffers edited since the last copies (tmrRecovery).
  void WriteRecoveryCopies();
  // Start-up, after the desktop's files are open: asks whether to restore
  // the copies left behind (Yes: each comes back as a modified buffer of
  // its file, undo giving the file as it is on disk; No: they are thrown
  // away; Cancel: they are offered again at the next start).
  void OfferRecoveryCopies();

  // ---- Editing aids: completion, parameter hints, search, editor commands, help
  // The completion list: a sibling of the editor in the tab area, hidden at
  // start; item i refers to declaration i of FunctionList.
  QListWidget* lstFunctions = nullptr;
  // The next character the editor receives is dropped.
  bool SwallowNextChar = false;
  // Which search Search again repeats.
  bool LastSearchWasReplace = false;

  void ShowCompletionList();
  void HideCompletionList();
  // One key while the list is shown; true when the key is consumed.
  bool HandleCompletionKey(const QKeyEvent& key);
  // Selects the first name that begins with prefix (the first of all for an
  // empty one) and makes it the top row; false, nothing selected, when there
  // is none.
  bool PositionCompletionList(const QString& prefix);
  // The first entry of first..last whose name begins with prefix, or -1.
  int FindPrefixIndex(int first, int last, const QString& prefix) const;
  void lstFunctionsDblClick();
  // The editor's key-down (true: consumed) and key-press (true: drop the
  // character) events.
  bool memMainKeyDown(const QKeyEvent& key);
  bool memMainKeyPress(QChar ch);
  void atnCodeCompleteExecute();
  void atnParamCompleteExecute();
  // The code intelligence's actions (MainCodeIntel.cpp).
  void atnGotoDefinitionExecute();
  void atnFindUsagesExecute();
  void atnFindSymbolExecute();
  void atnNavigateBackExecute();
  void atnNavigateForwardExecute();
  void atnIndexFoldersExecute();

  void atnFindExecute();
  void atnReplaceExecute();
  void atnFindAgainExecute();
  void atnGotoLineExecute();
  // Find and Replace in files (MainFindInFiles.cpp): the dialog, then the
  // search in the background into the Find results window.
  void atnFindInFilesExecute();
  void atnReplaceInFilesExecute();
  // The search in files under way or last run; null before the first.
  TFileSearch* FileSearch() const { return fileSearch_.get(); }
  // TFindResultsCommands (the Find results window).
  void GotoMatch(const TFileMatch& match) override;
  void StopFileSearch() override;
  void ReplaceCheckedMatches() override;
  void FindNext();
  TFoundText WrappedAround(const TSearchDialogBase& dialog);
  void ReplaceNext();
  void ReplaceAll();

  void atnUndoExecute();
  void atnRedoExecute();
  void atnCopyExecute();
  void atnCutExecute();
  void atnPasteExecute();
  void atnReplaceWordExecute();
  void atnSelectAllExecute();
  void atnIndentExecute();
  void atnUnIndentExecute();
  void atnShowAllCharsExecute();
  void atnNextParserExecute();
  void atnLeftTagExecute();
  void atnRightTagExecute();
  void atnEscapedQuoteExecute();
  void atnNBSPExecute();
  void atnEditorPrefsExecute();
  void atnLoadEditProfileExecute();
  void atnSaveEditProfileExecute();
  // Writes the editor's settings (options, colours, keys) into a profile
  // file, atomically; the profile in use stays what it was.
  void SaveEditorProfile(const QString& fileName);
  void UseEditorProfile(const QString& fileName);
  // "Kestrin.kep" beside the settings file.
  QString DefaultEditorProfileName() const;
  void atnOpenFileAtCursorExecute();
  void atnScriptHelpExecute();
  // The Run menu's project tools (MainTools.cpp): a composer script, the
  // PHPUnit tests, in the folder of the project (or of the current file's
  // nearest folder with a composer.json or phpunit.xml); one at a time.
  void atnRunComposerScriptExecute();
  void atnRunTestsExecute();
  void atnNextResultExecute();
  void atnPreviousResultExecute();
  void GotoNextResult(int step);
  void atnStopToolExecute();
  bool IsToolRunning() const;
  QString ToolFolder() const;
  // A file and 1-based line named in the Output window.
  void OpenOutputReference(const QString& path, int line);
  // Toggle comment and folding (MainCommentsFolds.cpp).
  void atnToggleCommentExecute();
  void atnToggleBlockCommentExecute();
  void atnFoldBlockExecute();
  void atnUnfoldBlockExecute();
  void atnFoldAllExecute();
  void atnUnfoldAllExecute();
  // Shows the manual page prefix.word.html (word.html without a prefix) in
  // the browser window; false when there is no such page.
  bool ShowHelpTopic(const QString& prefix, const QString& word);

  static const QString FileFilter;     // "PHP files (*.php)|*.php|All files (*.*)|*.*"
  static const QString ProjectFilter;  // "Kestrin project files (*.phj)|*.phj|All files (*.*)|*.*"
  static const QString PHPWebSite;
  static const QString KestrinWebSite;

 signals:
  // The window has closed after a successful close query.
  void Closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct TActionDef;
  static std::span<const TActionDef> ActionTable();
  void CreateActions();
  void CreateMenus();
  void CreateToolBars();
  void CreatePopupMenus();
  void CreateStatusBar();
  void CreateCentralArea();
  void ConfigureEditor();
  void ConnectHandlers();

  void tabsEditorChange();
  void tabsEditorUserChanged(int index);
  void SetTabsMultiLine(bool multiLine);
  void atnNextEditorExecute();
  void atnPrevEditorExecute();
  void atnOpenExecute();
  void atnOpenProjectExecute();
  void atnNewProjectExecute();
  // Before another project (or none) is opened: the web server stops, the
  // desktop of the project left is written, and its files, breakpoints and
  // watches go.
  void LeaveProject();
  void CreateRecentMenus();
  void RememberRecentFile(const QString& path);
  void atnSaveProjectAsExecute();
  void atnCloseAllExecute();
  void atnSaveExecute();
  void atnSaveAsExecute();
  void atnSaveAllExecute();
  void atnExitExecute();
  void atnRemoveFromProjectExecute();
  void atnAboutExecute();
  void atnEvaluateExecute();
  void atnViewBrowserExecute();
  // The View action of a tool window.
  template <TToolWindow window>
  void atnViewToolWindowExecute();
  void tmrHideSplashTimer();
  void ShowWindow(TDockableFormBase* window);
  void LoadPreferences();
  void DefineKeyboardActions();
  void SaveDesktopAndDefaults();
  int AppendTab(TIDEFile* file);
  // Every tab's mark follows its file's unsaved changes.
  void MarkModifiedTabs();
  void RemoveTab(int index);
  void ShowTabsEditor(bool shown);
  void ScheduleEditorChange(TMemoChanges changes);

  // Start-up steps and the hint window.
  void SetSplashStatus(const QString& text);
  void SetInitialExecutionMarkGlyph();
  void CreateHintWindow();
  void HideHintWindow();
  void FillCompletionList();

  // The search dialogs' scope and origin (MainSearch.cpp).
  void BeginSearch(const TSearchDialogBase& dialog);
  TFoundText SearchWith(const TSearchDialogBase& dialog);
  bool searchFromOrigin_ = false;  // the next search starts at the scope's origin
  TColorScheme colorScheme_{};     // the palette's scheme; the light one at start
  void StartFileSearch(bool replace);
  void RunTool(const TToolCommand& command);
  void UpdateToolActions();
  TToolProcess* toolProcess_ = nullptr;  // owned by the window, made at the first tool run
  std::unique_ptr<TFileSearch> fileSearch_;

  // Editing aids: the completion list and the handlers of their actions.
  void CreateCompletionList();
  void ConnectEditingAids();
  bool showAllCharsMark_ = false;  // the check mark the last Show all chars left

  void AttachDebugWindows();
  bool SetBreakpointInEditor(const QString& file, TIDEBreakpoint& breakpoint);
  void ConnectRunActions();
  void RestoreListening();
  void ConnectDebugActions();
  void LoadDesktopForProject();
  void SaveDesktop();
  void StatusBarDrawPanel(QPainter& painter, int panel, const QRect& rect);

  // Files changed on disk (MainFileChecks.cpp).
  void CheckOpenFile(TIDEFile* file);
  void AskAboutDiskChange(TIDEFile* file, const fileio::FileIdentity& now);
  bool ReloadFile(TIDEFile* file);
  void CompareWithDisk(TIDEFile* file);
  void MarkDeletedOnDisk(TIDEFile* file, bool deleted);
  void AddFileMessage(const QString& text);
  TFileWatcher* fileWatcher_ = nullptr;  // a child of the window
  bool checkingFiles_ = false;

  // Recovery copies (MainRecovery.cpp).
  void StartRecovery();
  void EndRecovery();
  void NoteEditForRecovery();
  void DropRecoveryCopy(TIDEFile* file);
  void DropAllRecoveryCopies();
  void RestoreRecoveryCopy(const TRecoveryCopy& copy);
  QString recoveryDataFolder_;
  std::unique_ptr<TRecoveryStore> recoveryStore_;
  std::unique_ptr<TRecoveryWriter> recoveryWriter_;  // after the store: goes first
  QSet<int> recoveryEdited_;                         // keys of files edited since the last copies
  int nextRecoveryKey_ = 1;

  QString settingsFileName_;
  QStringList arguments_;
  TIDEDesktop* desktop_ = nullptr;
  TIDEFile* currentFile_ = nullptr;
  QPointer<TDebugEngine> debug_;
  QPointer<TfrmWaitingSessions> waitingSessions_;
  QPointer<TDebugEngine> vantrelEngine_;
  QPointer<TDebugEngine> xdebugEngine_;
  // What the interpreter loads, by interpreter, monitor and Xdebug path.
  QHash<QString, TInterpreterProbe> probes_;
  TWebServer* webServer_ = nullptr;
  QPointer<TDebugEngine> webServerEngine_;  // the engine it was started for
  int selectedTab_ = -1;
  QList<TFileId> debuggerTabs_;  // opened by the debugger, least recently shown first
  bool programmaticTabChange_ = false;
  bool formShown_ = false;
  bool exposedOnce_ = false;  // the window was painted on the screen once
  bool inTabChange_ = false;
  bool multiLine_ = true;
  QHash<QAction*, std::function<void()>> handlers_;
  QList<QLabel*> panels_;
  QWidget* glyphPanel_ = nullptr;
  QWidget* editorArea_ = nullptr;

  std::unique_ptr<TToolWindows> toolWindows_;
  std::unique_ptr<TRecentPlaces> recent_;
  std::unique_ptr<TDebugPresenter> debugPresenter_;
  std::unique_ptr<TCodeIntelPresenter> codeIntel_;
  mutable QHash<QString, QString> resolvedPaths_;  // ResolvedPathOf, emptied per session

  // Editor change collection.
  TMemoChanges pendingChanges_;
  bool changeScheduled_ = false;
  int lastCaretPos_ = -1;
  int lastTopLine_ = -1;
};
