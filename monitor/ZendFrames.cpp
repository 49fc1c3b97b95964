#include "ZendFrames.h"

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
