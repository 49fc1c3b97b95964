// The breakpoints a DBGp front end sets, by the ids this monitor gives
// them: line and conditional breakpoints (a file by its real path and a
// line), call and return breakpoints (a function or Class::method) and
// exception breakpoints (a class name, "*" for any); each with its state,
// hit condition (>=, ==, %) and hit count, and whether it is temporary.
// One line breakpoint per file and line, as Xdebug keeps them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DbgpXml.h"
#include "Engine.h"
#include "Session.h"

namespace vantrel::dbgp {

struct Breakpoint {
  enum class Type { Line, Conditional, Call, Return, Exception };
  std::int64_t id = 0;
  Type type = Type::Line;
  bool enabled = true;
  bool temporary = false;
  std::string file;  // real path (line, conditional)
  std::int32_t line = 0;
  std::string function;             // call, return: "name" or "Class::name" as given
  std::string className;            // call, return: the class of -a
  std::string exception;            // exception: the class name, "*" for any
  std::string expression;           // conditional: the condition
  std::string hitCondition = ">=";  // ">=", "==" or "%"
  std::int32_t hitValue = 0;        // 0: no hit condition
  std::int64_t hits = 0;            // times it was reached (its condition holding)
  bool resolved = false;            // resolved to a line with code

  bool isLine() const { return type == Type::Line || type == Type::Conditional; }
  // The hit condition as the core counts it.
  HitCondition hitsForCore() const;
  // What it is called in a reply's type attribute.
  std::string_view typeName() const;
};

// The type that a breakpoint_set's -t names; nothing for an unknown one.
std::optional<Breakpoint::Type> breakpointTypeNamed(std::string_view name);

class Breakpoints {
 public:
  // `idPrefix` begins every id (the process id's low bits, as Xdebug does).
  explicit Breakpoints(std::int64_t idPrefix = 0) : prefix_(idPrefix) {}

  // Adds it and gives it its id; false when one of its type exists
  // already for that file and line, or that function (of that class) or
  // exception, as the names are given.
  bool add(Breakpoint& breakpoint);
  Breakpoint* find(std::int64_t id);
  bool remove(std::int64_t id);
  const std::map<std::int64_t, Breakpoint>& all() const { return byId_; }

  // The enabled line breakpoint of `file` at `line` (the first).
  Breakpoint* lineBreakpoint(std::string_view file, std::int32_t line);
  // The enabled call or return breakpoints that `function` (of `className`) reaches.
  std::vector<Breakpoint*> functionBreakpoints(Breakpoint::Type type, std::string_view function,
                                               std::string_view className);
  // The enabled exception breakpoint for an exception whose class and
  // ancestors are `classes` (its own first), or an error's name.
  Breakpoint* exceptionBreakpoint(const std::vector<std::string>& classes);
  // The enabled lines of `file`, sorted.
  std::vector<std::int32_t> linesOf(std::string_view file) const;
  bool any(Breakpoint::Type type) const;

 private:
  std::int64_t prefix_;
  std::int64_t next_ = 1;
  std::map<std::int64_t, Breakpoint> byId_;
};

// The line a breakpoint on `line` takes in compiled code: that line when a
// statement begins on it, else the nearest such line within five lines
// after it, then before it, in the innermost function that spans it;
// nothing when the code has none there.
std::optional<std::int32_t> resolveLine(const std::vector<CodeRange>& code, std::int32_t line);

// The <breakpoint> element of breakpoint_get, breakpoint_list and a stop.
XmlNode breakpointNode(const Breakpoint& breakpoint, bool withResolved);

}  // namespace vantrel::dbgp
