// TfrmMain's debugger: the debugger actions, enabled from the session's
// phase, the open files the debugger names, the connection glyph of status
// panel 2 and the hover hint. What the engine's events show is
// TDebugPresenter's (DebugPresenter.h).
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

#include "DebugEngine.h"
#include "DebugPresenter.h"
#include "EditorFns.h"
#include "FileIO.h"
#include "Glyphs.h"
#include "IDEDesktop.h"
#include "IDEDialogs.h"
#include "IDEFile.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "RichHintWnd.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"

namespace {

constexpr int kImageSize = 16;  // the action images are 16 x 16
constexpr int kConnectedImage = 35;
constexpr int kListeningImage = 36;
constexpr int kNoTokenClass = 255;
constexpr int kErrorBackColour = 128;       // maroon
constexpr int kErrorTextColour = 16777215;  // white

// A path as the file system resolves it: absolute, links followed; a path
// that does not exist is only made absolute and cleaned.
QString ResolvedPath(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

}  // namespace

bool TfrmMain::IsFileAt(const TIDEFile* file, const QString& path) {
  if (!file || file->IsNew() || path.isEmpty()) return false;
  return file->FileName() == path || ResolvedPath(file->FileName()) == ResolvedPath(path);
}

namespace {

QImage RenderImage(const std::function<void(QPainter&)>& draw) {
  QImage image(kImageSize, kImageSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  draw(p);
  p.end();
  return image;
}

// A plug (left) and its socket (right): joined when connected, apart while
// the IDE only listens.
void DrawPlugAndSocket(QPainter& p, bool joined) {
  const QColor body = joined ? QColor(40, 150, 60) : QColor(215, 150, 0);
  const QColor edge = joined ? QColor(20, 90, 30) : QColor(140, 90, 0);
  const qreal gap = joined ? 0.0 : 2.5;
  p.setPen(QPen(edge, 1.0));
  // Cables.
  p.drawLine(QPointF(0.5, 8), QPointF(3, 8));
  p.drawLine(QPointF(13 + gap / 2, 8), QPointF(15.5, 8));
  // Plug with two prongs.
  p.setBrush(body);
  p.drawRoundedRect(QRectF(3 - gap / 2, 4.5, 4, 7), 1.2, 1.2);
  p.setBrush(QColor(200, 200, 210));
  p.drawRect(QRectF(7 - gap / 2, 5.5, 2.5, 1.5));
  p.drawRect(QRectF(7 - gap / 2, 9, 2.5, 1.5));
  // Socket.
  p.setBrush(body);
  QPainterPath socket;
  socket.addRoundedRect(QRectF(9.5 + gap / 2, 3.5, 3.5, 9), 1.2, 1.2);
  p.drawPath(socket);
  if (!joined) {
    p.setPen(QPen(edge, 1.0, Qt::DotLine));
    p.drawLine(QPointF(8, 2), QPointF(8, 14));
  }
}

}  // namespace

// ---- Images ----------------------------------------------------------------------

QPixmap TfrmMain::DebugStateImage(int index) {
  if (index != kConnectedImage && index != kListeningImage) return QPixmap();
  const bool joined = index == kConnectedImage;
  return QPixmap::fromImage(RenderImage([joined](QPainter& p) { DrawPlugAndSocket(p, joined); }));
}

void TfrmMain::StatusBarDrawPanel(QPainter& painter, int panel, const QRect& rect) {
  if (panel != 2 || !debug_) return;
  const TDebugPhase phase = debug_->Phase();
  // Connected in a session, listening while a debugger is awaited.
  const bool listening = phase == TDebugPhase::Listening || phase == TDebugPhase::Starting;
  if (!InSession(phase) && !listening) return;
  const QPixmap image = DebugStateImage(InSession(phase) ? kConnectedImage : kListeningImage);
  painter.drawPixmap(rect.left() + (rect.width() - kImageSize) / 2, rect.top(), image);
}

// ---- Actions and the phase ---------------------------------------------------------

namespace {

// The debugger actions and the commands they run; Run's is the phase's
// (RunCommandIn).
struct TDebugActionRow {
  QAction* TfrmMain::*Action;
  std::optional<TDebugCommand> Command;  // none: Run
};

const TDebugActionRow kDebugActions[] = {
    {&TfrmMain::atnDebugGo, std::nullopt},
    {&TfrmMain::atnDebugTrace, TDebugCommand::StepInto},
    {&TfrmMain::atnDebugStep, TDebugCommand::StepOver},
    {&TfrmMain::atnDebugStepOut, TDebugCommand::StepOut},
    {&TfrmMain::atnDebugRunToCursor, TDebugCommand::RunToLine},
    {&TfrmMain::atnDebugPause, TDebugCommand::Pause},
    {&TfrmMain::atnDebugReset, TDebugCommand::Reset},
    {&TfrmMain::atnSynaxCheck, TDebugCommand::Launch},
};

}  // namespace

std::optional<TDebugCommand> TfrmMain::DebugCommandOf(const QAction* action, TDebugPhase phase) const {
  for (const TDebugActionRow& row : kDebugActions)
    if (this->*row.Action == action) return row.Command ? *row.Command : RunCommandIn(phase);
  return std::nullopt;
}

void TfrmMain::ShowDebugPhase(TDebugPhase phase) {
  for (const TDebugActionRow& row : kDebugActions) {
    QAction* action = this->*row.Action;
    action->setEnabled(PhaseAllows(phase, *DebugCommandOf(action, phase)));
  }
  // Pause is not offered against an engine that reads no commands while
  // the script runs (Xdebug 3.2): its key would only be refused.
  const bool pause = debug_ && debug_->Supports(TDebugCapability::PauseWhileRunning);
  atnDebugPause->setVisible(pause);
  atnDebugPause->setEnabled(pause && PhaseAllows(phase, TDebugCommand::Pause));
  if (QWidget* glyph = StatusPanel(2)) glyph->update();
}

void TfrmMain::EnableHoverHints(bool enabled) {
  memMain->SetHintText(QString());
  if (HoverHint) HoverHint->Reset();
  memMain->SetShowHint(enabled);
}

void TfrmMain::ExplainDisabledAction(const QAction* action) {
  // A key of an action the phase has switched off: the engine says why.
  if (!debug_) return;
  if (const std::optional<TDebugCommand> command = DebugCommandOf(action, debug_->Phase()))
    debug_->Admits(*command);
}

// ---- Installation ------------------------------------------------------------------

void TfrmMain::ConnectDebugActions() {
  // Until an engine that can pause is in use.
  atnDebugPause->setVisible(false);
  memMain->OnGutterClick = [this](int line) { Guard([&] { memMainGutterClick(line); }); };
  memMain->OnMouseMove = [this](const QPoint& pos) { Guard([&] { memMainMouseMove(pos); }); };

  // Glyphs of the debugger actions that the tool bar glyphs do not draw.
  if (atnDebugBreakpoint->icon().isNull()) {
    atnDebugBreakpoint->setIcon(QIcon(QPixmap::fromImage(RenderImage([](QPainter& p) {
      p.setPen(QPen(QColor(130, 20, 20), 1.0));
      p.setBrush(QColor(210, 40, 40));
      p.drawEllipse(QPointF(8, 8), 5, 5);
    }))));
  }
  if (atnSynaxCheck->icon().isNull()) {
    atnSynaxCheck->setIcon(QIcon(QPixmap::fromImage(RenderImage([](QPainter& p) {
      p.setPen(QPen(QColor(20, 110, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    }))));
  }
  if (atnEvaluate->icon().isNull()) atnEvaluate->setIcon(glyphs::Evaluate());
}

// ---- Actions ------------------------------------------------------------------------

void TfrmMain::atnDebugGoExecute() {
  if (!debug_) return;
  if (RunCommandIn(debug_->Phase()) == TDebugCommand::Launch) {
    RunActiveFile();
    return;
  }
  // Edits not followed yet move breakpoints now, before the script runs.
  FollowBreakpoints(currentFile_);
  if (debug_->Continue()) debugPresenter_->ScriptRunsOn();
}

namespace {

// The interpreter reads the script from disk: a file never saved, or one
// that is gone from disk, cannot be run. Says so and answers false.
bool CanRunFromDisk(const TIDEFile& file) {
  if (file.IsNew()) {
    IDEDialogs().Information(
        QStringLiteral("\"%1\" has never been saved.\rSave it first: the debugger runs the file "
                       "as it is on disk.")
            .arg(file.ShortName()));
    return false;
  }
  if (!QFileInfo(file.FileName()).isFile()) {
    IDEDialogs().Information(
        QStringLiteral("\"%1\" does not exist on disk.\rSave it first: the debugger runs the file "
                       "as it is on disk.")
            .arg(file.FileName()));
    return false;
  }
  return true;
}

}  // namespace

void TfrmMain::RunActiveFile() { LaunchActiveFile(false); }

void TfrmMain::atnSynaxCheckExecute() { LaunchActiveFile(true); }

void TfrmMain::LaunchActiveFile(bool syntaxCheck) {
  if (!debug_ || !debug_->Admits(TDebugCommand::Launch)) return;
  // The project's main script when it has one, from any tab; otherwise the
  // active file. The interpreter starts in its own directory: the script
  // goes by its absolute path. It reads the files from disk, so what the
  // editor shows is saved first.
  if (!SaveFilesForRun()) return;
  bool missing = false;
  QString script = MainScriptToRun(missing);
  if (missing) return;
  if (script.isEmpty()) {
    if (!currentFile_ || !CanRunFromDisk(*currentFile_)) return;
    script = QFileInfo(currentFile_->FileName()).absoluteFilePath();
  }
  const TLaunchOptions options = LaunchOptionsFor(script);
  WaitForDebugger();
  ChooseDebugEngine();
  struct ShowListening {
    QWidget* panel;
    ~ShowListening() {
      if (panel) panel->update();
    }
  } showListening{StatusPanel(2)};
  try {
    if (syntaxCheck)
      debug_->CheckSyntax(script, options);
    else
      debug_->Launch(script, options);
  } catch (...) {
    SetDebugStatus(QString());  // nothing is waiting for a debugger now
    throw;
  }
}

void TfrmMain::atnDebugTraceExecute() {
  if (debug_) debug_->StepInto();
}

void TfrmMain::atnDebugStepExecute() {
  if (!debug_) return;
  FollowBreakpoints(currentFile_);
  debug_->StepOver();
}

void TfrmMain::atnDebugStepOutExecute() {
  if (debug_ && debug_->StepOut()) debugPresenter_->ScriptRunsOn();
}

void TfrmMain::atnDebugRunToCursorExecute() {
  // A never-saved file has no path the interpreter knows.
  if (!debug_ || !currentFile_ || currentFile_->IsNew()) return;
  FlushEditorChange();
  // A project's relative names are relative to the IDE's directory, as the
  // breakpoints by path are.
  const QString path = QFileInfo(currentFile_->FileName()).absoluteFilePath();
  if (debug_->RunToLine(path, memMain->CaretLine())) debugPresenter_->ScriptRunsOn();
}

void TfrmMain::atnDebugPauseExecute() {
  if (debug_) debug_->Pause();
}

void TfrmMain::atnDebugResetExecute() {
  if (debug_) debug_->Reset();
}

void TfrmMain::atnDebugBreakpointExecute() {
  ToggleBreakpoint(*memMain, memMain->CaretLine());
  FollowBreakpoints(currentFile_);
}

void TfrmMain::memMainGutterClick(int line) {
  ToggleBreakpoint(*memMain, line + 1);
  FollowBreakpoints(currentFile_);
}

void TfrmMain::WaitForDebugger() {
  SetDebugStatus(QStringLiteral("Waiting for debugger to connect..."));
  RepaintStatusBar();
  if (TfrmMessages* messages = toolWindows_->Messages()) messages->ClearMessages();
}

void TfrmMain::SetDebugStatus(const QString& text) { SetPanelText(3, text); }

// ---- Hover hint -------------------------------------------------------------------

void TfrmMain::memMainMouseMove(const QPoint& pos) {
  // Only a script that stands answers an evaluation.
  if (!HoverHint || !debug_ || !PhaseAllows(debug_->Phase(), TDebugCommand::Evaluate)) return;
  const int offset = memMain->CharFromPoint(pos);
  const int tokenClass = offset < 0 ? kNoTokenClass : memMain->TokenKindAt(offset);
  const QString word = tokenClass == THoverHint::kVariableClass ? memMain->TokenAt(offset).Text : QString();
  const THoverHint::TResult result = HoverHint->MouseMove(
      true, tokenClass, word,
      [this](const QString& expression) { return debug_ ? debug_->Evaluate(expression) : QString(); });
  if (result.CancelHint) memMain->CancelHint();
  // The session may have ended while the answer was awaited: the hint then
  // stays off.
  if (result.SetHint && debug_ && InSession(debug_->Phase())) memMain->SetHintText(result.HintText);
}

// ---- Open files -------------------------------------------------------------------

bool TfrmMain::MayOpenForDebugger(const QString& path, qint64& sizeLimit) {
  sizeLimit = SettingMegabytes(QStringLiteral("DebugFileSizeLimit"), 50) << 20;
  const QFileInfo info(path);
  if (info.isFile() && info.size() > sizeLimit) {
    if (IDEDialogs().Confirm(QStringLiteral("\"%1\" is %2, larger than %3.\rOpen it anyway?")
                                 .arg(path, fileio::SizeText(info.size()), fileio::SizeText(sizeLimit)),
                             TMsgButton::Yes | TMsgButton::No) != TMsgButton::Yes)
      return false;
    sizeLimit = info.size();
  }
  if (!info.exists() || (info.isFile() && info.size() > 0)) return true;
  // Read through once, bounded: a device, a FIFO or a file of /proc that
  // claims no size is refused before it becomes a tab.
  const fileio::ReadResult probe = fileio::ReadRegularFile(path, sizeLimit);
  if (probe.Ok()) return true;
  if (TfrmMessages* messages = toolWindows_->Messages()) {
    messages->AddMessageAndShow(QStringLiteral("[") + (debug_ ? debug_->ServerName() : QString()) +
                                QStringLiteral("] Could not open \"") + path + QStringLiteral("\": ") +
                                probe.Error);
  }
  return false;
}

TIDEFile* TfrmMain::OpenFileNamed(const QString& path) const {
  if (!desktop_ || path.isEmpty()) return nullptr;
  const TIDEFileList& modules = desktop_->Modules;
  for (int i = 0; i < modules.Count(); ++i) {
    TIDEFile* file = modules.Items(i);
    if (!file->IsNew() && file->FileName() == path) return file;
  }
  const QString resolved = ResolvedPathOf(path);
  for (int i = 0; i < modules.Count(); ++i) {
    TIDEFile* file = modules.Items(i);
    if (!file->IsNew() && ResolvedPathOf(file->FileName()) == resolved) return file;
  }
  return nullptr;
}

QString TfrmMain::ResolvedPathOf(const QString& path) const {
  auto known = resolvedPaths_.constFind(path);
  if (known == resolvedPaths_.constEnd()) known = resolvedPaths_.insert(path, ResolvedPath(path));
  return *known;
}

bool TfrmMain::IsOpenFile(const TIDEFile* file) const {
  return file && desktop_ && desktop_->Modules.IndexOf(file) >= 0;
}

bool TfrmMain::WithDocumentOf(TIDEFile* file, const std::function<void(TEditorDocument&)>& fn) {
  // A file closed meanwhile is not touched (its document went with it).
  if (!IsOpenFile(file) || !file->Document()) return false;
  fn(*file->Document());
  return true;
}

// ---- The debug presenter's view ------------------------------------------------------

TFileId TfrmMain::ShownFile() const { return currentFile_ ? currentFile_->Id() : TFileId{}; }

bool TfrmMain::IsOpen(TFileId file) const { return desktop_ && desktop_->Modules.Find(file); }

TFileId TfrmMain::ShowDebuggerFile(const QString& path) {
  if (currentFile_ && IsFileAt(currentFile_, path)) return currentFile_->Id();
  int tab = -1;
  if (TIDEFile* file = OpenFileNamed(path)) {
    tab = TabOfFile(file);
    if (tab < 0) tab = OpenInTab(file->FileName());
  }
  qint64 sizeLimit = 0;
  bool opened = false;
  if (tab < 0 && MayOpenForDebugger(path, sizeLimit)) {
    tab = OpenInTab(path);
    opened = tab >= 0;
    if (opened) EditorForTab(tab)->SetSizeLimit(sizeLimit);
  }
  if (tab < 0) return {};
  SelectTab(tab);
  if (!currentFile_) return {};
  const TFileId shown = currentFile_->Id();
  if (opened || debuggerTabs_.contains(shown)) NoteDebuggerTab(shown);
  return shown;
}

void TfrmMain::NoteDebuggerTab(TFileId file) {
  debuggerTabs_.removeOne(file);
  debuggerTabs_.append(file);
  // Files closed meanwhile by the user leave the list first.
  debuggerTabs_.removeIf([this](TFileId id) { return !desktop_->Modules.Find(id); });
  for (qsizetype i = 0; debuggerTabs_.size() > kDebuggerTabs && i < debuggerTabs_.size();) {
    TIDEFile* oldest = desktop_->Modules.Find(debuggerTabs_[i]);
    const bool keep = oldest == currentFile_ || oldest->IsModified() ||
                      (oldest->Document() && !oldest->Document()->BookmarkLines().isEmpty());
    if (keep) {
      ++i;
      continue;
    }
    debuggerTabs_.removeAt(i);
    CloseShelvedFile(oldest);
  }
}

// Closes an unmodified file that is not the one shown, keeping the tab shown.
void TfrmMain::CloseShelvedFile(TIDEFile* file) {
  const int tab = TabOfFile(file);
  FollowBreakpoints(file);
  DropRecoveryCopy(file);
  desktop_->CloseFile(file);
  if (tab >= 0) {
    RemoveTab(tab);
    if (tab < selectedTab_) --selectedTab_;
  }
  WatchOpenFiles();
}

TFileId TfrmMain::ShowFile(const QString& path) {
  int tab = -1;
  if (TIDEFile* open = OpenFileNamed(path)) {
    tab = TabOfFile(open);
    if (tab < 0) tab = OpenInTab(open->FileName());
  }
  if (tab < 0) tab = OpenInTab(path);
  if (tab < 0) return {};
  SelectTab(tab);
  return currentFile_ ? currentFile_->Id() : TFileId{};
}

void TfrmMain::GoToLine(int line) {
  GotoPosition(*memMain, memMain->Document().LineIndex(line - 1), 0);
  FlushEditorChange();
}

void TfrmMain::ShowLine(int line) {
  memMain->SetCaretLine(line);
  memMain->ensureCursorVisible();
}

namespace {

// Runs fn on the document of an open file (shown or parked), or on the
// editor's as it is for the empty identity; a file no longer open is left
// alone.
template <typename Fn>
void InDocumentOf(TfrmMain& window, TFileId file, const Fn& fn) {
  if (!file) {
    fn(window.memMain->Document());
    return;
  }
  if (TIDEFile* open = window.Desktop() ? window.Desktop()->Modules.Find(file) : nullptr)
    window.WithDocumentOf(open, fn);
}

}  // namespace

void TfrmMain::SetExecutionMark(TFileId file, int line) {
  InDocumentOf(*this, file, [line](TEditorDocument& document) {
    line > 0 ? document.SetExecutionLine(line - 1) : document.ClearExecutionLine();
  });
}

void TfrmMain::SetFrameMark(TFileId file, int line) {
  InDocumentOf(*this, file, [line](TEditorDocument& document) {
    line > 0 ? document.SetFrameLine(line - 1) : document.ClearFrameLine();
  });
}

void TfrmMain::SetErrorColours(TFileId file, int line, bool on) {
  InDocumentOf(*this, file, [line, on](TEditorDocument& document) {
    if (on)
      document.SetLineColors(line - 1, TSyntaxMemo::ColorFromValue(kErrorBackColour),
                             TSyntaxMemo::ColorFromValue(kErrorTextColour));
    else
      document.SetLineColors(line - 1, QColor(), QColor());
  });
}
