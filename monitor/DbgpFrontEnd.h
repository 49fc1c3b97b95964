// DBGp's front end of the monitor (https://xdebug.org/docs/dbgp): the
// conversation with an IDE that speaks to Xdebug (VS Code's PHP Debug,
// PhpStorm, vim-vdebug, Emacs geben) over one DBGp connection, turning the
// core's events into packets and the IDE's commands into the core's
// operations.
//
// The session's status, as DBGp names it:
//   starting --run, step_*--> running --a stop--> break --run, step_*--> running
//   running --break--> (the core pauses) --> break
//   starting, break, running --the script ends--> stopping (post mortem)
//   any --stop--> stopped (the script ends)   any --detach--> detached
// A continuation command (run, step_into, step_over, step_out) is answered
// when the script stops next, or ends.
//
// Which command is obeyed when is decided in one place: the command table
// (commandTable()), one row per command with the statuses it is taken in;
// every other command is answered with error 5 ("command is not
// available"), an unknown one with error 4. Breakpoints, break, status and
// the features are taken while the script runs too: Vantrel reads them in
// the engine's interrupt.
//
// Values are read as the line protocol's reports read them (Engine.h):
// only eval and property_set run the script's code.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "DbgpBreakpoints.h"
#include "DbgpCommand.h"
#include "DbgpConnection.h"
#include "DbgpProperty.h"
#include "DbgpXml.h"
#include "FrontEnd.h"
#include "Log.h"
#include "Monitor.h"

namespace vantrel::dbgp {

class FrontEnd final : public vantrel::FrontEnd {
 public:
  enum class Status { Starting, Break, Running, Stopping, Stopped, Detached };
  // The statuses a command is taken in (bits).
  enum When : unsigned { kStarting = 1, kBreak = 2, kRunning = 4, kStopping = 8 };
  enum class Kind { Plain, Continue, Leave };
  enum class Next { ReadOn, Resume, End, Detach };

  struct CommandRule {
    std::string_view name;
    unsigned when;
    Kind kind;
    Next (FrontEnd::*handler)(const Command& command, XmlNode& response);
  };
  static std::span<const CommandRule> commandTable();
  // The row of `name`; null for a command the monitor does not know.
  static const CommandRule* lookUp(std::string_view name);
  static std::string_view statusName(Status status);

  // What the init packet says of the session.
  struct Init {
    std::string fileUri;  // the script's, "file:///..."
    std::string idekey;
    std::string languageVersion;
    std::int64_t processId = 0;
  };
  // Where the script's output goes while stdout is copied or redirected.
  enum class OutputMode { Plain = 0, Copy = 1, Redirect = 2 };

  FrontEnd(Monitor& core, const Log& log = Log::none()) : core_(core), log_(log) {
    watchSocket(conn_.descriptor());
  }
  ~FrontEnd() override { core_.dropFrontEnd(*this); }
  FrontEnd(const FrontEnd&) = delete;
  FrontEnd& operator=(const FrontEnd&) = delete;

  // A new session over the connected socket `fd`: the core's session
  // afresh with breakpoints by file, this front end its front end.
  void reset(int fd);
  // Sends the init packet; the IDE's commands in the status starting are
  // obeyed until it lets the script run: now (`obeyNow`, a session opened
  // while the script runs), or at the first statement.
  Outcome begin(const Init& init, bool obeyNow);

  Status status() const { return session_.status; }
  Connection& connection() { return conn_; }
  OutputMode outputMode() const { return session_.stdoutMode; }
  // The script's output while stdout is copied or redirected (a stream packet).
  void sendOutput(std::string_view bytes);
  // xdebug_notify(): a user notification with `value`'s property.
  void notifyUser(Value& value);

  // --- FrontEnd ----------------------------------------------------------
  bool canHearMore() const override { return conn_.connected() && !conn_.peerClosed(); }
  bool holdsCommand() const override { return conn_.holdsCommand(); }
  Outcome fileEntered(std::string_view, std::uint32_t) override { return Outcome::Continue; }
  Outcome stopped(std::int32_t line, const ConditionFailure& failure) override;
  Outcome obeyWhileRunning() override;
  bool endAsked() override;
  void errorRaised(const ScriptError& error, bool fileChanged) override;
  void fileCompiled(std::string_view name) override;
  bool stopsAt(const ScriptError& error) override;
  bool stopsAt(const FunctionEvent& event) override;
  // The script has ended: the pending command is answered "stopping", and
  // the IDE's post-mortem commands are obeyed until it stops or detaches.
  void close() override;
  void leave() override { conn_.leave(); }

 private:
  struct SessionState {
    Status status = Status::Starting;
    // The script runs already (a session opened by xdebug_break() or
    // xdebug_connect_to_client()): its frames are there while starting.
    bool framesWhileStarting = false;
    // The continuation command to answer at the next stop.
    std::string pendingCommand;
    std::string pendingTransaction;
    PropertyOptions options;
    bool notifyOk = false;
    bool resolvedBreakpoints = false;
    bool breakpointDetails = false;
    bool includeReturnValue = false;
    bool showHidden = false;
    OutputMode stdoutMode = OutputMode::Plain;
    std::string currentFile;  // real path of the stop's file
    std::int32_t currentLine = 0;
    // Why the stop about to be reported happens, when a call, exception or
    // error breakpoint asked for it.
    struct Reason {
      std::int64_t breakpoint = 0;
      std::string exception;
      std::string code;
      std::string message;
      // A return's value while its stop lasts (breakpoint_include_return_value).
      std::function<std::unique_ptr<Value>()> returnValue;
      bool implicitReturn = false;  // the return at a function's end, of nothing
    } reason;
    // The value of the return the script stands at, for context_get and
    // property_get of $__RETURN_VALUE; empty elsewhere.
    std::function<std::unique_ptr<Value>()> returnValue;
  };

  // Reads and obeys commands while the status is one of `when`'s (a
  // running script: only what has arrived).
  Outcome obey(unsigned when);
  // Runs one command and sends its answer (a continuation's later).
  Next dispatch(std::string_view line);
  void send(const XmlNode& node);
  XmlNode response(std::string_view command, std::string_view transaction) const;
  XmlNode errorResponse(std::string_view command, std::string_view transaction, Error error) const;
  // The answer to the pending continuation command: its status, and at a
  // stop the file and line (and the breakpoint hit).
  void answerPending(const Breakpoint* hit);
  Outcome sessionOver();
  // With resolved_breakpoints: moves the line breakpoint to the line its
  // compiled code gives it, when the file is compiled; true when it was
  // resolved now (and, with notify_ok, says so in a notification).
  bool resolve(Breakpoint& breakpoint);
  // Tells the core which kinds of function and exception breakpoints exist.
  void functionBreakpointsChanged();
  // The core's breakpoints of `file` from this table (lines, conditions, hit conditions).
  void pushBreakpoints(const std::string& file);
  // The URI front ends know a file by: file:// for a file, dbgp://N for
  // code the script compiled with eval (source -f dbgp://N sends it).
  std::string uriOf(const std::string& path);
  // The file a command names (-f, a file:// URI), else the stop's file.
  std::string commandFile(const Command& c) const;
  // False before the script's first statement, when there is no frame yet.
  bool framesKnown() const { return session_.status != Status::Starting || session_.framesWhileStarting; }
  // Selects the frame of -d (0 when not given); false when there is none.
  bool selectDepth(const Command& c);
  // The frame -d names (after selectDepth accepted it).
  static std::size_t selectedDepth(const Command& c);
  // The value a property name names in context `context` of the frame at
  // `depth` (the selected one); null when none.
  std::unique_ptr<Value> readProperty(std::string_view name, int context, std::size_t depth);
  // The static properties of the class of the frame at `depth`; null when
  // its function is no method (or, with `staticCallOnly`, no static call).
  std::unique_ptr<Value> frameStatics(std::size_t depth, bool staticCallOnly);
  // Property options of this command: -m (max data), -p (page).
  PropertyOptions optionsFor(const Command& c) const;
  void log(LogLevel level, std::initializer_list<std::string_view> parts) const { log_.write(level, parts); }

  // The handlers of the command table.
  Next status(const Command&, XmlNode&);
  Next featureGet(const Command&, XmlNode&);
  Next featureSet(const Command&, XmlNode&);
  Next run(const Command&, XmlNode&);
  Next stepInto(const Command&, XmlNode&);
  Next stepOver(const Command&, XmlNode&);
  Next stepOut(const Command&, XmlNode&);
  Next stop(const Command&, XmlNode&);
  Next detach(const Command&, XmlNode&);
  Next pause(const Command&, XmlNode&);
  Next breakpointSet(const Command&, XmlNode&);
  Next breakpointGet(const Command&, XmlNode&);
  Next breakpointUpdate(const Command&, XmlNode&);
  Next breakpointRemove(const Command&, XmlNode&);
  Next breakpointList(const Command&, XmlNode&);
  Next stackDepth(const Command&, XmlNode&);
  Next stackGet(const Command&, XmlNode&);
  Next contextNames(const Command&, XmlNode&);
  Next contextGet(const Command&, XmlNode&);
  Next typemapGet(const Command&, XmlNode&);
  Next executableLines(const Command&, XmlNode&);
  Next propertyGet(const Command&, XmlNode&);
  Next propertyValue(const Command&, XmlNode&);
  Next propertySet(const Command&, XmlNode&);
  Next eval(const Command&, XmlNode&);
  Next source(const Command&, XmlNode&);
  Next stdoutMode(const Command&, XmlNode&);
  Next stderrMode(const Command&, XmlNode&);

  Monitor& core_;
  const Log& log_;
  Connection conn_;
  SessionState session_;
  Breakpoints breakpoints_;
  Init init_;
  std::vector<std::string> evaluatedNames_;  // eval'd code's names, dbgp://1 first
  // An error of the handler at hand: the dispatcher answers with it.
  Error failed_ = Error::None;
};

// PHP's name of an error type ("Warning", "Fatal error", ...), as a
// front end shows it.
std::string_view phpErrorName(int type);

// The path a file:// URI names (percent escapes decoded); other text as it is.
std::string pathOfUri(std::string_view uri);
// The file:// URI of a path (bytes outside the unreserved set percent-encoded).
std::string uriOfPath(std::string_view path);

}  // namespace vantrel::dbgp
