#include "ZendFrames.h"

#include "Protocol.h"
#include "ZendState.h"

namespace vantrel::zend {

std::int32_t nestedDepth(const zend_execute_data* frame) {
  std::int32_t depth = 0;
  for (const zend_execute_data* ex = frame; ex; ex = ex->prev_execute_data) {
    if (ex->func && ZEND_CALL_KIND(ex) == ZEND_CALL_NESTED_FUNCTION) ++depth;
  }
  return depth;
}

std::int32_t generatorLevels(const zend_execute_data* frame) {
  std::int32_t levels = 0;
  for (const zend_execute_data* ex = frame; ex; ex = ex->prev_execute_data) {
    if (ex->func && (ZEND_CALL_INFO(ex) & ZEND_CALL_GENERATOR)) ++levels;
  }
  return levels;
}

bool resumedBy(const zend_fiber* f, const zend_fiber* s) {
  const zend_fiber_context* target = s ? &s->context : EG(main_fiber_context);
  for (int guard = 0; f && guard < 10000; ++guard) {
    const zend_fiber_context* c = f->caller;
    if (!c) return false;
    if (c == target) return true;
    if (c->kind != zend_ce_fiber) return false;
    f = zend_fiber_from_context(const_cast<zend_fiber_context*>(c));
  }
  return false;
}

namespace {

bool isScriptFrame(const zend_execute_data* ex) {
  return ex->func && ZEND_USER_CODE(ex->func->type);
}

std::string functionName(const zend_function* f) {
  if (!f->common.function_name) return std::string(proto::kMainFunction);
  if (f->common.fn_flags & ZEND_ACC_CLOSURE) return std::string(proto::kClosureFunction);
  std::string name;
  if (f->common.scope) {
    name = view(f->common.scope->name);
    name += "::";
  }
  name += view(f->common.function_name);
  return name;
}

}  // namespace

std::size_t collectFrames(const zend_execute_data* frame, std::vector<Frame>& out,
                          std::size_t limit, std::size_t countLimit) {
  std::size_t count = 0;
  std::size_t steps = 0;  // every frame walked, so that no chain is walked past countLimit
  for (const zend_execute_data* ex = frame; ex && steps < countLimit;
       ex = ex->prev_execute_data, ++steps) {
    if (!isScriptFrame(ex)) continue;
    if (count++ >= limit) continue;
    Frame f;
    f.function = functionName(ex->func);
    f.file = view(ex->func->op_array.filename);
    f.line = ex->opline ? static_cast<std::int32_t>(ex->opline->lineno) : 0;
    out.push_back(std::move(f));
  }
  return count;
}

zend_execute_data* frameAt(zend_execute_data* frame, std::size_t index) {
  std::size_t count = 0;
  std::size_t steps = 0;
  for (zend_execute_data* ex = frame; ex && steps < proto::kStackCountLimit;
       ex = ex->prev_execute_data, ++steps) {
    if (isScriptFrame(ex) && count++ == index) return ex;
  }
  return nullptr;
}

bool collectLocals(const zend_execute_data* ex, std::vector<std::string>& out) {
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

}  // namespace vantrel::zend
