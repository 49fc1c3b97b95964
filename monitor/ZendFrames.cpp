#include "ZendFrames.h"

#include "ZendState.h"

namespace vantrel::zend {

std::int32_t callDepth(const zend_execute_data* frame, std::int32_t limit) {
  std::int32_t depth = 0;
  for (const zend_execute_data* ex = frame; ex && depth < limit; ex = ex->prev_execute_data) {
    if (ex->func) ++depth;
  }
  return depth;
}

bool collectLocals(const zend_execute_data* ex, std::vector<std::string>& out) {
  if (!ex || !ex->func || !ZEND_USER_CODE(ex->func->type) || !ex->func->op_array.function_name) {
    return false;
  }
  // The order the symbol table would have: a frame without one holds its
  // variables in its slots alone.
  if (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE) {
    zend_string* key;
    zval* val;
    ZEND_HASH_FOREACH_STR_KEY_VAL_IND(ex->symbol_table, key, val) {
      (void)val;
      if (key) out.emplace_back(view(key));
    }
    ZEND_HASH_FOREACH_END();
    return true;
  }
  const zend_op_array& oa = ex->func->op_array;
  for (int i = 0; i < oa.last_var; ++i) {
    if (Z_TYPE_P(ZEND_CALL_VAR_NUM(const_cast<zend_execute_data*>(ex), i)) != IS_UNDEF) {
      out.emplace_back(view(oa.vars[i]));
    }
  }
  return true;
}

}  // namespace vantrel::zend
