// The statement markers of the request's own op arrays, switched on and off
// by what the Monitor needs: its statement hook questions
// (Monitor::everyStatement, Monitor::hookLines, asked again whenever
// Monitor::hookGeneration has moved).
//
// Rules:
// - A marker keeps its opcode (ZEND_EXT_STMT), so
//   everything that reads the op array still finds it; only its handler is
//   switched between its own and the no-op's.
// - Only op arrays compiled by this process for this request are switched.
//   Code that the opcode cache compiles goes to memory shared with other
//   processes and is never written: its markers stay on, and the monitor's
//   test at each statement keeps it correct (at the old cost).
// - An op array is known from the engine's op array handler (during its
//   second pass, before its opcodes have their final place) and taken into
//   the table when the compilation that made it has returned. A closure
//   shares its function's opcodes, so the table is keyed by the opcodes.
// - New op arrays are armed by the answers in force; the table is emptied
//   at the end of the request.
// - A marker on a breakpoint whose quick condition decides it
//   (Monitor::quickBreakpoints) jumps to a stub that decides it in the VM
//   (ZendQuickStub.h), when its variable is a compiled variable of the op
//   array; otherwise it is on.
#pragma once

extern "C" {
#include "php.h"
}

namespace vantrel::zend {

namespace markers {

// Once per process: the handlers of the marker opcodes and the compile
// hooks; `stubs`: the markers' handler is the monitor's own statement hook,
// so quick conditions may be decided by stubs.
void startup(bool stubs);
// The engine's op array handler and destructor hooks.
void compiled(zend_op_array* opArray);
void destroyed(zend_op_array* opArray);
// Statement markers by the Monitor's answers, asked again when they may
// have changed; called after every call into the Monitor that returns to
// the script.
void sync();
// A statement of `opArray` reached the monitor's slow path: code the
// table does not hold (the opcode cache's) runs in this request.
void reached(const zend_op_array* opArray);
// The engine's interrupt came while `frame` ran a stub: its opline is put
// back on the stub's marker (the stub runs again from there).
void leaveStub(zend_execute_data* frame);
// The end of the request: every op array is forgotten.
void clear();

}  // namespace markers

}  // namespace vantrel::zend
