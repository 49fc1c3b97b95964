#include "ZendValue.h"

#include <memory>

#include "ZendGuard.h"
#include "ZendState.h"

namespace vantrel::zend {

namespace {
void releaseBody(void* arg) { zval_ptr_dtor(static_cast<zval*>(arg)); }
void releaseTableBody(void* arg) { zend_array_release(static_cast<zend_array*>(arg)); }
}  // namespace

void releaseValue(zval* zv) {
  if (Z_REFCOUNTED_P(zv)) {
    if (GC_REFCOUNT(Z_COUNTED_P(zv)) > 1) {
      GC_DELREF(Z_COUNTED_P(zv));
    } else {
      guarded(&releaseBody, zv);
    }
  }
  ZVAL_UNDEF(zv);
}

void releaseTable(HashTable* ht) {
  if (GC_REFCOUNT(ht) > 1) {
    GC_DELREF(ht);
  } else {
    guarded(&releaseTableBody, ht);
  }
}

namespace {

// The static properties of `ce` with a value to read.
zval* staticSlot(zend_class_entry* ce, const zend_property_info* info) {
  if (!(info->flags & ZEND_ACC_STATIC)) return nullptr;
  zval* table = CE_STATIC_MEMBERS(ce);
  if (!table && ce->default_static_members_count > 0 && ce->type == ZEND_USER_CLASS) {
    // Their defaults, as the engine sets them up at the first access (no code runs).
    zend_class_init_statics(ce);
    table = CE_STATIC_MEMBERS(ce);
  }
  if (!table) return nullptr;
  zval* slot = &table[info->offset];
  ZVAL_DEINDIRECT(slot);
  return slot;
}

}  // namespace

namespace {

struct DebugViewCall {
  zend_object* obj;
  HashTable* table = nullptr;
  int isTemp = 0;
};

void debugViewBody(void* arg) {
  auto* call = static_cast<DebugViewCall*>(arg);
  zend_object* obj = call->obj;
  if (obj->handlers->get_properties_for) {
    // DateTime's and ArrayObject's views: a table of our own to release.
    call->table = obj->handlers->get_properties_for(obj, ZEND_PROP_PURPOSE_DEBUG);
    call->isTemp = 1;
  } else if (obj->handlers->get_debug_info) {
    call->table = obj->handlers->get_debug_info(obj, &call->isTemp);
  }
}

}  // namespace

void ZendValue::preferDebugView() {
  if (Z_TYPE(zv_) != IS_OBJECT) return;
  zend_object* obj = Z_OBJ(zv_);
  // Both ways end in the class's __debugInfo where the class has one: only
  // the engine's own (SplObjectStorage's, ...) is asked, never one written
  // in PHP; without one, a class with neither handler of its own has no
  // other view.
  const zend_function* debugInfo = obj->ce->__debugInfo;
  if (debugInfo && debugInfo->type != ZEND_INTERNAL_FUNCTION) return;
  if (!debugInfo && !obj->handlers->get_properties_for &&
      (!obj->handlers->get_debug_info || obj->handlers->get_debug_info == zend_std_get_debug_info)) {
    return;
  }
  DebugViewCall call{obj};
  if (guarded(&debugViewBody, &call)) return;  // it bailed out
  HashTable* ht = call.table;
  const int isTemp = call.isTemp;
  if (!ht) return;
  if (ownsTable_) releaseTable(table_);
  table_ = ht;
  ownsTable_ = true;
  if (!isTemp && !(GC_FLAGS(table_) & IS_ARRAY_IMMUTABLE)) {
    GC_ADDREF(table_);
  } else if (!isTemp) {
    ownsTable_ = false;
  }
  zend_hash_internal_pointer_reset_ex(table_, &pos_);
}

std::size_t staticMemberCount(zend_class_entry* ce) {
  std::size_t n = 0;
  zval* entry;
  ZEND_HASH_MAP_FOREACH_VAL(&ce->properties_info, entry) {
    if (staticSlot(ce, static_cast<const zend_property_info*>(Z_PTR_P(entry)))) ++n;
  }
  ZEND_HASH_FOREACH_END();
  return n;
}

bool nextStaticMember(zend_class_entry* ce, StaticCursor& cursor, Member& m) {
  HashTable* infos = &ce->properties_info;
  if (!cursor.started) {
    cursor.started = true;
    zend_hash_internal_pointer_reset_ex(infos, &cursor.pos);
  }
  for (;;) {
    zval* entry = zend_hash_get_current_data_ex(infos, &cursor.pos);
    if (!entry) return false;
    zend_string* key = nullptr;
    zend_ulong index = 0;
    zend_hash_get_current_key_ex(infos, &key, &index, &cursor.pos);
    zend_hash_move_forward_ex(infos, &cursor.pos);
    const auto* info = static_cast<const zend_property_info*>(Z_PTR_P(entry));
    zval* slot = staticSlot(ce, info);
    if (!slot || !key) continue;
    m.stringKey = true;
    m.name.assign(view(key));
    m.isStatic = true;
    // A private static of a parent class, inherited but not the class's own.
    m.declaringClass.clear();
    if ((info->flags & ZEND_ACC_PRIVATE) && info->ce && info->ce != ce)
      m.declaringClass.assign(view(info->ce->name));
    m.facet = std::string("static ") + ((info->flags & ZEND_ACC_PRIVATE)     ? "private"
                                        : (info->flags & ZEND_ACC_PROTECTED) ? "protected"
                                                                             : "public");
    zval copy;
    ZVAL_COPY_DEREF(&copy, slot);
    m.value = std::make_unique<ZendValue>(&copy);
    return true;
  }
}

std::size_t ZendValue::staticMemberCount() const {
  return Z_TYPE(zv_) == IS_OBJECT ? zend::staticMemberCount(Z_OBJCE(zv_)) : 0;
}

bool ZendValue::nextStaticMember(Member& m) {
  return Z_TYPE(zv_) == IS_OBJECT && zend::nextStaticMember(Z_OBJCE(zv_), staticCursor_, m);
}

bool ZendValue::skipMembers(std::size_t count) {
  if (!table_) return count == 0;
  const bool object = Z_TYPE(zv_) == IS_OBJECT;
  while (count > 0) {
    zval* data = zend_hash_get_current_data_ex(table_, &pos_);
    if (!data) return false;
    const int kind = zend_hash_get_current_key_type_ex(table_, &pos_);
    zend_hash_move_forward_ex(table_, &pos_);
    if (Z_TYPE_P(data) == IS_INDIRECT) data = Z_INDIRECT_P(data);
    if (Z_TYPE_P(data) == IS_UNDEF || (object && kind != HASH_KEY_IS_STRING)) continue;
    --count;
  }
  return true;
}

bool ZendValue::nextMember(Member& m) {
  if (!table_) return false;
  const bool object = Z_TYPE(zv_) == IS_OBJECT;
  for (;;) {
    zval* data = zend_hash_get_current_data_ex(table_, &pos_);
    if (!data) return false;
    zend_string* skey = nullptr;
    zend_ulong ikey = 0;
    int kind = zend_hash_get_current_key_ex(table_, &skey, &ikey, &pos_);
    zend_hash_move_forward_ex(table_, &pos_);
    if (Z_TYPE_P(data) == IS_INDIRECT) data = Z_INDIRECT_P(data);
    if (Z_TYPE_P(data) == IS_UNDEF) continue;
    m.facet.clear();
    m.isStatic = false;
    m.declaringClass.clear();
    if (kind == HASH_KEY_IS_STRING) {
      m.stringKey = true;
      if (object) {
        const char* cls = nullptr;
        const char* prop = nullptr;
        size_t len = 0;
        zend_unmangle_property_name_ex(skey, &cls, &prop, &len);
        m.name.assign(prop, len);
        m.facet = !cls ? "public" : cls[0] == '*' ? "protected" : "private";
        m.declaringClass.clear();
        if (cls && cls[0] != '*' && std::string_view(cls) != view(Z_OBJCE(zv_)->name)) m.declaringClass = cls;
        // A declared readonly property says so.
        zend_class_entry* ce = Z_OBJCE(zv_);
        if (zend_hash_num_elements(&ce->properties_info) > 0) {
          const auto* info =
              static_cast<const zend_property_info*>(zend_hash_str_find_ptr(&ce->properties_info, prop, len));
          if (info && (info->flags & ZEND_ACC_READONLY)) m.facet += " readonly";
        }
      } else {
        m.name.assign(view(skey));
      }
    } else {
      if (object) continue;  // properties with integer names are not reported
      m.stringKey = false;
      m.index = static_cast<std::int64_t>(ikey);
      m.name.clear();
    }
    zval copy;
    ZVAL_COPY_DEREF(&copy, data);
    m.value = std::make_unique<ZendValue>(&copy);
    return true;
  }
}

}  // namespace vantrel::zend
