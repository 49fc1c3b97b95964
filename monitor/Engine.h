// What the monitor needs from the script engine: the frame of the statement
// at hand (call depth, generator levels, the fiber and who resumed it) and,
// at a stop, evaluation in the stopped frame, the automatic watches of the
// stopped statement and the names of the frame's locals. The questions have
// no side effects: every decision is the monitor's. The Zend adapter
// implements it; tests use a table of their own.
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
  bool stringKey = true;       // array: string key or integer key; object: always true
  std::string name;            // string key, or the property's (unmangled) name
  std::int64_t index = 0;      // integer key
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
  // The next member (elements of an array; properties of an object with
  // string names); false after the last.
  virtual bool nextMember(Member& member) = 0;
};

// An automatic watch: something the stopped statement fetches by name.
struct Watch {
  enum class Kind { Variable, Element, Property };
  Kind kind = Kind::Variable;
  std::string name;          // variable name without "$" ("this" for $this->prop)
  bool stringKey = true;     // Element: key kind
  std::string key;           // Element: string key; Property: property name
  std::int64_t index = 0;    // Element: integer key
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Evaluates an expression in the scope of the stopped frame. Null when it
  // does not compile; a value that failed otherwise is the empty value.
  virtual std::unique_ptr<Value> evaluate(std::string_view expression) = 0;
  // Executes PHP statements in that scope; nothing is reported.
  virtual void execute(std::string_view code) = 0;
  // The automatic watches: the statement about to run, then the one just run.
  virtual void collectWatches(std::vector<Watch>& out) = 0;
  // The names of the stopped function's local variables in order; false
  // (and nothing) when the frame runs the top-level code of a file.
  virtual bool collectLocals(std::vector<std::string>& out) = 0;
  // The call depth of the frame at hand: how many calls made by the
  // script's code have not returned (the files' top-level code, callbacks
  // the engine makes by itself and resumed generators are not counted).
  virtual std::int32_t callDepth() const = 0;
  // How many generator bodies run under the frame at hand: a resumed
  // generator runs one level below the code that resumes it.
  virtual std::int32_t generatorLevels() const = 0;
  // The fiber that runs the frame at hand; null for the main context.
  virtual const void* fiber() const = 0;
  // True when `fiber` runs because `by` (null: the main context), or a fiber
  // that `by` resumed, resumed it: its code runs below `by`'s.
  virtual bool resumedBy(const void* fiber, const void* by) const = 0;
  // Arms or disarms the call hooks (Monitor::callBegin and callEnd): only a
  // step over needs them while the script runs.
  virtual void countCalls(bool on) = 0;
};

}  // namespace vantrel
