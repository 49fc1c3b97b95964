// The line protocol's front end of the monitor: the conversation with
// Kestrin (or any peer of the original protocol) over one IdeConnection,
// turning the core's events into lines and the peer's commands into the
// core's operations.
//
// Two conversations:
// - The original one, until the IDE offers FAST: the core keeps one
//   breakpoint table, the current file's, and every change of file is
//   announced with FILE and REDY and waits for the IDE's SETB.
// - The fast path, from the monitor's FAST answer on: breakpoints are kept
//   per file by real path (BRKF, and the SETB answering a FILE, taken as the
//   breakpoints of that key's file) and stop in any file; FILE and REDY are
//   sent only at a stop in a file other than the last one announced, and a
//   lone FILE before an error report raised in such a file. Its debugger
//   commands: RETN (step out), RUNT (run to a line of a file, once), BRKC
//   (a breakpoint's condition and hit count, for the file whose breakpoints
//   came last), FRMV (a frame's locals and $this); every stop reports its
//   call stack (FRAM, OMIT) and a failed condition (CNDF) in its block.
//   Both sides speak the lower of their versions of it; from version 2
//   (values by pages) a stop's blocks and FRMV's answer hold the top-level
//   line of each variable only (a file's top-level code lists its
//   variables too), MEMB answers a page of one value's members, and value
//   fields are written out (false, true, null). From version 3 a stop's
//   block says SAME for the lines that are the last stop's again.
// With a session token the fast path is opened at connect or not at all:
// the IDE must prove the token right after HELO (the opening), else the
// monitor leaves the session and the script runs undebugged.
//
// Which command is obeyed when is decided in one place: the command table
// (commandTable()), one row per command and the waits it is taken in, with
// the phases of the conversation it needs; admit() looks a command up, and
// every command it does not admit is dropped (and logged).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Connection.h"
#include "FrontEnd.h"
#include "Lines.h"
#include "Log.h"
#include "Monitor.h"
#include "Report.h"
#include "SessionSecret.h"

namespace vantrel {

class LineFrontEnd final : public FrontEnd {
 public:
  // Where the monitor waits when it reads a command.
  enum class When : unsigned {
    Stopped = 1,     // at a stop, until the core runs on
    Running = 2,     // while the script runs: what has arrived, no waiting
    FileAnswer = 4,  // after FILE and REDY, for that file's SETB
  };
  // How far the conversation has come.
  enum class Phase : unsigned {
    Unproven = 1,  // a session token is held and the IDE has not proved it
    Original = 2,  // the original conversation
    Fast = 4,      // the fast path
  };
  // What reading goes on with after a command.
  enum class Next { ReadOn, Done, End, Leave };

  // One row of the command table.
  struct CommandRule {
    proto::Command::Kind kind;
    unsigned when;    // the waits it is taken in (When bits)
    unsigned phases;  // the phases it needs (Phase bits)
    Next (LineFrontEnd::*handler)(std::string_view argument, When when);
  };
  static std::span<const CommandRule> commandTable();
  // The rule that obeys `kind` in `when` and `phase`; null when the command
  // is dropped there, with the reason in `why`.
  static const CommandRule* admit(proto::Command::Kind kind, When when, Phase phase,
                                  std::string_view* why = nullptr);

  LineFrontEnd(Monitor& core, const Log& log = Log::none()) : core_(core), log_(log) {
    watchSocket(conn_.descriptor());
  }
  ~LineFrontEnd() override { core_.dropFrontEnd(*this); }
  LineFrontEnd(const LineFrontEnd&) = delete;
  LineFrontEnd& operator=(const LineFrontEnd&) = delete;

  // A new session over the connected socket `fd` (-1: none): the core's
  // session afresh, this front end its front end, the original
  // conversation, empty buffers.
  void reset(int fd);
  // The session token of this request (empty: none). With one, the IDE
  // must prove it in the opening, or the monitor leaves the session; each
  // of the opening's two waits takes at most `openingWaitMs`.
  void setSessionToken(std::string token, int openingWaitMs = kOpeningWaitMs);
  // "HELO server version monitor-version", sent whole, then the opening.
  void sendHello(std::string_view serverName, std::string_view phpVersion);

  IdeConnection& connection() { return conn_; }
  Phase phase() const { return conversation_.phase; }
  // True once the monitor has answered FAST (with a session token, the
  // IDE's proof may still be to come).
  bool fastPath() const { return core_.breakpointsByFile(); }
  bool watchFailures() const {
    return fastPath() && conversation_.fastVersion >= proto::kWatchFailuresVersion;
  }

  // Reads and obeys commands in `when` (see When) by the command table.
  Outcome obey(When when);
  // While stopped: obeys commands until the core runs on, or the end.
  Outcome commandLoop() { return obey(When::Stopped); }

  // --- commands (public for tests) --------------------------------------
  // SETB's arguments: "key line line ...". Returns false when a key was
  // read and is not the current file's. In the original conversation the
  // table then stays empty; in the fast path the lines become the
  // breakpoints of the file announced with that key (none when no file
  // was), and without a key those of the current file.
  bool setBreakpoints(std::string_view args);
  // Answers SETW: its WTCH lines and ENDW; false, with nothing sent, when
  // the script is to end (STOP came with it or during it).
  bool sendWatch(std::string_view expression);
  // Sends the report line of `value` and, depth first, those of its members,
  // within the bounds of the current report block (see ReportBlock).
  void sendValue(std::string_view verb, std::string_view expression, std::unique_ptr<Value> value);

  // --- FrontEnd ---------------------------------------------------------
  bool canHearMore() const override { return conn_.connected() && !conn_.peerClosed(); }
  bool holdsCommand() const override { return conn_.hasLine(); }
  Outcome fileEntered(std::string_view name, std::uint32_t key) override;
  Outcome stopped(std::int32_t line, const ConditionFailure& failure) override;
  Outcome obeyWhileRunning() override { return obey(When::Running); }
  bool endAsked() override;
  void errorRaised(const ScriptError& error, bool fileChanged) override;
  void close() override { conn_.close(); }
  void leave() override { conn_.leave(); }

 private:
  // The conversation's state, afresh at every reset().
  struct Conversation {
    Phase phase = Phase::Original;
    std::int32_t fastVersion = 0;         // the fast path's version both speak; 0 before FAST
    std::vector<std::string> lastStop;    // changed-only reports: the last stop's block
    std::optional<FileId> conditionFile;  // the file whose breakpoints came last (BRKC's)
    bool taken = false;  // a command other than the opening's was obeyed: the IDE took the session
  };

  // The handlers of the command table.
  Next run(std::string_view, When);
  Next stepOver(std::string_view, When);
  Next stepOut(std::string_view, When);
  Next runTo(std::string_view argument, When);
  Next stepInto(std::string_view, When);
  Next endWait(std::string_view, When);
  Next stop(std::string_view, When);
  Next detach(std::string_view, When);
  Next breakpoints(std::string_view argument, When when);
  Next fileBreakpoints(std::string_view argument, When);
  Next condition(std::string_view argument, When);
  Next fast(std::string_view argument, When);
  Next frameVariables(std::string_view argument, When);
  Next members(std::string_view argument, When);
  Next watch(std::string_view argument, When);
  Next setValue(std::string_view argument, When);

  // At connect, after HELO, with a session token: waits for FAST, answers
  // it with its proof and challenge, and waits for AUTH; a peer that does
  // not prove the token in time is left.
  void opening();
  // Answers the IDE's FAST: the fast path's lines and the core's
  // breakpoints per file from now on.
  void answerFast(std::int32_t offered, std::string_view challenge, std::string_view proof);
  // Values by pages were agreed.
  bool pagedValues() const { return conversation_.fastVersion >= proto::kPagedValuesVersion; }
  // The MEMV lines of page `page` of the members of the value at `path`
  // (named `expression`) in the selected frame; how many members follow.
  std::size_t sendMembers(const ValuePath& path, std::string_view expression, std::size_t page);
  void sendFile(std::string_view name);
  void sendStack();
  // A line of a stop's block (FRAM ... THIS): with changed-only reports a
  // run of lines that are the last stop's again goes as one SAME.
  void sendStopLine(std::string_view line);
  void endSameRun();
  // The LOCL and THIS lines of the selected frame, a report block of their own.
  void sendLocalsBlock();
  // Reads the watched value from the engine's tables (no code runs) and
  // sends its line and those of its members.
  void sendRead(std::string_view verb, const Watch& watch);
  std::string timedOutText() const;
  std::string failureText(const ConditionFailure& failure) const;
  // A blocking read found no line: the session is over (see Monitor::lose).
  Outcome sessionOver();
  void dropped(std::string_view line, std::string_view why, std::string_view where = {}) const;

  Monitor& core_;
  const Log& log_;
  IdeConnection conn_;
  ReportBlock report_{[this](std::string_view l) { sendStopLine(l); }};
  // Changed-only reports, during a stop's block: its lines so far, and how
  // many of the last ones are the last stop's again and not sent yet.
  bool comparingStop_ = false;
  std::vector<std::string> stopLines_;
  std::size_t sameRun_ = 0;
  Conversation conversation_;
  std::string token_;
  int openingWaitMs_ = kOpeningWaitMs;
  proto::BreakpointList setb_;  // reused by setBreakpoints()
  std::vector<Frame> frames_;   // reused by sendStack()
};

}  // namespace vantrel
