// A breakpoint's quick condition (QuickCondition.h) decided by the VM
// itself: the breakpoint's statement marker jumps to a few opcodes of the
// monitor's own that run in the script's frame, and a pass whose variable
// holds an integer for which the comparison is false goes on with the next
// opcode without a call. Every other pass (the comparison holds, or the
// variable holds anything but an integer) reaches the statement hook
// through the stub's trap, with the marker as the frame's opline.
//
// Rules:
// - The stub runs TYPE_CHECK and one integer comparison on a compiled
//   variable: no warning (an unset variable counts as no integer), no
//   error, no call, no allocation.
// - The frame's opline points into a stub only between the VM's own
//   handlers: the trap and the engine's interrupt (ZendHooks.cpp) put the
//   marker back first, so that no code the monitor runs, no exception and
//   no backtrace ever sees an opline outside the op array.
// - The marker keeps its opcode; only its handler and its first operand
//   (the jump) change, and disarm() gives both back.
// - A stub lives in the engine's heap, near the code it jumps from; one
//   out of reach (a relative jump of 32 bits) is not armed.
#pragma once

extern "C" {
#include "php.h"
}

#include "QuickCondition.h"

namespace vantrel::zend::quick {

struct Stub;

// Once per process, when the statement markers' handler is the monitor's
// own: whether stubs can run here (no other extension took over one of
// their opcodes).
bool startup();
// Arms `marker`, a statement marker of an op array with the compiled
// variables `vars`, to decide `condition` through `stub` (made when null,
// reused otherwise). False, and the marker as it was, when the variable is
// none of the op array's compiled variables or the stub is out of reach.
bool arm(zend_op* marker, zend_string* const* vars, int varCount, const QuickCondition& condition,
         Stub*& stub);
// The marker's own jump operand back; its handler is the caller's.
void disarm(zend_op* marker, const Stub* stub);
void release(Stub* stub);
// The marker `op` stands for when it is the trap of a stub; null otherwise.
const zend_op* trapMarker(const zend_op* op);
// The marker of `stub` when `op` is one of its opcodes; null otherwise.
const zend_op* markerOf(const Stub* stub, const zend_op* op);

}  // namespace vantrel::zend::quick
