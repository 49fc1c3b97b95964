#include "ZendEngine.h"

extern "C" {
#include "php.h"
}

#include <memory>

#include "Report.h"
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
  bool threw = false;                // it ended in an exception
  char thrown[kThrownLimit] = {};    // what it threw, if it did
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
  c->threw = EG(exception) != nullptr;
  if (c->threw) describeThrown(c->thrown);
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
  state.evalError[0] = '\0';
  bool bailed = runEval(c);
  evaluationFailed_ = bailed || c.threw;
  evaluationFailure_.clear();
  if (bailed) {
    if (state.evalCompileFailed) return nullptr;
    ZVAL_UNDEF(&result);  // whatever the evaluation held is abandoned
    evaluationFailure_ = state.evalError;
  } else if (c.rc == FAILURE) {
    return nullptr;
  } else if (c.thrown[0]) {
    evaluationFailure_ = c.thrown;
  } else if (Z_TYPE(result) == IS_NULL) {
    // No value, and why: the error on the way to null.
    evaluationFailure_ = state.evalError;
  }
  return std::make_unique<ZendValue>(&result);
}

void ZendEngine::execute(std::string_view code) {
  EvalCall c{code.data(), code.size(), nullptr, "debugger SetValue", FAILURE};
  FrameScope frame(selected_);
  evaluationFailed_ = runEval(c) || c.threw || c.rc == FAILURE;
}

void ZendEngine::collectWatches(std::vector<Watch>& out) {
  reads_.forget();
  zend::collectWatches(scope(), out);
}

bool ZendEngine::collectLocals(std::vector<std::string>& out) { return zend::collectLocals(scope(), out); }

namespace {

// Names a debugger's listing of a frame leaves out: the superglobals and
// the command line's argc and argv (they have a context of their own), the
// old long names of the superglobals, and names beginning with a NUL.
bool listedName(std::string_view name) {
  static constexpr std::string_view kLeftOut[] = {"argc",
                                                  "argv",
                                                  "GLOBALS",
                                                  "_COOKIE",
                                                  "_ENV",
                                                  "_FILES",
                                                  "_GET",
                                                  "_POST",
                                                  "_REQUEST",
                                                  "_SERVER",
                                                  "_SESSION",
                                                  "HTTP_COOKIE_VARS",
                                                  "HTTP_ENV_VARS",
                                                  "HTTP_GET_VARS",
                                                  "HTTP_POST_VARS",
                                                  "HTTP_POST_FILES",
                                                  "HTTP_RAW_POST_DATA",
                                                  "HTTP_SERVER_VARS",
                                                  "HTTP_SESSION_VARS"};
  if (name.empty() || name[0] == '\0') return false;
  for (std::string_view n : kLeftOut) {
    if (n == name) return false;
  }
  return true;
}

}  // namespace

void ZendEngine::collectVariables(std::vector<std::string>& out) {
  zend_execute_data* ex = scope();
  if (!ex || !ex->func || !ZEND_USER_CODE(ex->func->type)) return;
  const zend_op_array& oa = ex->func->op_array;
  for (int i = 0; i < oa.last_var; ++i) out.emplace_back(view(oa.vars[i]));
  // Variables made at run time ($$name, extract, eval) live in the symbol table only.
  if (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE) {
    zend_string* key;
    zval* val;
    ZEND_HASH_FOREACH_STR_KEY_VAL(ex->symbol_table, key, val) {
      if (!key || Z_TYPE_P(val) == IS_INDIRECT) continue;  // a compiled variable's slot
      if (Z_TYPE_P(val) == IS_UNDEF || !listedName(view(key))) continue;
      out.emplace_back(view(key));
    }
    ZEND_HASH_FOREACH_END();
  }
}

void ZendEngine::codeRanges(const std::string& realPath, std::vector<CodeRange>& out) {
  markers::codeRanges(realPath, out);
}

bool ZendEngine::evaluatedSource(std::string_view name, std::string& out) {
  return markers::evaluatedSource(name, out);
}

namespace {

// A class's static properties as the static members of a value.
class StaticsValue final : public Value {
 public:
  explicit StaticsValue(zend_class_entry* ce) : ce_(ce) {}
  Type type() const override { return Type::Object; }
  std::string text(std::size_t) const override { return "Object"; }
  std::string className() const override { return std::string(view(ce_->name)); }
  bool nextMember(Member&) override { return false; }
  std::size_t memberCount() const override { return 0; }
  bool nextStaticMember(Member& m) override { return zend::nextStaticMember(ce_, cursor_, m); }
  std::size_t staticMemberCount() const override { return zend::staticMemberCount(ce_); }

 private:
  zend_class_entry* ce_;
  StaticCursor cursor_;
};

}  // namespace

std::unique_ptr<Value> ZendEngine::classStatics(std::string_view className) {
  zend_string* name = zend_string_init(className.data(), className.size(), 0);
  zend_class_entry* ce = zend_lookup_class_ex(name, nullptr, ZEND_FETCH_CLASS_NO_AUTOLOAD);
  zend_string_release(name);
  if (!ce) return nullptr;
  return std::make_unique<StaticsValue>(ce);
}

void ZendEngine::collectGlobals(std::vector<std::string>& out) {
  zend_string* key;
  zval* val;
  ZEND_HASH_FOREACH_STR_KEY_VAL_IND(&EG(symbol_table), key, val) {
    if (key && Z_TYPE_P(val) != IS_UNDEF) out.emplace_back(view(key));
  }
  ZEND_HASH_FOREACH_END();
}

void ZendEngine::collectConstants(std::vector<Member>& out) {
  zval* entry;
  ZEND_HASH_MAP_FOREACH_VAL(EG(zend_constants), entry) {
    const auto* c = static_cast<const zend_constant*>(Z_PTR_P(entry));
    if (ZEND_CONSTANT_MODULE_NUMBER(c) != PHP_USER_CONSTANT || !c->name) continue;
    Member m;
    m.name = std::string(view(c->name));
    zval copy;
    ZVAL_COPY(&copy, const_cast<zval*>(&c->value));
    m.value = std::make_unique<ZendValue>(&copy);
    out.push_back(std::move(m));
  }
  ZEND_HASH_FOREACH_END();
}

bool ZendEngine::collectTopLevelVariables(std::vector<std::string>& out) {
  return zend::collectTopLevelVariables(scope(), out);
}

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
