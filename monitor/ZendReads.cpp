#include "ZendReads.h"

extern "C" {
#include "zend_interfaces.h"
#include "zend_object_handlers.h"
}

#include <string_view>

#include "Report.h"
#include "ZendState.h"
#include "ZendValue.h"

namespace vantrel::zend {

namespace {

// A table entry as the executor sees it: indirect slots followed, an empty
// slot as none.
zval* present(zval* zv) {
  if (zv && Z_TYPE_P(zv) == IS_INDIRECT) zv = Z_INDIRECT_P(zv);
  if (!zv || Z_TYPE_P(zv) == IS_UNDEF) return nullptr;
  return zv;
}

std::unique_ptr<Value> held(zval* zv) {
  zval copy;
  if (zv) {
    ZVAL_COPY_DEREF(&copy, zv);
  } else {
    ZVAL_NULL(&copy);
  }
  return std::make_unique<ZendValue>(&copy);
}

std::unique_ptr<Value> none() { return held(nullptr); }

std::unique_ptr<Value> ownedString(zend_string* s) {
  zval v;
  ZVAL_STR(&v, s);
  return std::make_unique<ZendValue>(&v);
}

// A character of a string, as a read of $s[i] gives it: counted from the
// end when negative, an empty string out of range.
std::unique_ptr<Value> character(const zend_string* s, zend_long index) {
  const zend_long length = static_cast<zend_long>(ZSTR_LEN(s));
  if (index < 0) index += length;
  if (index < 0 || index >= length) return ownedString(ZSTR_EMPTY_ALLOC());
  return ownedString(ZSTR_CHAR(static_cast<unsigned char>(ZSTR_VAL(s)[index])));
}

// `container[key]`, `container` being the watch's variable.
std::unique_ptr<Value> readElement(zval* container, const Watch& w) {
  if (!container) return none();
  ZVAL_DEREF(container);
  switch (Z_TYPE_P(container)) {
    case IS_ARRAY: {
      HashTable* ht = Z_ARRVAL_P(container);
      zval* zv = w.stringKey ? zend_symtable_str_find(ht, w.key.data(), w.key.size())
                             : zend_hash_index_find(ht, static_cast<zend_ulong>(w.index));
      return held(present(zv));
    }
    case IS_STRING: {
      zend_ulong index = static_cast<zend_ulong>(w.index);
      if (w.stringKey && !ZEND_HANDLE_NUMERIC_STR(w.key.data(), w.key.size(), index)) {
        return none();  // not an offset: the read fails
      }
      return character(Z_STR_P(container), static_cast<zend_long>(index));
    }
    case IS_OBJECT: {
      zend_object* obj = Z_OBJ_P(container);
      if (instanceof_function(obj->ce, zend_ce_arrayaccess)) {
        return std::make_unique<UnreadValue>("offsetGet");
      }
      if (obj->handlers->read_dimension != zend_std_read_dimension) {
        return std::make_unique<UnreadValue>("the class's element handler");
      }
      return none();  // an object that is no array: the read fails
    }
    default: return none();
  }
}

// The flag of a property's guard that says __get runs for it (the
// engine's IN_GET, which the headers before PHP 8.3 do not export), and
// the guard's bits in the zval that holds a single guard's name.
#ifdef ZEND_GUARD_PROPERTY_GET
constexpr uint32_t kInGet = ZEND_GUARD_PROPERTY_GET;
#else
constexpr uint32_t kInGet = 1;
#endif
#if PHP_VERSION_ID >= 80300
#define VANTREL_GUARD_BITS(zv) Z_GUARD_P(zv)
#else
#define VANTREL_GUARD_BITS(zv) Z_PROPERTY_GUARD_P(zv)
#endif

// True when __get runs for `name` on `obj` already: the executor then
// reads the property without it. Reads the guard the engine keeps after
// the declared properties (one name, or a table of names) and adds none.
bool insideGet(const zend_object* obj, zend_string* name) {
  if (!(obj->ce->ce_flags & ZEND_ACC_USE_GUARDS)) return false;
  const zval* guard = obj->properties_table + obj->ce->default_properties_count;
  if (Z_TYPE_P(guard) == IS_STRING) {
    return zend_string_equals(Z_STR_P(guard), name) && (VANTREL_GUARD_BITS(guard) & kInGet);
  }
  if (Z_TYPE_P(guard) != IS_ARRAY) return false;
  void* flags = zend_hash_find_ptr(Z_ARRVAL_P(guard), name);
  // A pointer marked in its low bit is the single guard's slot above.
  const auto* bits = reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(flags) & ~uintptr_t{1});
  return bits && (*bits & kInGet);
}

// `container->name`, `container` being the watch's variable.
std::unique_ptr<Value> readProperty(zval* container, const Watch& w) {
  if (!container) return none();
  ZVAL_DEREF(container);
  if (Z_TYPE_P(container) != IS_OBJECT) return none();
  zend_object* obj = Z_OBJ_P(container);
  if (obj->handlers->read_property != zend_std_read_property) {
    return std::make_unique<UnreadValue>("the class's property handler");
  }
  zend_string* name = zend_string_init(w.key.data(), w.key.size(), 0);
  // What the executor does when the property has no value: __get, if the
  // class has one and it is not already running for this name.
  const bool runsGet = obj->ce->__get && !insideGet(obj, name);
  // The visibility as seen from the stopped frame's scope (the executed one).
  zend_property_info* info = zend_get_property_info(obj->ce, name, 1);
  zval* found = nullptr;
  bool uninitialized = false;
  if (info == ZEND_WRONG_PROPERTY_INFO) {
    // Declared, but not visible here.
  } else if (info && !(info->flags & ZEND_ACC_STATIC) && IS_VALID_PROPERTY_OFFSET(info->offset)) {
    zval* slot = OBJ_PROP(obj, info->offset);
    found = present(slot);
    // A typed property never initialized is an error, __get or not.
    uninitialized = !found && (Z_PROP_FLAG_P(slot) & IS_PROP_UNINIT);
  } else if (obj->properties) {
    // Not declared, or static (which -> does not reach): a dynamic one.
    found = present(zend_hash_find(obj->properties, name));
  }
  zend_string_release(name);
  if (found) return held(found);
  if (uninitialized || !runsGet) return none();
  return std::make_unique<UnreadValue>("__get");
}

}  // namespace

zval* FrameReads::variable(zend_execute_data* ex, std::string_view name) {
  if (name == "this") return Z_TYPE(ex->This) == IS_OBJECT ? &ex->This : nullptr;
  const zend_op_array& oa = ex->func->op_array;
  if (ex != frame_ || ex->func != func_) {
    frame_ = ex;
    func_ = ex->func;
    slots_.clear();
    for (int i = 0; i < oa.last_var; ++i) slots_.emplace(view(oa.vars[i]), i);
  }
  auto slot = slots_.find(name);
  if (slot != slots_.end()) return present(ZEND_CALL_VAR_NUM(ex, slot->second));
  if (ZEND_CALL_INFO(ex) & ZEND_CALL_HAS_SYMBOL_TABLE) {
    if (zval* zv = present(zend_hash_str_find(ex->symbol_table, name.data(), name.size()))) {
      return zv;
    }
  }
  if (zend_hash_str_exists(CG(auto_globals), name.data(), name.size())) {
    return present(zend_hash_str_find(&EG(symbol_table), name.data(), name.size()));
  }
  return nullptr;
}

std::unique_ptr<Value> FrameReads::read(zend_execute_data* ex, const Watch& w) {
  zval* zv = nullptr;
  if (w.global) {
    zv = present(zend_hash_str_find(&EG(symbol_table), w.name.data(), w.name.size()));
  } else {
    if (!ex || !ex->func || !ZEND_USER_CODE(ex->func->type)) return none();
    zv = variable(ex, w.name);
  }
  switch (w.kind) {
    case Watch::Kind::Element: return readElement(zv, w);
    case Watch::Kind::Property: return readProperty(zv, w);
    case Watch::Kind::Variable: break;
  }
  if (!zv) {
    // A variable without a value (never assigned, or unset).
    zval undef;
    ZVAL_UNDEF(&undef);
    return std::make_unique<ZendValue>(&undef);
  }
  return held(zv);
}

}  // namespace vantrel::zend
