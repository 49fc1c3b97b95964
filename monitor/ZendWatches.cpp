#include "ZendWatches.h"

#include <string>

#include "ZendState.h"

namespace vantrel::zend {

namespace {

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
    default: return false;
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
    default: break;
  }
}

}  // namespace

void collectWatches(const zend_execute_data* ex, std::vector<Watch>& out) {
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

}  // namespace vantrel::zend
