#include "DebugPresenter.h"

#include "EditorFns.h"
#include "IDEDesktop.h"
#include "IDEFile.h"
#include "LocalVars.h"
#include "MainWindow.h"
#include "MessagesDlg.h"
#include "Protocol.h"
#include "SyntaxMemo.h"
#include "ToolWindows.h"
#include "dmDebug.h"

namespace {

constexpr int kErrorBackColour = 128;       // maroon
constexpr int kErrorTextColour = 16777215;  // white

}  // namespace

TDebugPresenter::TDebugPresenter(TfrmMain& window, TToolWindows& tools) : window_(window), tools_(tools) {}

void TDebugPresenter::Install(TdmdDebug& d) {
  d.OnFile = [this](std::uint32_t key, const QString& name) {
    TfrmMain::Guard([&] { DebugFileAnnounced(key, name); });
  };
  d.OnStopAtLine = [this](int line) { TfrmMain::Guard([&] { DebugStoppedAt(line); }); };
  d.OnHello = [this](const QString& server, const QString& php, const QString& monitor) {
    TfrmMain::Guard([&] { DebugAttached(server, php, monitor); });
  };
  d.OnBeginAuto = [this] { TfrmMain::Guard([&] { DebugBeginAuto(); }); };
  d.OnEndAuto = [this] { TfrmMain::Guard([&] { DebugEndAuto(); }); };
  d.OnLocal = [this](const QString& e, const QString& v) { TfrmMain::Guard([&] { DebugLocal(e, v); }); };
  d.OnAuto = [this](const QString& e, const QString& v) { TfrmMain::Guard([&] { DebugAuto(e, v); }); };
  d.OnThis = [this](const QString& e, const QString& v) { TfrmMain::Guard([&] { DebugThis(e, v); }); };
  d.OnConnect = [this] { TfrmMain::Guard([&] { DebugConnected(); }); };
  d.OnDisconnect = [this] { TfrmMain::Guard([&] { DebugSessionEnded(); }); };
  d.OnError = [this](std::uint8_t kind, int line, const QString& text) {
    TfrmMain::Guard([&] { DebugError(kind, line, text); });
  };
  d.OnGetBreakpoints = [this](const QString& name, QString& text) {
    TfrmMain::Guard([&] { DebugGetBreakpoints(name, text); });
  };
  d.OnSyntaxChecked = [this] { TfrmMain::Guard([&] { DebugSyntaxOk(); }); };
  d.OnTimeout = [this] { TfrmMain::Guard([&] { DebugTimedOut(); }); };
  // OnReady and OnWatch stay unassigned.
}

// ---- Event handlers ---------------------------------------------------------------

void TDebugPresenter::DebugConnected() {
  breakpointsNoted_.clear();
  window_.EnableDebugActions(true);
  window_.SetDebugStatus(QString());
  window_.RepaintStatusBar();
}

void TDebugPresenter::DebugAttached(const QString& server, const QString& phpVersion,
                             const QString& monitorVersion) {
  if (!tools_.Messages()) return;
  tools_.Messages()->AddMessage(
      QStringLiteral("[%1] PHP version (%2) Debugger version (%3) attached")
          .arg(server, phpVersion, monitorVersion));
}

void TDebugPresenter::DebugFileAnnounced(std::uint32_t key, const QString& name) {
  if (tools_.Messages()) {
    tools_.Messages()->AddMessage(QStringLiteral("[") + window_.Debug()->ServerName() +
                               QStringLiteral("] File: ") + name + QStringLiteral(" (") +
                               QString::number(key, 16).toUpper() + QStringLiteral(")"));
  }
  ShowExecutionLine(-1);
}

void TDebugPresenter::DebugGetBreakpoints(const QString& fileName, QString& text) {
  // The breakpoints of the named file's own buffer, whether it is shown or
  // parked; none when it is not open.
  text = window_.BreakpointLinesOf(window_.OpenFileNamed(fileName));
  NoteBreakpointsBeyondLimit(fileName, text);
}

void TDebugPresenter::NoteBreakpointsBeyondLimit(const QString& fileName, const QString& lines) {
  const QStringList all = lines.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const auto limit = qsizetype(proto::kMaxBreakpoints);
  const QString beyond = all.size() > limit ? all.mid(limit).join(QStringLiteral(", ")) : QString();
  if (beyond == breakpointsNoted_.value(fileName)) return;
  breakpointsNoted_.insert(fileName, beyond);
  if (beyond.isEmpty() || !tools_.Messages()) return;
  tools_.Messages()->AddMessage(
      QStringLiteral("[%1] Breakpoints beyond the %2th of %3 are not set by a debugger that "
                     "holds only %2 per file: lines %4")
          .arg(window_.Debug()->ServerName())
          .arg(limit)
          .arg(fileName, beyond));
}

void TDebugPresenter::DebugStoppedAt(int line) {
  ShowDebugFile();
  ShowExecutionLine(line);
}

void TDebugPresenter::DebugBeginAuto() {
  if (tools_.LocalVariables()) tools_.LocalVariables()->ClearVariables();
  if (tools_.AutoVariables()) tools_.AutoVariables()->ClearVariables();
}

void TDebugPresenter::DebugEndAuto() {}

void TDebugPresenter::DebugLocal(const QString& expression, const QString& value) {
  if (tools_.LocalVariables()) tools_.LocalVariables()->AddVariable(expression, value);
}

void TDebugPresenter::DebugAuto(const QString& expression, const QString& value) {
  if (tools_.AutoVariables()) tools_.AutoVariables()->AddVariable(expression, value);
}

void TDebugPresenter::DebugThis(const QString&, const QString&) {}

void TDebugPresenter::DebugError(std::uint8_t kind, int line, const QString& text) {
  ShowDebugFile();
  GotoPosition(*window_.memMain, window_.memMain->LineIndex(line - 1), 0);
  // The caret move's change notification comes now, not after the line is
  // coloured (it would clear the colour again).
  window_.FlushEditorChange();
  const QString server = window_.Debug()->ServerName();
  const QString lineText = QString::number(line);
  QString message;
  switch (kind) {
    case 1:
    case 3:
      ClearErrorLine();
      errorLine_ = line;
      errorFile_ = window_.CurrentFile();
      window_.memMain->SetLineColors(line - 1, TSyntaxMemo::ColorFromValue(kErrorBackColour),
                             TSyntaxMemo::ColorFromValue(kErrorTextColour));
      message = QStringLiteral("[") + server + QStringLiteral("] ") +
                TdmdDebug::ErrorKindName(kind) + QStringLiteral(" error on line ") + lineText +
                QStringLiteral(": ") + text;
      break;
    case 2:
      message = QStringLiteral("[") + server + QStringLiteral("] Warning on line ") + lineText +
                QStringLiteral(": ") + text;
      break;
    case 4:
      message = QStringLiteral("[") + server + QStringLiteral("] Notice on line ") + lineText +
                QStringLiteral(": ") + text;
      break;
    case 5:
    case 6:
      message = QStringLiteral("PHP core (") + QString::number(kind) + QStringLiteral("): on line ") +
                lineText + QStringLiteral(": ") + text;
      break;
    default:
      return;
  }
  if (tools_.Messages()) tools_.Messages()->AddMessageAndShow(message);
}

void TDebugPresenter::DebugSyntaxOk() {
  ClearErrorLine();
  window_.SetDebugStatus(QStringLiteral("Compiled with no errors"));
}

void TDebugPresenter::DebugTimedOut() {
  window_.SetDebugStatus(QStringLiteral("Debugger connection timed out"));
  window_.RepaintStatusBar();
}

void TDebugPresenter::DebugSessionEnded() {
  window_.EnableDebugActions(false);
  ShowExecutionLine(-1);
  if (tools_.Messages()) {
    tools_.Messages()->AddMessage(QStringLiteral("[") + window_.Debug()->ServerName() +
                               QStringLiteral("] ***** Debug session ends *****"));
  }
  if (tools_.LocalVariables()) tools_.LocalVariables()->ClearVariables();
  if (tools_.AutoVariables()) tools_.AutoVariables()->ClearVariables();
  window_.RepaintStatusBar();
}

void TDebugPresenter::ShowExecutionLine(int line) {
  // The mark may have stayed in a file that is parked now.
  if (executionFile_ && executionFile_ != window_.CurrentFile())
    window_.WithEditorOf(executionFile_, [](TSyntaxMemo& editor) { editor.ClearExecutionLine(); });
  executionFile_ = nullptr;
  if (line == -1) {
    window_.memMain->ClearExecutionLine();
    return;
  }
  window_.memMain->SetCaretLine(line);
  window_.memMain->ensureCursorVisible();
  window_.memMain->SetExecutionLine(line - 1);
  executionFile_ = window_.CurrentFile();
}

void TDebugPresenter::ShowDebugFile() {
  if (!window_.Debug()) return;
  const QString name = window_.Debug()->DebugFileName();
  if (window_.CurrentFile() && TfrmMain::IsFileAt(window_.CurrentFile(), name)) return;
  int tab = -1;
  if (TIDEFile* file = window_.OpenFileNamed(name)) {
    tab = window_.TabOfFile(file);
    if (tab < 0) tab = window_.OpenInTab(file->FileName());
  }
  if (tab < 0) tab = window_.OpenInTab(name);
  if (tab >= 0) window_.SelectTab(tab);
}

// ---- Error line ---------------------------------------------------------------------

void TDebugPresenter::ClearErrorLine() {
  if (errorLine_ == -1) return;
  const int line = errorLine_;
  auto reset = [line](TSyntaxMemo& editor) { editor.SetLineColors(line - 1, QColor(), QColor()); };
  if (errorFile_)
    window_.WithEditorOf(errorFile_, reset);
  else
    reset(*window_.memMain);
  errorFile_ = nullptr;
  errorLine_ = -1;
}

TIDEFile* TDebugPresenter::ErrorFile() const { return window_.IsOpenFile(errorFile_) ? errorFile_ : nullptr; }

TIDEFile* TDebugPresenter::ExecutionFile() const {
  return window_.IsOpenFile(executionFile_) ? executionFile_ : nullptr;
}
