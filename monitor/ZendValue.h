// Engine values as the reports see them: a zval held by the monitor,
// walked member by member.
#pragma once

extern "C" {
#include "php.h"
#include "zend_closures.h"
}

#include <algorithm>
#include <string>

#include "Engine.h"
#include "Protocol.h"
#include "ZendState.h"

namespace vantrel::zend {

// Frees a value the monitor holds. Dropping a reference that is not the
// last one runs nothing; the last one may run a destructor (guarded).
void releaseValue(zval* zv);
// The same for a hash table the monitor holds a reference to.
void releaseTable(HashTable* ht);

// A walk through a class's static properties (those with a value to read;
// a user class's defaults are set up as the engine would at first access).
struct StaticCursor {
  HashPosition pos = 0;
  bool started = false;
};
std::size_t staticMemberCount(zend_class_entry* ce);
bool nextStaticMember(zend_class_entry* ce, StaticCursor& cursor, Member& m);

class ZendValue final : public Value {
 public:
  // Takes over `zv` (dereferenced).
  explicit ZendValue(zval* zv) {
    ZVAL_UNDEF(&zv_);
    if (Z_ISREF_P(zv)) {
      ZVAL_COPY(&zv_, Z_REFVAL_P(zv));
      zval_ptr_dtor(zv);
    } else {
      ZVAL_COPY_VALUE(&zv_, zv);
    }
    ZVAL_UNDEF(zv);
    if (Z_TYPE(zv_) == IS_ARRAY) {
      table_ = Z_ARRVAL(zv_);
    } else if (Z_TYPE(zv_) == IS_OBJECT) {
      table_ = Z_OBJ_HT(zv_)->get_properties(Z_OBJ(zv_));
      // Hold the property table: a change to the object while it is walked
      // then separates it instead of freeing it.
      if (table_ && !(GC_FLAGS(table_) & IS_ARRAY_IMMUTABLE)) {
        GC_ADDREF(table_);
        ownsTable_ = true;
      }
    }
    if (table_) zend_hash_internal_pointer_reset_ex(table_, &pos_);
  }
  ~ZendValue() override {
    if (ownsTable_) releaseTable(table_);
    releaseValue(&zv_);
  }

  Type type() const override {
    switch (Z_TYPE(zv_)) {
      case IS_STRING: return Type::String;
      case IS_ARRAY: return Type::Array;
      case IS_OBJECT: return Type::Object;
      default: return Type::Scalar;
    }
  }

  std::string text(std::size_t limit) const override {
    std::string out;
    switch (Z_TYPE(zv_)) {
      case IS_STRING: out.assign(Z_STRVAL(zv_), std::min<std::size_t>(Z_STRLEN(zv_), limit)); return out;
      case IS_ARRAY: out = "Array"; break;
      case IS_OBJECT: out = "Object"; break;
      case IS_LONG:
      case IS_DOUBLE:
      case IS_TRUE:
      case IS_RESOURCE: {
        zend_string* s = zval_get_string_func(const_cast<zval*>(&zv_));
        out.assign(ZSTR_VAL(s), ZSTR_LEN(s));
        zend_string_release(s);
        break;
      }
      default:  // null, false, no value
        break;
    }
    if (out.size() > limit) out.resize(limit);
    return out;
  }

  std::string_view literal() const override {
    switch (Z_TYPE(zv_)) {
      case IS_FALSE: return proto::kFalseText;
      case IS_TRUE: return proto::kTrueText;
      case IS_NULL:
      case IS_UNDEF: return proto::kNullText;
      default: return {};
    }
  }

  std::string className() const override {
    if (Z_TYPE(zv_) != IS_OBJECT) return {};
    return std::string(view(Z_OBJCE(zv_)->name));
  }

  std::string_view typeName() const override {
    switch (Z_TYPE(zv_)) {
      case IS_UNDEF: return "uninitialized";
      case IS_NULL: return "null";
      case IS_FALSE:
      case IS_TRUE: return "bool";
      case IS_LONG: return "int";
      case IS_DOUBLE: return "float";
      case IS_STRING: return "string";
      case IS_ARRAY: return "array";
      case IS_OBJECT: return "object";
      case IS_RESOURCE: return "resource";
      default: return "null";
    }
  }

  std::string_view kindFacet() const override {
    if (Z_TYPE(zv_) != IS_OBJECT) return {};
    if (Z_OBJCE(zv_) == zend_ce_closure) return "closure";
    if (Z_OBJCE(zv_)->ce_flags & ZEND_ACC_ENUM) return "enum";
    return {};
  }

  std::size_t memberCount() const override {
    if (Z_TYPE(zv_) == IS_ARRAY) return zend_array_count(Z_ARRVAL(zv_));
    if (!table_) return 0;
    if (Z_TYPE(zv_) != IS_OBJECT) return zend_hash_num_elements(table_);
    // A typed property never set has its slot in the table, empty: it is
    // not listed, so it is not counted either.
    std::size_t count = 0;
    zval* member;
    ZEND_HASH_FOREACH_VAL(table_, member) {
      if (Z_TYPE_P(member) == IS_INDIRECT) member = Z_INDIRECT_P(member);
      if (Z_TYPE_P(member) != IS_UNDEF) ++count;
    }
    ZEND_HASH_FOREACH_END();
    return count;
  }

  bool skipMembers(std::size_t count) override;
  bool nextStaticMember(Member& m) override;
  void preferDebugView() override;
  std::size_t staticMemberCount() const override;

  std::size_t elementCount() const override {
    return Z_TYPE(zv_) == IS_ARRAY ? zend_array_count(Z_ARRVAL(zv_)) : 0;
  }

  const void* identity() const override {
    if (Z_TYPE(zv_) == IS_ARRAY) return Z_ARR(zv_);
    if (Z_TYPE(zv_) == IS_OBJECT) return Z_OBJ(zv_);
    return nullptr;
  }

  bool nextMember(Member& m) override;

 private:
  zval zv_;
  HashTable* table_ = nullptr;
  bool ownsTable_ = false;
  HashPosition pos_ = 0;
  StaticCursor staticCursor_;
};

}  // namespace vantrel::zend
