#include "LineFrontEnd.h"

#include <array>
#include <cstdio>
#include <utility>

namespace vantrel {

namespace {

using K = proto::Command::Kind;
using When = LineFrontEnd::When;
using Phase = LineFrontEnd::Phase;

constexpr unsigned bits(When w) { return static_cast<unsigned>(w); }
constexpr unsigned bits(Phase p) { return static_cast<unsigned>(p); }
constexpr unsigned kAnyWait = bits(When::Stopped) | bits(When::Running) | bits(When::FileAnswer);
constexpr unsigned kProved = bits(Phase::Original) | bits(Phase::Fast);

// A verb as the log names it: the line's first word, at most 16 bytes.
std::string_view verbOf(std::string_view line) {
  line = line.substr(0, std::min(line.find(' '), std::size_t{16}));
  return line.empty() ? std::string_view("an empty line") : line;
}

std::string_view whenName(When w) {
  switch (w) {
    case When::Stopped: return "at a stop";
    case When::Running: return "while the script runs";
    case When::FileAnswer: return "while waiting for the answer to FILE";
  }
  return "";
}

// The watch of a variable by its name ("this": the frame's object).
Watch variable(std::string name) {
  Watch w;
  w.name = std::move(name);
  return w;
}

HitCondition hitsOf(proto::HitCount hits) {
  if (hits.count <= 0) return {};
  return {hits.every ? HitCondition::Kind::EveryNth : HitCondition::Kind::Nth, hits.count};
}

}  // namespace

std::span<const LineFrontEnd::CommandRule> LineFrontEnd::commandTable() {
  using L = LineFrontEnd;
  constexpr unsigned kStopped = bits(When::Stopped);
  constexpr unsigned kFast = bits(Phase::Fast);
  // DASM has no effect and AUTH belongs to the opening (which reads it
  // itself): they have no row, so they are dropped like unknown lines.
  static constexpr std::array<CommandRule, 16> kTable = {{
      {K::Go, kStopped, kProved, &L::run},
      {K::Over, kStopped, kProved, &L::stepOver},
      {K::Retn, kStopped, kFast, &L::stepOut},
      {K::Runt, kStopped, kFast, &L::runTo},
      {K::Step, kStopped, kProved, &L::stepInto},
      // Waiting for FILE's answer, STEP resumes; while running it ends the
      // read and has no effect.
      {K::Step, bits(When::Running) | bits(When::FileAnswer), kProved, &L::endWait},
      {K::Stop, kAnyWait, kProved, &L::stop},
      {K::Setb, kAnyWait, kProved, &L::breakpoints},
      {K::Brkf, kAnyWait, kFast, &L::fileBreakpoints},
      {K::Brkc, kAnyWait, kFast, &L::condition},
      {K::Fast, kAnyWait, bits(Phase::Original), &L::fast},
      {K::Frmv, kStopped, kFast, &L::frameVariables},
      {K::Memb, kStopped, kFast, &L::members},
      {K::Setw, kStopped, kProved, &L::watch},
      {K::Setv, kStopped, kProved, &L::setValue},
      {K::Dtch, kAnyWait, kFast, &L::detach},
  }};
  return kTable;
}

const LineFrontEnd::CommandRule* LineFrontEnd::admit(proto::Command::Kind kind, When when, Phase phase,
                                                     std::string_view* why) {
  bool known = false;
  bool phaseFits = false;
  for (const CommandRule& r : commandTable()) {
    if (r.kind != kind) continue;
    known = true;
    if ((r.phases & bits(phase)) == 0) continue;
    phaseFits = true;
    if ((r.when & bits(when)) != 0) return &r;
  }
  if (why) {
    if (!known) {
      *why = kind == K::Other ? "unknown" : kind == K::Auth ? "the opening is over" : "no effect";
    } else if (!phaseFits) {
      *why = phase == Phase::Unproven   ? "the session token is not proved"
             : phase == Phase::Original ? "only in the fast path"
                                        : "answered once";
    } else {
      *why = when == When::Stopped ? "not at a stop" : "only at a stop";
    }
  }
  return nullptr;
}

void LineFrontEnd::reset(int fd) {
  core_.reset(*this);
  conversation_ = Conversation{};
  report_.writeOut(false);
  if (!token_.empty()) conversation_.phase = Phase::Unproven;
  conn_.attach(fd);
}

void LineFrontEnd::setSessionToken(std::string token, int openingWaitMs) {
  token_ = std::move(token);
  openingWaitMs_ = openingWaitMs;
  conversation_.phase = token_.empty() ? Phase::Original : Phase::Unproven;
}

void LineFrontEnd::sendHello(std::string_view serverName, std::string_view phpVersion) {
  conn_.sendLine(proto::helloLine(serverName, phpVersion, proto::kMonitorVersion));
  conn_.flush();
  if (!token_.empty()) opening();
}

void LineFrontEnd::opening() {
  const std::optional<proto::FastOffer> offer = awaitFastOffer(conn_, openingWaitMs_);
  // An IDE without a challenge holds no token: it cannot prove one.
  const std::string challenge = offer && !offer->challenge.empty() ? randomChallenge() : std::string();
  if (challenge.empty()) {
    log_.write(LogLevel::Warning, {offer ? "the IDE's FAST carried no challenge" : "no FAST came in time",
                                   ", though the session has a token: the session is left"});
    core_.leaveSession();
    return;
  }
  answerFast(offer->version, challenge, hmacSha256Hex(token_, offer->challenge));
  const std::optional<std::string> proof = awaitAuthProof(conn_, openingWaitMs_);
  if (!proof || !provesToken(token_, challenge, *proof)) {
    log_.write(LogLevel::Warning,
               {proof ? "the IDE's AUTH did not prove the session token" : "no AUTH came in time",
                ": the session is left"});
    core_.leaveSession();
    return;
  }
  conversation_.phase = Phase::Fast;
}

void LineFrontEnd::answerFast(std::int32_t offered, std::string_view challenge, std::string_view proof) {
  conversation_.fastVersion = proto::agreedFastVersion(offered);
  report_.writeOut(pagedValues());
  conn_.sendLine(proto::fastAnswerLine(conversation_.fastVersion, challenge, proof));
  conn_.flush();
  conn_.useFastLines();
  // The current file's table becomes that file's breakpoints.
  conversation_.conditionFile = core_.keepBreakpointsByFile();
}

void LineFrontEnd::dropped(std::string_view line, std::string_view why, std::string_view where) const {
  log_.write(LogLevel::Info, {"dropped ", verbOf(line), ": ", why, where.empty() ? "" : " (", where,
                              where.empty() ? "" : ")"});
}

Outcome LineFrontEnd::obey(When when) {
  std::string line;
  for (;;) {
    if (when == When::Stopped && core_.status() != StepStatus::Stopped) return Outcome::Continue;
    if (conn_.readCommand(line, when != When::Running) == ReadResult::Nothing) {
      return when == When::Running ? Outcome::Continue : sessionOver();
    }
    const proto::Command c = proto::readCommand(line);
    std::string_view why;
    const CommandRule* rule = admit(c.kind, when, conversation_.phase, &why);
    if (!rule) {
      dropped(line, why, whenName(when));
      continue;
    }
    if (log_.enabled(LogLevel::Debug)) log_.write(LogLevel::Debug, {"obeying ", verbOf(line)});
    if (c.kind != K::Fast) conversation_.taken = true;
    switch ((this->*rule->handler)(c.argument, when)) {
      case Next::ReadOn: break;
      case Next::Done: return Outcome::Continue;
      case Next::End: return core_.end();
      case Next::Leave:
        log_.write(LogLevel::Info, {"the IDE let the script run: it runs on undebugged"});
        conn_.leave();
        return core_.lose(true);
    }
  }
}

Outcome LineFrontEnd::sessionOver() {
  if (conn_.left()) {
    log_.write(LogLevel::Warning, {"the session was left: the script runs on undebugged"});
  } else if (conn_.peerClosed() && !conversation_.taken) {
    // Closed before the IDE gave a single command: it refused the session
    // (another user's monitor, one without the token it asked for), which
    // is as if nobody had listened.
    log_.write(LogLevel::Info, {"the IDE closed the connection before its first command: the script runs "
                                "undebugged"});
    conn_.leave();  // the socket goes now, not at the request's end
    return core_.lose(true);
  } else if (conn_.connected() && !conn_.peerClosed()) {
    log_.write(LogLevel::Warning, {"a command line longer than the original protocol's ",
                                   std::to_string(proto::kMaxCommandLength), " characters: the script ends"});
  } else {
    log_.write(LogLevel::Info, {"the IDE closed the connection: the script ends"});
  }
  return core_.lose(conn_.left());
}

// --- the handlers -----------------------------------------------------------

LineFrontEnd::Next LineFrontEnd::run(std::string_view, When) {
  core_.run();
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::stepOver(std::string_view, When) {
  core_.stepOver();
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::stepOut(std::string_view, When) {
  core_.stepOut();
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::runTo(std::string_view argument, When) {
  proto::RunTo target;
  if (proto::readRunTo(argument, target)) {
    core_.runToLine(target.path, target.line);
  } else {
    dropped(proto::kRunt, "no line and path");
  }
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::stepInto(std::string_view, When) {
  core_.stepInto();
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::endWait(std::string_view, When) { return Next::Done; }

LineFrontEnd::Next LineFrontEnd::stop(std::string_view, When) { return Next::End; }

LineFrontEnd::Next LineFrontEnd::detach(std::string_view, When) { return Next::Leave; }

LineFrontEnd::Next LineFrontEnd::breakpoints(std::string_view argument, When when) {
  const bool forThisFile = setBreakpoints(argument);
  switch (when) {
    case When::Stopped: return Next::ReadOn;
    case When::Running: return Next::Done;
    // Waiting after FILE, a SETB for another file is the late answer to
    // an error's FILE line, not the answer awaited: keep waiting.
    case When::FileAnswer: return forThisFile ? Next::Done : Next::ReadOn;
  }
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::fileBreakpoints(std::string_view argument, When) {
  proto::PathBreakpoints b;
  if (!proto::readPathBreakpoints(argument, b)) {
    dropped(proto::kBrkf, "no path");
    return Next::ReadOn;
  }
  const FileId file = core_.fileAt(b.path);
  core_.setBreakpoints(file, std::move(b.lines));
  conversation_.conditionFile = file;
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::condition(std::string_view argument, When) {
  proto::BreakpointCondition c;
  if (!conversation_.conditionFile) {
    dropped(proto::kBrkc, "no breakpoints came before it");
  } else if (!proto::readCondition(argument, c)) {
    dropped(proto::kBrkc, "no line and hit count");
  } else {
    core_.setCondition(*conversation_.conditionFile, c.line, hitsOf(c.hits), c.condition);
  }
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::fast(std::string_view argument, When) {
  const proto::FastOffer offer = proto::readFastOffer(argument);
  if (!offer.valid) {
    dropped(proto::kFast, "no version");
    return Next::ReadOn;
  }
  answerFast(offer.version, {}, {});
  conversation_.phase = Phase::Fast;
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::frameVariables(std::string_view argument, When) {
  std::size_t index = 0;
  if (!proto::readFrameIndex(argument, index)) index = proto::kStackCountLimit;
  conn_.sendLine(proto::frameVariablesLine(index));
  if (core_.selectFrame(index)) {
    // Read from the engine's tables, as at a stop: no code runs.
    sendLocalsBlock();
    core_.selectFrame(0);
  }
  conn_.sendLine(proto::kEndf);
  conn_.sendLine(proto::kRedy);
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::members(std::string_view argument, When) {
  proto::MemberPage request;
  if (!pagedValues()) {
    dropped(proto::kMemb, "values by pages were not agreed");
    return Next::ReadOn;
  }
  if (!proto::readMemberPage(argument, request)) {
    dropped(proto::kMemb, "no frame, page and expression");
    return Next::ReadOn;
  }
  conn_.sendLine(proto::memberPageLine(request.frame, request.page, request.expression));
  std::size_t remaining = 0;
  ValuePath path;
  if (readValuePath(request.expression, path) && core_.selectFrame(request.frame)) {
    remaining = sendMembers(path, request.expression, request.page);
    core_.selectFrame(0);
  }
  conn_.sendLine(proto::endMembersLine(remaining));
  conn_.sendLine(proto::kRedy);
  return Next::ReadOn;
}

std::size_t LineFrontEnd::sendMembers(const ValuePath& path, std::string_view expression, std::size_t page) {
  // Read from the engine's tables, as at a stop: no code runs.
  std::unique_ptr<Value> value = core_.read(variable(path.variable));
  auto isContainer = [](const Value* v) {
    return v && (v->type() == Value::Type::Array || v->type() == Value::Type::Object);
  };
  for (const ValuePath::Step& step : path.steps) {
    if (!isContainer(value.get()) || step.property != (value->type() == Value::Type::Object)) return 0;
    Member m;
    bool found = false;
    while (!found && value->nextMember(m)) {
      found = step.property || step.stringKey ? m.stringKey && m.name == step.key
                                              : !m.stringKey && m.index == step.index;
    }
    if (!found) return 0;
    value = std::move(m.value);
  }
  if (!isContainer(value.get())) return 0;
  const bool array = value->type() == Value::Type::Array;
  Member m;
  std::size_t skipped = 0;
  const std::size_t first = page * proto::kMemberPageSize;
  while (skipped < first && value->nextMember(m)) ++skipped;
  if (skipped < first) return 0;
  std::size_t sent = 0;
  while (sent < proto::kMemberPageSize && value->nextMember(m)) {
    const std::string child = array ? elementExpression(expression, m.stringKey, m.name, m.index)
                                    : propertyExpression(expression, m.name);
    conn_.sendLine(proto::reportLine(proto::kMemv, expression, child, valueField(m.value.get(), true)));
    ++sent;
  }
  if (array) {
    const std::size_t count = value->elementCount();
    return count > first + sent ? count - first - sent : 0;
  }
  std::size_t remaining = 0;
  while (value->nextMember(m)) ++remaining;
  return remaining;
}

LineFrontEnd::Next LineFrontEnd::watch(std::string_view argument, When) {
  if (!sendWatch(argument)) return Next::End;
  conn_.sendLine(proto::kRedy);
  return Next::ReadOn;
}

LineFrontEnd::Next LineFrontEnd::setValue(std::string_view argument, When) {
  const std::size_t space = argument.find(' ');
  if (space == std::string_view::npos) {
    dropped(proto::kSetv, "no value");
    return Next::ReadOn;
  }
  // STOP came with the command: nothing runs.
  if (conn_.holdsLine(proto::kStop)) return Next::End;
  std::string code(argument);
  code[space] = '=';
  code += ';';
  return core_.execute(code) == EvaluationEnd::EndRequested ? Next::End : Next::ReadOn;
}

// --- commands ---------------------------------------------------------------

bool LineFrontEnd::setBreakpoints(std::string_view args) {
  proto::readBreakpoints(args, setb_);
  const bool forThisFile = !setb_.hasKey || (setb_.keyFits && setb_.key == core_.currentKey());
  if (!core_.breakpointsByFile()) {
    core_.setTable(forThisFile ? std::move(setb_.lines) : std::vector<std::int32_t>());
    return forThisFile;
  }
  std::optional<FileId> target;
  if (!setb_.hasKey) {
    target = core_.currentFileId();
  } else if (setb_.keyFits) {
    target = core_.fileOfKey(setb_.key);
  }
  if (target) core_.setBreakpoints(*target, std::move(setb_.lines));
  conversation_.conditionFile = std::move(target);
  return forThisFile;
}

bool LineFrontEnd::sendWatch(std::string_view expression) {
  // STOP came with the command: nothing is evaluated.
  if (conn_.holdsLine(proto::kStop)) return false;
  report_.begin();
  Evaluated e = core_.evaluate(expression);
  if (e.end == EvaluationEnd::EndRequested) return false;
  // From kWatchFailuresVersion the fast path says why an evaluation failed
  // (WTCF); an IDE that does not speak it gets the value, or a timed-out
  // one's text as its value.
  std::string failure;
  if (e.end == EvaluationEnd::TimedOut) {
    failure = timedOutText();
  } else if (e.value) {
    failure = e.failure;
  }
  if (watchFailures() && !failure.empty()) {
    conn_.sendLine(proto::watchFailedLine(expression, failure.substr(0, kErrorMessageLimit)));
  } else {
    if (e.end == EvaluationEnd::TimedOut) e.value = std::make_unique<TextValue>(failure);
    sendValue(proto::kWtch, expression, std::move(e.value));
  }
  conn_.sendLine(proto::kEndw);
  return true;
}

void LineFrontEnd::sendValue(std::string_view verb, std::string_view expression,
                             std::unique_ptr<Value> value) {
  report_.send(verb, expression, std::move(value));
}

void LineFrontEnd::sendRead(std::string_view verb, const Watch& watch) {
  sendValue(verb, watchExpression(watch), core_.read(watch));
}

std::string LineFrontEnd::timedOutText() const {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(core_.evaluationLimit().count()) / 1000.0);
  return std::string("Timed out after ") + seconds + " s";
}

std::string LineFrontEnd::failureText(const ConditionFailure& f) const {
  using F = ConditionFailure::Kind;
  switch (f.kind) {
    case F::None: break;
    case F::DoesNotCompile: return "The condition " + f.condition + " does not compile: " + f.detail;
    case F::TimedOut: return "The condition " + f.condition + " was abandoned: " + timedOutText();
    case F::Threw: return "The condition " + f.condition + " threw " + f.detail;
  }
  return {};
}

// --- the core's events ------------------------------------------------------

void LineFrontEnd::sendFile(std::string_view name) {
  conn_.sendLine(proto::fileLine(core_.currentKey(), resolvePath(name)));
}

Outcome LineFrontEnd::fileEntered(std::string_view name, std::uint32_t) {
  sendFile(name);
  conn_.sendLine(proto::kRedy);
  return obey(When::FileAnswer);
}

Outcome LineFrontEnd::stopped(std::int32_t line, const ConditionFailure& failure) {
  conn_.sendLine(proto::stmtLine(line));
  conn_.sendLine(proto::kBega);
  comparingStop_ = conversation_.fastVersion >= proto::kChangedOnlyVersion;
  stopLines_.clear();
  sameRun_ = 0;
  // With values by pages the IDE asks for members when it shows them.
  report_.begin(pagedValues() ? 0 : kReportDepthLimit);
  if (fastPath()) {
    if (failure.kind != ConditionFailure::Kind::None) {
      sendStopLine(proto::conditionFailedLine(line, failureText(failure)));
    }
    sendStack();
  }
  std::vector<Watch> watches;
  core_.collectWatches(watches);
  for (const Watch& w : watches) sendRead(proto::kAuto, w);
  // The locals and $this have bounds of their own: an array the automatic
  // watches have filled their block with still shows its elements there.
  sendLocalsBlock();
  if (comparingStop_) {
    endSameRun();
    conversation_.lastStop = std::move(stopLines_);
    stopLines_.clear();
    comparingStop_ = false;
  }
  conn_.sendLine(proto::kEnda);
  conn_.sendLine(proto::kRedy);
  return obey(When::Stopped);
}

bool LineFrontEnd::endAsked() {
  conn_.fill();
  return conn_.holdsLine(proto::kStop);
}

void LineFrontEnd::errorRaised(const ScriptError& error, bool fileChanged) {
  // Original conversation: FILE before every error. Fast path: FILE only
  // for a file other than the current one.
  if (!fastPath() || fileChanged) sendFile(error.file);
  conn_.sendLine(
      proto::errorLine(error.compiling, error.type, error.line, error.message.substr(0, kErrorMessageLimit)));
  conn_.flush();
}

void LineFrontEnd::sendStack() {
  frames_.clear();
  const std::size_t total = core_.collectFrames(frames_, proto::kStackFrameLimit, proto::kStackCountLimit);
  for (const Frame& f : frames_) {
    sendStopLine(proto::frameLine(f.line, f.function, core_.realPathOf(f.file)));
  }
  if (total > frames_.size()) sendStopLine(proto::omitLine(total - frames_.size()));
}

void LineFrontEnd::sendStopLine(std::string_view line) {
  if (!comparingStop_) {
    conn_.sendLine(line);
    return;
  }
  const std::vector<std::string>& last = conversation_.lastStop;
  const std::size_t at = stopLines_.size();
  if (at < last.size() && last[at] == line) {
    ++sameRun_;
  } else {
    endSameRun();
    conn_.sendLine(line);
  }
  stopLines_.emplace_back(line);
}

void LineFrontEnd::endSameRun() {
  if (sameRun_ > 0) conn_.sendLine(proto::sameLinesLine(sameRun_));
  sameRun_ = 0;
}

void LineFrontEnd::sendLocalsBlock() {
  const bool paged = pagedValues();
  report_.begin(paged ? 0 : kReportDepthLimit);
  std::vector<std::string> locals;
  // A file's top-level code has variables too; a peer of version 1 gets
  // the lines it always got.
  if (core_.collectLocals(locals) || (paged && core_.collectTopLevelVariables(locals))) {
    for (std::string& name : locals) sendRead(proto::kLocl, variable(std::move(name)));
  }
  sendRead(proto::kThis, variable("this"));
}

}  // namespace vantrel
