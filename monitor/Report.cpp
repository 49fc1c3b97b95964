#include "Report.h"

#include "Protocol.h"

namespace vantrel {

std::string valueField(const Value* value) {
  if (!value) return std::string(proto::kParseError);
  switch (value->type()) {
    case Value::Type::String:
      return '"' + value->text(kStringValueLimit) + '"';
    case Value::Type::Array:
      return value->text(kValueLimit) + countSuffix(value->elementCount());
    case Value::Type::Object:
      return value->text(kValueLimit) + " (" + value->className() + ")";
    case Value::Type::Scalar:
      break;
  }
  return value->text(kValueLimit);
}

std::string countSuffix(std::size_t count) {
  return " (" + std::to_string(static_cast<int>(count)) + (count == 1 ? " element)" : " elements)");
}

bool isIdentifier(std::string_view name) {
  if (name.empty()) return false;
  auto start = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
  };
  if (!start(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name.substr(1)) {
    if (!start(c) && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

std::string quotedLiteral(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    if (c == '\\' || c == '"' || c == '$') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

std::string variableExpression(std::string_view name) {
  if (isIdentifier(name)) return "$" + std::string(name);
  return "${" + quotedLiteral(name) + "}";
}

std::string elementExpression(std::string_view parent, bool stringKey, std::string_view key,
                              std::int64_t index) {
  std::string out(parent);
  out += '[';
  if (stringKey) {
    out += quotedLiteral(key);
  } else {
    out += std::to_string(index);
  }
  out += ']';
  return out;
}

std::string propertyExpression(std::string_view parent, std::string_view name) {
  std::string out(parent);
  out += "->";
  if (isIdentifier(name)) {
    out += name;
  } else {
    out += '{' + quotedLiteral(name) + '}';
  }
  return out;
}

std::string watchExpression(const Watch& watch) {
  std::string var = variableExpression(watch.name);
  switch (watch.kind) {
    case Watch::Kind::Element:
      return elementExpression(var, watch.stringKey, watch.key, watch.index);
    case Watch::Kind::Property:
      return propertyExpression(var, watch.key);
    case Watch::Kind::Variable:
      break;
  }
  return var;
}

}  // namespace vantrel
