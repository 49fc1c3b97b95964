#include "ZendEngine.h"

extern "C" {
#include "php.h"
#include "zend_fibers.h"
}

#include <memory>

#include "ZendFrames.h"
#include "ZendGuard.h"
#include "ZendHooks.h"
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
};

void evalBody(void* arg) {
  auto* c = static_cast<EvalCall*>(arg);
  c->rc = zend_eval_stringl(c->code, c->length, c->result, c->description);
}

}  // namespace

std::unique_ptr<Value> ZendEngine::evaluate(std::string_view expression) {
  zval result;
  ZVAL_UNDEF(&result);
  EvalCall c{expression.data(), expression.size(), &result, "debugger SendVar", FAILURE};
  bool bailed = guarded(&evalBody, &c);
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
  guarded(&evalBody, &c);
}

void ZendEngine::collectWatches(std::vector<Watch>& out) { zend::collectWatches(state.frame, out); }

bool ZendEngine::collectLocals(std::vector<std::string>& out) {
  return zend::collectLocals(state.frame, out);
}

std::int32_t ZendEngine::callDepth() const { return nestedDepth(state.frame); }

std::int32_t ZendEngine::generatorLevels() const { return zend::generatorLevels(state.frame); }

const void* ZendEngine::fiber() const { return EG(active_fiber); }

bool ZendEngine::resumedBy(const void* fiber, const void* by) const {
  return zend::resumedBy(static_cast<const zend_fiber*>(fiber), static_cast<const zend_fiber*>(by));
}

void ZendEngine::countCalls(bool on) {
  if (!state.self) return;
  state.self->fcall_begin_handler = on ? &onFCallBegin : nullptr;
  state.self->fcall_end_handler = on ? &onFCallEnd : nullptr;
}

}  // namespace vantrel::zend
