// The debug wire protocol between Kestrin and Vantrel: verbs, constants,
// escaping, field reading and line framing. Plain C++, no Qt. The lines
// themselves are built and read in Lines.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace proto {

// The debug port: a constant on both sides.
inline constexpr std::uint16_t kPort = 2134;

// Monitor to IDE.
inline constexpr std::string_view kHelo = "HELO";
inline constexpr std::string_view kFile = "FILE";
inline constexpr std::string_view kRedy = "REDY";
inline constexpr std::string_view kStmt = "STMT";
inline constexpr std::string_view kBega = "BEGA";
inline constexpr std::string_view kAuto = "AUTO";
inline constexpr std::string_view kLocl = "LOCL";
inline constexpr std::string_view kThis = "THIS";
inline constexpr std::string_view kEnda = "ENDA";
inline constexpr std::string_view kWtch = "WTCH";
inline constexpr std::string_view kEndw = "ENDW";
inline constexpr std::string_view kCerr = "CERR";
inline constexpr std::string_view kRerr = "RERR";

// Both directions, once each: the opening of the fast path (README, "Debug
// protocol"). The IDE offers "FAST version challenge", the monitor answers
// "FAST version challenge proof"; from the answer on both sides speak it.
inline constexpr std::string_view kFast = "FAST";
// The fast path's version that this side speaks. Both sides speak the
// lower of the two: the monitor answers the IDE's offer with it.
//   1: the fast path's debugger (breakpoints per file, RETN, RUNT, BRKC,
//      FRMV, the call stack).
//   2: values by pages (kPagedValuesVersion): a stop's report holds the
//      top-level line of each variable only, MEMB asks for the members of
//      one value a page at a time, and value fields are written out as
//      memberCountOf (Lines.h) describes (false, true, null, the class of
//      an object).
//   3: changed-only reports (kChangedOnlyVersion): the lines of a stop's
//      report block that are the same as the last stop's come as SAME.
//   4: watch failures (kWatchFailuresVersion): an evaluation that failed
//      is answered with WTCF, saying why, in place of its WTCH line.
inline constexpr std::int32_t kFastVersion = 4;
inline constexpr std::int32_t kFirstFastVersion = 1;
inline constexpr std::int32_t kPagedValuesVersion = 2;
inline constexpr std::int32_t kChangedOnlyVersion = 3;
inline constexpr std::int32_t kWatchFailuresVersion = 4;
// A FAST field without a value: no challenge, no proof.
inline constexpr std::string_view kNoField = "-";

// IDE to monitor.
inline constexpr std::string_view kSetb = "SETB";
inline constexpr std::string_view kGo = "GO";
inline constexpr std::string_view kStep = "STEP";
inline constexpr std::string_view kOver = "OVER";
inline constexpr std::string_view kStop = "STOP";
inline constexpr std::string_view kSetw = "SETW";
inline constexpr std::string_view kSetv = "SETV";
inline constexpr std::string_view kDasm = "DASM";
// Fast path only: "BRKF lines path", the breakpoints of a file by its path;
// the lines are comma-separated, or kNoField for none.
inline constexpr std::string_view kBrkf = "BRKF";

// Fast path only, once, right after the monitor's FAST when that carried
// a challenge: "AUTH proof", the IDE's proof of the session secret.
inline constexpr std::string_view kAuth = "AUTH";
// The environment variable that carries a run's session token to the
// monitor; the monitor removes it before the script runs.
inline constexpr const char* kSessionTokenVariable = "KESTRIN_SESSION_TOKEN";
// The per-request trigger of a web request: a cookie, GET or POST value or
// environment variable of this name asks for the request to be debugged.
// Where the monitor holds a session token, the trigger's value must be
// triggerValue(token): the hexadecimal HMAC-SHA256 of this name under the
// token, so the token itself never travels in a page's cookie.
inline constexpr const char* kTriggerName = "KESTRIN_DEBUG";
// Tokens and challenges: this many random bytes, sent as twice as many
// lower-case hexadecimal characters.
inline constexpr std::size_t kSecretBytes = 32;

// A hit count field with no count.
inline constexpr std::string_view kNoHits = "-";

// Fast path, monitor to IDE, inside a stop's report block (after BEGA):
// one FRAM line per frame of the call stack, innermost first, then OMIT
// when outer frames were left out; CNDF when a breakpoint's condition did
// not compile or threw (the breakpoint stops).
inline constexpr std::string_view kFram = "FRAM";
inline constexpr std::string_view kOmit = "OMIT";
inline constexpr std::string_view kCndf = "CNDF";
// Fast path from kWatchFailuresVersion on, the answer to SETW of an
// evaluation that failed, in place of its WTCH line: "WTCF expression message", the message the rest of the
// line (what it threw, the error on its way, or that it timed out).
inline constexpr std::string_view kWtcf = "WTCF";
// Fast path, the answer to FRMV: "FRMV index", that frame's LOCL and THIS
// lines, "ENDF".
inline constexpr std::string_view kEndf = "ENDF";

// The debugger's verbs of the fast path, IDE to monitor: they travel only
// after FAST.
inline constexpr std::string_view kRetn = "RETN";  // step out: run until the function returns
inline constexpr std::string_view kRunt = "RUNT";  // run to a line of a file, once
inline constexpr std::string_view kBrkc = "BRKC";  // a breakpoint's condition and hit count
inline constexpr std::string_view kFrmv = "FRMV";  // the locals and $this of a frame
// Let the script run: the monitor leaves the session (it closes the
// connection) and the script runs on undebugged, in any wait.
inline constexpr std::string_view kDtch = "DTCH";

// Values by pages (fast path from kPagedValuesVersion on), at a stop:
// "MEMB frame page expression" asks for page `page` (0 first) of the
// members of the value that a report line of frame `frame` (0 innermost,
// the frame of the stop's AUTO lines) named `expression`. The monitor
// answers with the same MEMB line, one MEMV line per member ("MEMV parent
// expression value", as the report lines), "ENDM remaining" (how many
// members follow this page) and REDY. An expression the monitor cannot
// follow (no such variable, element or property) has no MEMV lines.
inline constexpr std::string_view kMemb = "MEMB";
inline constexpr std::string_view kMemv = "MEMV";
inline constexpr std::string_view kEndm = "ENDM";
// Changed-only reports (fast path from kChangedOnlyVersion on): between
// BEGA and ENDA, "SAME count" stands for the next `count` lines of the last
// stop's block, as they were; every other line stands for itself and takes
// the place of the last stop's line at its position. The lines of the last
// stop's block that the new one does not reach are gone. The first stop of
// a session compares with an empty block.
inline constexpr std::string_view kSame = "SAME";
// The members of one page.
inline constexpr std::size_t kMemberPageSize = 100;
// Value fields written out (from kPagedValuesVersion on).
inline constexpr std::string_view kFalseText = "false";
inline constexpr std::string_view kTrueText = "true";
inline constexpr std::string_view kNullText = "null";

// The call stack a stop reports: at most this many frames, innermost
// first; the frames beyond are counted (up to kStackCountLimit) and OMIT
// says how many were left out.
inline constexpr std::size_t kStackFrameLimit = 100;
inline constexpr std::size_t kStackCountLimit = 1000000;
// Function names of frames that are no named function.
inline constexpr std::string_view kMainFunction = "{main}";
inline constexpr std::string_view kClosureFunction = "{closure}";

// The parent field of a report line for a top-level expression.
inline constexpr std::string_view kNoParent = "-";
// The expression of the report line that ends members a report block's
// bounds left out: "verb parent ... (more members left out: ...)".
inline constexpr std::string_view kLeftOutExpression = "...";
// The value field of an expression that does not compile.
inline constexpr std::string_view kParseError = "Parse error";

// Monitor version and the name of its extension record.
inline constexpr std::string_view kMonitorVersion = "0.9.1";
inline constexpr std::string_view kMonitorName = "Morvane Debug Monitor";

// Limits of the monitor.
inline constexpr std::size_t kCommandBufferSize = 1024;  // a command line holds at most 1022 characters
// The longest command line the monitor reads; a longer one reads as a
// closed connection and ends the script.
inline constexpr std::size_t kMaxCommandLength = kCommandBufferSize - 2;
// The longest command line the monitor reads in the fast path (without its
// line feed); a longer one is dropped whole.
inline constexpr std::size_t kFastCommandLength = 65536;
// The breakpoints per file that a monitor of the original protocol holds
// (Vantrel holds any number).
inline constexpr std::size_t kMaxBreakpoints = 20;

// True when `line` starts with `verb` followed by a space (SETB, SETW, FILE ...).
bool startsWithVerb(std::string_view line, std::string_view verb);
// True when `line` starts with `prefix`.
bool startsWith(std::string_view line, std::string_view prefix);

// Sending, on either side: backslash becomes two backslashes, line feed
// becomes backslash-n, a NUL byte backslash-0 (a reader keeps that pair as
// it is); the line feed that ends the line is appended.
std::string escapeForSend(std::string_view text);

// Monitor, reading a command: a backslash pair becomes one backslash and
// backslash-n a line feed. Any other pair is kept as it was typed, so an
// expression's own backslashes reach the engine unchanged.
std::string unescapeCommand(std::string_view line);

// IDE, before dispatch, in place: backslash-n becomes a carriage return (13),
// a backslash pair one backslash; any other pair is kept.
void unescapeInPlace(std::string& line);

// IDE, taking a field: characters up to the end of the line or the first
// space outside double quotes; one following space is skipped; a field of at
// least two characters that begins and ends with a double quote loses both.
std::string nextField(std::string_view line, std::size_t& pos);
// The rest of the line from pos, as it stands (used where a field is the
// rest of a line: a FILE path, a CERR message).
std::string restOfLine(std::string_view line, std::size_t pos);

// Numbers of fields: 0 for text that is no number.
std::int32_t parseDecimal(std::string_view text);
std::uint32_t parseHex(std::string_view text);

// Splits a byte stream into lines at line feeds; the bytes after the last
// line feed are kept for the next append.
class LineSplitter {
 public:
  void append(std::string_view bytes) { buffer_.append(bytes); }
  // Takes the next complete line (without its line feed); false when none.
  bool next(std::string& line);
  std::string_view pending() const { return std::string_view(buffer_).substr(start_); }
  void clear() {
    buffer_.clear();
    start_ = 0;
  }

 private:
  std::string buffer_;
  std::size_t start_ = 0;
};

}  // namespace proto
