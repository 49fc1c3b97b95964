#include "ZendGuard.h"

extern "C" {
#include "php.h"
#include "php_output.h"
#include "zend_closures.h"
#include "zend_exceptions.h"
#include "zend_gc.h"
}

#include <type_traits>

#include "ZendState.h"

namespace vantrel::zend {

namespace {

// Everything an evaluation may change that the script must not notice.
struct Saved {
  zend_uchar displayErrors;
  bool logErrors;
  zend_execute_data* executeData;
  const zend_op* opline;
  bool noExtensions;
  int exitStatus;
  int errorReporting;
  zval userErrorHandler;
  // The script's error and exception handlers with their stacks: an
  // evaluation gets empty ones, and whatever it sets there is dropped.
  zval userExceptionHandler;
  int userErrorLevel;
  zend_stack userErrorHandlers;
  zend_stack userErrorLevels;
  zend_stack userExceptionHandlers;
  uint32_t compilerOptions;
  bool inCompilation;
  bool uncleanShutdown;
  zend_op_array* activeOpArray;
  zend_class_entry* activeClassEntry;
  zend_string* compiledFilename;
  zend_oparray_context context;
  zend_class_entry* fakeScope;
  bool gcProtected;
  zend_vm_stack vmStack;
  zval* vmStackTop;
  zval* vmStackEnd;
  int outputLevel;
  int outputFlags;
  php_output_handler* outputRunning;  // the script's output callback under way, if any
  // An exception being thrown (a stop at an exception breakpoint): put
  // aside while the evaluation runs, then back as it was.
  zend_object* exception;
  zend_object* prevException;
  const zend_op* oplineBeforeException;
};

void saveState(Saved& s) {
  s.displayErrors = PG(display_errors);
  s.logErrors = PG(log_errors);
  s.executeData = EG(current_execute_data);
  s.opline = s.executeData ? s.executeData->opline : nullptr;
  s.noExtensions = EG(no_extensions);
  s.exitStatus = EG(exit_status);
  s.errorReporting = EG(error_reporting);
  ZVAL_COPY_VALUE(&s.userErrorHandler, &EG(user_error_handler));
  ZVAL_COPY_VALUE(&s.userExceptionHandler, &EG(user_exception_handler));
  s.userErrorLevel = EG(user_error_handler_error_reporting);
  s.userErrorHandlers = EG(user_error_handlers);
  s.userErrorLevels = EG(user_error_handlers_error_reporting);
  s.userExceptionHandlers = EG(user_exception_handlers);
  s.compilerOptions = CG(compiler_options);
  s.inCompilation = CG(in_compilation);
  s.uncleanShutdown = CG(unclean_shutdown);
  s.activeOpArray = CG(active_op_array);
  s.activeClassEntry = CG(active_class_entry);
  s.compiledFilename = CG(compiled_filename);
  s.context = CG(context);
  s.fakeScope = EG(fake_scope);
  s.gcProtected = gc_protected();
  s.vmStack = EG(vm_stack);
  s.vmStackTop = EG(vm_stack_top);
  s.vmStackEnd = EG(vm_stack_end);
  s.outputLevel = php_output_get_level();
  s.outputFlags = OG(flags);
  s.outputRunning = OG(running);
  s.exception = EG(exception);
  s.prevException = EG(prev_exception);
  s.oplineBeforeException = EG(opline_before_exception);
}

// True when `p` lies in the part of the VM stack that was free when the
// state was saved: the frames of an evaluation that bailed out.
bool inAbandonedStack(const zval* p, const Saved& s) {
  if (p >= s.vmStackTop && p < s.vmStackEnd) return true;
  for (zend_vm_stack page = EG(vm_stack); page && page != s.vmStack; page = page->prev) {
    if (p >= ZEND_VM_STACK_ELEMENTS(page) && p < page->end) return true;
  }
  return false;
}

// After a bailout inside an evaluation: what the frames of the functions it
// was running hold (variables, temporaries, arguments, $this, closures), as
// their returns would have released it, from `innermost` out to the
// evaluated code's own frame (see repairAfterBailout). Frames of
// generators live outside the stack and are left to their generators.
void releaseAbandonedFrames(zend_execute_data* innermost, const Saved& s) {
  for (zend_execute_data* ex = innermost; ex && ex != s.executeData; ex = ex->prev_execute_data) {
    if (!inAbandonedStack(reinterpret_cast<const zval*>(ex), s)) break;
    const uint32_t info = ZEND_CALL_INFO(ex);
    if (info & (ZEND_CALL_GENERATOR | ZEND_CALL_CODE)) break;
    if (ex->func && ZEND_USER_CODE(ex->func->type)) {
      if (ex->opline) {
        zend_cleanup_unfinished_execution(ex, static_cast<uint32_t>(ex->opline - ex->func->op_array.opcodes),
                                          0);
      }
      zend_free_compiled_variables(ex);
      if (info & ZEND_CALL_HAS_SYMBOL_TABLE) zend_clean_and_cache_symbol_table(ex->symbol_table);
      zend_vm_stack_free_extra_args_ex(info, ex);
    } else {
      zend_vm_stack_free_args(ex);
    }
    if (info & ZEND_CALL_HAS_EXTRA_NAMED_PARAMS) zend_free_extra_named_params(ex->extra_named_params);
    if (info & ZEND_CALL_RELEASE_THIS) {
      OBJ_RELEASE(Z_OBJ(ex->This));
    } else if (info & ZEND_CALL_CLOSURE) {
      OBJ_RELEASE(ZEND_CLOSURE_OBJECT(ex->func));
    }
  }
}

// After a bailout inside an evaluation: the evaluated code's frame was
// attached to the stopped frame's symbol table and never detached. Do what
// its return would have done: move the values of its slots into the table
// and attach the stopped frame again. Then drop the abandoned stack pages.
void repairAfterBailout(const Saved& s) {
  if (state.bailoutFrame) releaseAbandonedFrames(state.bailoutFrame, s);
  state.bailoutFrame = nullptr;
  zend_execute_data* ex = s.executeData;
  if (ex && ex->func && ZEND_USER_CODE(ex->func->type) && (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE)) {
    HashTable* ht = ex->symbol_table;
    Bucket* b;
    ZEND_HASH_MAP_FOREACH_BUCKET(ht, b) {
      if (Z_TYPE(b->val) != IS_INDIRECT) continue;
      zval* slot = Z_INDIRECT(b->val);
      if (!inAbandonedStack(slot, s)) continue;
      if (Z_TYPE_P(slot) == IS_UNDEF) {
        zend_hash_del_bucket(ht, b);
      } else {
        ZVAL_COPY_VALUE(&b->val, slot);
        ZVAL_UNDEF(slot);
      }
    }
    ZEND_HASH_FOREACH_END();
    if (ex->func->op_array.last_var > 0) {
      zend_attach_symbol_table(ex);
    } else {
      ZEND_ADD_CALL_FLAG(ex, ZEND_CALL_NEEDS_REATTACH);
    }
  }
  bool found = false;
  for (zend_vm_stack page = EG(vm_stack); page; page = page->prev) {
    if (page == s.vmStack) {
      found = true;
      break;
    }
  }
  if (found) {
    while (EG(vm_stack) != s.vmStack) {
      zend_vm_stack prev = EG(vm_stack)->prev;
      efree(EG(vm_stack));
      EG(vm_stack) = prev;
    }
    EG(vm_stack_top) = s.vmStackTop;
    EG(vm_stack_end) = s.vmStackEnd;
  }
}

void restoreState(const Saved& s) {
  PG(display_errors) = s.displayErrors;
  PG(log_errors) = s.logErrors;
  EG(current_execute_data) = s.executeData;
  if (s.executeData) s.executeData->opline = s.opline;
  EG(no_extensions) = s.noExtensions;
  EG(exit_status) = s.exitStatus;
  EG(error_reporting) = s.errorReporting;
  ZVAL_COPY_VALUE(&EG(user_error_handler), &s.userErrorHandler);
  ZVAL_COPY_VALUE(&EG(user_exception_handler), &s.userExceptionHandler);
  EG(user_error_handler_error_reporting) = s.userErrorLevel;
  EG(user_error_handlers) = s.userErrorHandlers;
  EG(user_error_handlers_error_reporting) = s.userErrorLevels;
  EG(user_exception_handlers) = s.userExceptionHandlers;
  CG(compiler_options) = s.compilerOptions;
  CG(in_compilation) = s.inCompilation;
  CG(unclean_shutdown) = s.uncleanShutdown;
  CG(active_op_array) = s.activeOpArray;
  CG(active_class_entry) = s.activeClassEntry;
  CG(compiled_filename) = s.compiledFilename;
  CG(context) = s.context;
  EG(fake_scope) = s.fakeScope;
  gc_protect(s.gcProtected);
  EG(exception) = s.exception;
  EG(prev_exception) = s.prevException;
  EG(opline_before_exception) = s.oplineBeforeException;
}

// The handlers an evaluation set (set_error_handler, set_exception_handler).
struct EvalHandlers {
  zval error;
  zval exception;
  zend_stack errors;
  zend_stack levels;
  zend_stack exceptions;
};

void takeEvalHandlers(EvalHandlers& h) {
  ZVAL_COPY_VALUE(&h.error, &EG(user_error_handler));
  ZVAL_COPY_VALUE(&h.exception, &EG(user_exception_handler));
  h.errors = EG(user_error_handlers);
  h.levels = EG(user_error_handlers_error_reporting);
  h.exceptions = EG(user_exception_handlers);
}

bool anyEvalHandlers(const EvalHandlers& h) {
  return Z_TYPE(h.error) != IS_UNDEF || Z_TYPE(h.exception) != IS_UNDEF || h.errors.elements ||
         h.levels.elements || h.exceptions.elements;
}

void dropZval(void* zv) { zval_ptr_dtor(static_cast<zval*>(zv)); }

// What reaches the guarded calls' handler is dropped.
// Its result type is int before PHP 8.3, zend_result from then on.
using OutputHandlerResult =
    std::invoke_result_t<php_output_handler_context_func_t, void**, php_output_context*>;
OutputHandlerResult dropOutput(void**, php_output_context*) { return SUCCESS; }

// Output buffers a guarded call started and left open, taken off the stack.
struct LeftBuffers {
  static constexpr std::size_t kMax = 16;
  php_output_handler* handlers[kMax];
  std::size_t count = 0;
};

void freeLeftBuffersBody(void* arg) {
  auto* left = static_cast<LeftBuffers*>(arg);
  for (std::size_t i = 0; i < left->count; ++i) php_output_handler_free(&left->handlers[i]);
}

// Puts the monitor's handler on top of the output stack; false when the
// output layer is down (output is then switched off instead).
bool pushOutput() {
  if (!(OG(flags) & PHP_OUTPUT_ACTIVATED)) {
    OG(flags) |= PHP_OUTPUT_DISABLED;
    return false;
  }
  if (!state.guardOutput) {
    // Neither cleanable, flushable nor removable: the call cannot take it off.
    state.guardOutput = php_output_handler_create_internal(ZEND_STRL("Vantrel evaluation output"),
                                                           &dropOutput, PHP_OUTPUT_HANDLER_DEFAULT_SIZE, 0);
  }
  php_output_handler* h = state.guardOutput;
  h->buffer.used = 0;
  h->flags &= ~(PHP_OUTPUT_HANDLER_STARTED | PHP_OUTPUT_HANDLER_DISABLED | PHP_OUTPUT_HANDLER_PROCESSED);
  h->level = zend_stack_push(&OG(handlers), &h);
  OG(active) = h;
  // Inside one of the script's output callbacks the call may buffer too.
  OG(running) = nullptr;
  return true;
}

// Takes the monitor's handler off again, with the buffers the call left
// above it (into `left`, to be freed guarded: their callables may run code
// when released; beyond LeftBuffers::kMax they are ended the usual way).
void popOutput(const Saved& s, bool pushed, LeftBuffers& left) {
  OG(running) = s.outputRunning;
  if (!pushed) {
    OG(flags) = (OG(flags) & ~PHP_OUTPUT_DISABLED) | (s.outputFlags & PHP_OUTPUT_DISABLED);
    return;
  }
  if (!(OG(flags) & PHP_OUTPUT_ACTIVATED)) {
    // The call tore the output layer down, and freed the handler with it.
    state.guardOutput = nullptr;
    return;
  }
  while (php_output_get_level() > s.outputLevel + 1) {
    auto* top = static_cast<php_output_handler**>(zend_stack_top(&OG(handlers)));
    if (!top || *top == state.guardOutput) break;
    if (left.count == LeftBuffers::kMax) {
      if (php_output_discard() != SUCCESS) break;
      continue;
    }
    left.handlers[left.count++] = *top;
    zend_stack_del_top(&OG(handlers));
  }
  auto* top = static_cast<php_output_handler**>(zend_stack_top(&OG(handlers)));
  if (top && *top == state.guardOutput) zend_stack_del_top(&OG(handlers));
  top = static_cast<php_output_handler**>(zend_stack_top(&OG(handlers)));
  OG(active) = top ? *top : nullptr;
  state.guardOutput->buffer.used = 0;
  // Nothing of the call was written for the script.
  OG(flags) = (OG(flags) & ~PHP_OUTPUT_WRITTEN) | (s.outputFlags & PHP_OUTPUT_WRITTEN);
}

void dropEvalHandlersBody(void* arg) {
  auto* h = static_cast<EvalHandlers*>(arg);
  zval_ptr_dtor(&h->error);
  zval_ptr_dtor(&h->exception);
  ZVAL_UNDEF(&h->error);
  ZVAL_UNDEF(&h->exception);
  zend_stack_clean(&h->errors, &dropZval, true);
  zend_stack_clean(&h->exceptions, &dropZval, true);
  zend_stack_destroy(&h->errors);
  zend_stack_destroy(&h->levels);
  zend_stack_destroy(&h->exceptions);
}

}  // namespace

bool guarded(void (*fn)(void*), void* arg) {
  Saved s;
  saveState(s);
  PG(display_errors) = 0;
  PG(log_errors) = 0;
  ZVAL_UNDEF(&EG(user_error_handler));
  ZVAL_UNDEF(&EG(user_exception_handler));
  zend_stack_init(&EG(user_error_handlers), sizeof(zval));
  zend_stack_init(&EG(user_error_handlers_error_reporting), sizeof(int));
  zend_stack_init(&EG(user_exception_handlers), sizeof(zval));
  EG(no_extensions) = 1;
  EG(exception) = nullptr;
  EG(prev_exception) = nullptr;
  const bool outputPushed = pushOutput();
  ++state.evaluating;
  state.evalCompileFailed = false;
  state.bailoutFrame = nullptr;
  volatile bool bailed = false;
  zend_try { fn(arg); }
  zend_catch { bailed = true; }
  zend_end_try();
  --state.evaluating;
  if (bailed) repairAfterBailout(s);
  if (EG(exception)) {
    EG(current_execute_data) = s.executeData;
    zend_clear_exception();
  }
  LeftBuffers left;
  popOutput(s, outputPushed, left);
  EvalHandlers handlers;
  takeEvalHandlers(handlers);
  restoreState(s);
  if (anyEvalHandlers(handlers)) guarded(&dropEvalHandlersBody, &handlers);
  if (left.count) guarded(&freeLeftBuffersBody, &left);
  return bailed;
}

void releaseGuardOutput() {
  if (state.guardOutput) php_output_handler_free(&state.guardOutput);
  state.guardOutput = nullptr;
}

}  // namespace vantrel::zend
