// The engine's hooks while a request is debugged. They only dispatch: each
// hands the engine's event to the Monitor, which decides, and ends the
// script when the Monitor says so.
#pragma once

extern "C" {
#include "php.h"
}

namespace vantrel::zend {

// Every statement marker; the common case returns without a call.
void onStatement(zend_execute_data* frame);
// zend_interrupt_function: the command watch raised EG(vm_interrupt), or
// another extension did (its function runs first).
void onInterrupt(zend_execute_data* frame);
// Ends the script now, the engine's way (from a hook or a function of
// the monitor's).
void endScriptNow();
// The user opcode handler of the return opcodes while returns are watched.
int onReturn(zend_execute_data* execute_data);
// The user opcode handler of the call opcodes while calls are watched: a
// call of one of the engine's functions (strlen, array_map, ...).
int onInternalCall(zend_execute_data* execute_data);
// zend_throw_exception_hook, installed once per process (it chains the one before).
void installThrowHook();
// zend_error_cb.
void onError(int type, zend_string* file, const uint32_t line, zend_string* message);

}  // namespace vantrel::zend
