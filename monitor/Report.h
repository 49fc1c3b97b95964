// Text of the report lines: value texts with their limits, and the PHP
// expressions of variables, elements and properties.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Engine.h"

namespace vantrel {

// A string value shows at most this many bytes between its quotes; any
// other value text at most kValueLimit bytes.
inline constexpr std::size_t kStringValueLimit = 253;
inline constexpr std::size_t kValueLimit = 255;
// An error message is cut to this many bytes.
inline constexpr std::size_t kErrorMessageLimit = 511;

// The value field of a report line: "Parse error" for null (the expression
// did not compile), a string between double quotes, any other text as it
// is; followed by " (N elements)" for an array and " (Class)" for an object.
std::string valueField(const Value* value);

// " (%d element%s)": "s" except for exactly one element.
std::string countSuffix(std::size_t count);

// True for a PHP label: [A-Za-z_\x80-\xff][A-Za-z0-9_\x80-\xff]*.
bool isIdentifier(std::string_view name);

// A PHP double-quoted string literal of `text`: backslash, double quote and
// dollar are escaped, so it stands for exactly these bytes.
std::string quotedLiteral(std::string_view text);

// "$name", or "${"name"}" for a name that is no label.
std::string variableExpression(std::string_view name);
// parent["key"] or parent[index].
std::string elementExpression(std::string_view parent, bool stringKey, std::string_view key,
                              std::int64_t index);
// parent->name, or parent->{"name"} for a name that is no label.
std::string propertyExpression(std::string_view parent, std::string_view name);
// The expression of an automatic watch.
std::string watchExpression(const Watch& watch);

}  // namespace vantrel
