// Every line of the debug wire protocol, built and read in one place: the
// monitor builds its lines and reads the IDE's commands with these, the IDE
// builds its commands and reads the monitor's lines with them.
//
// Contract:
// - Builders return the line as it stands, without escaping and without the
//   line feed that ends it: each side's sender escapes (escapeForSend on the
//   monitor, the command escaping on the IDE) and frames it.
// - Readers take the line as received: the monitor's commands after
//   unescapeCommand, the monitor's lines in the IDE after unescapeInPlace.
// - A line a reader does not know reads as Kind::Other and is dropped by
//   its caller; the readers never fail otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Protocol.h"

namespace proto {

// ---- Monitor to IDE, built by the monitor --------------------------------

// "HELO server php-version monitor-version"
std::string helloLine(std::string_view serverName, std::string_view phpVersion,
                      std::string_view monitorVersion);
// "FILE key path", the key in lower-case hexadecimal.
std::string fileLine(std::uint32_t key, std::string_view path);
// "STMT line"
std::string stmtLine(std::int32_t line);
// "verb parent expression value" (BEGA ... ENDA blocks and WTCH answers).
std::string reportLine(std::string_view verb, std::string_view parent, std::string_view expression,
                       std::string_view value);
// The expression field of the first line of an evaluation's answer: the
// expression as it is when the IDE's field rule (nextField) reads it back
// whole, otherwise between double quotes when that reads back whole (a
// space outside string literals, or quotes at both ends); the rule drops
// the quotes again. An expression neither form carries stays as it is.
std::string answerField(std::string_view expression);
// "CERR type line message" while compiling, "RERR type line "message""
// while running.
std::string errorLine(bool compiling, int type, std::uint32_t line, std::string_view message);
// "FAST version challenge proof", the monitor's answer to the IDE's FAST;
// an empty challenge or proof travels as kNoField.
std::string fastAnswerLine(std::int32_t version, std::string_view challenge, std::string_view proof);
// The version both sides speak: the lower of the offered one and
// kFastVersion.
std::int32_t agreedFastVersion(std::int32_t offered);

// ---- Fast path, monitor to IDE -----------------------------------------------

// "FRAM line function path": the function as answerField gives it, the
// path the rest of the line.
std::string frameLine(std::int32_t line, std::string_view function, std::string_view path);
// "OMIT count": outer frames left out of the stack.
std::string omitLine(std::size_t count);
// "CNDF line message": the condition of the breakpoint on `line` failed.
std::string conditionFailedLine(std::int32_t line, std::string_view message);
// "WTCF expression message": the evaluation of `expression` (as
// answerField gives it) failed, and why.
std::string watchFailedLine(std::string_view expression, std::string_view message);
// "FRMV index": the answer to FRMV begins; "ENDF" ends it. The IDE asks
// for the locals and $this of frame `index` (0 innermost) with the same
// line.
std::string frameVariablesLine(std::size_t index);

// "MEMB frame page expression": the first line of a page of members, and
// the IDE's question for it; "ENDM remaining" ends the page.
std::string memberPageLine(std::size_t frame, std::size_t page, std::string_view expression);
std::string endMembersLine(std::size_t remaining);
// "SAME count": lines of the last stop's report block again.
std::string sameLinesLine(std::size_t count);

// ---- IDE to monitor, built by the IDE --------------------------------------

// "SETB KEY lines": the key in upper-case hexadecimal; line feeds in
// `lines` become spaces, and the line is cut after the last whole line
// number that keeps it within maxLength (kFastCommandLength in the fast
// path).
std::string setbLine(std::uint32_t key, std::string_view lines, std::size_t maxLength = kMaxCommandLength);
// "FAST version challenge", the IDE's offer of the fast path; an empty
// challenge travels as kNoField.
std::string fastOfferLine(std::string_view challenge);
// "AUTH proof": the IDE's proof of the monitor's challenge; an empty proof
// travels as kNoField.
std::string authLine(std::string_view proof);
// "BRKF lines path": the lines comma-separated in the order given, or
// kNoField when there are none; the path as it is (it may hold spaces).
// The path is never cut; the lines are cut after the last whole number
// that keeps the line within kFastCommandLength (a line still longer, for
// a path of that length, is for the sender to refuse).
std::string brkfLine(const std::vector<std::int32_t>& lines, std::string_view path);
// A bare command: "GO", "STEP", "OVER", "STOP".
std::string commandLine(std::string_view verb);
// A command with its argument: "SETW expression", "SETV name value".
std::string commandLine(std::string_view verb, std::string_view argument);

// "RUNT line path": run to `line` of the file at `path`, once.
std::string runToLine(std::int32_t line, std::string_view path);
// How often a breakpoint stops by its passes (those whose condition holds).
struct HitCount {
  std::int32_t count = 0;  // 0: every pass
  bool every = false;      // every count-th pass, not only the count-th
  friend bool operator==(const HitCount&, const HitCount&) = default;
};
// "BRKC line hits condition": hits kNoHits, "N" (the Nth pass) or "*N"
// (every Nth); the condition the rest of the line, empty for none. It
// qualifies the breakpoint on `line` of the file whose breakpoints were
// sent last (BRKF, or SETB in the wait after FILE).
std::string conditionLine(std::int32_t line, HitCount hits, std::string_view condition);

// ---- Read by the monitor -----------------------------------------------------

struct Command {
  enum class Kind {
    Go,
    Step,
    Over,
    Stop,
    Dasm,
    Setb,
    Setw,
    Setv,
    Fast,
    Brkf,
    Auth,
    Retn,
    Runt,
    Brkc,
    Frmv,
    Dtch,  // fast path
    Memb,  // fast path
    Other
  };
  Kind kind = Kind::Other;
  // SETB, SETW, SETV, FAST, BRKF, AUTH, RUNT, BRKC, FRMV, MEMB: everything after the
  // verb and its space.
  std::string_view argument;
};
// Bare verbs match only the whole line; verbs with an argument need the
// space after them.
Command readCommand(std::string_view line);

// SETB's argument: "key line line ...".
struct BreakpointList {
  bool hasKey = false;  // the first word starts with a hexadecimal digit
  bool keyFits = true;  // that number fits in 32 bits
  std::uint32_t key = 0;
  std::vector<std::int32_t> lines;
};
// The key is the hexadecimal number the first word starts with; the lines
// are the decimal numbers of the words after it, up to the first word that
// reads as 0 (no number), any number of them.
void readBreakpoints(std::string_view argument, BreakpointList& out);

// RUNT's argument: "line path". False for a line below 1 or no path.
struct RunTo {
  std::int32_t line = 0;
  std::string path;
};
bool readRunTo(std::string_view argument, RunTo& out);
// BRKC's argument: "line hits condition". False for a line below 1 or a
// hit field that is neither kNoHits, "N" nor "*N" with N >= 1.
struct BreakpointCondition {
  std::int32_t line = 0;
  HitCount hits;
  std::string condition;
};
bool readCondition(std::string_view argument, BreakpointCondition& out);
// FRMV's argument: the frame index; false when it is no number >= 0.
bool readFrameIndex(std::string_view argument, std::size_t& index);
// MEMB's argument: "frame page expression". False when the frame or the
// page is no number >= 0 or there is no expression.
struct MemberPage {
  std::size_t frame = 0;
  std::size_t page = 0;
  std::string expression;
};
bool readMemberPage(std::string_view argument, MemberPage& out);
// FAST's argument from the IDE: "version challenge", further fields
// ignored. `valid` is false when the version is no positive number: such a
// line is dropped. The challenge is empty for kNoField or when missing.
struct FastOffer {
  bool valid = false;
  std::int32_t version = 0;
  std::string challenge;
};
FastOffer readFastOffer(std::string_view argument);
// AUTH's proof: its first field, empty for kNoField.
std::string readAuthProof(std::string_view argument);

// BRKF's argument: "lines path". The lines are the comma-separated items
// that are positive decimal numbers (other items are skipped); kNoField
// means none. False when there is no path (nothing after the lines and one
// space): the line is then dropped.
struct PathBreakpoints {
  std::vector<std::int32_t> lines;
  std::string path;
};
bool readPathBreakpoints(std::string_view argument, PathBreakpoints& out);

// ---- Read by the IDE ---------------------------------------------------------

struct MonitorLine {
  enum class Kind {
    File,
    Stmt,
    Hello,
    Local,
    This,
    Auto,
    Watch,
    CompileError,
    RunError,
    EndAuto,
    BeginAuto,
    Ready,
    EndWatch,
    Fast,
    Frame,
    Omitted,
    ConditionFailed,
    WatchFailed,
    FrameVariables,
    EndFrame,
    MemberPage,
    Member,
    EndMembers,
    Same,  // fast path
    Other
  };
  Kind kind = Kind::Other;
  std::uint32_t key = 0;         // File
  std::string path;              // File: the rest of the line
  std::int32_t line = 0;         // Stmt, errors
  std::int32_t type = 0;         // errors: the PHP error type
  std::string message;           // errors (RERR's quotes dropped), CNDF, WTCF: the rest of the line
  std::string serverName;        // Hello
  std::string phpVersion;        // Hello
  std::string monitorVersion;    // Hello
  std::string parent;            // Local, This, Auto, Watch, Member
  std::string expression;        // Local, This, Auto, Watch(Failed), Member; MemberPage: the rest of the line
  std::string value;             // Local, This, Auto, Watch, Member: by the field rule
  std::string valueText;         // the same: the rest of the line after the expression
  std::size_t frame = 0;         // MemberPage
  std::size_t page = 0;          // MemberPage
  std::string function;          // Frame (path in `path`, line in `line`)
  std::size_t count = 0;         // Omitted: frames left out; FrameVariables: the index;
                                 // EndMembers: the members after the page; Same: the lines
  std::int32_t fastVersion = 0;  // Fast: 0 when no number
  std::string challenge;         // Fast: the monitor's challenge, empty for kNoField
  std::string proof;             // Fast: the monitor's proof, empty for kNoField
};
// Verbs with fields need the space after them; ENDA, BEGA, REDY, ENDW and
// ENDF match as prefixes of the line. The fast path's lines are read
// whether or not the fast path was opened: the caller drops them when not.
MonitorLine readMonitorLine(std::string_view line);

// A value field of the fast path from kPagedValuesVersion on (valueText):
// a string between double quotes, "Array (N elements)", "Object (Class)",
// a number, false, true, null, "Resource id #N" or a text
// in parentheses ("(not read: would run offsetGet)"). How many members
// the value has: the elements of an array, -1 for an object (its
// properties are counted when they are asked for), 0 for the others.
std::int64_t memberCountOf(std::string_view valueText);

}  // namespace proto
