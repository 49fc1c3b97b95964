#include "ZendCondition.h"

extern "C" {
#include "zend_exceptions.h"
#include "zend_observer.h"
}

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ZendGuard.h"
#include "ZendState.h"

namespace vantrel::zend {

// A form of the condition for one scope.
struct ZendCondition::Form {
  zend_op_array* code = nullptr;  // a copy of the compiled code: own scope, own run-time cache
  // The scope it serves: the op array's compiled variables and the class.
  zend_string** vars = nullptr;
  int lastVar = 0;
  zend_class_entry* classScope = nullptr;
  // A frame of its own: per variable of the condition, the frame's
  // variable it stands for; the values taken in, to see what changed.
  bool ownFrame = false;
  std::vector<std::uint32_t> slots;
  std::vector<zval> taken;
  zend_execute_data* frame = nullptr;
  std::uint32_t codeVars = 0;  // the code's own count, restored before it is freed

  bool serves(const zend_op_array& scope, zend_class_entry* cls) const {
    if (scope.vars != vars || scope.last_var != lastVar || cls != classScope) return false;
    // A freed op array's place may hold another: its names say.
    for (std::size_t k = 0; k < slots.size(); ++k) {
      if (!zend_string_equals(vars[slots[k]], code->vars[k])) return false;
    }
    return true;
  }

  ~Form() {
    if (frame) efree(frame);
    if (ownFrame) {
      code->T -= codeVars;
      code->last_var = static_cast<int>(codeVars);
    }
    destroy_op_array(code);
    efree_size(code, sizeof(zend_op_array));
  }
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

namespace {

struct CompileCall {
  const char* code;
  size_t length;
  zend_op_array* opArray = nullptr;
  char error[kThrownLimit];
};

void compileBody(void* arg) {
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

void dropOpArrayBody(void* arg) {
  auto* op = static_cast<zend_op_array*>(arg);
  destroy_op_array(op);
  efree_size(op, sizeof(zend_op_array));
}

// Functions that work on their caller's variables by name.
constexpr std::string_view kByNameFunctions[] = {"compact",       "extract",      "get_defined_vars",
                                                 "func_get_args", "func_get_arg", "func_num_args"};

bool namesCallersVariables(const zval* name) {
  if (Z_TYPE_P(name) != IS_STRING) return false;
  const std::string_view n(Z_STRVAL_P(name), Z_STRLEN_P(name));
  return std::find(std::begin(kByNameFunctions), std::end(kByNameFunctions), n) != std::end(kByNameFunctions);
}

// True when the code reaches a variable of its frame by name, so that it
// needs the frame's symbol table.
bool reachesVariablesByName(const zend_op_array& code) {
  for (uint32_t i = 0; i < code.last; ++i) {
    const zend_op& op = code.opcodes[i];
    switch (op.opcode) {
      case ZEND_FETCH_R:
      case ZEND_FETCH_W:
      case ZEND_FETCH_RW:
      case ZEND_FETCH_IS:
      case ZEND_FETCH_UNSET:
      case ZEND_FETCH_FUNC_ARG:
      case ZEND_UNSET_VAR:
      case ZEND_ISSET_ISEMPTY_VAR:
        // $GLOBALS["name"] reads the global table, which needs no frame.
        if ((op.extended_value & ZEND_FETCH_TYPE_MASK) != ZEND_FETCH_GLOBAL) return true;
        break;
      case ZEND_BIND_GLOBAL:
      case ZEND_INCLUDE_OR_EVAL:
      case ZEND_FUNC_GET_ARGS:
      case ZEND_FUNC_NUM_ARGS: return true;
      case ZEND_INIT_FCALL:
        if (namesCallersVariables(RT_CONSTANT(&op, op.op2))) return true;
        break;
      case ZEND_INIT_FCALL_BY_NAME:
      case ZEND_INIT_NS_FCALL_BY_NAME:
        // The lower-case name follows the name as written.
        if (namesCallersVariables(RT_CONSTANT(&op, op.op2) + 1)) return true;
        break;
      default: break;
    }
  }
  return false;
}

// A copy of `code` for one scope, sharing its opcodes: a run-time cache of
// its own (what it caches holds for one class scope only).
zend_op_array* copyFor(const zend_op_array& code, zend_class_entry* classScope) {
  auto* copy = static_cast<zend_op_array*>(emalloc(sizeof(zend_op_array)));
  std::memcpy(copy, &code, sizeof(zend_op_array));
  if (copy->refcount) ++*copy->refcount;
  copy->scope = classScope;
  copy->fn_flags |= ZEND_ACC_HEAP_RT_CACHE;
  const auto cacheSize = static_cast<std::size_t>(copy->cache_size);
  auto** cache = static_cast<void**>(emalloc(cacheSize));
  std::memset(cache, 0, cacheSize);
  ZEND_MAP_PTR_INIT(copy->run_time_cache, cache);
  return copy;
}

// The same value in the same place: a type without a payload (unset,
// null, false, true) leaves its bits unwritten, so they are not compared.
bool sameBits(const zval& a, const zval& b) {
  if (Z_TYPE_INFO(a) != Z_TYPE_INFO(b)) return false;
  return Z_TYPE(a) <= IS_TRUE ||
         std::bit_cast<std::uint64_t>(a.value) == std::bit_cast<std::uint64_t>(b.value);
}

// One test in a frame of the form's own.
struct FrameTest {
  ZendCondition::Form* form = nullptr;
  zend_execute_data* tested = nullptr;
  zval value;
  bool entered = false;
  bool finished = false;
  bool truth = false;
  bool threw = false;
  char thrown[kThrownLimit];
};

// The form's variables back into the tested frame: what the condition
// assigned replaces the frame's value; what it left as it was is the
// frame's, which may have changed meanwhile (a called function's global).
void giveBack(ZendCondition::Form& f, zend_execute_data* tested) {
  for (std::size_t k = 0; k < f.slots.size(); ++k) {
    zval* mine = ZEND_CALL_VAR_NUM(f.frame, k);
    zval value;
    ZVAL_COPY_VALUE(&value, mine);
    ZVAL_UNDEF(mine);
    if (sameBits(value, f.taken[k])) {
      zval_ptr_dtor(&value);  // the reference taken in
      continue;
    }
    zval* theirs = ZEND_CALL_VAR_NUM(tested, f.slots[k]);
    zval old;
    ZVAL_COPY_VALUE(&old, theirs);
    ZVAL_COPY_VALUE(theirs, &value);
    zval_ptr_dtor(&old);
  }
}

void frameTestBody(void* arg) {
  auto* t = static_cast<FrameTest*>(arg);
  ZendCondition::Form& f = *t->form;
  zend_execute_data* ex = f.frame;
  zend_execute_data* tested = t->tested;
  uint32_t info = ZEND_CALL_TOP_FUNCTION;
  void* thisOrScope;
  if (Z_TYPE(tested->This) == IS_OBJECT) {
    info |= ZEND_CALL_HAS_THIS;
    thisOrScope = Z_OBJ(tested->This);
  } else {
    thisOrScope = zend_get_called_scope(tested);
  }
  zend_vm_init_call_frame(ex, info, reinterpret_cast<zend_function*>(f.code), 0, thisOrScope);
  ex->opline = f.code->opcodes;
  ex->call = nullptr;
  ex->return_value = &t->value;
  ex->prev_execute_data = EG(current_execute_data);
  ex->run_time_cache = static_cast<void**>(RUN_TIME_CACHE(f.code));
  for (std::size_t k = 0; k < f.slots.size(); ++k) {
    zval* mine = ZEND_CALL_VAR_NUM(ex, k);
    ZVAL_COPY(mine, ZEND_CALL_VAR_NUM(tested, f.slots[k]));
    ZVAL_COPY_VALUE(&f.taken[k], mine);
  }
  t->entered = true;
  EG(current_execute_data) = ex;
  ZEND_OBSERVER_FCALL_BEGIN(ex);
  zend_execute_ex(ex);
  // The return left the frame (the tested one is current again).
  if (EG(exception)) {
    t->threw = true;
    describeThrown(t->thrown);
  } else {
    t->truth = zend_is_true(&t->value);
  }
  zval_ptr_dtor(&t->value);
  ZVAL_UNDEF(&t->value);
  giveBack(f, tested);
  t->finished = true;
}

// After a test cut short: the temporaries its frame held and the
// variables taken in are released; nothing is given back.
void abandonFrameBody(void* arg) {
  auto* t = static_cast<FrameTest*>(arg);
  ZendCondition::Form& f = *t->form;
  zend_execute_data* ex = f.frame;
  ex->call = nullptr;  // calls it was making lived on the abandoned stack
  if (ex->opline) {
    zend_cleanup_unfinished_execution(ex, static_cast<uint32_t>(ex->opline - f.code->opcodes), 0);
  }
  for (std::size_t k = 0; k < f.slots.size(); ++k) {
    zval* mine = ZEND_CALL_VAR_NUM(ex, k);
    zval value;
    ZVAL_COPY_VALUE(&value, mine);
    ZVAL_UNDEF(mine);
    zval_ptr_dtor(&value);
  }
  zval_ptr_dtor(&t->value);
  ZVAL_UNDEF(&t->value);
}

// One test as eval() would run it, on the tested frame's symbols.
struct SymbolTest {
  zend_op_array* code = nullptr;
  bool truth = false;
  bool threw = false;
  char thrown[kThrownLimit];
};

void symbolTestBody(void* arg) {
  auto* t = static_cast<SymbolTest*>(arg);
  zval value;
  ZVAL_UNDEF(&value);
  zend_execute(t->code, &value);
  if (EG(exception)) {
    t->threw = true;
    describeThrown(t->thrown);
  } else {
    t->truth = zend_is_true(&value);
  }
  zval_ptr_dtor(&value);
}

// --- plain conditions --------------------------------------------------------

// What a plain opcode needs of the values it meets.
enum class Needs {
  Nothing,  // not a plain opcode
  Number,   // null, a boolean or a number (arithmetic)
  Scalar,   // those, or a string (comparisons, logic, copies)
  Any,      // any value, unset included (isset and empty of a variable)
};

Needs needsOf(zend_uchar opcode) {
  switch (opcode) {
    case ZEND_ADD:
    case ZEND_SUB:
    case ZEND_MUL: return Needs::Number;
    case ZEND_IS_EQUAL:
    case ZEND_IS_NOT_EQUAL:
    case ZEND_IS_SMALLER:
    case ZEND_IS_SMALLER_OR_EQUAL:
    case ZEND_IS_IDENTICAL:
    case ZEND_IS_NOT_IDENTICAL:
    case ZEND_BOOL:
    case ZEND_BOOL_NOT:
    case ZEND_BOOL_XOR:
    case ZEND_QM_ASSIGN:
    case ZEND_TYPE_CHECK:
    case ZEND_JMPZ:
    case ZEND_JMPNZ:
    case ZEND_JMPZ_EX:
    case ZEND_JMPNZ_EX:
    case ZEND_JMP:
    case ZEND_RETURN: return Needs::Scalar;
    case ZEND_ISSET_ISEMPTY_CV: return Needs::Any;
    default: return Needs::Nothing;
  }
}

bool jumps(zend_uchar opcode) {
  return opcode == ZEND_JMP || opcode == ZEND_JMPZ || opcode == ZEND_JMPNZ || opcode == ZEND_JMPZ_EX ||
         opcode == ZEND_JMPNZ_EX;
}

const zend_op* jumpTarget(const zend_op& op) {
  return op.opcode == ZEND_JMP ? OP_JMP_ADDR(&op, op.op1) : OP_JMP_ADDR(&op, op.op2);
}

bool plainOperand(const zend_op& op, zend_uchar type, znode_op node, const zend_op_array& code) {
  const std::uint32_t n = EX_VAR_TO_NUM(node.var);
  const auto vars = static_cast<std::uint32_t>(code.last_var);
  switch (type) {
    case IS_UNUSED: return true;
    case IS_CV: return n < vars;
    case IS_CONST: return Z_TYPE_P(RT_CONSTANT(&op, node)) <= IS_STRING;
    case IS_TMP_VAR: return n >= vars && n < vars + code.T;
    default: return false;
  }
}

// True when decide() may run `code`: plain opcodes on literals, compiled
// variables and temporaries, jumping forwards only, within the bounds.
bool isPlain(const zend_op_array& code) {
  if (code.last > ZendCondition::kPlainOpcodes || code.T > ZendCondition::kPlainTemporaries ||
      code.last_var > static_cast<int>(ZendCondition::kFrameVariables)) {
    return false;
  }
  for (std::uint32_t i = 0; i < code.last; ++i) {
    const zend_op& op = code.opcodes[i];
    if (needsOf(op.opcode) == Needs::Nothing) return false;
    const zend_uchar result = op.result_type & (IS_CONST | IS_TMP_VAR | IS_VAR | IS_CV);
    if (result != IS_UNUSED && (result != IS_TMP_VAR || !plainOperand(op, result, op.result, code)))
      return false;
    if (op.opcode != ZEND_JMP && !plainOperand(op, op.op1_type, op.op1, code)) return false;
    if (!jumps(op.opcode) && !plainOperand(op, op.op2_type, op.op2, code)) return false;
    if (jumps(op.opcode)) {
      const zend_op* target = jumpTarget(op);
      if (target <= &op || target >= code.opcodes + code.last) return false;
    }
    if (op.opcode == ZEND_ISSET_ISEMPTY_CV && op.op1_type != IS_CV) return false;
  }
  return true;
}

bool meets(Needs needs, const zval* v) {
  switch (needs) {
    case Needs::Number: return Z_TYPE_P(v) >= IS_NULL && Z_TYPE_P(v) <= IS_DOUBLE;
    case Needs::Scalar: return Z_TYPE_P(v) >= IS_NULL && Z_TYPE_P(v) <= IS_STRING;
    case Needs::Any:
    case Needs::Nothing: break;
  }
  return needs == Needs::Any;
}

// A string compared with a number: the engine may turn the number into a
// string, an allocation that can fail at the memory limit, which only a
// guarded call may meet.
bool stringWithNumber(const zval* a, const zval* b) {
  const auto number = [](const zval* v) { return Z_TYPE_P(v) == IS_LONG || Z_TYPE_P(v) == IS_DOUBLE; };
  return (Z_TYPE_P(a) == IS_STRING && number(b)) || (Z_TYPE_P(b) == IS_STRING && number(a));
}

// As zend_compare(), two integers without the call.
int compare(zval* a, zval* b) {
  if (Z_TYPE_P(a) == IS_LONG && Z_TYPE_P(b) == IS_LONG) {
    return Z_LVAL_P(a) < Z_LVAL_P(b) ? -1 : (Z_LVAL_P(a) > Z_LVAL_P(b) ? 1 : 0);
  }
  return zend_compare(a, b);
}

// One run of a plain condition: its temporaries, and where its compiled
// variables are in the tested frame.
class PlainRun {
 public:
  PlainRun(const zend_op_array& compiled, const std::uint32_t* frameSlots, zend_execute_data* frame)
      : code(compiled), slots(frameSlots), tested(frame) {}  // NOLINT(cppcoreguidelines-pro-type-member-init)

  // True, with the value's truth, when the run came to its return.
  bool run(bool& holds);

 private:
  const zend_op_array& code;
  const std::uint32_t* slots;  // per compiled variable of the code, the frame's
  zend_execute_data* tested;
  // Written before they are read (the compiler's temporaries): not cleared.
  zval temporaries[ZendCondition::kPlainTemporaries];

  zval* operand(const zend_op& op, zend_uchar type, znode_op node) {
    if (type == IS_CONST) return RT_CONSTANT(&op, node);
    const std::uint32_t n = EX_VAR_TO_NUM(node.var);
    const auto vars = static_cast<std::uint32_t>(code.last_var);
    if (type == IS_CV) {
      zval* v = ZEND_CALL_VAR_NUM(tested, slots[n]);
      ZVAL_DEREF(v);
      return v;
    }
    return &temporaries[n - vars];
  }
  zval* result(const zend_op& op) { return &temporaries[EX_VAR_TO_NUM(op.result.var) - code.last_var]; }
};

bool PlainRun::run(bool& holds) {
  const zend_op* op = code.opcodes;
  const zend_op* const end = code.opcodes + code.last;
  while (op < end) {
    const Needs needs = needsOf(op->opcode);
    zval* a =
        op->op1_type == IS_UNUSED || op->opcode == ZEND_JMP ? nullptr : operand(*op, op->op1_type, op->op1);
    zval* b = op->op2_type == IS_UNUSED || jumps(op->opcode) ? nullptr : operand(*op, op->op2_type, op->op2);
    if ((a && !meets(needs, a)) || (b && !meets(needs, b))) return false;
    if (a && b && op->opcode != ZEND_IS_IDENTICAL && op->opcode != ZEND_IS_NOT_IDENTICAL &&
        stringWithNumber(a, b)) {
      return false;
    }
    const zend_op* next = op + 1;
    switch (op->opcode) {
      case ZEND_ADD:
        if (Z_TYPE_P(a) == IS_LONG && Z_TYPE_P(b) == IS_LONG) {
          fast_long_add_function(result(*op), a, b);
        } else {
          add_function(result(*op), a, b);
        }
        break;
      case ZEND_SUB:
        if (Z_TYPE_P(a) == IS_LONG && Z_TYPE_P(b) == IS_LONG) {
          fast_long_sub_function(result(*op), a, b);
        } else {
          sub_function(result(*op), a, b);
        }
        break;
      case ZEND_MUL: mul_function(result(*op), a, b); break;
      case ZEND_IS_EQUAL: ZVAL_BOOL(result(*op), compare(a, b) == 0); break;
      case ZEND_IS_NOT_EQUAL: ZVAL_BOOL(result(*op), compare(a, b) != 0); break;
      case ZEND_IS_SMALLER: ZVAL_BOOL(result(*op), compare(a, b) < 0); break;
      case ZEND_IS_SMALLER_OR_EQUAL: ZVAL_BOOL(result(*op), compare(a, b) <= 0); break;
      case ZEND_IS_IDENTICAL: ZVAL_BOOL(result(*op), zend_is_identical(a, b)); break;
      case ZEND_IS_NOT_IDENTICAL: ZVAL_BOOL(result(*op), !zend_is_identical(a, b)); break;
      case ZEND_BOOL: ZVAL_BOOL(result(*op), zend_is_true(a)); break;
      case ZEND_BOOL_NOT: ZVAL_BOOL(result(*op), !zend_is_true(a)); break;
      case ZEND_BOOL_XOR: ZVAL_BOOL(result(*op), zend_is_true(a) != zend_is_true(b)); break;
      // Values it copies are borrowed: nothing a run holds is released.
      case ZEND_QM_ASSIGN: ZVAL_COPY_VALUE(result(*op), a); break;
      case ZEND_TYPE_CHECK:
        ZVAL_BOOL(result(*op), ((op->extended_value >> static_cast<std::uint32_t>(Z_TYPE_P(a))) & 1) != 0);
        break;
      case ZEND_ISSET_ISEMPTY_CV:
        if (op->extended_value & ZEND_ISEMPTY) {
          if (Z_TYPE_P(a) != IS_UNDEF && !meets(Needs::Scalar, a)) return false;
          ZVAL_BOOL(result(*op), Z_TYPE_P(a) == IS_UNDEF || !zend_is_true(a));
        } else {
          ZVAL_BOOL(result(*op), Z_TYPE_P(a) > IS_NULL);
        }
        break;
      case ZEND_JMP: next = jumpTarget(*op); break;
      case ZEND_JMPZ:
      case ZEND_JMPNZ:
      case ZEND_JMPZ_EX:
      case ZEND_JMPNZ_EX: {
        const bool truth = zend_is_true(a);
        if (op->opcode == ZEND_JMPZ_EX || op->opcode == ZEND_JMPNZ_EX) ZVAL_BOOL(result(*op), truth);
        if (truth == (op->opcode == ZEND_JMPNZ || op->opcode == ZEND_JMPNZ_EX)) next = jumpTarget(*op);
        break;
      }
      case ZEND_RETURN: holds = zend_is_true(a); return true;
      default: return false;
    }
    op = next;
  }
  return false;
}

}  // namespace

std::unique_ptr<ZendCondition> ZendCondition::compile(std::string_view expression, std::string& error) {
  CompileCall c{expression.data(), expression.size(), nullptr, {}};
  if (guarded(&compileBody, &c)) {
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

// The code is freed plainly, without a guarded call: it may go at
// deactivation, when the output layer is down, and freeing code whose
// static variables never ran runs no script code.
ZendCondition::ZendCondition(zend_op_array* code)
    : code_(code), byName_(reachesVariablesByName(*code)), plain_(!byName_ && isPlain(*code)) {}

ZendCondition::~ZendCondition() {
  forms_.clear();
  destroy_op_array(code_);
  efree_size(code_, sizeof(zend_op_array));
}

std::unique_ptr<ZendCondition::Form> ZendCondition::makeForm(const zend_op_array& scope,
                                                             zend_class_entry* classScope) {
  auto f = std::make_unique<Form>();
  f->code = copyFor(*code_, classScope);
  f->vars = scope.vars;
  f->lastVar = scope.last_var;
  f->classScope = classScope;
  const auto codeVars = static_cast<std::uint32_t>(code_->last_var);
  bool mapped = !byName_ && codeVars <= kFrameVariables;
  for (std::uint32_t k = 0; mapped && k < codeVars; ++k) {
    const zend_string* name = code_->vars[k];
    const auto found = std::find_if(scope.vars, scope.vars + scope.last_var,
                                    [name](const zend_string* v) { return zend_string_equals(v, name); });
    if (found == scope.vars + scope.last_var) {
      mapped = false;
    } else {
      f->slots.push_back(static_cast<std::uint32_t>(found - scope.vars));
    }
  }
  if (!mapped) {
    f->slots.clear();
    return f;
  }
  // The condition's variables become temporaries of a frame the monitor
  // fills and empties itself; the return frees none of them.
  f->ownFrame = true;
  f->codeVars = codeVars;
  f->code->last_var = 0;
  f->code->T += codeVars;
  f->taken.resize(codeVars);
  const std::size_t size = (ZEND_CALL_FRAME_SLOT + f->code->T) * sizeof(zval);
  f->frame = static_cast<zend_execute_data*>(ecalloc(1, size));
  for (std::uint32_t k = 0; k < codeVars; ++k) ZVAL_UNDEF(ZEND_CALL_VAR_NUM(f->frame, k));
  return f;
}

ZendCondition::Form& ZendCondition::formFor(zend_execute_data* frame) {
  const zend_op_array& scope = frame->func->op_array;
  zend_class_entry* classScope = frame->func->common.scope;
  for (std::size_t i = 0; i < forms_.size(); ++i) {
    if (!forms_[i]->serves(scope, classScope)) continue;
    if (i > 0)
      std::rotate(forms_.begin(), forms_.begin() + static_cast<std::ptrdiff_t>(i),
                  forms_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return *forms_.front();
  }
  if (forms_.size() == kForms) forms_.pop_back();
  forms_.insert(forms_.begin(), makeForm(scope, classScope));
  return *forms_.front();
}

Verdict ZendCondition::test(zend_execute_data* frame) {
  Form& f = formFor(frame);
  // The message buffers are written only when something was thrown: they
  // are not cleared at every pass.
  if (!f.ownFrame) {
    SymbolTest t;  // NOLINT(cppcoreguidelines-pro-type-member-init)
    t.code = f.code;
    t.thrown[0] = '\0';
    if (guarded(&symbolTestBody, &t)) return {Verdict::Kind::Threw, "a fatal error"};
    if (t.threw) return {Verdict::Kind::Threw, t.thrown};
    return {t.truth ? Verdict::Kind::True : Verdict::Kind::False, {}};
  }
  FrameTest t;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  t.form = &f;
  t.tested = frame;
  t.thrown[0] = '\0';
  ZVAL_UNDEF(&t.value);
  if (guarded(&frameTestBody, &t)) {
    if (t.entered && !t.finished) guarded(&abandonFrameBody, &t);
    return {Verdict::Kind::Threw, "a fatal error"};
  }
  if (t.threw) return {Verdict::Kind::Threw, t.thrown};
  return {t.truth ? Verdict::Kind::True : Verdict::Kind::False, {}};
}

bool ZendCondition::decide(zend_execute_data* frame, bool& holds) {
  if (!plain_) return false;
  // A form without a frame of its own stands for a variable the tested
  // frame does not have.
  const Form& f = formFor(frame);
  if (!f.ownFrame) return false;
  PlainRun run(*code_, f.slots.data(), frame);
  return run.run(holds);
}

}  // namespace vantrel::zend
