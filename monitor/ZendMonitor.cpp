// The Zend extension: the engine's hooks and error callback feed the
// Monitor; evaluation, the opcode walk and the symbol tables live here.
//
// Ending the script and catching a bailout both use longjmp, so no C++
// object with a destructor may live in a frame that a longjmp leaves: the
// C++ work happens in functions that have returned before zend_bailout()
// is called, and every engine call that can bail out runs inside
// `guarded()`, whose zend_try frame holds plain data only.

extern "C" {
#include "php.h"
#include "php_ini.h"
#include "php_output.h"
#include "SAPI.h"
#include "zend_exceptions.h"
#include "zend_extensions.h"
#include "zend_fibers.h"
#include "zend_gc.h"
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Config.h"
#include "Engine.h"
#include "Monitor.h"
#include "Protocol.h"
#include "Ticker.h"

namespace vantrel {

// The engine's error callback while the monitor is enabled.
void MyZendErrorCb(int type, zend_string* file, const uint32_t line, zend_string* message);

namespace {

using ErrorCallback = void (*)(int, zend_string*, const uint32_t, zend_string*);

struct State {
  bool enabled = false;  // this request is debugged
  bool active = false;   // enabled, connected, and not inside the monitor
  int evaluating = 0;    // inside an evaluation of the monitor's own
  bool evalCompileFailed = false;  // a bailout of an evaluation came while compiling
  ErrorCallback savedCallback = nullptr;
  zend_string* fileName = nullptr;  // held: the op arrays' name known to be the current file
  zend_execute_data* frame = nullptr;  // the stopped frame
  zend_extension* self = nullptr;      // the engine's copy of the extension record
  bool counting = false;               // the call hooks are armed (a step over runs)
  bool depthStale = false;             // an exception skipped call ends since
  void (*savedThrowHook)(zend_object*) = nullptr;
  int stopGenerators = 0;              // generator frames under the last stop
  unsigned stops = 0;                  // stops so far (the depth was asked)
  zend_fiber* stopFiber = nullptr;     // the fiber of the last stop (none: main)
  bool fiberAway = false;              // a step over left the stop's fiber since
};
State g;

std::string_view view(const zend_string* s) { return std::string_view(ZSTR_VAL(s), ZSTR_LEN(s)); }

// The file key: the address at which the engine keeps the file's name, in
// the 32 bits that the IDE keeps of it.
std::uint32_t fileKey(const zend_string* s) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(s));
}

void forgetFileName() {
  if (g.fileName) {
    zend_string_release(g.fileName);
    g.fileName = nullptr;
  }
}

// --- guarded engine calls -------------------------------------------------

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

// After a bailout inside an evaluation: the evaluated code's frame was
// attached to the stopped frame's symbol table and never detached. Do what
// its return would have done: move the values of its slots into the table
// and attach the stopped frame again. Then drop the abandoned stack pages.
void repairAfterBailout(const Saved& s) {
  zend_execute_data* ex = s.executeData;
  if (ex && ex->func && ZEND_USER_CODE(ex->func->type) &&
      (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE)) {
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
  CG(compiler_options) = s.compilerOptions;
  CG(in_compilation) = s.inCompilation;
  CG(unclean_shutdown) = s.uncleanShutdown;
  CG(active_op_array) = s.activeOpArray;
  CG(active_class_entry) = s.activeClassEntry;
  CG(compiled_filename) = s.compiledFilename;
  CG(context) = s.context;
  EG(fake_scope) = s.fakeScope;
  gc_protect(s.gcProtected);
}

// Runs fn(arg) so that it can neither end nor change the script: errors
// are neither shown, logged nor passed to the script's error handler,
// output is discarded, exceptions are cleared, a bailout is caught, and
// the stopped frame is put back as it was. True when it bailed out.
bool guarded(void (*fn)(void*), void* arg) {
  Saved s;
  saveState(s);
  PG(display_errors) = 0;
  PG(log_errors) = 0;
  ZVAL_UNDEF(&EG(user_error_handler));
  EG(no_extensions) = 1;
  php_output_start_default();
  ++g.evaluating;
  g.evalCompileFailed = false;
  volatile bool bailed = false;
  zend_try {
    fn(arg);
  } zend_catch {
    bailed = true;
  } zend_end_try();
  --g.evaluating;
  if (bailed) repairAfterBailout(s);
  if (EG(exception)) {
    EG(current_execute_data) = s.executeData;
    zend_clear_exception();
  }
  while (php_output_get_level() > s.outputLevel) {
    if (php_output_discard() != SUCCESS) break;
  }
  restoreState(s);
  return bailed;
}

// --- values ----------------------------------------------------------

void releaseBody(void* arg) { zval_ptr_dtor(static_cast<zval*>(arg)); }
void releaseTableBody(void* arg) { zend_array_release(static_cast<zend_array*>(arg)); }

// Frees a value the monitor holds. Dropping a reference that is not the
// last one runs nothing; the last one may run a destructor.
void releaseValue(zval* zv) {
  if (Z_REFCOUNTED_P(zv)) {
    if (GC_REFCOUNT(Z_COUNTED_P(zv)) > 1) {
      GC_DELREF(Z_COUNTED_P(zv));
    } else {
      guarded(&releaseBody, zv);
    }
  }
  ZVAL_UNDEF(zv);
}

void releaseTable(HashTable* ht) {
  if (GC_REFCOUNT(ht) > 1) {
    GC_DELREF(ht);
  } else {
    guarded(&releaseTableBody, ht);
  }
}


class ZendValue final : public Value {
 public:
  // Takes over `zv` (dereferenced).
  explicit ZendValue(zval* zv) {
    ZVAL_UNDEF(&zv_);
    if (Z_ISREF_P(zv)) {
      ZVAL_COPY(&zv_, Z_REFVAL_P(zv));
      zval_ptr_dtor(zv);
    } else {
      ZVAL_COPY_VALUE(&zv_, zv);
    }
    ZVAL_UNDEF(zv);
    if (Z_TYPE(zv_) == IS_ARRAY) {
      table_ = Z_ARRVAL(zv_);
    } else if (Z_TYPE(zv_) == IS_OBJECT) {
      table_ = Z_OBJ_HT(zv_)->get_properties(Z_OBJ(zv_));
      // Hold the property table: a change to the object while it is walked
      // then separates it instead of freeing it.
      if (table_ && !(GC_FLAGS(table_) & IS_ARRAY_IMMUTABLE)) {
        GC_ADDREF(table_);
        ownsTable_ = true;
      }
    }
    if (table_) zend_hash_internal_pointer_reset_ex(table_, &pos_);
  }
  ~ZendValue() override {
    if (ownsTable_) releaseTable(table_);
    releaseValue(&zv_);
  }

  Type type() const override {
    switch (Z_TYPE(zv_)) {
      case IS_STRING:
        return Type::String;
      case IS_ARRAY:
        return Type::Array;
      case IS_OBJECT:
        return Type::Object;
      default:
        return Type::Scalar;
    }
  }

  std::string text(std::size_t limit) const override {
    std::string out;
    switch (Z_TYPE(zv_)) {
      case IS_STRING:
        out.assign(Z_STRVAL(zv_), std::min<std::size_t>(Z_STRLEN(zv_), limit));
        return out;
      case IS_ARRAY:
        out = "Array";
        break;
      case IS_OBJECT:
        out = "Object";
        break;
      case IS_LONG:
      case IS_DOUBLE:
      case IS_TRUE:
      case IS_RESOURCE: {
        zend_string* s = zval_get_string_func(const_cast<zval*>(&zv_));
        out.assign(ZSTR_VAL(s), ZSTR_LEN(s));
        zend_string_release(s);
        break;
      }
      default:  // null, false, no value
        break;
    }
    if (out.size() > limit) out.resize(limit);
    return out;
  }

  std::string className() const override {
    if (Z_TYPE(zv_) != IS_OBJECT) return {};
    return std::string(view(Z_OBJCE(zv_)->name));
  }

  std::size_t elementCount() const override {
    return Z_TYPE(zv_) == IS_ARRAY ? zend_array_count(Z_ARRVAL(zv_)) : 0;
  }

  const void* identity() const override {
    if (Z_TYPE(zv_) == IS_ARRAY) return Z_ARR(zv_);
    if (Z_TYPE(zv_) == IS_OBJECT) return Z_OBJ(zv_);
    return nullptr;
  }

  bool nextMember(Member& m) override {
    if (!table_) return false;
    const bool object = Z_TYPE(zv_) == IS_OBJECT;
    for (;;) {
      zval* data = zend_hash_get_current_data_ex(table_, &pos_);
      if (!data) return false;
      zend_string* skey = nullptr;
      zend_ulong ikey = 0;
      int kind = zend_hash_get_current_key_ex(table_, &skey, &ikey, &pos_);
      zend_hash_move_forward_ex(table_, &pos_);
      if (Z_TYPE_P(data) == IS_INDIRECT) data = Z_INDIRECT_P(data);
      if (Z_TYPE_P(data) == IS_UNDEF) continue;
      if (kind == HASH_KEY_IS_STRING) {
        m.stringKey = true;
        if (object) {
          const char* cls = nullptr;
          const char* prop = nullptr;
          size_t len = 0;
          zend_unmangle_property_name_ex(skey, &cls, &prop, &len);
          m.name.assign(prop, len);
        } else {
          m.name.assign(view(skey));
        }
      } else {
        if (object) continue;  // properties with integer names are not reported
        m.stringKey = false;
        m.index = static_cast<std::int64_t>(ikey);
        m.name.clear();
      }
      zval copy;
      ZVAL_COPY_DEREF(&copy, data);
      m.value = std::make_unique<ZendValue>(&copy);
      return true;
    }
  }

 private:
  zval zv_;
  HashTable* table_ = nullptr;
  bool ownsTable_ = false;
  HashPosition pos_ = 0;
};

// --- the engine at a stop ----------------------------------------------

struct EvalCall {
  const char* code;
  size_t length;
  zval* result;  // null: execute only
  const char* description;
  zend_result rc;
};

void evalBody(void* arg) {
  auto* c = static_cast<EvalCall*>(arg);
  c->rc = zend_eval_stringl(c->code, c->length, c->result, c->description);
}

std::string cvName(const zend_op_array* oa, uint32_t var) {
  return std::string(view(oa->vars[EX_VAR_TO_NUM(var)]));
}

// The key of an element fetch with a constant, as PHP would use it.
bool constantKey(const zval* c, Watch& w) {
  switch (Z_TYPE_P(c)) {
    case IS_STRING:
      w.stringKey = true;
      w.key.assign(Z_STRVAL_P(c), Z_STRLEN_P(c));
      return true;
    case IS_LONG:
      w.stringKey = false;
      w.index = Z_LVAL_P(c);
      return true;
    case IS_DOUBLE:
      w.stringKey = false;
      w.index = zend_dval_to_lval(Z_DVAL_P(c));
      return true;
    case IS_TRUE:
      w.stringKey = false;
      w.index = 1;
      return true;
    case IS_FALSE:
      w.stringKey = false;
      w.index = 0;
      return true;
    case IS_NULL:
      w.stringKey = true;
      w.key.clear();
      return true;
    default:
      return false;
  }
}

// The watches of one opcode: its compiled-variable operands (op1, op2,
// result), then the element, property or variable it fetches by a
// constant name.
void reportOperand(const zend_op_array* oa, const zend_op* op, std::vector<Watch>& out) {
  auto variable = [&](std::string name) {
    Watch w;
    w.kind = Watch::Kind::Variable;
    w.name = std::move(name);
    out.push_back(std::move(w));
  };
  if (op->op1_type == IS_CV) variable(cvName(oa, op->op1.var));
  if (op->op2_type == IS_CV) variable(cvName(oa, op->op2.var));
  if (op->result_type == IS_CV) variable(cvName(oa, op->result.var));

  switch (op->opcode) {
    case ZEND_FETCH_DIM_R:
    case ZEND_FETCH_DIM_W:
    case ZEND_FETCH_DIM_RW:
    case ZEND_FETCH_DIM_IS:
    case ZEND_FETCH_DIM_FUNC_ARG:
    case ZEND_FETCH_DIM_UNSET:
      if (op->op1_type == IS_CV && op->op2_type == IS_CONST) {
        Watch w;
        w.kind = Watch::Kind::Element;
        w.name = cvName(oa, op->op1.var);
        if (constantKey(RT_CONSTANT(op, op->op2), w)) out.push_back(std::move(w));
      }
      break;
    case ZEND_FETCH_OBJ_R:
    case ZEND_FETCH_OBJ_W:
    case ZEND_FETCH_OBJ_RW:
    case ZEND_FETCH_OBJ_IS:
    case ZEND_FETCH_OBJ_FUNC_ARG:
    case ZEND_FETCH_OBJ_UNSET:
      if ((op->op1_type == IS_CV || op->op1_type == IS_UNUSED) && op->op2_type == IS_CONST) {
        const zval* prop = RT_CONSTANT(op, op->op2);
        if (Z_TYPE_P(prop) != IS_STRING) break;
        Watch w;
        w.kind = Watch::Kind::Property;
        w.name = op->op1_type == IS_CV ? cvName(oa, op->op1.var) : std::string("this");
        w.key.assign(Z_STRVAL_P(prop), Z_STRLEN_P(prop));
        out.push_back(std::move(w));
      }
      break;
    case ZEND_FETCH_R:
    case ZEND_FETCH_W:
    case ZEND_FETCH_RW:
      if (op->op1_type == IS_CONST) {
        zend_string* name = zval_get_string_func(RT_CONSTANT(op, op->op1));
        variable(std::string(view(name)));
        zend_string_release(name);
      }
      break;
    default:
      break;
  }
}

void onFCallBegin(zend_execute_data*);
void onFCallEnd(zend_execute_data*);
void onThrow(zend_object* ex);

// The frames of calls made by the script's code (the VM's nested function
// calls), as the call hooks count them.
std::int32_t nestedDepth(zend_execute_data* frame) {
  std::int32_t depth = 0;
  for (zend_execute_data* ex = frame; ex; ex = ex->prev_execute_data) {
    if (ex->func && ZEND_CALL_KIND(ex) == ZEND_CALL_NESTED_FUNCTION) ++depth;
  }
  return depth;
}

// Generator bodies under `frame`: a resumed generator runs one level below
// the code that resumes it, though no call hook counts it.
int generatorLevels(zend_execute_data* frame) {
  int levels = 0;
  for (zend_execute_data* ex = frame; ex; ex = ex->prev_execute_data) {
    if (ex->func && (ZEND_CALL_INFO(ex) & ZEND_CALL_GENERATOR)) ++levels;
  }
  return levels;
}

// True when fiber `f` runs because `s` (none: the main context), or a
// fiber that `s` resumed, resumed it: its code runs below the stop's.
bool resumedBy(zend_fiber* f, zend_fiber* s) {
  zend_fiber_context* target = s ? &s->context : EG(main_fiber_context);
  for (int guard = 0; f && guard < 10000; ++guard) {
    zend_fiber_context* c = f->caller;
    if (!c) return false;
    if (c == target) return true;
    if (c->kind != zend_ce_fiber) return false;
    f = zend_fiber_from_context(c);
  }
  return false;
}

class ZendEngine final : public Engine {
 public:
  // Counts the frames of calls made by the script's code (the VM's nested
  // function calls), as the call hooks count them: not the files' top-level
  // code, nor functions the engine calls by itself (callbacks, destructors,
  // magic methods, generators resumed).
  // Asked at a stop: the generator levels of the stop are kept, so that a
  // step over compares levels of generators as it compares calls.
  std::int32_t callDepth() override {
    g.stopGenerators = generatorLevels(g.frame);
    g.stopFiber = EG(active_fiber);
    g.fiberAway = false;
    ++g.stops;
    return nestedDepth(g.frame);
  }

  void countCalls(bool on) override {
    g.counting = on;
    g.depthStale = false;
    if (!g.self) return;
    g.self->fcall_begin_handler = on ? &onFCallBegin : nullptr;
    g.self->fcall_end_handler = on ? &onFCallEnd : nullptr;
  }

  std::unique_ptr<Value> evaluate(std::string_view expression) override {
    zval result;
    ZVAL_UNDEF(&result);
    EvalCall c{expression.data(), expression.size(), &result, "debugger SendVar", FAILURE};
    bool bailed = guarded(&evalBody, &c);
    if (bailed) {
      if (g.evalCompileFailed) return nullptr;
      ZVAL_UNDEF(&result);  // whatever the evaluation held is abandoned
    } else if (c.rc == FAILURE) {
      return nullptr;
    }
    return std::make_unique<ZendValue>(&result);
  }

  void execute(std::string_view code) override {
    EvalCall c{code.data(), code.size(), nullptr, "debugger SetValue", FAILURE};
    guarded(&evalBody, &c);
  }

  void collectWatches(std::vector<Watch>& out) override {
    zend_execute_data* ex = g.frame;
    if (!ex || !ex->func || !ZEND_USER_CODE(ex->func->type)) return;
    const zend_op_array* oa = &ex->func->op_array;
    const zend_op* first = oa->opcodes;
    const zend_op* end = first + oa->last;
    const zend_op* marker = ex->opline;
    if (marker < first || marker >= end) return;
    for (const zend_op* op = marker + 1; op < end && op->opcode != ZEND_EXT_STMT; ++op) {
      reportOperand(oa, op, out);
    }
    for (const zend_op* op = marker; op > first;) {
      --op;
      if (op->opcode == ZEND_EXT_STMT) break;
      reportOperand(oa, op, out);
    }
  }

  bool collectLocals(std::vector<std::string>& out) override {
    zend_execute_data* ex = g.frame;
    if (!ex || !ex->func || !ZEND_USER_CODE(ex->func->type) || !ex->func->op_array.function_name) {
      return false;
    }
    zend_array* table = zend_rebuild_symbol_table();
    if (!table) return true;
    zend_string* key;
    zval* val;
    ZEND_HASH_FOREACH_STR_KEY_VAL_IND(table, key, val) {
      (void)val;
      if (key) out.emplace_back(view(key));
    }
    ZEND_HASH_FOREACH_END();
    return true;
  }
};

ZendEngine g_engine;
Ticker g_ticker;
Monitor g_monitor(g_engine, g_ticker);

// --- environment --------------------------------------------------------

// The SAPI's environment first, then the process environment.
std::optional<std::string> environment(const char* name) {
  if (char* v = sapi_getenv(name, std::strlen(name))) {
    std::string out(v);
    efree(v);
    return out;
  }
  if (const char* v = std::getenv(name)) return std::string(v);
  return std::nullopt;
}

std::optional<std::string> configIni() {
  char* value = nullptr;
  if (cfg_get_string(kConfigKey, &value) == SUCCESS && value) return std::string(value);
  return std::nullopt;
}

std::string phpVersion() {
  if (zval* v = zend_get_constant_str("PHP_VERSION", sizeof("PHP_VERSION") - 1)) {
    if (Z_TYPE_P(v) == IS_STRING) return std::string(Z_STRVAL_P(v), Z_STRLEN_P(v));
  }
  return PHP_VERSION;
}

// --- hooks -------------------------------------------------------------

// The file and the stop decision of one statement; true when the script
// is to end. Runs with the hooks switched off.
[[gnu::noinline, gnu::cold]] bool statementWork(zend_execute_data* frame) {
  const bool fileChanged = frame->func->op_array.filename != g.fileName;
  g.active = false;
  Outcome o = Outcome::Continue;
  try {
    const auto line = static_cast<std::int32_t>(frame->opline->lineno);
    if (fileChanged) {
      zend_string* name = frame->func->op_array.filename;
      if (!g_monitor.isCurrentFile(view(name))) o = g_monitor.enterFile(view(name), fileKey(name));
      forgetFileName();
      g.fileName = zend_string_copy(name);
    }
    // An exception unwound frames without their call ends: count anew.
    if (g.depthStale) {
      g.depthStale = false;
      g_monitor.setCallDepth(nestedDepth(frame));
    }
    // A statement that did not pass the quick test, or the first one after
    // a change of file, which is tested now with the new breakpoints.
    if (o == Outcome::Continue && (!fileChanged || !g_monitor.passes(line))) {
      // While a step over runs, a statement of a generator body counts as
      // one call deeper per generator than the stop it started from. A fiber
      // that the stop's fiber resumed runs below the call that resumed it:
      // only a breakpoint stops there; the fiber's resumer, once the stop's
      // fiber suspends, is where a step over ends, as after a return. The
      // call hooks, which count across the switches, are set right from the
      // frames when the stop's fiber goes on.
      int adjust = 0;
      if (g.counting) {
        if (EG(active_fiber) != g.stopFiber) {
          g.fiberAway = true;
          const std::int32_t depth = g_monitor.callDepth();
          const std::int32_t over = g_monitor.overDepth();
          adjust = resumedBy(EG(active_fiber), g.stopFiber) ? std::max(0, over - depth)
                                                            : std::min(0, over - 1 - depth);
        } else {
          if (g.fiberAway) {
            g.fiberAway = false;
            g_monitor.setCallDepth(nestedDepth(frame));
          }
          adjust = generatorLevels(frame) - g.stopGenerators;
        }
      }
      const std::int32_t depth = g_monitor.callDepth();
      const unsigned stops = g.stops;
      g_monitor.setCallDepth(depth + adjust);
      g.frame = frame;
      o = g_monitor.statement(line);
      g.frame = nullptr;
      // A stop took the depth from the frames; otherwise undo the adjustment.
      if (g.stops == stops) g_monitor.setCallDepth(depth);
    }
  } catch (...) {
    g.frame = nullptr;
  }
  g.active = o == Outcome::Continue && g_monitor.connected();
  return o == Outcome::EndScript;
}

// Ends the script the engine's way; the monitor stays silent for the rest
// of the request (shutdown functions and destructors run undebugged).
void endScript() {
  g.active = false;
  g_monitor.close();
  if (EG(bailout)) zend_bailout();
}

void onActivate() {
  g.enabled = false;
  g.active = false;
  std::string host;
  try {
    if (!readConfig(&environment, &configIni, host)) return;
  } catch (...) {
    return;
  }
  // The IDE first: with nobody listening the request runs as if the monitor
  // were not loaded (no statement or call markers compiled, no hooks), and
  // the one failed connect is all it costs.
  int fd = -1;
  try {
    fd = IdeConnection::connectTo(host, proto::kPort);
  } catch (...) {
    fd = -1;
  }
  if (fd < 0) return;
  g.enabled = true;
  CG(compiler_options) |= ZEND_COMPILE_EXTENDED_STMT | ZEND_COMPILE_EXTENDED_FCALL;
  g.savedCallback = zend_error_cb;
  zend_error_cb = &MyZendErrorCb;
  g.evaluating = 0;
  g.frame = nullptr;
  g.stopGenerators = 0;
  g.stopFiber = nullptr;
  g.fiberAway = false;
  forgetFileName();
  g.self = zend_get_extension(proto::kMonitorName.data());
  g_engine.countCalls(false);
  g.savedThrowHook = zend_throw_exception_hook;
  zend_throw_exception_hook = &onThrow;
  try {
    g_monitor.reset(fd);
    g_ticker.start();
    std::string server = environment("SERVER_NAME").value_or("localhost");
    g_monitor.sendHello(server, phpVersion());
    g.active = true;
  } catch (...) {
    g_monitor.close();
  }
}

void onDeactivate() {
  if (!g.enabled) return;
  g.active = false;
  g_monitor.close();
  g_ticker.stop();
  if (g.self) {  // the record as registered
    g.self->fcall_begin_handler = &onFCallBegin;
    g.self->fcall_end_handler = &onFCallEnd;
  }
  zend_error_cb = g.savedCallback;
  zend_throw_exception_hook = g.savedThrowHook;
  forgetFileName();
  g.enabled = false;
}

// Called at every statement marker: the common case, a statement of the
// current file that a run passes, returns without a call or a spill.
void onStatement(zend_execute_data* frame) {
  if (UNEXPECTED(!g.active)) return;
  if (EXPECTED(frame->func->op_array.filename == g.fileName) &&
      EXPECTED(!g.counting || (!g.stopGenerators && !g.fiberAway &&
                               EG(active_fiber) == g.stopFiber)) &&
      EXPECTED(g_monitor.passes(static_cast<std::int32_t>(frame->opline->lineno)))) {
    return;
  }
  if (statementWork(frame)) endScript();
}

// While a step over counts calls, a thrown exception may leave frames
// without their call end: the next statement takes the depth from the
// frames again (raising the poll flag sends it the slow way).
void onThrow(zend_object* ex) {
  if (g.counting && !g.evaluating && g.active) {
    g.depthStale = true;
    g_ticker.raise();
  }
  if (g.savedThrowHook) g.savedThrowHook(ex);
}

// Armed only while a step over runs (ZendEngine::countCalls).
void onFCallBegin(zend_execute_data*) {
  if (g.enabled && !g.evaluating) g_monitor.callBegin();
}

void onFCallEnd(zend_execute_data*) {
  if (g.enabled && !g.evaluating) g_monitor.callEnd();
}

}  // namespace

void MyZendErrorCb(int type, zend_string* file, const uint32_t line, zend_string* message) {
  if (g.evaluating) {
    // An error of the monitor's own evaluation is not the script's: it is
    // neither reported nor shown; a fatal one ends only the evaluation.
    const int t = type & ~E_DONT_BAIL;
    if (!(type & E_DONT_BAIL) &&
        (t & (E_ERROR | E_CORE_ERROR | E_COMPILE_ERROR | E_USER_ERROR | E_PARSE | E_RECOVERABLE_ERROR))) {
      g.evalCompileFailed = zend_is_compiling();
      zend_bailout();
    }
    return;
  }
  if (g.enabled && !EG(no_extensions)) {
    const int t = type & ~E_DONT_BAIL;
    const bool compiling =
        zend_is_compiling() || (t & (E_PARSE | E_COMPILE_ERROR | E_COMPILE_WARNING));
    try {
      g_monitor.reportError(compiling, t, view(file), fileKey(file), line, view(message));
    } catch (...) {
    }
    // The current file may have changed: compare names again at the next statement.
    forgetFileName();
  }
  g.savedCallback(type, file, line, message);
}

}  // namespace vantrel

extern "C" {

ZEND_DLEXPORT zend_extension_version_info extension_version_info = {ZEND_EXTENSION_API_NO,
                                                                     ZEND_EXTENSION_BUILD_ID};

ZEND_DLEXPORT zend_extension zend_extension_entry = {
    "Morvane Debug Monitor",
    "0.9.1",
    "Kestrin",
    nullptr,
    "Copyright (c) Kestrin",
    nullptr,  // startup
    nullptr,  // shutdown
    vantrel::onActivate,
    vantrel::onDeactivate,
    nullptr,  // message handler
    nullptr,  // op array handler
    vantrel::onStatement,
    vantrel::onFCallBegin,
    vantrel::onFCallEnd,
    nullptr,  // op array constructor
    nullptr,  // op array destructor
    STANDARD_ZEND_EXTENSION_PROPERTIES};
}
