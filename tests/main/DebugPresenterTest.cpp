// The debug presenter with no main window: a fake view records what it is
// asked to show (files by identity, marks, status, actions), a fake engine
// plays the session, the tool windows are real. What each event shows, the
// marks of files that were closed meanwhile, refusals, and the phase.
#include <gtest/gtest.h>

#include <QHash>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <map>
#include <ostream>
#include <stdexcept>

#include "DebugPresenter.h"
#include "DebugView.h"
#include "IDEDesktop.h"
#include "MessagesDlg.h"
#include "ToolWindows.h"
#include "WatchesWnd.h"

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
void PrintTo(TFileId file, std::ostream* os) { *os << "file #" << file.Value; }

namespace {

// Open files by path, one editor's marks each; the empty identity's marks
// are the editor's own when no file is shown.
class TFakeView : public TDebugView {
 public:
  struct TMarks {
    int Execution = -1;
    int Frame = -1;
    QSet<int> ErrorLines;
  };

  TFileId Open(const QString& path) {
    const TFileId id{++lastId_};
    files_[id.Value] = path;
    marks_[id.Value] = {};
    return id;
  }
  void Close(TFileId file) {
    files_.erase(file.Value);
    marks_.erase(file.Value);
    if (shown_ == file) shown_ = {};
  }
  void Show(TFileId file) { shown_ = file; }
  const TMarks& MarksOf(TFileId file) { return marks_[file.Value]; }

  TFileId ShownFile() const override { return shown_; }
  bool IsOpen(TFileId file) const override { return files_.count(file.Value) > 0; }
  TFileId ShowDebuggerFile(const QString& path) override {
    Log << "show debugger file " + path;
    if (!Unreadable.isEmpty() && path == Unreadable)
      throw std::runtime_error("File '" + path.toStdString() + "' cannot be opened");
    return ShowFile(path);
  }
  TFileId ShowFile(const QString& path) override {
    for (const auto& [id, name] : files_) {
      if (name != path) continue;
      shown_ = TFileId{id};
      return shown_;
    }
    if (!Openable.contains(path)) return {};
    shown_ = Open(path);
    return shown_;
  }
  void GoToLine(int line) override { Caret = line; }
  void ShowLine(int line) override { Caret = line; }
  void SetExecutionMark(TFileId file, int line) override {
    if (TMarks* m = Marks(file)) m->Execution = line > 0 ? line : -1;
  }
  void SetFrameMark(TFileId file, int line) override {
    if (TMarks* m = Marks(file)) m->Frame = line > 0 ? line : -1;
  }
  void SetErrorColours(TFileId file, int line, bool on) override {
    TMarks* m = Marks(file);
    if (!m) return;
    if (on)
      m->ErrorLines.insert(line);
    else
      m->ErrorLines.remove(line);
  }
  void ShowDebugPhase(TDebugPhase phase) override { Phases << PhaseName(phase); }
  void EnableHoverHints(bool enabled) override { Log << (enabled ? "hints on" : "hints off"); }
  QString DebugStatus() const override { return Status; }
  void SetDebugStatus(const QString& text) override { Status = text; }
  void RepaintStatusBar() override {}
  void ForgetResolvedPaths() override { Log << "forget resolved paths"; }
  void ReportError(const QString& message) override { Errors << message; }
  QString BreakpointLinesFor(const QString& fileName) override { return Breakpoints.value(fileName); }
  QList<TBreakpointCondition> BreakpointConditionsFor(const QString&) override { return {}; }
  QList<TFileBreakpoints> BreakpointFiles() const override { return {}; }

  QStringList Log;
  QStringList Phases;
  QStringList Errors;
  QString Status;
  int Caret = 0;
  QSet<QString> Openable;  // paths "on disk" that ShowFile may open
  QString Unreadable;      // a path whose showing fails
  QHash<QString, QString> Breakpoints;

 private:
  // Marks of an open file, of the editor itself for the empty identity; none
  // for a file not open.
  TMarks* Marks(TFileId file) {
    if (file && !IsOpen(file)) return nullptr;
    return &marks_[file.Value];
  }

  std::map<std::uint64_t, QString> files_;
  std::map<std::uint64_t, TMarks> marks_;
  TFileId shown_;
  std::uint64_t lastId_ = 0;
};

// The engine's side: phases moved by hand, commands recorded.
class TFakeEngine : public TDebugEngine {
 public:
  void Move(TDebugPhase phase) { SetPhase(phase); }
  bool Supports(TDebugCapability capability) const override { return Capabilities.contains(capability); }
  void BreakpointsChanged() override {}
  void SetListenMode(bool) override {}
  bool ListenMode() const override { return false; }
  TSessionTokens& SessionTokens() override { return tokens_; }
  QString ServerName() const override { return QStringLiteral("srv"); }
  QString DebugFileName() const override { return File; }

  QSet<TDebugCapability> Capabilities;
  QString File;
  QStringList Sent;
  QHash<QString, QList<QPair<QString, QString>>> Values;

 protected:
  void DoLaunch(const QString&, const TLaunchOptions&, bool) override {}
  bool DoContinue() override { return Record("GO"); }
  bool DoStepOver() override { return Record("OVER"); }
  bool DoStepInto() override { return Record("STEP"); }
  bool DoStepOut() override { return Record("RETN"); }
  bool DoRunToLine(const QString&, int) override { return Record("RUNT"); }
  bool DoReset() override { return Record("STOP"); }
  QString DoEvaluate(const QString& expression) override { return Values.value(expression).value(0).second; }
  QList<QPair<QString, QString>> DoEvaluateTree(const QString& expression) override {
    Sent << "SETW " + expression + " in " + PhaseName(Phase());
    return Values.value(expression);
  }
  bool DoSelectFrame(int index) override { return Record("FRMV " + QString::number(index)); }
  QList<QPair<QString, QString>> DoSetValue(const QString& expression, const QString& value) override {
    Sent << "SET " + expression + " = " + value + " in " + PhaseName(Phase());
    Values[expression] = {{expression, value}};
    return Values.value(expression);
  }

 private:
  bool Record(const QString& line) {
    Sent << line;
    return true;
  }
  TSessionTokens tokens_;
};

class DebugPresenterTest : public ::testing::Test {
 protected:
  DebugPresenterTest() {
    desktop.ToolWindows = &tools;
    desktop.Load(dir.filePath("none.dsk"));  // makes the tool windows
    presenter.Install(engine);
  }
  QStringList Messages() const { return tools.Messages()->Lines(); }
  // A session in its first stop, in the file at path.
  void StopIn(const QString& path, int line) {
    engine.File = path;
    engine.Move(TDebugPhase::Stopped);
    presenter.DebugFileAnnounced(0x1f, path);
    presenter.DebugStoppedAt(line);
  }
  void BeginSession() {
    engine.Move(TDebugPhase::Listening);
    engine.Move(TDebugPhase::Running);
    presenter.DebugConnected();
  }

  QTemporaryDir dir;
  TToolWindows tools;
  TIDEDesktop desktop;
  TFakeView view;
  TFakeEngine engine;
  TDebugPresenter presenter{view, tools};
};

TEST_F(DebugPresenterTest, ThePhaseReachesTheActionsAndHintsFollowTheSession) {
  const TDebugPhase walk[] = {TDebugPhase::Listening,  TDebugPhase::Running, TDebugPhase::Stopped,
                              TDebugPhase::Evaluating, TDebugPhase::Stopped, TDebugPhase::Ending,
                              TDebugPhase::Ended,      TDebugPhase::Starting};
  for (TDebugPhase phase : walk) engine.Move(phase);
  // An evaluation leaves the actions as the stop had them.
  EXPECT_EQ(view.Phases, (QStringList{"Listening", "Running", "Stopped", "Ending", "Ended", "Starting"}));
  // On when the session opens, off when it ends; not at each step between.
  EXPECT_EQ(view.Log, (QStringList{"hints on", "hints off"}));
}

TEST_F(DebugPresenterTest, ARefusalIsShownUntilThePhaseChanges) {
  BeginSession();
  EXPECT_FALSE(engine.StepOver());
  EXPECT_EQ(view.Status, "Step over was not sent: the script is running; commands reach it when it stops");
  EXPECT_TRUE(engine.Sent.isEmpty());
  engine.Move(TDebugPhase::Stopped);
  EXPECT_EQ(view.Status, "");
  // A text set since the refusal stays.
  engine.Move(TDebugPhase::Running);
  EXPECT_FALSE(engine.Continue());
  view.Status = "Web server at http://127.0.0.1:8080";
  engine.Move(TDebugPhase::Stopped);
  EXPECT_EQ(view.Status, "Web server at http://127.0.0.1:8080");
  // One said during an evaluation outlasts it, and the actions stay as the
  // stop had them meanwhile.
  view.Phases.clear();
  engine.Move(TDebugPhase::Evaluating);
  EXPECT_FALSE(engine.StepOver());
  engine.Move(TDebugPhase::Stopped);
  EXPECT_EQ(view.Status, "Step over was not sent: an evaluation is under way");
  EXPECT_TRUE(view.Phases.isEmpty());
  engine.Move(TDebugPhase::Running);
  EXPECT_EQ(view.Status, "");
}

TEST_F(DebugPresenterTest, WhatTheEngineCannotDoIsSaidInTheMessagesWindow) {
  BeginSession();
  engine.Move(TDebugPhase::Stopped);
  const struct {
    std::function<bool()> command;
    QString text;
  } cases[] = {
      {[&] { return engine.StepOut(); }, "Step out needs a debugger that knows it"},
      {[&] { return engine.RunToLine("/w/a.php", 3); }, "Run to cursor needs a debugger that knows it"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(c.command());
    EXPECT_EQ(Messages().last(), c.text);
  }
  EXPECT_TRUE(tools.Messages()->isVisible());
  EXPECT_EQ(view.Status, "");
  engine.Capabilities = {TDebugCapability::StepOut};
  EXPECT_TRUE(engine.StepOut());
  EXPECT_EQ(engine.Sent, QStringList{"RETN"});
}

TEST_F(DebugPresenterTest, AStopShowsItsFileAndMovesTheExecutionMark) {
  const TFileId a = view.Open("/w/a.php");
  view.Show(a);
  BeginSession();
  StopIn("/w/a.php", 4);
  EXPECT_EQ(view.Log.filter("show debugger file"), QStringList{"show debugger file /w/a.php"});
  EXPECT_EQ(view.MarksOf(a).Execution, 4);
  EXPECT_EQ(view.Caret, 4);
  EXPECT_EQ(presenter.ExecutionFile(), a);
  EXPECT_EQ(Messages().last(), "[srv] File: /w/a.php (1F)");

  // Into another file the debugger may open: the mark moves with it.
  view.Openable = {"/w/lib.php"};
  StopIn("/w/lib.php", 9);
  const TFileId lib = view.ShownFile();
  ASSERT_TRUE(lib);
  EXPECT_NE(lib, a);
  EXPECT_EQ(view.MarksOf(a).Execution, -1);
  EXPECT_EQ(view.MarksOf(lib).Execution, 9);
  EXPECT_EQ(presenter.ExecutionFile(), lib);

  // A file that cannot be shown: the mark goes to the file that is shown.
  StopIn("/w/gone.php", 2);
  EXPECT_EQ(view.ShownFile(), lib);
  EXPECT_EQ(view.MarksOf(lib).Execution, 2);

  presenter.DebugSessionEnded();
  EXPECT_EQ(view.MarksOf(lib).Execution, -1);
  EXPECT_EQ(presenter.ExecutionFile(), TFileId{});
  EXPECT_EQ(Messages().last(), "[srv] ***** Debug session ends *****");
}

// The marks are held by identity: when their file closes they go with it,
// and a file opened afterwards is another one, whatever its address.
TEST_F(DebugPresenterTest, MarksOfAClosedFileReachNoOtherFile) {
  const TFileId a = view.Open("/w/a.php");
  view.Show(a);
  BeginSession();
  StopIn("/w/a.php", 3);
  presenter.DebugError(1, 5, "boom");
  view.Openable = {"/w/a.php"};
  presenter.ShowFrame(1, {"f", "/w/a.php", 7});
  ASSERT_EQ(presenter.ErrorFile(), a);
  ASSERT_EQ(presenter.FrameFile(), a);

  view.Close(a);
  const TFileId b = view.Open("/w/b.php");
  view.Show(b);
  EXPECT_EQ(presenter.ErrorFile(), TFileId{});
  EXPECT_EQ(presenter.ExecutionFile(), TFileId{});
  EXPECT_EQ(presenter.FrameFile(), TFileId{});
  view.SetExecutionMark(b, 1);
  view.SetFrameMark(b, 2);
  view.SetErrorColours(b, 5, true);
  presenter.ClearErrorLine();
  presenter.ClearFrameMark();
  presenter.DebugFileAnnounced(0x2b, "/w/c.php");  // clears the mark of the file shown only
  EXPECT_EQ(view.MarksOf(b).Frame, 2);
  EXPECT_EQ(view.MarksOf(b).ErrorLines, QSet<int>{5});
  EXPECT_EQ(view.MarksOf(b).Execution, -1);
  EXPECT_EQ(presenter.ErrorLine(), -1);
}

TEST_F(DebugPresenterTest, ErrorsAreNamedAndFatalOnesColoured) {
  const TFileId a = view.Open("/w/a.php");
  view.Show(a);
  BeginSession();
  engine.File = "/w/a.php";
  const struct {
    std::uint8_t kind;
    QString message;
    bool coloured;
  } cases[] = {
      {1, "[srv] Fatal error on line 6: text", true},
      {3, "[srv] Parse error on line 6: text", true},
      {2, "[srv] Warning on line 6: text", false},
      {4, "[srv] Notice on line 6: text", false},
      {5, "PHP core (5): on line 6: text", false},
      {6, "PHP core (6): on line 6: text", false},
      {0, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    presenter.ClearErrorLine();
    tools.Messages()->ClearMessages();
    view.Caret = 0;
    presenter.DebugError(c.kind, 6, "text");
    EXPECT_EQ(view.Caret, 6);
    EXPECT_EQ(Messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message});
    EXPECT_EQ(view.MarksOf(a).ErrorLines, c.coloured ? QSet<int>{6} : QSet<int>{});
    EXPECT_EQ(presenter.ErrorLine(), c.coloured ? 6 : -1);
  }
  // The colours go from the error's file even when another one is shown.
  presenter.DebugError(1, 2, "again");
  const TFileId b = view.Open("/w/b.php");
  view.Show(b);
  presenter.ClearErrorLine();
  EXPECT_TRUE(view.MarksOf(a).ErrorLines.isEmpty());
}

TEST_F(DebugPresenterTest, AnErrorWithNoFileShownColoursTheEditorAsItIs) {
  BeginSession();
  presenter.DebugError(3, 4, "unexpected end of file");
  EXPECT_EQ(presenter.ErrorFile(), TFileId{});
  EXPECT_EQ(view.MarksOf(TFileId{}).ErrorLines, QSet<int>{4});
  presenter.DebugSyntaxOk();
  EXPECT_TRUE(view.MarksOf(TFileId{}).ErrorLines.isEmpty());
  EXPECT_EQ(view.Status, "Compiled with no errors");
}

TEST_F(DebugPresenterTest, AFrameOpensItsFileAndAsksForItsVariables) {
  BeginSession();
  engine.Capabilities = {TDebugCapability::FrameVariables};
  view.Openable = {"/w/lib.php", "/w/a.php"};
  StopIn("/w/lib.php", 6);
  presenter.ShowCallStack({{"f", "/w/lib.php", 6}, {"{main}", "/w/a.php", 12}});
  const struct {
    int index;
    TStackFrame frame;
    int frameMark;  // in the frame's file; -1 none
    QString sent;
  } cases[] = {
      {1, {"{main}", "/w/a.php", 12}, 12, "FRMV 1"},
      {0, {"f", "/w/lib.php", 6}, -1, "FRMV 0"},  // the execution mark stands there
      {1, {"{main}", "/w/a.php", 0}, -1, ""},     // no line: nothing to show or ask
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    engine.Sent.clear();
    presenter.ShowFrame(c.index, c.frame);
    EXPECT_EQ(view.MarksOf(view.ShownFile()).Frame, c.frameMark);
    EXPECT_EQ(engine.Sent, c.sent.isEmpty() ? QStringList{} : QStringList{c.sent});
  }
  EXPECT_THROW(presenter.ShowFrame(1, {"g", "/w/nowhere.php", 3}), std::runtime_error);
  // The script runs on: the call stack and its frame mark go.
  presenter.ShowFrame(1, {"{main}", "/w/a.php", 12});
  presenter.ScriptRunsOn();
  EXPECT_EQ(presenter.FrameFile(), TFileId{});
  EXPECT_EQ(tools.CallStack()->tvwFrames->topLevelItemCount(), 0);
}

TEST_F(DebugPresenterTest, BreakpointsBeyondTwentyAreNamedForADebuggerThatHoldsTwenty) {
  QStringList lines;
  for (int l = 3; l <= 24; ++l) lines << QString::number(l);
  view.Breakpoints.insert("/w/many.php", lines.join(' '));
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "holds all" : "holds 20");
    engine.Capabilities =
        all ? QSet<TDebugCapability>{TDebugCapability::AllBreakpointsPerFile} : QSet<TDebugCapability>{};
    tools.Messages()->ClearMessages();
    BeginSession();
    QString text;
    presenter.DebugGetBreakpoints("/w/many.php", text);
    EXPECT_EQ(text, lines.join(' '));
    StopIn("/w/many.php", 2);
    const QStringList notes = Messages().filter("Breakpoints beyond");
    EXPECT_EQ(notes, all ? QStringList{}
                         : QStringList{"[srv] Breakpoints beyond the 20th of /w/many.php are not set by a "
                                       "debugger that holds only 20 per file: lines 23, 24"});
    presenter.DebugSessionEnded();
    engine.Move(TDebugPhase::Ended);
    engine.Move(TDebugPhase::Idle);
  }
}

TEST_F(DebugPresenterTest, WatchesAreEvaluatedOnlyWhileTheScriptStands) {
  TfrmWatches* watches = tools.Watches();
  ASSERT_TRUE(watches->AddWatch("$a"));
  engine.Values.insert("$a", {{"$a", "1"}});
  BeginSession();
  engine.Move(TDebugPhase::Stopped);
  presenter.UpdateWatches();
  EXPECT_EQ(watches->ValueText(0), "1");
  EXPECT_EQ(engine.Sent, QStringList{"SETW $a in Evaluating"});
  EXPECT_EQ(engine.Phase(), TDebugPhase::Stopped);
  // Running: the last stop's values stay, nothing is asked.
  engine.Move(TDebugPhase::Running);
  engine.Values.insert("$a", {{"$a", "2"}});
  presenter.UpdateWatches();
  EXPECT_EQ(watches->ValueText(0), "1");
  EXPECT_EQ(engine.Sent.size(), 1);
  // A stop updates them once its report is handled.
  engine.Move(TDebugPhase::Stopped);
  presenter.DebugStoppedAt(3);
  EXPECT_TRUE(QTest::qWaitFor([&] { return watches->ValueText(0) == "2"; }, 5000));
  // After the session the values go.
  engine.Move(TDebugPhase::Ended);
  engine.Move(TDebugPhase::Idle);
  presenter.UpdateWatches();
  EXPECT_EQ(watches->ValueText(0), "");
}

TEST_F(DebugPresenterTest, AHandlerThatFailsIsReportedAndTheEventsGoOn) {
  BeginSession();
  view.Unreadable = "/w/locked.php";
  engine.File = view.Unreadable;
  engine.Move(TDebugPhase::Stopped);
  engine.OnStopAtLine(3);
  EXPECT_EQ(view.Errors, QStringList{"File '/w/locked.php' cannot be opened"});
  engine.OnFile(0x2a, "/w/a.php");
  EXPECT_EQ(Messages().last(), "[srv] File: /w/a.php (2A)");
}

TEST_F(DebugPresenterTest, APresenterThatGoesTakesItsHandlersWithIt) {
  TFakeEngine other;
  {
    TDebugPresenter gone(view, tools);
    gone.Install(other);
    ASSERT_TRUE(other.OnPhaseChanged && other.OnStopAtLine && other.Output.OnText);
  }
  EXPECT_FALSE(other.OnPhaseChanged || other.OnStopAtLine || other.OnDisconnect || other.Output.OnText);
  other.Move(TDebugPhase::Listening);  // reaches no one
}

}  // namespace
