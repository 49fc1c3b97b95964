#include "ZendHooks.h"

extern "C" {
#include "zend_exceptions.h"
}

#include <cstdio>
#include <string>
#include <vector>

#include "ZendDbgp.h"
#include "ZendFrames.h"
#include "ZendMarkers.h"
#include "ZendQuickStub.h"
#include "ZendState.h"
#include "ZendValue.h"

namespace vantrel::zend {

namespace {

void endScript();

// The frame of the script's code at or below `ex`; null when none.
zend_execute_data* scriptFrame(zend_execute_data* ex) {
  while (ex && (!ex->func || !ZEND_USER_CODE(ex->func->type))) ex = ex->prev_execute_data;
  return ex;
}

// True when the statement at hand is the first of its function's body.
bool firstStatement(const zend_execute_data* frame) {
  const zend_op_array& oa = frame->func->op_array;
  if (!oa.function_name) return false;
  for (uint32_t i = 0; i < oa.last; ++i) {
    if (oa.opcodes[i].opcode == ZEND_EXT_STMT) return frame->opline == oa.opcodes + i;
  }
  return false;
}

// A call breakpoint's event: the function the statement at hand begins.
Outcome functionEntered(zend_execute_data* frame) {
  const zend_function* f = frame->func;
  const std::string_view cls = f->common.scope ? view(f->common.scope->name) : std::string_view();
  FunctionEvent e;
  e.kind = FunctionEvent::Kind::Call;
  e.function = view(f->common.function_name);
  e.className = cls;
  zend_string* file = f->op_array.filename;
  return monitor.functionEvent(e, view(file), fileKey(file),
                               static_cast<std::int32_t>(frame->opline->lineno));
}

// With start_upon_error, a request without a session opens one here,
// its commands obeyed in the script's frame at hand.
void openUponError() {
  if (state.active || state.evaluating || !dbgpHooks.openUponError) return;
  zend_execute_data* frame = scriptFrame(EG(current_execute_data));
  if (!frame || !frame->opline) return;
  state.frame = frame;
  const bool opened = dbgpHooks.openUponError();
  state.frame = nullptr;
  forgetFileName();
  if (opened && monitor.status() == StepStatus::Ended) endScriptNow();
}

void (*savedThrowHook)(zend_object*) = nullptr;

// An exception breakpoint's event: an exception thrown in the script's code.
void onThrow(zend_object* exception) {
  if (savedThrowHook) savedThrowHook(exception);
  if (!state.evaluating && exception) openUponError();
  if (!state.active || state.evaluating || !monitor.functionWatch().exceptions || !exception) return;
  zend_execute_data* frame = scriptFrame(EG(current_execute_data));
  if (!frame || !frame->opline) return;
  state.active = false;
  Outcome o = Outcome::Continue;
  try {
    std::vector<std::string> classes;
    for (zend_class_entry* ce = exception->ce; ce; ce = ce->parent) {
      classes.emplace_back(view(ce->name));
      for (uint32_t i = 0; i < ce->num_interfaces; ++i) {
        if (ce->interfaces && ce->interfaces[i]) classes.emplace_back(view(ce->interfaces[i]->name));
      }
    }
    // The message as the object holds it (a declared property: no handler runs).
    zval rv;
    zval* message = zend_read_property(exception->ce, exception, "message", sizeof("message") - 1, 1, &rv);
    FunctionEvent e;
    e.kind = FunctionEvent::Kind::Exception;
    e.classes = &classes;
    e.message = message && Z_TYPE_P(message) == IS_STRING ? view(Z_STR_P(message)) : std::string_view();
    zval crv;
    zval* code = zend_read_property(exception->ce, exception, "code", sizeof("code") - 1, 1, &crv);
    if (code && Z_TYPE_P(code) == IS_LONG && Z_LVAL_P(code) != 0) e.code = std::to_string(Z_LVAL_P(code));
    // A code that is no integer (a PDOException's SQLSTATE) as it stands.
    if (code && Z_TYPE_P(code) == IS_STRING) e.code = std::string(view(Z_STR_P(code)));
    zend_string* file = frame->func->op_array.filename;
    state.frame = frame;
    o = monitor.functionEvent(e, view(file), fileKey(file), static_cast<std::int32_t>(frame->opline->lineno));
  } catch (...) {
    monitorLog.passedOver("the exception hook");
  }
  state.frame = nullptr;
  forgetFileName();
  state.active = o == Outcome::Continue && monitor.connected();
  markers::sync();
  if (o == Outcome::EndScript) endScript();
}

// The slow path of a statement, with the hooks switched off; true when the
// script is to end.
[[gnu::noinline, gnu::cold]] bool statementWork(zend_execute_data* frame) {
  zend_string* name = frame->func->op_array.filename;
  const bool fileChanged = name != state.fileName;
  state.active = false;
  Outcome o = Outcome::Continue;
  state.frame = frame;
  markers::reached(&frame->func->op_array);
  // The peer ended the session before the script's first statement.
  if (monitor.status() == StepStatus::Ended) {
    state.frame = nullptr;
    return true;
  }
  try {
    const std::uint64_t stops = monitor.session().stops;
    if (monitor.functionWatch().calls && firstStatement(frame)) o = functionEntered(frame);
    // A call breakpoint that stopped here has had this statement's stop.
    if (o == Outcome::Continue && monitor.session().stops == stops) {
      o = monitor.onStatement(view(name), fileKey(name), fileChanged,
                              static_cast<std::int32_t>(frame->opline->lineno));
    }
    if (fileChanged) {
      forgetFileName();
      state.fileName = zend_string_copy(name);
    }
  } catch (...) {
    monitorLog.passedOver("the statement hook");
  }
  state.frame = nullptr;
  state.active = o == Outcome::Continue && monitor.connected();
  markers::sync();
  return o == Outcome::EndScript;
}

// Ends the script the engine's way; the monitor stays silent for the rest
// of the request (shutdown functions and destructors run undebugged).
void endScript() {
  state.active = false;
  // The IDE went away: the script did not finish, and its status says so.
  if (monitor.ideGone()) EG(exit_status) = 255;
  monitor.close();
  if (EG(bailout)) zend_bailout();
}

}  // namespace

void endScriptNow() { endScript(); }

namespace {

// Hands a function event to the core from a user opcode handler, as a
// statement's hook would: `frame` is the frame the stop shows, `build`
// makes the event. The opcode then runs as the engine has it.
template <typename Build>
int functionEventAt(zend_execute_data* frame, zend_string* file, std::int32_t line, std::string_view hook,
                    Build build) {
  state.active = false;
  Outcome o = Outcome::Continue;
  try {
    FunctionEvent e = build();
    state.frame = frame;
    o = monitor.functionEvent(std::move(e), view(file), fileKey(file), line);
  } catch (...) {
    monitorLog.passedOver(hook);
  }
  state.frame = nullptr;
  forgetFileName();
  state.active = o == Outcome::Continue && monitor.connected();
  markers::sync();
  if (o == Outcome::EndScript) endScript();
  return ZEND_USER_OPCODE_DISPATCH;
}

}  // namespace

int onReturn(zend_execute_data* execute_data) {
  if (!state.active || state.evaluating || !monitor.functionWatch().returns) return ZEND_USER_OPCODE_DISPATCH;
  const zend_op* opline = execute_data->opline;
  const zend_function* f = execute_data->func;
  // Reported where the caller stands; the returning function is the frame.
  zend_execute_data* caller = scriptFrame(execute_data->prev_execute_data);
  if (!f || !f->common.function_name || !caller || !caller->opline) return ZEND_USER_OPCODE_DISPATCH;
  // The implicit return at a function's end returns nothing to show.
  const bool implicit = opline == f->op_array.opcodes + f->op_array.last - 1 &&
                        opline->op1_type == IS_CONST && Z_TYPE_P(RT_CONSTANT(opline, opline->op1)) == IS_NULL;
  zval* returned = opline->op1_type == IS_UNUSED
                       ? nullptr
                       : zend_get_zval_ptr(opline, opline->op1_type, &opline->op1, execute_data);
  return functionEventAt(execute_data, caller->func->op_array.filename,
                         static_cast<std::int32_t>(caller->opline->lineno), "the return hook", [&] {
                           FunctionEvent e;
                           e.kind = FunctionEvent::Kind::Return;
                           e.implicit = implicit;
                           e.function = view(f->common.function_name);
                           e.className = f->common.scope ? view(f->common.scope->name) : std::string_view();
                           e.returnValue = [returned]() {
                             zval copy;
                             if (returned) {
                               ZVAL_COPY_DEREF(&copy, returned);
                             } else {
                               ZVAL_NULL(&copy);
                             }
                             return std::unique_ptr<Value>(std::make_unique<ZendValue>(&copy));
                           };
                           return e;
                         });
}

int onInternalCall(zend_execute_data* execute_data) {
  if (!state.active || state.evaluating || !monitor.functionWatch().calls) return ZEND_USER_OPCODE_DISPATCH;
  const zend_execute_data* call = execute_data->call;
  const zend_function* f = call ? call->func : nullptr;
  if (!f || f->type != ZEND_INTERNAL_FUNCTION || !f->common.function_name || !execute_data->opline ||
      !execute_data->func || !ZEND_USER_CODE(execute_data->func->type)) {
    return ZEND_USER_OPCODE_DISPATCH;
  }
  // Reported where the call stands, before the function runs.
  return functionEventAt(execute_data, execute_data->func->op_array.filename,
                         static_cast<std::int32_t>(execute_data->opline->lineno), "the call hook", [&] {
                           FunctionEvent e;
                           e.kind = FunctionEvent::Kind::Call;
                           e.function = view(f->common.function_name);
                           e.className = f->common.scope ? view(f->common.scope->name) : std::string_view();
                           return e;
                         });
}

void installThrowHook() {
  savedThrowHook = zend_throw_exception_hook;
  zend_throw_exception_hook = &onThrow;
}

void onStatement(zend_execute_data* frame) {
  if (UNEXPECTED(!state.active)) return;
  // With call breakpoints, a function's first statement is the monitor's to look at.
  const bool entered = UNEXPECTED(monitor.functionWatch().calls) && firstStatement(frame);
  if (EXPECTED(!entered) && EXPECTED(frame->func->op_array.filename == state.fileName) &&
      EXPECTED(monitor.passes(static_cast<std::int32_t>(frame->opline->lineno),
                              [frame](std::int32_t limit) { return callDepth(frame, limit); }))) {
    return;
  }
  if (statementWork(frame)) endScript();
}

int onMarker(zend_execute_data* frame) {
  const zend_op* op = frame->opline;
  // A stub's trap: its marker is the statement from here on.
  if (const zend_op* marker = quick::trapMarker(op)) {
    op = marker;
    frame->opline = marker;
  }
  if (!EG(no_extensions)) onStatement(frame);
  // An exception or a stop elsewhere has moved the opline on already.
  if (frame->opline == op) frame->opline = op + 1;
  return ZEND_USER_OPCODE_CONTINUE;
}

void onInterrupt(zend_execute_data* frame) {
  // Nothing the interrupt runs may see the frame inside a stub.
  markers::leaveStub(frame);
  if (state.savedInterrupt) state.savedInterrupt(frame);
  if (state.evaluating) {
    // Unwinds the evaluation as a fatal error in it would (ZendGuard.h).
    if (state.enabled && monitor.evaluationInterrupted()) {
      state.bailoutFrame = frame;
      zend_bailout();
    }
    return;
  }
  if (!state.active) return;
  state.active = false;
  Outcome o = Outcome::Continue;
  // Where the script runs: a pause asked for now stops there.
  const bool scriptCode = frame && frame->func && ZEND_USER_CODE(frame->func->type) && frame->opline;
  try {
    if (scriptCode) {
      zend_string* file = frame->func->op_array.filename;
      state.frame = frame;
      o = monitor.interrupted(view(file), fileKey(file), static_cast<std::int32_t>(frame->opline->lineno));
      state.frame = nullptr;
      forgetFileName();
    } else {
      o = monitor.interrupted();
    }
  } catch (...) {
    state.frame = nullptr;
    monitorLog.passedOver("the interrupt hook");
  }
  state.active = o == Outcome::Continue && monitor.connected();
  markers::sync();
  if (o == Outcome::EndScript) endScript();
}

// The label PHP gives an error of this type in its messages.
const char* errorLabel(int type) {
  switch (type) {
    case E_ERROR:
    case E_CORE_ERROR:
    case E_COMPILE_ERROR:
    case E_USER_ERROR: return "Fatal error";
    case E_RECOVERABLE_ERROR: return "Recoverable fatal error";
    case E_PARSE: return "Parse error";
    case E_WARNING:
    case E_CORE_WARNING:
    case E_COMPILE_WARNING:
    case E_USER_WARNING: return "Warning";
    case E_NOTICE:
    case E_USER_NOTICE: return "Notice";
    case E_DEPRECATED:
    case E_USER_DEPRECATED: return "Deprecated";
    default: return "Error";
  }
}

// Keeps why the running evaluation failed (see State::evalError).
void keepEvalError(int type, zend_string* message) {
  std::snprintf(state.evalError, sizeof state.evalError, "%s: %s", errorLabel(type), ZSTR_VAL(message));
}

void onError(int type, zend_string* file, const uint32_t line, zend_string* message) {
  if (state.evaluating) {
    // An error of the monitor's own evaluation is not the script's: it is
    // neither reported nor shown; a fatal one ends only the evaluation. It
    // is kept, as is the first other one the error level lets through (not
    // one silenced with @): it tells why an evaluation gave no value.
    const int t = type & ~E_DONT_BAIL;
    if (!(type & E_DONT_BAIL) &&
        (t & (E_ERROR | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR | E_PARSE | E_RECOVERABLE_ERROR))) {
      keepEvalError(t, message);
      state.evalCompileFailed = zend_is_compiling();
      state.bailoutFrame = EG(current_execute_data);
      zend_bailout();
    }
    if (!state.evalError[0] && (EG(error_reporting) & t)) keepEvalError(t, message);
    return;
  }
  if (state.enabled && !EG(no_extensions)) {
    const int t = type & ~E_DONT_BAIL;
    const bool compiling = zend_is_compiling() || (t & (E_PARSE | E_COMPILE_ERROR | E_COMPILE_WARNING));
    if (!compiling) openUponError();
    Outcome o = Outcome::Continue;
    const bool wasActive = state.active;
    state.active = false;
    state.frame = scriptFrame(EG(current_execute_data));
    try {
      o = monitor.reportError(compiling, t, view(file), fileKey(file), line, view(message));
    } catch (...) {
      monitorLog.passedOver("the error hook");
    }
    state.frame = nullptr;
    state.active = wasActive && o == Outcome::Continue && monitor.connected();
    // The current file may have changed: compare names again at the next statement.
    forgetFileName();
    markers::sync();
    if (o == Outcome::EndScript) endScript();
  }
  state.savedCallback(type, file, line, message);
}

}  // namespace vantrel::zend
