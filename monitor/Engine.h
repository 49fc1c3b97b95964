// What the monitor needs from the script engine: the call depth of the
// statement at hand and the frames of its call stack; breakpoint conditions
// compiled once and tested at each pass; and, at a stop, the automatic
// watches of the stopped statement, the names of the frame's locals, their
// values read from the engine's tables, and evaluation in the stopped frame
// (or a caller's frame chosen with selectFrame). The questions have no side
// effects and run none of the script's code; only evaluate(), execute() and
// testCondition(), which the user asks for, may (decideCondition() never
// does). Every decision is the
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
  // Object properties: "public", "protected" or "private", with " static"
  // for a class's static property; empty where the engine does not say.
  std::string facet;
  // A private property of a class other than the object's own: that class.
  std::string declaringClass;
  bool isStatic = false;  // a static property of the object's class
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
  // What text() leaves blank or writes as a number, written out for the
  // fast path's value fields: "false", "true", "null"; empty for every
  // other value.
  virtual std::string_view literal() const { return {}; }
  virtual std::string className() const { return {}; }
  // The PHP type as the engine names it: "int", "float", "bool", "null",
  // "string", "array", "object", "resource", or "uninitialized" for a
  // variable without a value; a value that knows only its kind says
  // "string", "array", "object" or "" (a scalar of no known type).
  virtual std::string_view typeName() const {
    switch (type()) {
      case Type::String: return "string";
      case Type::Array: return "array";
      case Type::Object: return "object";
      case Type::Scalar: break;
    }
    return {};
  }
  // What kind of object it is, as a debugger's facet: "closure" or "enum";
  // empty for any other value.
  virtual std::string_view kindFacet() const { return {}; }
  // The number of members nextMember() walks (elements or properties).
  virtual std::size_t memberCount() const { return elementCount(); }
  virtual std::size_t elementCount() const { return 0; }
  // Identity of the array or object (null when it has none): a member
  // that leads back to one being reported is not walked again.
  virtual const void* identity() const { return nullptr; }
  // The next member (elements of an array; properties of an object with
  // string names); false after the last.
  virtual bool nextMember(Member& member) = 0;
  // From now on the members are those an internal class shows a debugger
  // (its own debug information, which its C code computes; objects of the
  // script's classes keep their properties, __debugInfo is never called).
  // The walk starts over. Reports keep the plain properties.
  virtual void preferDebugView() {}
  // An object's static properties (its class's), in declaration order,
  // for a debugger's listing; false after the last. Reports leave them out.
  virtual bool nextStaticMember(Member& /*member*/) { return false; }
  virtual std::size_t staticMemberCount() const { return 0; }
  // Passes over the next `count` members; false when fewer were left.
  virtual bool skipMembers(std::size_t count) {
    Member m;
    for (std::size_t i = 0; i < count; ++i) {
      if (!nextMember(m)) return false;
    }
    return true;
  }
};

// An automatic watch: something the stopped statement fetches by name.
struct Watch {
  enum class Kind { Variable, Element, Property };
  Kind kind = Kind::Variable;
  std::string name;        // variable name without "$" ("this" for $this->prop)
  bool stringKey = true;   // Element: key kind
  std::string key;         // Element: string key; Property: property name
  std::int64_t index = 0;  // Element: integer key
  bool global = false;     // the variable of the global scope, wherever the frame is
};

// One frame of the call stack: the function it runs ("Class::method",
// "function", "{closure}" or "{main}" for a file's top-level code), its
// file as the engine names it, and the line it stands on.
struct Frame {
  std::string function;
  std::string file;
  std::int32_t line = 0;
  bool onObject = false;       // a method called on an object (not a static call)
  std::int32_t startLine = 0;  // the lines the function spans
  std::int32_t endLine = 0;
  // A method of an anonymous class: the lines the class spans (else 0).
  std::int32_t anonymousClassStart = 0;
  std::int32_t anonymousClassEnd = 0;
};

// The code of one function (or a file's top-level code) as compiled:
// the lines it spans and those of its statements, sorted.
struct CodeRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::vector<std::int32_t> lines;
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
  // whatever code it calls. Null when it does not compile.
  virtual std::unique_ptr<Value> evaluate(std::string_view expression) = 0;
  // True when the last evaluate() or execute() ended in an exception or a
  // fatal error (its value is then the empty value).
  virtual bool evaluationFailed() const { return false; }
  // Why the last evaluate() gave no value: what it threw ("Error:
  // message"), the fatal error that ended it, or the error it raised on its
  // way to null ("Warning: Undefined variable $x"); empty otherwise.
  virtual std::string evaluationFailure() const { return {}; }
  // Executes PHP statements in that scope; nothing is reported.
  virtual void execute(std::string_view code) = 0;
  // The automatic watches: the statement about to run, then the one just run
  // (the first question of every stop, before its reads).
  virtual void collectWatches(std::vector<Watch>& out) = 0;
  // The names of the stopped function's local variables in order; false
  // (and nothing) when the frame runs the top-level code of a file.
  virtual bool collectLocals(std::vector<std::string>& out) = 0;
  // The names of every variable of the selected frame for a debugger's
  // listing: its compiled variables in order, those without a value too,
  // then the other entries of its symbol table; for a file's top-level
  // code, that code's own variables. By default the locals.
  virtual void collectVariables(std::vector<std::string>& out) { collectLocals(out); }
  // The constants the script defined (define, const), in the order of
  // their definition, as members named by the constant.
  virtual void collectConstants(std::vector<Member>& /*out*/) {}
  // The compiled code of the file at `realPath` (none before it compiles).
  virtual void codeRanges(const std::string& /*realPath*/, std::vector<CodeRange>& /*out*/) {}
  // The text of code the script compiled from a string (eval) under the
  // name `name` while a session was open; false when none is kept.
  virtual bool evaluatedSource(std::string_view /*name*/, std::string& /*out*/) { return false; }
  // The static properties of the class named `className`, as the static
  // members of a value of that class (it has no other members); null when
  // the class is not loaded. Nothing is autoloaded.
  virtual std::unique_ptr<Value> classStatics(std::string_view /*className*/) { return nullptr; }
  // The names of the global variables (the superglobals among them).
  virtual void collectGlobals(std::vector<std::string>& /*out*/) {}
  // The names of the variables of a file's top-level code in the selected
  // frame, in order, without PHP's superglobals; false (and nothing) when
  // the frame runs a function.
  virtual bool collectTopLevelVariables(std::vector<std::string>&) { return false; }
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
  // Decides a compiled condition in the frame at hand without running any
  // code of the script's or the evaluator's, when its value is certain to
  // raise nothing, call nothing and write nothing (a comparison of the
  // frame's numbers and strings): true, with `holds`, when it did; false
  // when it must be tested with testCondition().
  virtual bool decideCondition(Condition& condition, bool& holds) = 0;
};

}  // namespace vantrel
