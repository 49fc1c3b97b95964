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
// - Return breakpoints: while returns are watched, the return opcodes get
//   the engine's user opcode handler (set for them only then, and only when
//   no other extension has one), so a function's return reaches the
//   monitor; otherwise returns cost nothing. The call opcodes likewise
//   while calls are watched, for call breakpoints on the engine's own
//   functions (a script's functions are met at their first statement).
#pragma once

extern "C" {
#include "php.h"
#include "zend_execute.h"
}

#include <string>
#include <vector>

#include "Engine.h"

namespace vantrel::zend {

namespace markers {

// Once per process: the handlers of the marker opcodes and the compile hooks.
// `onReturn` is the user opcode handler that the return opcodes of the
// request's op arrays are switched to while the Monitor's function watch
// asks for returns (Monitor::functionWatch), `onInternalCall` the one of
// the call opcodes while it asks for calls; otherwise they keep theirs.
void startup(user_opcode_handler_t onReturn, user_opcode_handler_t onInternalCall);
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
// The code of the request's op arrays of the file at `realPath`.
void codeRanges(const std::string& realPath, std::vector<CodeRange>& out);
// The source of code compiled from a string (eval) while a session was
// open, by the name its op arrays carry; kept for the request, up to
// kEvaluatedSourceLimit bytes in all (later ones are not kept).
inline constexpr std::size_t kEvaluatedSourceLimit = 16u << 20;
bool evaluatedSource(std::string_view name, std::string& out);
// The end of the request: every op array is forgotten.
void clear();

}  // namespace markers

}  // namespace vantrel::zend
