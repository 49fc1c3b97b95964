// The DBGp wire (https://xdebug.org/docs/dbgp): what the IDE sends and how
// the engine's packets are framed, as pure functions and one reader.
//
// From the engine: "<length>\0<xml>\0", the length in decimal ASCII. The
// reader takes bytes as they come and hands out whole packets; a length
// that is no number, a packet over kMaxPacket, or a missing NUL after the
// XML is a broken stream: the reader says so once and takes nothing more
// (the engine then closes the connection). Memory stays within the packet
// being read.
//
// To the engine: "command -i <id> [-x value]... [-- base64(data)]\0". An
// argument value with a space, a quote, a backslash or a NUL, or an empty
// one, goes in double quotes with backslash escapes, as DBGp
// asks; a NUL inside a value cannot be carried and is dropped.
//
// Paths go out as file URIs (spaces and other bytes percent-encoded) and
// come back from them; a URI that is no file URI keeps its text.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstddef>

namespace dbgp {

// The largest packet read (a value of the engine's max_data, its pages).
inline constexpr std::size_t kMaxPacket = std::size_t(64) << 20;
// The children of an array or object in one page (Xdebug's default too).
inline constexpr int kPageSize = 32;

// Command names, as DBGp spells them.
inline constexpr char kFeatureGet[] = "feature_get";
inline constexpr char kFeatureSet[] = "feature_set";
inline constexpr char kRun[] = "run";
inline constexpr char kStepInto[] = "step_into";
inline constexpr char kStepOver[] = "step_over";
inline constexpr char kStepOut[] = "step_out";
inline constexpr char kStop[] = "stop";
inline constexpr char kDetach[] = "detach";
inline constexpr char kBreak[] = "break";
inline constexpr char kStackGet[] = "stack_get";
inline constexpr char kContextGet[] = "context_get";
inline constexpr char kPropertyGet[] = "property_get";
inline constexpr char kPropertySet[] = "property_set";
inline constexpr char kEval[] = "eval";
inline constexpr char kStdout[] = "stdout";
inline constexpr char kBreakpointSet[] = "breakpoint_set";
inline constexpr char kBreakpointRemove[] = "breakpoint_remove";

// Statuses of a continuation command's answer.
inline constexpr char kStatusBreak[] = "break";
inline constexpr char kStatusStopping[] = "stopping";
inline constexpr char kStatusStopped[] = "stopped";

// One command argument: its option letter and value.
using TArgument = QPair<char, QString>;

// The bytes of one command, the trailing NUL included.
QByteArray CommandBytes(const char* command, int transactionId, const QList<TArgument>& arguments = {},
                        const QByteArray& data = {});
// A value as an argument carries it (quoted where needed).
QString QuoteArgument(const QString& value);

// file:///a%20b/c.php from /a b/c.php; a path that is not absolute goes as
// it is.
QString FileUri(const QString& path);
// The path of a file URI (percent-decoding, "file://localhost/" too); any
// other text as it is.
QString PathOfUri(const QString& uri);

class TPacketReader {
 public:
  // Takes bytes; false once the stream is broken (Error() says how).
  bool Append(const QByteArray& bytes);
  // The next whole packet's XML; false when none is complete.
  bool Next(QByteArray& xml);
  bool Broken() const { return !error_.isEmpty(); }
  QString Error() const { return error_; }
  void Clear();

 private:
  QByteArray buffer_;
  qsizetype start_ = 0;  // where the unread part of buffer_ begins
  QString error_;
};

}  // namespace dbgp
