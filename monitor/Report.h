// Text of the report lines: value texts with their limits, the PHP
// expressions of variables, elements and properties, and the report blocks
// that send a value's lines within bounds.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Engine.h"

namespace vantrel {

// A string value shows at most this many bytes between its quotes; any
// other value text at most kValueLimit bytes.
inline constexpr std::size_t kStringValueLimit = 253;
inline constexpr std::size_t kValueLimit = 255;
// An error message is cut to this many bytes.
inline constexpr std::size_t kErrorMessageLimit = 511;

// The value field of a report line: "Parse error" for null (the expression
// did not compile), a string between double quotes, any other text as it
// is; followed by " (N elements)" for an array and " (Class)" for an object.
// Written out, a value with a literal (Value::literal) shows it instead of
// its text.
std::string valueField(const Value* value, bool writtenOut = false);

// A value of a fixed text without members.
class TextValue : public Value {
 public:
  explicit TextValue(std::string text) : text_(std::move(text)) {}
  Type type() const override { return Type::Scalar; }
  std::string text(std::size_t limit) const override { return text_.substr(0, limit); }
  bool nextMember(Member&) override { return false; }

 private:
  std::string text_;
};

// A value the reports leave unread because reading it would run the
// script's code: its text is "(not read: would run <code>)", for
// instance "(not read: would run offsetGet)".
class UnreadValue final : public TextValue {
 public:
  explicit UnreadValue(std::string_view code);
};

// " (%d element%s)": "s" except for exactly one element.
std::string countSuffix(std::size_t count);

// True for a PHP label: [A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*.
bool isIdentifier(std::string_view name);

// A PHP double-quoted string literal of `text`: backslash, double quote and
// dollar are escaped, so it stands for exactly these bytes.
std::string quotedLiteral(std::string_view text);

// "$name", or "${"name"}" for a name that is no label.
std::string variableExpression(std::string_view name);
// parent["key"] or parent[index].
std::string elementExpression(std::string_view parent, bool stringKey, std::string_view key,
                              std::int64_t index);
// parent->name, or parent->{"name"} for a name that is no label.
std::string propertyExpression(std::string_view parent, std::string_view name);
// The expression of an automatic watch.
std::string watchExpression(const Watch& watch);

// A value named by the expression of a report line: a variable and the
// elements and properties on the way to it, as variableExpression,
// elementExpression and propertyExpression write them.
struct ValuePath {
  struct Step {
    bool property = false;   // ->name, else [key]
    bool stringKey = true;   // element: a string key, else an integer one
    std::string key;         // property name or string key
    std::int64_t index = 0;  // integer key
  };
  std::string variable;  // without "$"
  std::vector<Step> steps;
};
// False for text those builders never write.
bool readValuePath(std::string_view expression, ValuePath& out);

// Bounds of one report block: a stop's AUTO lines, its LOCL and THIS
// lines (the two blocks between BEGA and ENDA), or the WTCH lines of one
// answer. They keep a stop within a fraction of a second on
// any data: a block holds the top-level line of every variable reported,
// and members only while it stays within both bounds.
inline constexpr std::size_t kReportLineLimit = 5000;
inline constexpr std::size_t kReportByteLimit = 1024 * 1024;
// How deep members are reported below a top-level value: a value nested
// deeper gets its line without its members (as an object met again does),
// so one large graph does not take a block's lines from the variables
// after it.
inline constexpr std::size_t kReportDepthLimit = 3;

// The line that ends a value whose members (or the rest of them) were left
// out because its block reached a bound: "verb parent ... (text)".
std::string leftOutLine(std::string_view verb, std::string_view parent, bool byLines, std::size_t lineLimit,
                        std::size_t byteLimit);

// The report lines of one block. Each top-level value is walked depth
// first with its members: an object is walked once per value reported (by
// its identity, a later meeting gets its line without members), and so is
// a member that leads back to an array being reported; an array met again
// elsewhere is walked again (it is a value, not a shared object). Every
// object walked is held until its top-level value is done, so no identity
// can be taken by another object meanwhile.
class ReportBlock {
 public:
  using Sink = std::function<void(std::string_view line)>;
  explicit ReportBlock(Sink sink, std::size_t lineLimit = kReportLineLimit,
                       std::size_t byteLimit = kReportByteLimit, std::size_t depthLimit = kReportDepthLimit)
      : sink_(std::move(sink)), lineLimit_(lineLimit), byteLimit_(byteLimit), depthLimit_(depthLimit) {}

  // Starts a new block: the bounds count from zero again. Its values
  // have members down to `depthLimit` (0: the top-level lines only).
  void begin(std::size_t depthLimit = kReportDepthLimit) {
    lines_ = 0;
    bytes_ = 0;
    depthLimit_ = depthLimit;
  }
  // Value fields written out from now on (see valueField).
  void writeOut(bool on) { writtenOut_ = on; }
  // The line of `value` and those of its members (null: did not compile).
  // The first line of a WTCH answer names the expression as answerField
  // gives it.
  void send(std::string_view verb, std::string_view expression, std::unique_ptr<Value> value);

  std::size_t bytes() const { return bytes_; }

 private:
  void put(const std::string& line);
  bool fits(std::size_t lineSize) const { return lines_ < lineLimit_ && bytes_ + lineSize <= byteLimit_; }

  Sink sink_;
  std::size_t lineLimit_;
  std::size_t byteLimit_;
  std::size_t depthLimit_;
  bool writtenOut_ = false;
  std::size_t lines_ = 0;
  std::size_t bytes_ = 0;
};

}  // namespace vantrel
