#include "ZendHooks.h"

#include <cstdio>

#include "ZendFrames.h"
#include "ZendMarkers.h"
#include "ZendState.h"

namespace vantrel::zend {

namespace {

// The slow path of a statement, with the hooks switched off; true when the
// script is to end.
[[gnu::noinline, gnu::cold]] bool statementWork(zend_execute_data* frame) {
  zend_string* name = frame->func->op_array.filename;
  const bool fileChanged = name != state.fileName;
  state.active = false;
  Outcome o = Outcome::Continue;
  state.frame = frame;
  markers::reached(&frame->func->op_array);
  try {
    o = monitor.onStatement(view(name), fileKey(name), fileChanged,
                            static_cast<std::int32_t>(frame->opline->lineno));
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

void onStatement(zend_execute_data* frame) {
  if (UNEXPECTED(!state.active)) return;
  if (EXPECTED(frame->func->op_array.filename == state.fileName) &&
      EXPECTED(monitor.passes(static_cast<std::int32_t>(frame->opline->lineno),
                              [frame](std::int32_t limit) { return callDepth(frame, limit); }))) {
    return;
  }
  if (statementWork(frame)) endScript();
}

void onInterrupt(zend_execute_data* frame) {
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
  try {
    o = monitor.interrupted();
  } catch (...) {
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
    try {
      monitor.reportError(compiling, t, view(file), fileKey(file), line, view(message));
    } catch (...) {
      monitorLog.passedOver("the error hook");
    }
    // The current file may have changed: compare names again at the next statement.
    forgetFileName();
    markers::sync();
  }
  state.savedCallback(type, file, line, message);
}

}  // namespace vantrel::zend
