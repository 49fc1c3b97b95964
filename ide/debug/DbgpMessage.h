// One packet of a DBGp engine read into plain values: the init packet, a
// response, a stream (the script's output) or a notification. Pure: no
// socket, no engine, so a table of packets tests it.
//
// Xdebug declares its packets iso-8859-1 but writes names and messages as
// the script's bytes (UTF-8 in practice): the declaration is read as UTF-8,
// whatever it says. Values, names and messages the engine sent base64
// (encoding="base64") are decoded. A packet that is no well-formed XML, or
// whose root is none of the four, reads as TKind::Unknown with the reader's
// error; everything else that is missing reads as empty or 0.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <vector>

namespace dbgp {

// A property (a variable, a member, an evaluation's result) and the
// children that came with it.
struct TProperty {
  QString Name;      // as the engine names it ("$a", "0", "items")
  QString FullName;  // the expression that reaches it ("$a[0]"); may be empty
  QString Type;      // "int", "string", "array", "object", "uninitialized", ...
  QString ClassName;
  QString Facet;  // "public", "private static", ...
  QString Value;  // decoded
  bool HasChildren = false;
  int NumChildren = 0;
  int Page = 0;
  int PageSize = 0;
  int Size = 0;  // a string's length in bytes
  std::vector<TProperty> Children;
};

struct TStackEntry {
  int Level = 0;
  QString Where;  // "{main}", "Cart->add", "price_with_tax"
  QString FileUri;
  int Line = 0;
};

struct TBreakpointInfo {
  QString Id;
  QString Type;
  QString State;     // "enabled" / "disabled"
  QString Resolved;  // "resolved" / "unresolved" / empty
  QString FileUri;
  int Line = 0;
};

struct TMessage {
  enum class TKind { Unknown, Init, Response, Stream, Notify };
  TKind Kind = TKind::Unknown;
  QString ParseError;  // Unknown: why

  // Init.
  QString FileUri;
  QString Language;
  QString LanguageVersion;
  QString AppId;
  QString IdeKey;
  QString EngineName;
  QString EngineVersion;

  // Response.
  QString Command;
  int TransactionId = -1;
  QString Status;  // of a continuation: "break", "stopping", ...
  QString Reason;
  bool Success = false;  // the success attribute (feature_set, property_set, stdout)
  int ErrorCode = 0;     // an <error> element; 0: none
  QString ErrorMessage;
  QString Feature;         // feature_get: the name
  bool Supported = false;  // feature_get
  QString Text;            // the root's own text (feature_get's value)
  QString BreakpointId;    // breakpoint_set
  QString Resolved;        // breakpoint_set: "resolved", "unresolved" or empty
  std::vector<TProperty> Properties;
  std::vector<TStackEntry> Stack;

  // A stop's place (xdebug:message of a continuation) or an error's
  // (xdebug:message of an "error" notification).
  QString MessageUri;
  int MessageLine = 0;
  QString MessageType;  // "Warning", "Fatal error", an exception's class
  QString MessageText;

  // Stream.
  QString StreamType;  // "stdout", "stderr"
  QByteArray StreamData;

  // Notify.
  QString NotifyName;  // "error", "breakpoint_resolved"
  std::vector<TBreakpointInfo> Breakpoints;
};

TMessage ParseMessage(const QByteArray& xml);

}  // namespace dbgp
