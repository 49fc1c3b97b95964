#include "ZendQuickStub.h"

extern "C" {
#include "zend_compile.h"
#include "zend_type_info.h"
#include "zend_vm.h"
}

#include <cstdint>
#include <cstring>
#include <limits>

#if ZEND_USE_ABS_JMP_ADDR || ZEND_USE_ABS_CONST_ADDR
#error "the quick stubs address their jumps and constants relative to the opline (64-bit builds)"
#endif

namespace vantrel::zend::quick {

// The stub's opcodes, in the order they run:
//   0 TYPE_CHECK  the variable holds no integer (unset included)  --> 4
//   1 JMPNZ       (the jump target of 0, never run)
//   2 compare     false: on to the opcode after the marker        --> 4 otherwise
//   3 JMPZ        (the jump target of 2, never run)
//   4 EXT_STMT    the trap: the statement hook, with the marker
enum : int { kNoInteger, kNoIntegerTarget, kCompare, kCompareTarget, kTrap, kOps };

struct Stub {
  zend_op ops[kOps];
  zval integer;  // the comparison's constant
  const zend_op* marker;
  znode_op markerOp1;  // the marker's own first operand
};

namespace {

// Every type but an integer, unset included (so that TYPE_CHECK warns of
// nothing); a reference is looked through.
constexpr uint32_t kNoIntegerMask = (MAY_BE_UNDEF | MAY_BE_ANY) & ~MAY_BE_LONG;

// The opcodes of the stubs: none taken over by another extension.
constexpr zend_uchar kStubOpcodes[] = {ZEND_TYPE_CHECK,         ZEND_JMPNZ,        ZEND_JMP,
                                       ZEND_IS_EQUAL,           ZEND_IS_NOT_EQUAL, ZEND_IS_SMALLER,
                                       ZEND_IS_SMALLER_OR_EQUAL};

// The relative offset from `from` to `to`, when it fits an operand.
bool offset(const void* from, const void* to, uint32_t& out) {
  const std::ptrdiff_t d = static_cast<const char*>(to) - static_cast<const char*>(from);
  if (d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) return false;
  out = static_cast<uint32_t>(static_cast<int32_t>(d));
  return true;
}

void init(zend_op& op, zend_uchar opcode, uint32_t lineno) {
  std::memset(&op, 0, sizeof op);
  op.opcode = opcode;
  op.op1_type = IS_UNUSED;
  op.op2_type = IS_UNUSED;
  op.result_type = IS_UNUSED;
  op.lineno = lineno;
}

// A smart branch: the VM jumps to the target of the opcode after it when
// the result is `jumpWhen`, and runs the one after that otherwise; the
// result is never written.
void smartBranch(zend_op& op, bool jumpWhen) {
  op.result_type = IS_TMP_VAR | (jumpWhen ? IS_SMART_BRANCH_JMPNZ : IS_SMART_BRANCH_JMPZ);
  op.result.var = 0;
}

// The comparison of QuickCondition::Op as the VM's opcode: `>` and `>=`
// are `<` and `<=` with the operands swapped.
struct Compare {
  zend_uchar opcode;
  bool constantFirst;
};
Compare compareOf(QuickCondition::Op op) {
  switch (op) {
    case QuickCondition::Op::Equal: return {ZEND_IS_EQUAL, false};
    case QuickCondition::Op::NotEqual: return {ZEND_IS_NOT_EQUAL, false};
    case QuickCondition::Op::Less: return {ZEND_IS_SMALLER, false};
    case QuickCondition::Op::LessEqual: return {ZEND_IS_SMALLER_OR_EQUAL, false};
    case QuickCondition::Op::Greater: return {ZEND_IS_SMALLER, true};
    case QuickCondition::Op::GreaterEqual: return {ZEND_IS_SMALLER_OR_EQUAL, true};
  }
  return {ZEND_IS_EQUAL, false};
}

// Fills the stub's opcodes for `marker`; false when a jump is out of reach.
bool build(Stub& s, const zend_op* marker, uint32_t variable, const QuickCondition& c) {
  zend_op* ops = s.ops;
  const uint32_t line = marker->lineno;
  bool ok = true;

  init(ops[kNoInteger], ZEND_TYPE_CHECK, line);
  ops[kNoInteger].op1_type = IS_CV;
  ops[kNoInteger].op1.var = variable;
  ops[kNoInteger].extended_value = kNoIntegerMask;
  smartBranch(ops[kNoInteger], true);

  const Compare compare = compareOf(c.op);
  ZVAL_LONG(&s.integer, static_cast<zend_long>(c.value));
  zend_op& cmp = ops[kCompare];
  init(cmp, compare.opcode, line);
  uint32_t constant = 0;
  ok = ok && offset(&cmp, &s.integer, constant);
  if (compare.constantFirst) {
    cmp.op1_type = IS_CONST;
    cmp.op1.constant = constant;
    cmp.op2_type = IS_CV;
    cmp.op2.var = variable;
  } else {
    cmp.op1_type = IS_CV;
    cmp.op1.var = variable;
    cmp.op2_type = IS_CONST;
    cmp.op2.constant = constant;
  }
  smartBranch(cmp, false);

  init(ops[kNoIntegerTarget], ZEND_JMPNZ, line);
  ops[kNoIntegerTarget].op1_type = IS_TMP_VAR;
  ops[kNoIntegerTarget].op1.var = ops[kNoInteger].result.var;
  ok = ok && offset(&ops[kNoIntegerTarget], &ops[kTrap], ops[kNoIntegerTarget].op2.jmp_offset);

  // A false comparison goes straight on with the script.
  init(ops[kCompareTarget], ZEND_JMPZ, line);
  ops[kCompareTarget].op1_type = IS_TMP_VAR;
  ops[kCompareTarget].op1.var = cmp.result.var;
  ok = ok && offset(&ops[kCompareTarget], marker + 1, ops[kCompareTarget].op2.jmp_offset);

  // The trap is a statement marker (its handler the statement hook's)
  // that names the marker it stands for.
  init(ops[kTrap], ZEND_EXT_STMT, line);
  ops[kTrap].op1_type = IS_CONST;
  ok = ok && offset(&ops[kTrap], marker, ops[kTrap].op1.constant);
  if (!ok) return false;
  for (zend_op& op : s.ops) zend_vm_set_opcode_handler(&op);
  return true;
}

const void* jumpHandler() {
  static const void* handler = [] {
    zend_op op;
    init(op, ZEND_JMP, 0);
    zend_vm_set_opcode_handler(&op);
    return op.handler;
  }();
  return handler;
}

}  // namespace

bool startup() {
  for (zend_uchar opcode : kStubOpcodes) {
    if (zend_get_user_opcode_handler(opcode)) return false;
  }
  jumpHandler();
  return true;
}

bool arm(zend_op* marker, zend_string* const* vars, int varCount, const QuickCondition& condition,
         Stub*& stub) {
  int cv = 0;
  while (cv < varCount &&
         !zend_string_equals_cstr(vars[cv], condition.variable.data(), condition.variable.size())) {
    ++cv;
  }
  if (cv == varCount) return false;
  Stub* s = stub ? stub : static_cast<Stub*>(ecalloc(1, sizeof(Stub)));
  // A stub armed before gives the marker back its own operand first.
  if (stub && s->marker == marker) disarm(marker, s);
  uint32_t jump = 0;
  if (!build(*s, marker, EX_NUM_TO_VAR(cv), condition) || !offset(marker, &s->ops[0], jump)) {
    if (!stub) efree(s);
    return false;
  }
  stub = s;
  s->marker = marker;
  s->markerOp1 = marker->op1;
  marker->op1.jmp_offset = jump;
  marker->handler = jumpHandler();
  return true;
}

void disarm(zend_op* marker, const Stub* stub) {
  if (stub && stub->marker == marker) marker->op1 = stub->markerOp1;
}

void release(Stub* stub) {
  if (stub) efree(stub);
}

const zend_op* trapMarker(const zend_op* op) {
  if (op->op1_type != IS_CONST) return nullptr;
  return ZEND_OFFSET_TO_OPLINE(op, op->op1.constant);
}

const zend_op* markerOf(const Stub* stub, const zend_op* op) {
  if (!stub || op < stub->ops || op >= stub->ops + kOps) return nullptr;
  return stub->marker;
}

}  // namespace vantrel::zend::quick
