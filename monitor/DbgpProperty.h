// Values as DBGp's <property> elements, and property names read back into
// the path of a value: "$a", "$a['k']", "$a[1]->p", "$o->{'x y'}" (the
// names this monitor sends as fullname, and those front ends build from
// them). Values are read the way the reports read them, from the engine's
// tables: no code of the script runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DbgpXml.h"
#include "Engine.h"

namespace vantrel::dbgp {

// The feature settings that shape a property (feature_set).
struct PropertyOptions {
  std::size_t maxChildren = 32;
  std::size_t maxData = 1024;  // 0: all of it
  std::size_t maxDepth = 1;
  // Names and class names as child elements, base64 encoded, when they hold
  // bytes an XML attribute cannot carry.
  bool extendedProperties = false;
};

// One step below a value: an element by key or index, or a property.
struct PathStep {
  enum class Kind { Element, Property, Static };
  Kind kind = Kind::Element;
  bool stringKey = true;
  std::string key;  // element's string key, or the property's name
  std::int64_t index = 0;
  std::string declaringClass;  // "->*Class*name": a private property of that class
};

struct PropertyPath {
  std::string variable;  // without "$" ("this" for $this); empty: the frame's class's statics
  std::vector<PathStep> steps;
};

// Reads a property name; nothing when it is none this monitor can walk.
std::optional<PropertyPath> parsePropertyName(std::string_view name);

// A member's name in a listing: its key or index; "*Class*name" for a
// private property of a class other than the object's own.
std::string memberName(const Member& member);

// The fullname of a member below `parent`: parent["key"] (the key with
// backslash, double quote, single quote and NUL escaped), parent[1],
// parent->name, or parent->{"name"} for a name that is no label.
std::string memberFullname(std::string_view parent, const Member& member, bool objectParent);

// The <property> of `value`: `name` and `fullname` as attributes (left out
// when both are empty, as eval's answer has them), its type, its text (strings
// base64 encoded, at most maxData bytes) and, while `depth` is below
// maxDepth, its members from page `page` (maxChildren a page).
XmlNode propertyNode(Value& value, std::string_view name, std::string_view fullname,
                     const PropertyOptions& options, std::size_t page = 0, std::size_t depth = 0);

// Adds a member's facet (its visibility, "static") to the value's own
// (closure, enum) on `node`, in the order front ends know from Xdebug.
void addMemberFacet(XmlNode& node, const Member& member);

// A value's text as property_value sends it (strings whole up to maxData).
std::string valueText(const Value& value, const PropertyOptions& options);

// True when the bytes can travel in an XML attribute as they are.
bool plainAttribute(std::string_view text);

}  // namespace vantrel::dbgp
