#include "ZendEngine.h"

extern "C" {
#include "php.h"
}

#include <memory>

#include "ZendCondition.h"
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
};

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

}  // namespace

zend_execute_data* ZendEngine::scope() const { return selected_ ? selected_ : state.frame; }

std::unique_ptr<Value> ZendEngine::read(const Watch& watch) { return reads_.read(scope(), watch); }

std::unique_ptr<Value> ZendEngine::evaluate(std::string_view expression) {
  zval result;
  ZVAL_UNDEF(&result);
  EvalCall c{expression.data(), expression.size(), &result, "debugger SendVar", FAILURE};
  FrameScope frame(selected_);
  bool bailed = runEval(c);
  if (bailed) {
    if (state.evalCompileFailed) return nullptr;
    ZVAL_UNDEF(&result);  // whatever the evaluation held is abandoned
  } else if (c.rc == FAILURE) {
    return nullptr;
  }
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
  return ZendCondition::compile(expression, error);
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

// A condition is tested in the frame of the statement at hand, whatever
// frame evaluations were given.
Verdict ZendEngine::testCondition(Condition& condition) {
  return static_cast<ZendCondition&>(condition).test(state.frame);
}

bool ZendEngine::decideCondition(Condition& condition, bool& holds) {
  return static_cast<ZendCondition&>(condition).decide(state.frame, holds);
}

std::int32_t ZendEngine::callDepth() const { return zend::callDepth(state.frame); }

}  // namespace vantrel::zend
