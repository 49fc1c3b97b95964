// The values of a stopped frame's variables, elements and properties, read
// from the engine's tables the way the executor finds them, with the
// frame's scope deciding which properties are visible. Nothing here calls
// a handler that may run the script's code (offsetGet, __get, an internal
// class's element or property handler): such a value is an UnreadValue.
#pragma once

extern "C" {
#include "php.h"
}

#include <memory>
#include <string_view>
#include <unordered_map>

#include "Engine.h"

namespace vantrel::zend {

// The reads of one stop. The names of the stopped frame's compiled
// variables are indexed at its first read, so the reads of a stop cost in
// proportion to their number (a stop reads every local variable).
class FrameReads {
 public:
  // The next read is another stop's.
  void forget() {
    frame_ = nullptr;
    func_ = nullptr;
  }
  // What Engine::read gives for `watch` in `frame`.
  std::unique_ptr<Value> read(zend_execute_data* frame, const Watch& watch);

 private:
  // The variable `name` of `ex`: its object for "this", a compiled
  // variable, an entry of its symbol table, or a superglobal. Null when it
  // has none.
  zval* variable(zend_execute_data* ex, std::string_view name);

  const zend_execute_data* frame_ = nullptr;  // the frame indexed
  const zend_function* func_ = nullptr;
  std::unordered_map<std::string_view, int> slots_;  // name: compiled variable number
};

}  // namespace vantrel::zend
