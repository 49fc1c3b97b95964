#include "Lines.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "Protocol.h"

namespace proto {

namespace {

std::string withFields(std::string_view verb, std::initializer_list<std::string_view> fields) {
  std::size_t size = verb.size();
  for (std::string_view f : fields) size += f.size() + 1;
  std::string line;
  line.reserve(size);
  line += verb;
  for (std::string_view f : fields) {
    line += ' ';
    line += f;
  }
  return line;
}

// True when the field rule reads `text` back as `expected`, to its end.
bool readsBack(std::string_view text, std::string_view expected) {
  std::size_t pos = 0;
  return nextField(text, pos) == expected && pos == text.size();
}

}  // namespace

std::string helloLine(std::string_view serverName, std::string_view phpVersion,
                      std::string_view monitorVersion) {
  return withFields(kHelo, {serverName, phpVersion, monitorVersion});
}

std::string fileLine(std::uint32_t key, std::string_view path) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(key));
  return withFields(kFile, {hex, path});
}

std::string stmtLine(std::int32_t line) { return withFields(kStmt, {std::to_string(line)}); }

std::string reportLine(std::string_view verb, std::string_view parent, std::string_view expression,
                       std::string_view value) {
  return withFields(verb, {parent, expression, value});
}

std::string answerField(std::string_view expression) {
  if (readsBack(expression, expression)) return std::string(expression);
  std::string quoted;
  quoted.reserve(expression.size() + 2);
  quoted += '"';
  quoted += expression;
  quoted += '"';
  if (readsBack(quoted, expression)) return quoted;
  return std::string(expression);
}

std::string errorLine(bool compiling, int type, std::uint32_t line, std::string_view message) {
  const std::string t = std::to_string(type);
  const std::string l = std::to_string(line);
  if (compiling) return withFields(kCerr, {t, l, message});
  std::string quoted;
  quoted.reserve(message.size() + 2);
  quoted += '"';
  quoted += message;
  quoted += '"';
  return withFields(kRerr, {t, l, quoted});
}

std::string frameLine(std::int32_t line, std::string_view function, std::string_view path) {
  return withFields(kFram, {std::to_string(line), answerField(function), path});
}

std::string omitLine(std::size_t count) { return withFields(kOmit, {std::to_string(count)}); }

std::string conditionFailedLine(std::int32_t line, std::string_view message) {
  return withFields(kCndf, {std::to_string(line), message});
}

std::string watchFailedLine(std::string_view expression, std::string_view message) {
  return withFields(kWtcf, {answerField(expression), message});
}

std::string frameVariablesLine(std::size_t index) { return withFields(kFrmv, {std::to_string(index)}); }

std::string runToLine(std::int32_t line, std::string_view path) {
  return withFields(kRunt, {std::to_string(line), path});
}

std::string conditionLine(std::int32_t line, HitCount hits, std::string_view condition) {
  std::string h =
      hits.count <= 0 ? std::string(kNoHits) : (hits.every ? "*" : "") + std::to_string(hits.count);
  return withFields(kBrkc, {std::to_string(line), h, condition});
}

namespace {
std::string_view orNoField(std::string_view field) { return field.empty() ? kNoField : field; }
std::string fromField(std::string field) { return field == kNoField ? std::string() : field; }
}  // namespace

std::string fastAnswerLine(std::int32_t version, std::string_view challenge, std::string_view proof) {
  return withFields(kFast, {std::to_string(version), orNoField(challenge), orNoField(proof)});
}

std::int32_t agreedFastVersion(std::int32_t offered) { return std::min(offered, kFastVersion); }

std::string memberPageLine(std::size_t frame, std::size_t page, std::string_view expression) {
  return withFields(kMemb, {std::to_string(frame), std::to_string(page), expression});
}

std::string endMembersLine(std::size_t remaining) { return withFields(kEndm, {std::to_string(remaining)}); }

std::string sameLinesLine(std::size_t count) { return withFields(kSame, {std::to_string(count)}); }

std::string fastOfferLine(std::string_view challenge) {
  return withFields(kFast, {std::to_string(kFastVersion), orNoField(challenge)});
}

std::string authLine(std::string_view proof) { return withFields(kAuth, {orNoField(proof)}); }

std::string brkfLine(const std::vector<std::int32_t>& lines, std::string_view path) {
  // Room for the numbers: the line without them, less the one for kNoField.
  const std::size_t fixed = kBrkf.size() + 1 + kNoField.size() + 1 + path.size();
  const std::size_t limit = kFastCommandLength + kNoField.size();
  const std::size_t room = limit > fixed ? limit - fixed : 0;
  std::string list;
  for (std::int32_t l : lines) {
    const std::string number = std::to_string(l);
    if (list.size() + (list.empty() ? 0 : 1) + number.size() > room) break;
    if (!list.empty()) list += ',';
    list += number;
  }
  return withFields(kBrkf, {orNoField(list), path});
}

std::string setbLine(std::uint32_t key, std::string_view lines, std::size_t maxLength) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(key));
  std::string line = withFields(kSetb, {hex, lines});
  const std::size_t head = kSetb.size() + 1 + std::string_view(hex).size() + 1;
  for (std::size_t i = head; i < line.size(); ++i) {
    if (line[i] == '\n') line[i] = ' ';
  }
  if (line.size() > maxLength) {
    // Keep the whole line numbers that fit.
    const std::size_t space = line.rfind(' ', maxLength);
    line.resize(space != std::string::npos && space >= head ? space : head);
  }
  return line;
}

std::string commandLine(std::string_view verb) { return std::string(verb); }

std::string commandLine(std::string_view verb, std::string_view argument) {
  return withFields(verb, {argument});
}

Command readCommand(std::string_view line) {
  using K = Command::Kind;
  struct Bare {
    std::string_view verb;
    K kind;
  };
  static constexpr Bare bare[] = {{kGo, K::Go},     {kStep, K::Step}, {kOver, K::Over}, {kStop, K::Stop},
                                  {kDasm, K::Dasm}, {kRetn, K::Retn}, {kDtch, K::Dtch}};
  static constexpr Bare withArgument[] = {
      {kSetb, K::Setb}, {kSetw, K::Setw}, {kSetv, K::Setv}, {kBrkf, K::Brkf}, {kFast, K::Fast},
      {kAuth, K::Auth}, {kRunt, K::Runt}, {kBrkc, K::Brkc}, {kFrmv, K::Frmv}, {kMemb, K::Memb}};
  for (const Bare& b : bare) {
    if (line == b.verb) return {b.kind, {}};
  }
  for (const Bare& b : withArgument) {
    if (startsWithVerb(line, b.verb)) return {b.kind, line.substr(b.verb.size() + 1)};
  }
  return {};
}

void readBreakpoints(std::string_view args, BreakpointList& out) {
  out.hasKey = false;
  out.keyFits = true;
  out.key = 0;
  out.lines.clear();
  std::size_t i = 0;
  const std::size_t n = args.size();
  while (i < n && args[i] == ' ') ++i;

  // The key: a hexadecimal number, when one can be read.
  std::uint64_t key = 0;
  for (std::size_t j = i; j < n; ++j) {
    const char c = args[j];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      break;
    }
    out.hasKey = true;
    if (out.keyFits) key = key * 16 + static_cast<unsigned>(d);
    if (key > UINT32_MAX) out.keyFits = false;
  }
  out.key = out.keyFits ? static_cast<std::uint32_t>(key) : 0;

  // Skip the key's word and the spaces after it.
  while (i < n && args[i] != ' ') ++i;
  while (i < n && args[i] == ' ') ++i;

  // Decimal line numbers up to the first 0 or word that is no number.
  while (i < n) {
    std::size_t j = i;
    bool negative = false;
    if (j < n && (args[j] == '+' || args[j] == '-')) negative = args[j++] == '-';
    std::int64_t value = 0;
    while (j < n && args[j] >= '0' && args[j] <= '9') {
      value = value * 10 + (args[j++] - '0');
      if (value > INT32_MAX) value = INT32_MAX;
    }
    if (negative) value = -value;
    if (value == 0) break;
    out.lines.push_back(static_cast<std::int32_t>(value));
    while (i < n && args[i] != ' ') ++i;
    while (i < n && args[i] == ' ') ++i;
  }
}

namespace {

// A decimal number of at most nine digits that is the whole field.
bool smallNumber(std::string_view field, std::int32_t& out) {
  if (field.empty() || field.size() > 9) return false;
  for (char c : field) {
    if (c < '0' || c > '9') return false;
  }
  out = parseDecimal(field);
  return true;
}

// The next space-separated word of `text` from `pos` (one space skipped).
std::string_view nextWord(std::string_view text, std::size_t& pos) {
  if (pos >= text.size()) return {};
  std::size_t end = text.find(' ', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string_view word = text.substr(pos, end - pos);
  pos = end < text.size() ? end + 1 : end;
  return word;
}

}  // namespace

bool readRunTo(std::string_view args, RunTo& out) {
  std::size_t pos = 0;
  if (!smallNumber(nextWord(args, pos), out.line) || out.line < 1) return false;
  out.path.assign(args.substr(std::min(pos, args.size())));
  return !out.path.empty();
}

bool readCondition(std::string_view args, BreakpointCondition& out) {
  std::size_t pos = 0;
  if (!smallNumber(nextWord(args, pos), out.line) || out.line < 1) return false;
  std::string_view hits = nextWord(args, pos);
  out.hits = {};
  if (hits != kNoHits) {
    out.hits.every = !hits.empty() && hits.front() == '*';
    if (out.hits.every) hits.remove_prefix(1);
    if (!smallNumber(hits, out.hits.count) || out.hits.count < 1) return false;
  }
  out.condition.assign(args.substr(std::min(pos, args.size())));
  return true;
}

bool readFrameIndex(std::string_view args, std::size_t& index) {
  std::int32_t n = 0;
  if (!smallNumber(args, n)) return false;
  index = static_cast<std::size_t>(n);
  return true;
}

bool readMemberPage(std::string_view args, MemberPage& out) {
  std::size_t pos = 0;
  std::int32_t frame = 0;
  std::int32_t page = 0;
  if (!smallNumber(nextWord(args, pos), frame) || !smallNumber(nextWord(args, pos), page)) return false;
  out.frame = static_cast<std::size_t>(frame);
  out.page = static_cast<std::size_t>(page);
  out.expression.assign(args.substr(std::min(pos, args.size())));
  return !out.expression.empty();
}

FastOffer readFastOffer(std::string_view argument) {
  FastOffer out;
  std::size_t pos = 0;
  out.version = parseDecimal(nextField(argument, pos));
  out.valid = out.version > 0;
  out.challenge = fromField(nextField(argument, pos));
  return out;
}

std::string readAuthProof(std::string_view argument) {
  std::size_t pos = 0;
  return fromField(nextField(argument, pos));
}

bool readPathBreakpoints(std::string_view argument, PathBreakpoints& out) {
  out.lines.clear();
  out.path.clear();
  const std::size_t space = argument.find(' ');
  if (space == std::string_view::npos || space + 1 >= argument.size()) return false;
  const std::string_view list = argument.substr(0, space);
  out.path.assign(argument.substr(space + 1));
  if (list == kNoField) return true;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t comma = list.find(',', start);
    if (comma == std::string_view::npos) comma = list.size();
    const std::int32_t line = parseDecimal(list.substr(start, comma - start));
    if (line > 0) out.lines.push_back(line);
    start = comma + 1;
  }
  return true;
}

MonitorLine readMonitorLine(std::string_view text) {
  using K = MonitorLine::Kind;
  MonitorLine m;
  std::size_t pos = 5;  // after the verb and its space
  auto field = [&] { return nextField(text, pos); };
  auto number = [&] { return parseDecimal(nextField(text, pos)); };
  auto is = [&](std::string_view verb) { return startsWithVerb(text, verb); };
  auto report = [&](K kind) {
    m.kind = kind;
    m.parent = field();
    m.expression = field();
    m.valueText = restOfLine(text, pos);
    m.value = field();
  };

  if (is(kFile)) {
    m.kind = K::File;
    m.key = parseHex(field());
    m.path = restOfLine(text, pos);
  } else if (is(kStmt)) {
    m.kind = K::Stmt;
    m.line = number();
  } else if (is(kHelo)) {
    m.kind = K::Hello;
    m.serverName = field();
    m.phpVersion = field();
    m.monitorVersion = field();
  } else if (is(kLocl)) {
    report(K::Local);
  } else if (is(kThis)) {
    report(K::This);
  } else if (is(kCerr) || is(kRerr)) {
    const bool quoted = is(kRerr);
    m.kind = quoted ? K::RunError : K::CompileError;
    m.type = number();
    m.line = number();
    m.message = restOfLine(text, pos);
    if (quoted && m.message.size() >= 2 && m.message.front() == '"' && m.message.back() == '"')
      m.message = m.message.substr(1, m.message.size() - 2);
  } else if (is(kAuto)) {
    report(K::Auto);
  } else if (is(kFast)) {
    m.kind = K::Fast;
    m.fastVersion = number();
    m.challenge = fromField(field());
    m.proof = fromField(field());
  } else if (is(kWtch)) {
    report(K::Watch);
  } else if (is(kFram)) {
    m.kind = K::Frame;
    m.line = number();
    m.function = field();
    m.path = restOfLine(text, pos);
  } else if (is(kOmit)) {
    m.kind = K::Omitted;
    m.count = static_cast<std::size_t>(std::max(0, number()));
  } else if (is(kCndf)) {
    m.kind = K::ConditionFailed;
    m.line = number();
    m.message = restOfLine(text, pos);
  } else if (is(kWtcf)) {
    m.kind = K::WatchFailed;
    m.expression = field();
    m.message = restOfLine(text, pos);
  } else if (is(kFrmv)) {
    m.kind = K::FrameVariables;
    m.count = static_cast<std::size_t>(std::max(0, number()));
  } else if (is(kMemv)) {
    report(K::Member);
  } else if (is(kMemb)) {
    m.kind = K::MemberPage;
    m.frame = static_cast<std::size_t>(std::max(0, number()));
    m.page = static_cast<std::size_t>(std::max(0, number()));
    m.expression = restOfLine(text, pos);
  } else if (is(kSame)) {
    m.kind = K::Same;
    m.count = static_cast<std::size_t>(std::max(0, number()));
  } else if (is(kEndm)) {
    m.kind = K::EndMembers;
    m.count = static_cast<std::size_t>(std::max(0, number()));
  } else if (startsWith(text, kEndf)) {
    m.kind = K::EndFrame;
  } else if (startsWith(text, kEnda)) {
    m.kind = K::EndAuto;
  } else if (startsWith(text, kBega)) {
    m.kind = K::BeginAuto;
  } else if (startsWith(text, kRedy)) {
    m.kind = K::Ready;
  } else if (startsWith(text, kEndw)) {
    m.kind = K::EndWatch;
  }
  return m;
}

std::int64_t memberCountOf(std::string_view valueText) {
  static constexpr std::string_view kArray = "Array (";
  static constexpr std::string_view kObject = "Object (";
  if (startsWith(valueText, kObject)) return -1;
  if (!startsWith(valueText, kArray)) return 0;
  std::int64_t count = 0;
  for (char c : valueText.substr(kArray.size())) {
    if (c < '0' || c > '9') break;
    count = std::min<std::int64_t>(count * 10 + (c - '0'), INT32_MAX);
  }
  return count;
}

}  // namespace proto
