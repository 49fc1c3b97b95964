#include "ZendEngine.h"

extern "C" {
#include "php.h"
}

#include <cstdio>
#include <memory>

#include "Report.h"
#include "ZendFrames.h"
#include "ZendGuard.h"
#include "ZendMarkers.h"
#include "ZendReads.h"
#include "ZendState.h"
#include "ZendValue.h"
#include "ZendWatches.h"

namespace vantrel::zend {

namespace {

struct EvalCall {
  const char* code;
  size_t length;
  zval* result;  // null: execute only
  const char* description;
  zend_result rc;
  zend_string* source = nullptr;     // the compiled text, until runEval frees it
  zend_op_array* opArray = nullptr;  // the compiled code while it runs
  char thrown[300] = {};             // what the evaluation threw, if it did
};

// What a thrown object says: "Class: message" (or the message alone), in a
// buffer of plain data (it is written inside a guarded call).
constexpr std::size_t kThrownLimit = sizeof(EvalCall::thrown);
void describeThrown(char* out, bool withClass = true);

// zend_eval_stringl, keeping what it allocates in the call record, so that
// an evaluation that bails out loses neither its text nor its code.
void evalBody(void* arg) {
  auto* c = static_cast<EvalCall*>(arg);
  c->source = c->result ? zend_string_concat3("return ", sizeof("return ") - 1, c->code, c->length, ";",
                                              sizeof(";") - 1)
                        : zend_string_init(c->code, c->length, 0);
  // Only the evaluated text compiles without markers: files it includes or
  // autoloads get them as any other.
  const uint32_t options = CG(compiler_options);
  CG(compiler_options) = ZEND_COMPILE_DEFAULT_FOR_EVAL;
  c->opArray = zend_compile_string(c->source, c->description, ZEND_COMPILE_POSITION_AFTER_OPEN_TAG);
  CG(compiler_options) = options;
  if (!c->opArray) {
    c->rc = FAILURE;
    return;
  }
  c->opArray->scope = zend_get_executed_scope();
  zval value;
  ZVAL_UNDEF(&value);
  zend_execute(c->opArray, &value);
  if (EG(exception)) describeThrown(c->thrown);
  if (c->result) {
    if (Z_TYPE(value) == IS_UNDEF) ZVAL_NULL(&value);
    ZVAL_COPY_VALUE(c->result, &value);
  } else {
    zval_ptr_dtor(&value);
  }
  zend_op_array* done = c->opArray;
  c->opArray = nullptr;
  zend_destroy_static_vars(done);
  destroy_op_array(done);
  efree_size(done, sizeof(zend_op_array));
  c->rc = SUCCESS;
}

void dropOpArrayBody(void* arg) {
  auto* op = static_cast<zend_op_array*>(arg);
  destroy_op_array(op);
  efree_size(op, sizeof(zend_op_array));
}

// Runs the evaluation guarded and frees what a bailout left; true when it
// bailed out.
bool runEval(EvalCall& c) {
  const bool bailed = guarded(&evalBody, &c);
  if (c.opArray) guarded(&dropOpArrayBody, c.opArray);
  c.opArray = nullptr;
  if (c.source) zend_string_release(c.source);
  c.source = nullptr;
  return bailed;
}

// Evaluations in a caller's frame run with that frame as the executing
// one, as they would inside it; the stopped frame is put back afterwards.
class FrameScope {
 public:
  explicit FrameScope(zend_execute_data* frame) : saved_(EG(current_execute_data)) {
    if (frame) EG(current_execute_data) = frame;
  }
  ~FrameScope() { EG(current_execute_data) = saved_; }
  FrameScope(const FrameScope&) = delete;
  FrameScope& operator=(const FrameScope&) = delete;

 private:
  zend_execute_data* saved_;
};

// A condition compiled once: "return (expression);" as an op array. It is
// freed plainly, without a guarded call: it may go at deactivation, when
// the output layer a guarded call needs is gone, and freeing an op array
// that never ran static variables runs no script code.
class ZendCondition final : public Condition {
 public:
  explicit ZendCondition(zend_op_array* opArray) : opArray_(opArray) {}
  ~ZendCondition() override {
    destroy_op_array(opArray_);
    efree_size(opArray_, sizeof(zend_op_array));
  }
  ZendCondition(const ZendCondition&) = delete;
  ZendCondition& operator=(const ZendCondition&) = delete;
  zend_op_array* opArray() const { return opArray_; }

 private:
  zend_op_array* opArray_;
};

void describeThrown(char* out, bool withClass) {
  zend_object* ex = EG(exception);
  out[0] = '\0';
  if (!ex) return;
  zval rv;
  zval* message = zend_read_property(ex->ce, ex, "message", sizeof("message") - 1, 1, &rv);
  const char* text = message && Z_TYPE_P(message) == IS_STRING ? Z_STRVAL_P(message) : "";
  if (withClass) {
    std::snprintf(out, kThrownLimit, "%s: %s", ZSTR_VAL(ex->ce->name), text);
  } else {
    std::snprintf(out, kThrownLimit, "%s", text);
  }
}

struct CompileCall {
  const char* code;
  size_t length;
  zend_op_array* opArray = nullptr;
  char error[kThrownLimit];
};

void compileConditionBody(void* arg) {
  auto* c = static_cast<CompileCall*>(arg);
  zend_string* source =
      zend_string_concat3("return (", sizeof("return (") - 1, c->code, c->length, ");", sizeof(");") - 1);
  const uint32_t options = CG(compiler_options);
  CG(compiler_options) = ZEND_COMPILE_DEFAULT_FOR_EVAL;
  c->opArray = zend_compile_string(source, "debugger condition", ZEND_COMPILE_POSITION_AFTER_OPEN_TAG);
  CG(compiler_options) = options;
  zend_string_release(source);
  if (!c->opArray) describeThrown(c->error, false);
}

struct TestCall {
  zend_op_array* opArray;
  bool truth = false;
  bool threw = false;
  char thrown[kThrownLimit];
};

void testConditionBody(void* arg) {
  auto* c = static_cast<TestCall*>(arg);
  c->opArray->scope = zend_get_executed_scope();
  zval value;
  ZVAL_UNDEF(&value);
  zend_execute(c->opArray, &value);
  if (EG(exception)) {
    c->threw = true;
    describeThrown(c->thrown);
  } else {
    c->truth = zend_is_true(&value);
  }
  zval_ptr_dtor(&value);
}

}  // namespace

zend_execute_data* ZendEngine::scope() const { return selected_ ? selected_ : state.frame; }

std::unique_ptr<Value> ZendEngine::read(const Watch& watch) { return reads_.read(scope(), watch); }

std::unique_ptr<Value> ZendEngine::evaluate(std::string_view expression) {
  zval result;
  ZVAL_UNDEF(&result);
  EvalCall c{expression.data(), expression.size(), &result, "debugger SendVar", FAILURE};
  FrameScope frame(selected_);
  state.evalError[0] = '\0';
  bool bailed = runEval(c);
  if (bailed) {
    if (state.evalCompileFailed) return nullptr;
    ZVAL_UNDEF(&result);  // whatever the evaluation held is abandoned
    if (state.evalError[0]) return std::make_unique<FailedValue>(state.evalError);
  } else if (c.rc == FAILURE) {
    return nullptr;
  }
  // No value, and why: what it threw, or the error on the way to null.
  if (c.thrown[0]) return std::make_unique<FailedValue>(c.thrown);
  if (state.evalError[0] && Z_TYPE(result) == IS_NULL) return std::make_unique<FailedValue>(state.evalError);
  return std::make_unique<ZendValue>(&result);
}

void ZendEngine::execute(std::string_view code) {
  EvalCall c{code.data(), code.size(), nullptr, "debugger SetValue", FAILURE};
  FrameScope frame(selected_);
  runEval(c);
}

void ZendEngine::collectWatches(std::vector<Watch>& out) {
  reads_.forget();
  zend::collectWatches(scope(), out);
}

bool ZendEngine::collectLocals(std::vector<std::string>& out) { return zend::collectLocals(scope(), out); }

std::size_t ZendEngine::collectFrames(std::vector<Frame>& out, std::size_t limit, std::size_t countLimit) {
  return zend::collectFrames(state.frame, out, limit, countLimit);
}

bool ZendEngine::selectFrame(std::size_t index) {
  zend_execute_data* frame = frameAt(state.frame, index);
  if (!frame) return false;
  selected_ = index == 0 ? nullptr : frame;
  reads_.forget();  // what was read belongs to the frame before
  return true;
}

std::unique_ptr<Condition> ZendEngine::compileCondition(std::string_view expression, std::string& error) {
  CompileCall c{expression.data(), expression.size(), nullptr, {}};
  if (guarded(&compileConditionBody, &c)) {
    if (c.opArray) guarded(&dropOpArrayBody, c.opArray);
    error = "a fatal error";
    return nullptr;
  }
  if (!c.opArray) {
    error = c.error[0] ? c.error : "syntax error";
    return nullptr;
  }
  return std::make_unique<ZendCondition>(c.opArray);
}

bool ZendEngine::integerVariable(std::string_view name, std::int64_t& out) {
  zend_execute_data* frame = scope();
  if (!frame || !frame->func || !ZEND_USER_CODE(frame->func->type)) return false;
  const zend_op_array& code = frame->func->op_array;
  // The compiled variables: their slots hold the values while the code runs.
  for (int i = 0; i < code.last_var; ++i) {
    if (view(code.vars[i]) != name) continue;
    zval* value = ZEND_CALL_VAR_NUM(frame, i);
    ZVAL_DEREF(value);
    if (Z_TYPE_P(value) != IS_LONG) return false;
    out = Z_LVAL_P(value);
    return true;
  }
  return false;
}

Verdict ZendEngine::testCondition(Condition& condition) {
  TestCall c{static_cast<ZendCondition&>(condition).opArray(), false, false, {}};
  if (guarded(&testConditionBody, &c)) return {Verdict::Kind::Threw, "a fatal error"};
  if (c.threw) return {Verdict::Kind::Threw, c.thrown};
  return {c.truth ? Verdict::Kind::True : Verdict::Kind::False, {}};
}

std::int32_t ZendEngine::callDepth() const { return zend::callDepth(state.frame); }

}  // namespace vantrel::zend
