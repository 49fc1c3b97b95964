// A breakpoint's condition in the real engine: compiled once, as
// "return (condition);", and tested in the frame of every statement that
// reaches its breakpoint.
//
// Contract:
// - One form per scope the condition meets: per op array (its compiled
//   variables, which a closure and the copies a trait makes share) and per
//   class scope (self::, visibility), each a copy of the one compiled code
//   with a run-time cache of its own. At most kForms are kept, the least
//   recently used goes first.
// - Where every variable of the condition is a compiled variable of the
//   op array and the condition reaches no variable by its name (variable
//   variables, compact(), extract(), get_defined_vars(), func_get_args(),
//   include, eval), a form runs in a frame of its own whose variables are
//   the tested frame's, each taken in with a reference of its own and given
//   back after the test: no symbol table is built or searched, nothing is
//   allocated. Otherwise it runs as eval() would, on the frame's symbols.
// - A condition that assigns a variable, or unsets it, changes the
//   script's variable, as the same expression in the script's own if
//   would; a test cut short (time limit, STOP, a fatal error) gives nothing
//   back and drops what it held.
// - Every test is guarded (ZendGuard.h): its output, errors and exceptions
//   do not reach the script, and a fatal error ends only the test.
// - decide() needs no guard: it runs the compiled code itself, without the
//   VM, when the code is made only of comparisons, arithmetic (+ - *),
//   logic, type checks and isset/empty of variables and literals, with
//   forward jumps only (a plain condition), and only while each value it
//   meets is one for which such an opcode can raise nothing, call nothing,
//   write nothing and allocate nothing (null, booleans, numbers; strings
//   only where they are compared with strings, null or booleans). It stops
//   short at the first other value, having changed nothing, and the caller
//   tests the condition as usual.
#pragma once

extern "C" {
#include "php.h"
}

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"

namespace vantrel::zend {

// What a thrown object says: "Class: message" (or the message alone), at
// most kThrownLimit bytes with its NUL, in a buffer of plain data (it is
// written inside a guarded call).
constexpr std::size_t kThrownLimit = 300;
void describeThrown(char* out, bool withClass = true);

class ZendCondition final : public Condition {
 public:
  static constexpr std::size_t kForms = 8;
  // The condition's variables a form takes from the frame at most.
  static constexpr std::size_t kFrameVariables = 32;
  // The temporaries and opcodes of a plain condition at most.
  static constexpr std::size_t kPlainTemporaries = 16;
  static constexpr std::size_t kPlainOpcodes = 64;

  // Null, with the compiler's message, when it does not compile.
  static std::unique_ptr<ZendCondition> compile(std::string_view expression, std::string& error);
  // Takes over `code`, as compiled.
  explicit ZendCondition(zend_op_array* code);
  ~ZendCondition() override;
  ZendCondition(const ZendCondition&) = delete;
  ZendCondition& operator=(const ZendCondition&) = delete;

  // The condition as PHP's if takes it, in `frame` (a frame of the
  // script's code).
  Verdict test(zend_execute_data* frame);
  // The condition decided plainly in `frame`; false when it must be tested.
  bool decide(zend_execute_data* frame, bool& holds);

  struct Form;

 private:
  Form& formFor(zend_execute_data* frame);
  std::unique_ptr<Form> makeForm(const zend_op_array& scope, zend_class_entry* classScope);

  zend_op_array* code_;
  bool byName_;                               // reaches variables by name: never in a frame of its own
  bool plain_;                                // decide() may run it
  std::vector<std::unique_ptr<Form>> forms_;  // most recently used first
};

}  // namespace vantrel::zend
