// What the monitor needs from the script engine: the call depth of the
// statement at hand and the frames of its call stack; breakpoint conditions
// compiled once and tested at each pass; and, at a stop, the automatic
// watches of the stopped statement, the names of the frame's locals, their
// values read from the engine's tables, and evaluation in the stopped frame
// (or a caller's frame chosen with selectFrame). The questions have no side
// effects and run none of the script's code; only evaluate(), execute() and
// testCondition(), which the user asks for, may. Every decision is the
// monitor's. The Zend adapter implements it; tests use a table of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

class Value;

// One member of an array or object, in table order.
struct Member {
  bool stringKey = true;   // array: string key or integer key; object: always true
  std::string name;        // string key, or the property's (unmangled) name
  std::int64_t index = 0;  // integer key
  std::unique_ptr<Value> value;
};

// An engine value as the reports see it.
class Value {
 public:
  enum class Type { Scalar, String, Array, Object };
  virtual ~Value() = default;
  virtual Type type() const = 0;
  // Printable text, at most `limit` bytes: a string's own bytes; an integer
  // or float as echo prints it; true "1"; false, null and no value "";
  // "Array"; "Object"; "Resource id #N".
  virtual std::string text(std::size_t limit) const = 0;
  virtual std::string className() const { return {}; }
  virtual std::size_t elementCount() const { return 0; }
  // Identity of the array or object (null when it has none): a member
  // that leads back to one being reported is not walked again.
  virtual const void* identity() const { return nullptr; }
  // What made an evaluation fail, for the value it gave instead (the empty
  // value): what it threw ("Error: message"), or the error it raised on
  // the way to no value ("Warning: Undefined variable $x"); empty for any
  // other value.
  virtual std::string failure() const { return {}; }
  // The next member (elements of an array; properties of an object with
  // string names); false after the last.
  virtual bool nextMember(Member& member) = 0;
};

// An automatic watch: something the stopped statement fetches by name.
struct Watch {
  enum class Kind { Variable, Element, Property };
  Kind kind = Kind::Variable;
  std::string name;        // variable name without "$" ("this" for $this->prop)
  bool stringKey = true;   // Element: key kind
  std::string key;         // Element: string key; Property: property name
  std::int64_t index = 0;  // Element: integer key
};

// One frame of the call stack: the function it runs ("Class::method",
// "function", "{closure}" or "{main}" for a file's top-level code), its
// file as the engine names it, and the line it stands on.
struct Frame {
  std::string function;
  std::string file;
  std::int32_t line = 0;
};

// A breakpoint's condition as the engine compiled it.
class Condition {
 public:
  virtual ~Condition() = default;
};

// What testing a condition in the frame at hand gave.
struct Verdict {
  enum class Kind { True, False, Threw };
  Kind kind = Kind::False;
  std::string message;  // Threw: what was thrown, with its message
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Reads a variable of the stopped frame ("this": its object), an element
  // or a property from the engine's tables, running none of the script's
  // code. Never null: what does not exist is the empty value, and what only
  // the script's code could give (an element of an ArrayAccess object, a
  // property that only __get provides, an internal class's own handler) is
  // an UnreadValue (Report.h) saying so.
  virtual std::unique_ptr<Value> read(const Watch& watch) = 0;
  // Evaluates an expression in the scope of the stopped frame, running
  // whatever code it calls. Null when it does not compile; a value that
  // failed otherwise is the empty value, with the failure (Value::failure).
  virtual std::unique_ptr<Value> evaluate(std::string_view expression) = 0;
  // Executes PHP statements in that scope; nothing is reported.
  virtual void execute(std::string_view code) = 0;
  // The automatic watches: the statement about to run, then the one just run
  // (the first question of every stop, before its reads).
  virtual void collectWatches(std::vector<Watch>& out) = 0;
  // The names of the stopped function's local variables in order; false
  // (and nothing) when the frame runs the top-level code of a file.
  virtual bool collectLocals(std::vector<std::string>& out) = 0;
  // The call depth of the frame at hand: how many frames the engine runs,
  // it included, in the chain of the executing calls. Every call counts,
  // whoever makes it: the script, an internal function, or the engine on
  // its own (an autoloader, __toString, __get, __destruct); so do included
  // files, a resumed generator (its frame chained to its resumer's, below
  // the generator that delegates to it by yield from, if any) and a
  // running fiber (its frames chained to the frame that started or resumed
  // it). Code the engine runs after the script's own with no caller
  // (shutdown functions, destructors at the end) stands one deeper than the
  // script's top-level code. A step over compares these depths.
  virtual std::int32_t callDepth() const = 0;
  // The frames of the script's code (functions written in PHP and files'
  // top-level code) from the frame at hand outwards: at most `limit` into
  // `out`, innermost first. Returns how many there are, counting at most
  // `countLimit` (a chain that goes on beyond it counts as countLimit).
  virtual std::size_t collectFrames(std::vector<Frame>& out, std::size_t limit, std::size_t countLimit) = 0;
  // Makes frame `index` of collectFrames (0: the stopped frame) the scope
  // of evaluate, execute, collectLocals and collectWatches until the next
  // selection; false (and the selection unchanged) when there is no such
  // frame.
  virtual bool selectFrame(std::size_t index) = 0;
  // Compiles a condition for the frame at hand; null, with the compiler's
  // message, when it does not compile.
  virtual std::unique_ptr<Condition> compileCondition(std::string_view expression, std::string& error) = 0;
  // The value of the local variable `name` (without "$") of the frame at
  // hand when it holds an integer; false when it is unset or holds anything
  // else.
  virtual bool integerVariable(std::string_view name, std::int64_t& out) = 0;
  // Evaluates a compiled condition in the frame at hand, as PHP's if would
  // take it. Nothing of it reaches the script: not its output, its errors
  // nor what it throws.
  virtual Verdict testCondition(Condition& condition) = 0;
};

}  // namespace vantrel
