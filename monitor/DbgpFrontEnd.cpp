#include "DbgpFrontEnd.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "Protocol.h"
#include "Report.h"

namespace vantrel::dbgp {

namespace {

constexpr std::string_view kNamespace = "urn:debugger_protocol_v1";
constexpr std::string_view kXdebugNamespace = "https://xdebug.org/dbgp/xdebug";
constexpr std::string_view kEngineName = "Vantrel";
constexpr std::string_view kEvaluatedScheme = "dbgp://";
constexpr std::string_view kEngineUrl = "https://kestrin.sourceforge.io";
constexpr std::string_view kEngineAuthor = "Kestrin";
constexpr std::string_view kEngineCopyright = "Copyright (c) Kestrin";
// The longest source a source command sends.
constexpr std::size_t kSourceLimit = 64 * 1024 * 1024;
// The frames stack_get lists at most, and counts at most.
constexpr std::size_t kFrameLimit = 10000;
constexpr std::size_t kFrameCountLimit = 1000000;

// The virtual variable of a return's value.
constexpr std::string_view kReturnValueName = "$__RETURN_VALUE";

constexpr unsigned kAnyButStopping = FrontEnd::kStarting | FrontEnd::kBreak | FrontEnd::kRunning;
constexpr unsigned kStopped = FrontEnd::kStarting | FrontEnd::kBreak;
constexpr unsigned kAlways = kAnyButStopping | FrontEnd::kStopping;

constexpr std::array<std::string_view, 3> kContexts = {"Locals", "Superglobals", "User defined constants"};

unsigned bitOf(FrontEnd::Status s) {
  switch (s) {
    case FrontEnd::Status::Starting: return FrontEnd::kStarting;
    case FrontEnd::Status::Break: return FrontEnd::kBreak;
    case FrontEnd::Status::Running: return FrontEnd::kRunning;
    case FrontEnd::Status::Stopping: return FrontEnd::kStopping;
    case FrontEnd::Status::Stopped:
    case FrontEnd::Status::Detached: break;
  }
  return 0;
}

Watch variable(std::string name) {
  Watch w;
  w.name = std::move(name);
  return w;
}

bool unreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == '~' || c == '/' || c == ':';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view phpErrorName(int type) {
  switch (type) {
    case 1:    // E_ERROR
    case 16:   // E_CORE_ERROR
    case 64:   // E_COMPILE_ERROR
    case 256:  // E_USER_ERROR
      return "Fatal error";
    case 4: return "Parse error";
    case 2:    // E_WARNING
    case 32:   // E_CORE_WARNING
    case 128:  // E_COMPILE_WARNING
    case 512:  // E_USER_WARNING
      return "Warning";
    case 8:     // E_NOTICE
    case 1024:  // E_USER_NOTICE
      return "Notice";
    case 2048: return "Strict standards";
    case 4096: return "Recoverable fatal error";
    case 8192:   // E_DEPRECATED
    case 16384:  // E_USER_DEPRECATED
      return "Deprecated";
  }
  return "Unknown error";
}

std::string pathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::string(uri);
  uri.remove_prefix(kScheme.size());
  std::string out;
  for (std::size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() + 0 && hexValue(uri[i + 1]) >= 0 && hexValue(uri[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(uri[i + 1]) * 16 + hexValue(uri[i + 2]));
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

// An uncaught exception's error as front ends show it: "Uncaught Error:
// message", without the place and the stack trace PHP appends (the
// notification names the place, the stack is there to ask for).
std::string errorMessageText(std::string_view message) {
  if (!message.starts_with("Uncaught ")) return std::string(message);
  std::string_view head = message.substr(0, message.find("\nStack trace:"));
  if (const std::size_t in = head.rfind(" in "); in != std::string_view::npos) head = head.substr(0, in);
  return std::string(head);
}

// Code compiled from a string: its op arrays are named "file(line) : eval()'d code".
bool isEvaluatedCode(std::string_view name) { return name.ends_with("eval()'d code"); }

std::string uriOfPath(std::string_view path) {
  std::string out = "file://";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if (unreserved(u)) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::span<const FrontEnd::CommandRule> FrontEnd::commandTable() {
  using F = FrontEnd;
  static constexpr std::array<CommandRule, 29> kTable = {{
      {"break", kRunning, Kind::Plain, &F::pause},
      {"breakpoint_get", kAnyButStopping, Kind::Plain, &F::breakpointGet},
      {"breakpoint_list", kAlways, Kind::Plain, &F::breakpointList},
      {"breakpoint_remove", kAnyButStopping, Kind::Plain, &F::breakpointRemove},
      {"breakpoint_set", kAnyButStopping, Kind::Plain, &F::breakpointSet},
      {"breakpoint_update", kAnyButStopping, Kind::Plain, &F::breakpointUpdate},
      {"context_get", kStopped, Kind::Plain, &F::contextGet},
      {"context_names", kAlways, Kind::Plain, &F::contextNames},
      {"detach", kAlways, Kind::Leave, &F::detach},
      {"eval", kStopped, Kind::Plain, &F::eval},
      {"feature_get", kAlways, Kind::Plain, &F::featureGet},
      {"feature_set", kAnyButStopping, Kind::Plain, &F::featureSet},
      {"property_get", kStopped, Kind::Plain, &F::propertyGet},
      {"property_set", kStopped, Kind::Plain, &F::propertySet},
      {"property_value", kStopped, Kind::Plain, &F::propertyValue},
      {"run", kStopped, Kind::Continue, &F::run},
      {"source", kStopped, Kind::Plain, &F::source},
      {"stack_depth", kStopped, Kind::Plain, &F::stackDepth},
      {"stack_get", kStopped, Kind::Plain, &F::stackGet},
      {"status", kAlways, Kind::Plain, &F::status},
      {"stderr", kStopped, Kind::Plain, &F::stderrMode},
      {"stdout", kStopped, Kind::Plain, &F::stdoutMode},
      {"step_into", kStopped, Kind::Continue, &F::stepInto},
      {"step_out", kStopped, Kind::Continue, &F::stepOut},
      {"step_over", kStopped, Kind::Continue, &F::stepOver},
      {"stop", kAlways, Kind::Leave, &F::stop},
      {"typemap_get", kAlways, Kind::Plain, &F::typemapGet},
      {"xcmd_get_executable_lines", kStopped, Kind::Plain, &F::executableLines},
      // Xdebug's own: answered as the protocol's unimplemented command would be.
      {"xcmd_profiler_name_get", 0, Kind::Plain, nullptr},
  }};
  return kTable;
}

const FrontEnd::CommandRule* FrontEnd::lookUp(std::string_view name) {
  for (const CommandRule& r : commandTable()) {
    if (r.name == name) return r.handler ? &r : nullptr;
  }
  return nullptr;
}

std::string_view FrontEnd::statusName(Status s) {
  switch (s) {
    case Status::Starting: return "starting";
    case Status::Break: return "break";
    case Status::Running: return "running";
    case Status::Stopping: return "stopping";
    case Status::Stopped: return "stopped";
    case Status::Detached: return "detached";
  }
  return "";
}

void FrontEnd::reset(int fd) {
  core_.reset(*this);
  core_.keepBreakpointsByFile();
  session_ = SessionState{};
  breakpoints_ = Breakpoints(init_.processId & 0x1ffff);
  evaluatedNames_.clear();
  conn_.attach(fd);
}

void FrontEnd::send(const XmlNode& node) {
  if (!conn_.connected()) return;
  conn_.send(packet(node));
}

XmlNode FrontEnd::response(std::string_view command, std::string_view transaction) const {
  XmlNode r("response");
  r.attr("xmlns", kNamespace).attr("xmlns:xdebug", kXdebugNamespace);
  if (!command.empty()) r.attr("command", command);
  if (!transaction.empty()) r.attr("transaction_id", transaction);
  return r;
}

XmlNode FrontEnd::errorResponse(std::string_view command, std::string_view transaction, Error error) const {
  XmlNode r = response(command, transaction);
  XmlNode& e = r.child("error");
  e.attr("code", static_cast<std::int64_t>(error));
  e.child("message").text(errorMessage(error));
  return r;
}

Outcome FrontEnd::begin(const Init& init, bool obeyNow) {
  init_ = init;
  breakpoints_ = Breakpoints(init.processId & 0x1ffff);
  XmlNode packet("init");
  packet.attr("xmlns", kNamespace).attr("xmlns:xdebug", kXdebugNamespace);
  packet.attr("fileuri", init.fileUri);
  packet.attr("language", "PHP");
  packet.attr("xdebug:language_version", init.languageVersion);
  packet.attr("protocol_version", "1.0");
  packet.attr("appid", init.processId);
  if (!init.idekey.empty()) packet.attr("idekey", init.idekey);
  packet.child("engine").attr("version", proto::kMonitorVersion).text(kEngineName);
  packet.child("author").text(kEngineAuthor);
  packet.child("url").text(kEngineUrl);
  packet.child("copyright").text(kEngineCopyright);
  send(packet);
  session_.status = Status::Starting;
  session_.framesWhileStarting = obeyNow;
  if (obeyNow) {
    // Breakpoints without a file are the calling frame's file's.
    std::vector<Frame> frames;
    core_.collectFrames(frames, 1, kFrameCountLimit);
    if (!frames.empty()) {
      session_.currentFile = core_.realPathOf(frames[0].file);
      session_.currentLine = frames[0].line;
    }
  }
  // At a request's start the commands are obeyed at the first statement
  // (see stopped()), once the script executes.
  return obeyNow ? obey(kStarting) : Outcome::Continue;
}

Outcome FrontEnd::obey(unsigned when) {
  std::string line;
  for (;;) {
    if ((bitOf(session_.status) & when) == 0) return Outcome::Continue;
    const bool blocking = session_.status != Status::Running;
    const Connection::Read r = conn_.next(line, blocking);
    if (r == Connection::Read::Nothing) {
      if (!blocking) return Outcome::Continue;
      return sessionOver();
    }
    if (r == Connection::Read::TooLong) {
      log(LogLevel::Warning, {"a DBGp command longer than 64 MB was dropped"});
      send(errorResponse({}, {}, Error::Parse));
      continue;
    }
    switch (dispatch(line)) {
      case Next::ReadOn: break;
      case Next::Resume: break;  // the status says whether to read on
      case Next::End: return core_.end();
      case Next::Detach: conn_.close(); return core_.lose(true);
    }
  }
}

FrontEnd::Next FrontEnd::dispatch(std::string_view line) {
  const Command c = parseCommand(line);
  if (c.error != Error::None || !c.has('i')) {
    log(LogLevel::Info, {"dropped DBGp command \"", c.name.substr(0, 32),
                         "\": ", errorMessage(c.error != Error::None ? c.error : Error::InvalidArguments)});
    send(errorResponse(c.name, c.transaction(), c.error != Error::None ? c.error : Error::InvalidArguments));
    return Next::ReadOn;
  }
  const CommandRule* rule = lookUp(c.name);
  if (!rule) {
    log(LogLevel::Info, {"dropped DBGp command \"", c.name.substr(0, 32), "\": unknown"});
    send(errorResponse(c.name, c.transaction(), Error::Unimplemented));
    return Next::ReadOn;
  }
  if ((rule->when & bitOf(session_.status)) == 0) {
    log(LogLevel::Info,
        {"dropped DBGp command ", rule->name, ": not available while ", statusName(session_.status)});
    send(errorResponse(c.name, c.transaction(), Error::Unavailable));
    return Next::ReadOn;
  }
  if (log_.enabled(LogLevel::Debug)) log(LogLevel::Debug, {"obeying DBGp command ", rule->name});
  XmlNode r = response(c.name, c.transaction());
  failed_ = Error::None;
  const Next next = (this->*rule->handler)(c, r);
  if (failed_ != Error::None) {
    XmlNode e = errorResponse(c.name, c.transaction(), failed_);
    e.attr("status", statusName(session_.status)).attr("reason", "ok");
    send(e);
    return Next::ReadOn;
  }
  if (rule->kind == Kind::Continue) {
    session_.pendingCommand = c.name;
    session_.pendingTransaction = c.transaction();
    session_.status = Status::Running;
    return Next::Resume;
  }
  send(r);
  return next;
}

Outcome FrontEnd::sessionOver() {
  // The IDE went away: the script runs on undebugged, as without the monitor.
  log(LogLevel::Info, {"the DBGp client closed the connection: the script runs on undebugged"});
  session_.status = Status::Detached;
  conn_.close();
  return core_.lose(true);
}

void FrontEnd::answerPending(const Breakpoint* hit) {
  if (session_.pendingCommand.empty()) return;
  XmlNode r = response(session_.pendingCommand, session_.pendingTransaction);
  r.attr("status", statusName(session_.status)).attr("reason", "ok");
  if (session_.status == Status::Break) {
    XmlNode& m = r.child("xdebug:message");
    m.attr("filename", uriOf(session_.currentFile));
    m.attr("lineno", session_.currentLine);
    const SessionState::Reason& why = session_.reason;
    if (!why.exception.empty()) {
      m.attr("exception", why.exception);
      if (!why.code.empty()) m.attr("code", why.code);
      m.text(why.message);
    }
    // A stop at a return of a value shows it (a step's or a return breakpoint's).
    if (why.returnValue && session_.includeReturnValue && !why.implicitReturn) {
      std::unique_ptr<Value> v = why.returnValue();
      r.child("xdebug:return_value").adopt(propertyNode(*v, {}, {}, session_.options));
    }
    if (hit && session_.breakpointDetails) r.adopt(breakpointNode(*hit, session_.resolvedBreakpoints));
  }
  session_.reason = {};
  session_.pendingCommand.clear();
  session_.pendingTransaction.clear();
  send(r);
}

Outcome FrontEnd::stopped(std::int32_t line, const ConditionFailure&) {
  session_.currentFile = core_.realPathOf(core_.session().current.name);
  session_.currentLine = line;
  bool atBreakpoint = core_.stoppedAtBreakpoint();
  if (session_.status == Status::Starting) {
    // The first statement: the commands of the status starting, then the
    // continuation they asked for, from here.
    const Outcome o = obey(kStarting);
    // Ended, detached or gone: nothing more to say here.
    if (o != Outcome::Continue || session_.status != Status::Running) return o;
    if (core_.status() != StepStatus::Stepping) {
      // Running: only a breakpoint on this very statement stops here.
      if (!breakpoints_.lineBreakpoint(session_.currentFile, line) || !core_.moveTo(StepStatus::Stopped)) {
        return Outcome::Continue;
      }
      atBreakpoint = true;
    }
  }
  session_.status = Status::Break;
  Breakpoint* hit = nullptr;
  if (session_.reason.breakpoint != 0) {
    // A call, exception or error breakpoint's stop.
    hit = breakpoints_.find(session_.reason.breakpoint);
    if (hit) {
      ++hit->hits;
      if (hit->temporary) hit->enabled = false;
      functionBreakpointsChanged();
    }
  } else if (atBreakpoint) {
    hit = breakpoints_.lineBreakpoint(session_.currentFile, line);
    if (hit) {
      const std::int64_t passes = core_.passesOf(hit->file, hit->line);
      hit->hits = passes > 0 ? passes : hit->hits + 1;
      if (hit->temporary) {
        hit->enabled = false;
        pushBreakpoints(hit->file);
      }
    }
  }
  session_.returnValue = session_.reason.returnValue;
  answerPending(hit);
  const Outcome o = obey(kBreak);
  session_.returnValue = nullptr;  // the value lives only while the script stands at its return
  return o;
}

Outcome FrontEnd::obeyWhileRunning() { return obey(kRunning); }

bool FrontEnd::resolve(Breakpoint& b) {
  if (!session_.resolvedBreakpoints || b.resolved || !b.isLine()) return false;
  std::vector<CodeRange> code;
  core_.codeRanges(b.file, code);
  const std::optional<std::int32_t> line = resolveLine(code, b.line);
  if (!line) return false;
  b.line = *line;
  b.resolved = true;
  if (session_.notifyOk) {
    XmlNode n("notify");
    n.attr("xmlns", kNamespace).attr("xmlns:xdebug", kXdebugNamespace).attr("name", "breakpoint_resolved");
    n.adopt(breakpointNode(b, true));
    send(n);
  }
  return true;
}

void FrontEnd::fileCompiled(std::string_view name) {
  if (!session_.resolvedBreakpoints) return;
  const std::string file = core_.realPathOf(std::string(name));
  bool moved = false;
  for (const auto& [id, b] : breakpoints_.all()) {
    if (b.isLine() && b.file == file && !b.resolved) {
      moved = resolve(*breakpoints_.find(id)) || moved;
    }
  }
  if (moved) pushBreakpoints(file);
}

bool FrontEnd::stopsAt(const ScriptError& error) {
  const std::vector<std::string> names = {std::string(phpErrorName(error.type))};
  const Breakpoint* b = breakpoints_.exceptionBreakpoint(names);
  if (!b) return false;
  session_.reason = {b->id, names.front(), std::to_string(error.type), std::string(error.message), {}};
  return true;
}

bool FrontEnd::stopsAt(const FunctionEvent& event) {
  if (event.kind == FunctionEvent::Kind::Call) {
    const std::vector<Breakpoint*> hits =
        breakpoints_.functionBreakpoints(Breakpoint::Type::Call, event.function, event.className);
    if (hits.empty()) return false;
    session_.reason = {hits.front()->id, {}, {}, {}, {}};
    return true;
  }
  if (event.kind == FunctionEvent::Kind::Return) {
    const std::vector<Breakpoint*> hits =
        breakpoints_.functionBreakpoints(Breakpoint::Type::Return, event.function, event.className);
    // A step with breakpoint_include_return_value stops at a return of a value too.
    if (hits.empty() && !(session_.includeReturnValue && event.stepEnds && !event.implicit)) return false;
    session_.reason = {hits.empty() ? 0 : hits.front()->id, {}, {}, {}, event.returnValue, event.implicit};
    return true;
  }
  if (!event.classes || event.classes->empty()) return false;
  const Breakpoint* b = breakpoints_.exceptionBreakpoint(*event.classes);
  if (!b) return false;
  session_.reason = {b->id, event.classes->front(), event.code, std::string(event.message), {}};
  return true;
}

bool FrontEnd::endAsked() {
  conn_.fill();
  return conn_.holdsCommandNamed("stop");
}

void FrontEnd::errorRaised(const ScriptError& error, bool) {
  if (!session_.notifyOk || !conn_.connected()) return;
  XmlNode n("notify");
  n.attr("xmlns", kNamespace).attr("xmlns:xdebug", kXdebugNamespace).attr("name", "error");
  XmlNode& m = n.child("xdebug:message");
  m.attr("filename", uriOf(core_.realPathOf(std::string(error.file))));
  m.attr("lineno", error.line);
  m.attr("type", phpErrorName(error.type));
  m.attr("code", error.type);
  m.text(errorMessageText(error.message));
  send(n);
}

void FrontEnd::close() {
  if (!conn_.connected()) return;
  if (session_.status == Status::Starting || session_.status == Status::Break ||
      session_.status == Status::Running) {
    session_.status = Status::Stopping;
    if (session_.pendingCommand.empty()) {
      // The script ended with no command waiting: say so all the same.
      session_.pendingCommand = "run";
    }
    answerPending(nullptr);
    std::string line;
    while (session_.status == Status::Stopping && conn_.connected()) {
      if (conn_.next(line, true) != Connection::Read::Command) break;
      const Next next = dispatch(line);
      if (next == Next::End || next == Next::Detach) break;
    }
  }
  conn_.close();
}

void FrontEnd::sendOutput(std::string_view bytes) {
  XmlNode s("stream");
  s.attr("xmlns", kNamespace).attr("xmlns:xdebug", kXdebugNamespace).attr("type", "stdout");
  s.attr("encoding", "base64");
  s.text(base64Encode(bytes));
  send(s);
}

void FrontEnd::notifyUser(Value& value) {
  if (!conn_.connected() || !session_.notifyOk) return;
  XmlNode n("notify");
  n.attr("xmlns", kNamespace).attr("xmlns:xdebug", kXdebugNamespace).attr("name", "user");
  // Where xdebug_notify() was called: the script's frame at hand.
  std::vector<Frame> frames;
  core_.collectFrames(frames, 1, kFrameCountLimit);
  const std::string file = frames.empty() ? session_.currentFile : core_.realPathOf(frames[0].file);
  n.child("xdebug:location")
      .attr("filename", uriOf(file))
      .attr("lineno", frames.empty() ? session_.currentLine : frames[0].line);
  n.adopt(propertyNode(value, {}, {}, session_.options));
  send(n);
}

// --- breakpoints --------------------------------------------------------------

void FrontEnd::pushBreakpoints(const std::string& file) {
  const FileId id = core_.fileAt(file);
  const std::vector<std::int32_t> lines = breakpoints_.linesOf(file);
  // Every line that had a condition loses it first; the table gives them back.
  for (const auto& [bid, b] : breakpoints_.all()) {
    if (b.isLine() && b.file == file) core_.setCondition(id, b.line, {}, {});
  }
  for (const auto& [bid, b] : breakpoints_.all()) {
    if (b.enabled && b.isLine() && b.file == file)
      core_.setCondition(id, b.line, b.hitsForCore(), b.expression);
  }
  core_.setBreakpoints(id, lines);
}

std::string FrontEnd::commandFile(const Command& c) const {
  if (c.has('f')) return resolvePath(pathOfUri(c['f']));
  return session_.currentFile;
}

FrontEnd::Next FrontEnd::breakpointSet(const Command& c, XmlNode& r) {
  const std::optional<Breakpoint::Type> type = c.has('t') ? breakpointTypeNamed(c['t']) : std::nullopt;
  if (!type) {
    failed_ = c.has('t') && c['t'] == "watch" ? Error::BreakpointTypeUnsupported : Error::InvalidArguments;
    return Next::ReadOn;
  }
  Breakpoint b;
  b.type = *type;
  if (c.has('s')) {
    if (c['s'] != "enabled" && c['s'] != "disabled") {
      failed_ = Error::BreakpointInvalidState;
      return Next::ReadOn;
    }
    b.enabled = c['s'] == "enabled";
  }
  if (c.has('h')) b.hitValue = static_cast<std::int32_t>(integerOption(c['h']).value_or(0));
  if (c.has('o')) {
    if (c['o'] != ">=" && c['o'] != "==" && c['o'] != "%") {
      failed_ = Error::InvalidArguments;
      return Next::ReadOn;
    }
    b.hitCondition = c['o'];
  }
  b.temporary = c.has('r') && integerOption(c['r']).value_or(0) != 0;
  if (c.has('-')) {
    const std::optional<std::string> data = base64Decode(c['-']);
    if (!data) {
      failed_ = Error::InvalidArguments;
      return Next::ReadOn;
    }
    b.expression = *data;
  }
  switch (b.type) {
    case Breakpoint::Type::Line:
    case Breakpoint::Type::Conditional: {
      const std::optional<long long> line = c.has('n') ? integerOption(c['n']) : std::nullopt;
      if (!line) {
        failed_ = Error::InvalidArguments;
        return Next::ReadOn;
      }
      if (*line <= 0 || *line > INT32_MAX) {
        failed_ = Error::BreakpointInvalidLine;
        return Next::ReadOn;
      }
      b.line = static_cast<std::int32_t>(*line);
      b.file = commandFile(c);
      if (b.file.empty()) {
        failed_ = Error::StackDepthInvalid;
        return Next::ReadOn;
      }
      break;
    }
    case Breakpoint::Type::Call:
    case Breakpoint::Type::Return:
      if (!c.has('m')) {
        failed_ = Error::InvalidArguments;
        return Next::ReadOn;
      }
      b.function = c['m'];
      b.className = c['a'];
      break;
    case Breakpoint::Type::Exception:
      if (!c.has('x')) {
        failed_ = Error::InvalidArguments;
        return Next::ReadOn;
      }
      b.exception = c['x'];
      break;
  }
  if (!breakpoints_.add(b)) {
    failed_ = Error::BreakpointNotSet;
    return Next::ReadOn;
  }
  if (b.isLine()) {
    Breakpoint* added = breakpoints_.find(b.id);
    if (added && resolve(*added)) b = *added;
    pushBreakpoints(b.file);
  } else if (session_.resolvedBreakpoints) {
    // Function and exception breakpoints need no code to be resolved.
    if (Breakpoint* added = breakpoints_.find(b.id)) added->resolved = b.resolved = true;
  }
  functionBreakpointsChanged();
  if (c.has('s')) r.attr("state", b.enabled ? "enabled" : "disabled");
  if (session_.resolvedBreakpoints) r.attr("resolved", b.resolved ? "resolved" : "unresolved");
  r.attr("id", b.id);
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::breakpointGet(const Command& c, XmlNode& r) {
  const std::optional<long long> id = c.has('d') ? integerOption(c['d']) : std::nullopt;
  Breakpoint* b = id ? breakpoints_.find(*id) : nullptr;
  if (!id) {
    failed_ = Error::InvalidArguments;
  } else if (!b) {
    failed_ = Error::NoSuchBreakpoint;
  } else {
    r.adopt(breakpointNode(*b, session_.resolvedBreakpoints));
  }
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::breakpointUpdate(const Command& c, XmlNode& r) {
  const std::optional<long long> id = c.has('d') ? integerOption(c['d']) : std::nullopt;
  Breakpoint* b = id ? breakpoints_.find(*id) : nullptr;
  if (!id) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  if (!b) {
    failed_ = Error::NoSuchBreakpoint;
    return Next::ReadOn;
  }
  if (c.has('s')) {
    if (c['s'] != "enabled" && c['s'] != "disabled") {
      failed_ = Error::BreakpointInvalidState;
      return Next::ReadOn;
    }
    b->enabled = c['s'] == "enabled";
  }
  if (c.has('n') && b->isLine()) {
    const std::optional<long long> line = integerOption(c['n']);
    if (!line || *line <= 0 || *line > INT32_MAX) {
      failed_ = Error::BreakpointInvalidLine;
      return Next::ReadOn;
    }
    b->line = static_cast<std::int32_t>(*line);
  }
  if (c.has('h')) b->hitValue = static_cast<std::int32_t>(integerOption(c['h']).value_or(0));
  if (c.has('o')) {
    if (c['o'] != ">=" && c['o'] != "==" && c['o'] != "%") {
      failed_ = Error::InvalidArguments;
      return Next::ReadOn;
    }
    b->hitCondition = c['o'];
  }
  if (b->isLine()) pushBreakpoints(b->file);
  functionBreakpointsChanged();
  r.adopt(breakpointNode(*b, session_.resolvedBreakpoints));
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::breakpointRemove(const Command& c, XmlNode& r) {
  const std::optional<long long> id = c.has('d') ? integerOption(c['d']) : std::nullopt;
  Breakpoint* b = id ? breakpoints_.find(*id) : nullptr;
  if (!id) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  if (!b) {
    failed_ = Error::NoSuchBreakpoint;
    return Next::ReadOn;
  }
  r.adopt(breakpointNode(*b, session_.resolvedBreakpoints));
  const Breakpoint removed = *b;
  breakpoints_.remove(*id);
  if (removed.isLine()) pushBreakpoints(removed.file);
  functionBreakpointsChanged();
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::breakpointList(const Command&, XmlNode& r) {
  for (const auto& [id, b] : breakpoints_.all()) r.adopt(breakpointNode(b, session_.resolvedBreakpoints));
  return Next::ReadOn;
}

void FrontEnd::functionBreakpointsChanged() {
  // breakpoint_include_return_value stops steps at returns too.
  core_.watchFunctions(breakpoints_.any(Breakpoint::Type::Call),
                       breakpoints_.any(Breakpoint::Type::Return) || session_.includeReturnValue,
                       breakpoints_.any(Breakpoint::Type::Exception));
}

// --- running ------------------------------------------------------------------

FrontEnd::Next FrontEnd::status(const Command&, XmlNode& r) {
  r.attr("status", statusName(session_.status)).attr("reason", "ok");
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::run(const Command&, XmlNode&) {
  core_.run();
  return Next::Resume;
}

FrontEnd::Next FrontEnd::stepInto(const Command&, XmlNode&) {
  core_.stepInto();
  return Next::Resume;
}

FrontEnd::Next FrontEnd::stepOver(const Command&, XmlNode&) {
  // Before the first statement there is nothing to step over.
  if (session_.status == Status::Starting) {
    core_.stepInto();
  } else {
    core_.stepOver();
  }
  return Next::Resume;
}

FrontEnd::Next FrontEnd::stepOut(const Command&, XmlNode&) {
  if (session_.status == Status::Starting) {
    core_.run();
  } else {
    core_.stepOut();
  }
  return Next::Resume;
}

FrontEnd::Next FrontEnd::stop(const Command&, XmlNode& r) {
  session_.status = Status::Stopped;
  r.attr("status", "stopped").attr("reason", "ok");
  return Next::End;
}

FrontEnd::Next FrontEnd::detach(const Command&, XmlNode& r) {
  const bool ended = session_.status == Status::Stopping;
  r.attr("status", ended ? "stopping" : "stopping").attr("reason", "ok");
  session_.status = Status::Detached;
  return Next::Detach;
}

FrontEnd::Next FrontEnd::pause(const Command&, XmlNode& r) {
  core_.pause();
  r.attr("success", "1");
  return Next::ReadOn;
}

// --- features -----------------------------------------------------------------

FrontEnd::Next FrontEnd::featureGet(const Command& c, XmlNode& r) {
  if (!c.has('n')) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  const std::string& n = c['n'];
  r.attr("feature_name", n);
  std::string value;
  bool supported = true;
  const PropertyOptions& o = session_.options;
  if (n == "breakpoint_details") {
    value = session_.breakpointDetails ? "1" : "0";
  } else if (n == "breakpoint_include_return_value") {
    value = session_.includeReturnValue ? "1" : "0";
  } else if (n == "breakpoint_languages") {
    supported = false;
  } else if (n == "breakpoint_types") {
    value = "line conditional call return exception";
  } else if (n == "data_encoding") {
    value = "base64";
  } else if (n == "encoding") {
    value = "iso-8859-1";
  } else if (n == "extended_properties") {
    value = o.extendedProperties ? "1" : "0";
  } else if (n == "language_name") {
    value = "PHP";
  } else if (n == "language_supports_threads") {
    value = "0";
  } else if (n == "language_version") {
    value = init_.languageVersion;
  } else if (n == "max_children") {
    value = std::to_string(o.maxChildren);
  } else if (n == "max_data") {
    value = std::to_string(o.maxData);
  } else if (n == "max_depth") {
    value = std::to_string(o.maxDepth);
  } else if (n == "multiple_sessions") {
    value = "0";
  } else if (n == "notify_ok") {
    value = session_.notifyOk ? "1" : "0";
  } else if (n == "protocol_version") {
    value = "1";
  } else if (n == "resolved_breakpoints") {
    value = session_.resolvedBreakpoints ? "1" : "0";
  } else if (n == "show_hidden") {
    value = session_.showHidden ? "1" : "0";
  } else if (n == "supported_encodings") {
    value = "iso-8859-1";
  } else if (n == "supports_async") {
    value = "1";
  } else if (n == "supports_postmortem") {
    value = "1";
  } else if (lookUp(n)) {
    // A command's name: supported.
    value = "1";
  } else {
    supported = false;
    value = "0";
  }
  r.attr("supported", supported ? "1" : "0");
  if (!value.empty() || supported) r.text(value);
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::featureSet(const Command& c, XmlNode& r) {
  if (!c.has('n') || !c.has('v')) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  const std::string& n = c['n'];
  const std::string& v = c['v'];
  const bool on = integerOption(v).value_or(0) != 0;
  PropertyOptions& o = session_.options;
  auto count = [&](std::size_t& target) {
    const std::optional<long long> value = integerOption(v);
    if (!value || *value < 0) return false;
    target = static_cast<std::size_t>(*value);
    return true;
  };
  bool ok = true;
  if (n == "breakpoint_details") {
    session_.breakpointDetails = on;
  } else if (n == "breakpoint_include_return_value") {
    session_.includeReturnValue = on;
    functionBreakpointsChanged();
  } else if (n == "encoding") {
    ok = v == "iso-8859-1";
    if (!ok) {
      failed_ = Error::EncodingNotSupported;
      return Next::ReadOn;
    }
  } else if (n == "extended_properties") {
    o.extendedProperties = on;
  } else if (n == "max_children") {
    ok = count(o.maxChildren);
    if (ok && o.maxChildren == 0) o.maxChildren = 1;
  } else if (n == "max_data") {
    ok = count(o.maxData);
  } else if (n == "max_depth") {
    ok = count(o.maxDepth);
  } else if (n == "multiple_sessions") {
  } else if (n == "notify_ok") {
    session_.notifyOk = on;
  } else if (n == "resolved_breakpoints") {
    session_.resolvedBreakpoints = on;
  } else if (n == "show_hidden") {
    session_.showHidden = on;
  } else {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  if (!ok) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  r.attr("feature", n).attr("success", "1");
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::executableLines(const Command& c, XmlNode& r) {
  // The lines of the frame's function that hold statements.
  std::vector<Frame> frames;
  const std::size_t depth = selectedDepth(c);
  core_.collectFrames(frames, depth + 1, kFrameCountLimit);
  if (depth >= frames.size()) {
    failed_ = Error::StackDepthInvalid;
    return Next::ReadOn;
  }
  const Frame& f = frames[depth];
  std::vector<CodeRange> ranges;
  core_.codeRanges(core_.realPathOf(f.file), ranges);
  XmlNode& lines = r.child("xdebug:lines");
  for (const CodeRange& range : ranges) {
    if (range.start != f.startLine || range.end != f.endLine) continue;
    for (const std::int32_t line : range.lines) lines.child("xdebug:line").attr("lineno", line);
    break;
  }
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::typemapGet(const Command&, XmlNode& r) {
  r.attr("xmlns:xsi", "http://www.w3.org/2001/XMLSchema-instance");
  r.attr("xmlns:xsd", "http://www.w3.org/2001/XMLSchema");
  struct Map {
    const char* type;
    const char* name;
    const char* schema;
  };
  static constexpr Map kMaps[] = {
      {"bool", "bool", "xsd:boolean"},    {"int", "int", "xsd:decimal"},     {"float", "float", "xsd:double"},
      {"string", "string", "xsd:string"}, {"null", "null", nullptr},         {"hash", "array", nullptr},
      {"object", "object", nullptr},      {"resource", "resource", nullptr},
  };
  for (const Map& m : kMaps) {
    XmlNode& node = r.child("map");
    node.attr("type", m.type).attr("name", m.name);
    if (m.schema) node.attr("xsi:type", m.schema);
  }
  return Next::ReadOn;
}

// --- the stack and the values -------------------------------------------------

std::size_t FrontEnd::selectedDepth(const Command& c) {
  return c.has('d') ? static_cast<std::size_t>(integerOption(c['d']).value_or(0)) : 0;
}

bool FrontEnd::selectDepth(const Command& c) {
  const std::optional<long long> depth = c.has('d') ? integerOption(c['d']) : 0LL;
  if (!depth || *depth < 0 || !core_.selectFrame(static_cast<std::size_t>(*depth))) {
    failed_ = Error::StackDepthInvalid;
    return false;
  }
  return true;
}

FrontEnd::Next FrontEnd::stackDepth(const Command&, XmlNode& r) {
  std::vector<Frame> frames;
  // Before the script's first statement there is no frame yet.
  const std::size_t depth = framesKnown() ? core_.collectFrames(frames, 0, kFrameCountLimit) : 0;
  r.attr("depth", static_cast<std::int64_t>(depth));
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::stackGet(const Command& c, XmlNode& r) {
  std::vector<Frame> frames;
  // Before the script's first statement there is no frame yet.
  if (framesKnown()) core_.collectFrames(frames, kFrameLimit, kFrameCountLimit);
  std::optional<long long> only;
  if (c.has('d')) {
    only = integerOption(c['d']);
    if (!only || *only < 0 || static_cast<std::size_t>(*only) >= frames.size()) {
      failed_ = Error::StackDepthInvalid;
      return Next::ReadOn;
    }
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (only && static_cast<std::size_t>(*only) != i) continue;
    const Frame& f = frames[i];
    XmlNode& s = r.child("stack");
    // A method called on an object is Class->method, a static one Class::method.
    std::string where = f.function;
    if (const std::size_t colons = where.find("::"); f.onObject && colons != std::string::npos) {
      where.replace(colons, 2, "->");
    }
    // An anonymous class and a closure by where they are written, as Xdebug names them.
    if (f.anonymousClassStart > 0) {
      if (const std::size_t at = where.find("@anonymous"); at != std::string::npos) {
        const std::size_t end = where.find(f.onObject ? "->" : "::", at);
        where.replace(0, end == std::string::npos ? where.size() : end,
                      "{anonymous-class:" + core_.realPathOf(f.file) + ":" +
                          std::to_string(f.anonymousClassStart) + "-" + std::to_string(f.anonymousClassEnd) +
                          "}");
      }
    }
    if (where == proto::kClosureFunction) {
      where = "{closure:" + core_.realPathOf(f.file) + ":" + std::to_string(f.startLine) + "-" +
              std::to_string(f.endLine) + "}";
    }
    s.attr("where", where);
    s.attr("level", static_cast<std::int64_t>(i));
    s.attr("type", isEvaluatedCode(f.file) ? "eval" : "file");
    s.attr("filename", uriOf(core_.realPathOf(f.file)));
    // At a return the returning function stands where its caller does, as Xdebug shows it.
    s.attr("lineno", i == 0 && session_.returnValue ? session_.currentLine : f.line);
  }
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::contextNames(const Command&, XmlNode& r) {
  for (std::size_t i = 0; i < kContexts.size(); ++i) {
    r.child("context").attr("name", kContexts[i]).attr("id", static_cast<std::int64_t>(i));
  }
  return Next::ReadOn;
}

namespace {

// -m, when given, is a size: a negative or unreadable one is a bad argument.
bool maxDataValid(const Command& c) {
  if (!c.has('m')) return true;
  const std::optional<long long> m = integerOption(c['m']);
  return m && *m >= 0;
}

}  // namespace

PropertyOptions FrontEnd::optionsFor(const Command& c) const {
  PropertyOptions o = session_.options;
  if (c.has('m')) {
    if (const std::optional<long long> m = integerOption(c['m']); m && *m >= 0)
      o.maxData = static_cast<std::size_t>(*m);
  }
  return o;
}

FrontEnd::Next FrontEnd::contextGet(const Command& c, XmlNode& r) {
  const std::optional<long long> context = c.has('c') ? integerOption(c['c']) : 0LL;
  if (!context || *context < 0 || *context >= static_cast<long long>(kContexts.size())) {
    failed_ = Error::ContextInvalid;
    return Next::ReadOn;
  }
  if (!selectDepth(c)) return Next::ReadOn;
  r.attr("context", *context);
  const PropertyOptions options = optionsFor(c);
  if (*context == 0 && session_.returnValue && session_.includeReturnValue && c['d'].empty()) {
    // At a return: the returning function's frame shows the value it returns.
    std::unique_ptr<Value> v = session_.returnValue();
    XmlNode p = propertyNode(*v, kReturnValueName, kReturnValueName, options);
    p.attr("facet", "readonly return_value virtual");
    r.adopt(std::move(p));
  } else if (*context == 0) {
    std::vector<std::string> names;
    core_.collectVariables(names);
    // Sorted by name, each once, as Xdebug lists them.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    for (const std::string& name : names) {
      if (name == "this") continue;
      std::unique_ptr<Value> v = core_.read(variable(name));
      const std::string full = "$" + name;
      r.adopt(propertyNode(*v, full, full, options));
    }
    std::unique_ptr<Value> self = core_.read(variable("this"));
    if (self->typeName() == "object") r.adopt(propertyNode(*self, "$this", "$this", options));
    // A static method's frame shows its class's static properties as "::",
    // each listed as a variable of the frame.
    if (std::unique_ptr<Value> statics = frameStatics(selectedDepth(c), true)) {
      XmlNode holder("property");
      holder.attr("name", "::").attr("fullname", "::").attr("type", "object");
      holder.attr("classname", statics->className());
      const std::size_t count = statics->staticMemberCount();
      holder.attr("children", count > 0 ? "1" : "0");
      holder.attr("numchildren", static_cast<std::int64_t>(count));
      Member m;
      while (statics->nextStaticMember(m)) {
        const std::string full = "::" + memberName(m);
        XmlNode child = propertyNode(*m.value, full, full, options);
        addMemberFacet(child, m);
        holder.adopt(std::move(child));
      }
      r.adopt(std::move(holder));
    }
  } else if (*context == 1) {
    // The global scope's variables, the superglobals among them.
    std::vector<std::string> names;
    core_.collectGlobals(names);
    for (const std::string& g : names) {
      Watch w = variable(g);
      w.global = true;
      std::unique_ptr<Value> v = core_.read(w);
      if (v->typeName() == "uninitialized") continue;
      const std::string full = variableExpression(g);
      r.adopt(propertyNode(*v, full, full, options));
    }
  } else {
    std::vector<Member> constants;
    core_.collectConstants(constants);
    for (Member& m : constants) {
      XmlNode p = propertyNode(*m.value, m.name, m.name, options);
      const std::string* kind = p.attribute("facet");
      p.attr("facet", kind ? *kind + " constant" : std::string("constant"));
      r.adopt(std::move(p));
    }
  }
  core_.selectFrame(0);
  return Next::ReadOn;
}

std::unique_ptr<Value> FrontEnd::frameStatics(std::size_t depth, bool staticCallOnly) {
  std::vector<Frame> frames;
  core_.collectFrames(frames, depth + 1, kFrameCountLimit);
  if (depth >= frames.size() || (staticCallOnly && frames[depth].onObject)) return nullptr;
  const std::string& where = frames[depth].function;
  const std::size_t colons = where.find("::");
  if (colons == std::string::npos) return nullptr;
  return core_.classStatics(where.substr(0, colons));
}

std::unique_ptr<Value> FrontEnd::readProperty(std::string_view name, int context, std::size_t depth) {
  if (context == 2) {
    std::vector<Member> constants;
    core_.collectConstants(constants);
    for (Member& m : constants) {
      if (m.name == name) return std::move(m.value);
    }
    return nullptr;
  }
  const std::optional<PropertyPath> path = parsePropertyName(name);
  if (!path) return nullptr;
  std::unique_ptr<Value> v;
  if (path->variable.empty()) {
    // "::name": the frame's class's statics hold the first step.
    if (context != 0 || path->steps.empty() || path->steps[0].kind != PathStep::Kind::Static) return nullptr;
    v = frameStatics(depth, false);
    if (!v) return nullptr;
  } else if (path->variable == kReturnValueName.substr(1) && session_.returnValue) {
    v = session_.returnValue();
  } else {
    Watch root = variable(path->variable);
    root.global = context == 1;
    v = core_.read(root);
  }
  // A variable without a value is no property to get.
  if (v->typeName() == "uninitialized") return nullptr;
  if (path->variable == "this" && v->typeName() != "object") return nullptr;
  for (const PathStep& step : path->steps) {
    const std::string_view type = v->typeName();
    const bool object = type == "object";
    if (step.kind == PathStep::Kind::Element ? type != "array" : !object) return nullptr;
    Member m;
    bool found = false;
    if (step.kind == PathStep::Kind::Static) {
      while (!found && v->nextStaticMember(m))
        found = m.name == step.key && m.declaringClass == step.declaringClass;
      if (!found) return nullptr;
      v = std::move(m.value);
      continue;
    }
    if (object) v->preferDebugView();
    while (v->nextMember(m)) {
      if (step.kind == PathStep::Kind::Property) {
        // "a" is the object's own, "*Foo*a" the one Foo declared private.
        found = m.name == step.key && m.declaringClass == step.declaringClass;
      } else if (step.stringKey) {
        found = m.stringKey ? m.name == step.key : std::to_string(m.index) == step.key;
      } else {
        found = m.stringKey ? m.name == std::to_string(step.index) : m.index == step.index;
      }
      if (found) break;
    }
    if (!found) return nullptr;
    v = std::move(m.value);
  }
  return v;
}

FrontEnd::Next FrontEnd::propertyGet(const Command& c, XmlNode& r) {
  if (!c.has('n') || !maxDataValid(c)) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  const std::optional<long long> context = c.has('c') ? integerOption(c['c']) : 0LL;
  if (!context || *context < 0 || *context >= static_cast<long long>(kContexts.size())) {
    failed_ = Error::ContextInvalid;
    return Next::ReadOn;
  }
  if (!selectDepth(c)) return Next::ReadOn;
  // "$o::" names the object (whose listing shows its statics first).
  std::string name = c['n'];
  if (name.size() > 2 && name.ends_with("::")) name.resize(name.size() - 2);
  std::unique_ptr<Value> v = readProperty(name, static_cast<int>(*context), selectedDepth(c));
  if (!v) {
    failed_ = Error::CannotGetProperty;
    core_.selectFrame(0);
    return Next::ReadOn;
  }
  const std::optional<long long> page = c.has('p') ? integerOption(c['p']) : 0LL;
  const PropertyOptions options = optionsFor(c);
  // A variable's name without its "$" is answered with it.
  if (*context != 2 && !name.empty() && name[0] != '$' && !name.starts_with("::")) name.insert(0, "$");
  XmlNode p = propertyNode(*v, name, name, options, page && *page > 0 ? static_cast<std::size_t>(*page) : 0);
  if (*context == 2) {
    const std::string* kind = p.attribute("facet");
    p.attr("facet", kind ? *kind + " constant" : std::string("constant"));
  }
  r.adopt(std::move(p));
  core_.selectFrame(0);
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::propertyValue(const Command& c, XmlNode& r) {
  if (!c.has('n') || !maxDataValid(c)) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  const std::optional<long long> context = c.has('c') ? integerOption(c['c']) : 0LL;
  if (!context || *context < 0 || *context >= static_cast<long long>(kContexts.size())) {
    failed_ = Error::ContextInvalid;
    return Next::ReadOn;
  }
  if (!selectDepth(c)) return Next::ReadOn;
  std::unique_ptr<Value> v = readProperty(c['n'], static_cast<int>(*context), selectedDepth(c));
  core_.selectFrame(0);
  if (!v) {
    failed_ = Error::CannotGetProperty;
    return Next::ReadOn;
  }
  const PropertyOptions options = optionsFor(c);
  XmlNode p = propertyNode(*v, {}, {}, options, 0, options.maxDepth);  // no members
  if (const std::string* t = p.attribute("type")) r.attr("type", *t);
  if (const std::string* cls = p.attribute("classname")) r.attr("classname", *cls);
  if (v->typeName() == "string") {
    const std::string text = valueText(*v, options);
    r.attr("size", static_cast<std::int64_t>(v->text(SIZE_MAX).size()));
    r.attr("encoding", "base64");
    r.text(base64Encode(text));
  } else {
    const std::string text = valueText(*v, options);
    if (!text.empty()) r.text(text);
  }
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::propertySet(const Command& c, XmlNode& r) {
  if (!c.has('n') || !c.has('-')) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  const std::optional<std::string> value = base64Decode(c['-']);
  if (!value) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  if (!selectDepth(c)) return Next::ReadOn;
  std::string code = c['n'] + " = ";
  // The value is PHP code, its result cast to the type -t names, as
  // Xdebug does it ("true" as a string is "1").
  const std::string& type = c['t'];
  if (type == "bool" || type == "int" || type == "float" || type == "string") {
    code += "(" + type + ") (" + *value + ")";
  } else {
    code += "(" + *value + ")";
  }
  // Compiled first, so that code that does not compile is refused
  // without running anything; an assignment that throws (a readonly
  // property, a typed one) did not succeed.
  const Evaluated check = core_.evaluate("function () { " + code + "; }");
  bool ok = check.value != nullptr;
  if (ok) {
    const Evaluated done = core_.evaluate(code);
    ok = done.end == EvaluationEnd::Finished && done.value && !done.failed;
  }
  core_.selectFrame(0);
  r.attr("success", ok ? "1" : "0");
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::eval(const Command& c, XmlNode& r) {
  if (!c.has('-')) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  const std::optional<std::string> expression = base64Decode(c['-']);
  if (!expression) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  if (!selectDepth(c)) return Next::ReadOn;
  Evaluated e = core_.evaluate(*expression);
  core_.selectFrame(0);
  if (e.end == EvaluationEnd::EndRequested) {
    session_.status = Status::Stopped;
    return Next::End;
  }
  if (!e.value || e.failed) {
    failed_ = Error::EvaluatingCode;
    return Next::ReadOn;
  }
  const std::optional<long long> page = c.has('p') ? integerOption(c['p']) : 0LL;
  r.adopt(
      propertyNode(*e.value, {}, {}, optionsFor(c), page && *page > 0 ? static_cast<std::size_t>(*page) : 0));
  return Next::ReadOn;
}

std::string FrontEnd::uriOf(const std::string& path) {
  if (!isEvaluatedCode(path)) return uriOfPath(path);
  // Code from eval: dbgp://1, 2, ... in the order front ends first see it.
  auto it = std::find(evaluatedNames_.begin(), evaluatedNames_.end(), path);
  if (it == evaluatedNames_.end()) it = evaluatedNames_.insert(evaluatedNames_.end(), path);
  return std::string(kEvaluatedScheme) + std::to_string(it - evaluatedNames_.begin() + 1);
}

FrontEnd::Next FrontEnd::source(const Command& c, XmlNode& r) {
  std::istringstream evaluated;
  std::ifstream file;
  std::istream* in = &file;
  if (c.has('f') && c['f'].starts_with(kEvaluatedScheme)) {
    const std::optional<long long> n = integerOption(c['f'].substr(kEvaluatedScheme.size()));
    std::string text;
    if (!n || *n < 1 || static_cast<std::size_t>(*n) > evaluatedNames_.size() ||
        !core_.evaluatedSource(evaluatedNames_[static_cast<std::size_t>(*n - 1)], text)) {
      failed_ = Error::CannotOpenFile;
      return Next::ReadOn;
    }
    evaluated.str(std::move(text));
    in = &evaluated;
  } else {
    const std::string path = commandFile(c);
    if (!path.empty()) file.open(path, std::ios::binary);
    if (path.empty() || !file) {
      failed_ = Error::CannotOpenFile;
      return Next::ReadOn;
    }
  }
  const long long begin = c.has('b') ? integerOption(c['b']).value_or(1) : 1;
  const long long end = c.has('e') ? integerOption(c['e']).value_or(0) : 0;
  std::string out;
  std::string text;
  long long number = 0;
  while (std::getline(*in, text)) {
    ++number;
    if (number < begin) continue;
    if (end > 0 && number > end) break;
    out += text;
    if (!in->eof()) out += '\n';
    if (out.size() > kSourceLimit) {
      failed_ = Error::CannotOpenFile;
      return Next::ReadOn;
    }
  }
  // Lines past the end: none to send.
  r.attr("success", "1").attr("encoding", "base64");
  r.text(base64Encode(out));
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::stdoutMode(const Command& c, XmlNode& r) {
  const std::optional<long long> mode = c.has('c') ? integerOption(c['c']) : std::nullopt;
  if (!mode || *mode < 0 || *mode > 2) {
    failed_ = Error::InvalidArguments;
    return Next::ReadOn;
  }
  session_.stdoutMode = static_cast<OutputMode>(*mode);
  r.attr("success", "1");
  return Next::ReadOn;
}

FrontEnd::Next FrontEnd::stderrMode(const Command&, XmlNode& r) {
  // PHP writes no stream of its own to stderr that could be copied.
  r.attr("success", "0");
  return Next::ReadOn;
}

}  // namespace vantrel::dbgp
