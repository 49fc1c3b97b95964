#include "ZendFrames.h"

extern "C" {
#include "zend_generators.h"
}

#include <algorithm>

#include "Protocol.h"
#include "ZendState.h"

namespace vantrel::zend {

std::int32_t callDepth(const zend_execute_data* frame, std::int32_t limit) {
  std::int32_t depth = 0;
  const zend_execute_data* bottom = nullptr;
  for (const zend_execute_data* ex = frame; ex; ex = ex->prev_execute_data) {
    if (depth >= limit) return limit;
    if (ex->func) {
      ++depth;
      bottom = ex;
    } else if (Z_TYPE(ex->This) == IS_OBJECT && Z_OBJCE(ex->This) == zend_ce_generator) {
      // The place of a generator that delegates with yield from: the
      // inner generator's body runs below the delegating one.
      ++depth;
    }
  }
  // A chain that does not start in a file's code runs for the engine
  // alone (a shutdown function, a destructor at the end): it stands one
  // deeper than the script's top-level code, as if that had called it.
  if (bottom && ZEND_CALL_KIND(bottom) != ZEND_CALL_TOP_CODE) ++depth;
  return std::min(depth, limit);
}

namespace {

bool isScriptFrame(const zend_execute_data* ex) { return ex->func && ZEND_USER_CODE(ex->func->type); }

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

std::size_t collectFrames(const zend_execute_data* frame, std::vector<Frame>& out, std::size_t limit,
                          std::size_t countLimit) {
  std::size_t count = 0;
  std::size_t steps = 0;  // every frame walked, so that no chain is walked past countLimit
  for (const zend_execute_data* ex = frame; ex && steps < countLimit; ex = ex->prev_execute_data, ++steps) {
    if (!isScriptFrame(ex)) continue;
    if (count++ >= limit) continue;
    Frame f;
    f.function = functionName(ex->func);
    f.file = view(ex->func->op_array.filename);
    f.line = ex->opline ? static_cast<std::int32_t>(ex->opline->lineno) : 0;
    f.onObject = ex->func->common.scope && Z_TYPE(ex->This) == IS_OBJECT;
    f.startLine = static_cast<std::int32_t>(ex->func->op_array.line_start);
    f.endLine = static_cast<std::int32_t>(ex->func->op_array.line_end);
    if (const zend_class_entry* scope = ex->func->common.scope;
        scope && (scope->ce_flags & ZEND_ACC_ANON_CLASS) && scope->type == ZEND_USER_CLASS) {
      f.anonymousClassStart = static_cast<std::int32_t>(scope->info.user.line_start);
      f.anonymousClassEnd = static_cast<std::int32_t>(scope->info.user.line_end);
    }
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

namespace {

// The names of the variables of the code `ex` runs, in the order the symbol
// table would have: a frame without one holds its variables in its slots
// alone. Top-level code's table holds the superglobals too: they are left
// out when asked, by looking at their table only (zend_is_auto_global would
// create the ones armed to be made on first use).
void collectVariables(const zend_execute_data* ex, bool withoutSuperglobals, std::vector<std::string>& out) {
  if (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE) {
    zend_string* key;
    zval* val;
    ZEND_HASH_FOREACH_STR_KEY_VAL_IND(ex->symbol_table, key, val) {
      (void)val;
      if (key && !(withoutSuperglobals && zend_hash_exists(CG(auto_globals), key)))
        out.emplace_back(view(key));
    }
    ZEND_HASH_FOREACH_END();
    return;
  }
  const zend_op_array& oa = ex->func->op_array;
  for (int i = 0; i < oa.last_var; ++i) {
    if (Z_TYPE_P(ZEND_CALL_VAR_NUM(const_cast<zend_execute_data*>(ex), i)) != IS_UNDEF) {
      out.emplace_back(view(oa.vars[i]));
    }
  }
}

bool runsUserCode(const zend_execute_data* ex) { return ex && ex->func && ZEND_USER_CODE(ex->func->type); }

}  // namespace

bool collectLocals(const zend_execute_data* ex, std::vector<std::string>& out) {
  if (!runsUserCode(ex) || !ex->func->op_array.function_name) return false;
  collectVariables(ex, false, out);
  return true;
}

bool collectTopLevelVariables(const zend_execute_data* ex, std::vector<std::string>& out) {
  if (!runsUserCode(ex) || ex->func->op_array.function_name) return false;
  collectVariables(ex, true, out);
  return true;
}

}  // namespace vantrel::zend
