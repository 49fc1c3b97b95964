#include "Report.h"

#include "Lines.h"
#include "Protocol.h"

namespace vantrel {

std::string valueField(const Value* value, bool writtenOut) {
  if (!value) return std::string(proto::kParseError);
  if (writtenOut) {
    const std::string_view literal = value->literal();
    if (!literal.empty()) return std::string(literal);
  }
  switch (value->type()) {
    case Value::Type::String: return '"' + value->text(kStringValueLimit) + '"';
    case Value::Type::Array: return value->text(kValueLimit) + countSuffix(value->elementCount());
    case Value::Type::Object: return value->text(kValueLimit) + " (" + value->className() + ")";
    case Value::Type::Scalar: break;
  }
  return value->text(kValueLimit);
}

UnreadValue::UnreadValue(std::string_view code)
    : TextValue("(not read: would run " + std::string(code) + ")") {}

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
    case Watch::Kind::Element: return elementExpression(var, watch.stringKey, watch.key, watch.index);
    case Watch::Kind::Property: return propertyExpression(var, watch.key);
    case Watch::Kind::Variable: break;
  }
  return var;
}

namespace {

// A double-quoted literal as quotedLiteral writes it, from `pos` (at its
// opening quote) past its closing one.
bool readQuoted(std::string_view text, std::size_t& pos, std::string& out) {
  if (pos >= text.size() || text[pos] != '"') return false;
  out.clear();
  for (std::size_t i = pos + 1; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= text.size()) return false;
      c = text[i];
      if (c != '\\' && c != '"' && c != '$') return false;
    }
    out += c;
  }
  return false;
}

// A label at `pos`, moved past it.
bool readLabel(std::string_view text, std::size_t& pos, std::string& out) {
  std::size_t end = pos;
  while (end < text.size() && text[end] != '[' && text[end] != '-' && text[end] != '{') ++end;
  out.assign(text.substr(pos, end - pos));
  pos = end;
  return isIdentifier(out);
}

// A variable's or property's name at `pos`: a label, or {"name"}.
bool readName(std::string_view text, std::size_t& pos, std::string& out) {
  if (text.substr(pos, 2) != "{\"") return readLabel(text, pos, out);
  ++pos;
  if (!readQuoted(text, pos, out) || text.substr(pos, 1) != "}") return false;
  ++pos;
  return true;
}

}  // namespace

bool readValuePath(std::string_view text, ValuePath& out) {
  out = ValuePath{};
  std::size_t pos = 0;
  if (text.substr(0, 1) != "$") return false;
  pos = 1;
  if (!readName(text, pos, out.variable)) return false;
  while (pos < text.size()) {
    ValuePath::Step step;
    if (text[pos] == '[') {
      ++pos;
      if (text.substr(pos, 1) == "\"") {
        if (!readQuoted(text, pos, step.key)) return false;
      } else {
        const std::size_t close = text.find(']', pos);
        if (close == std::string_view::npos) return false;
        const std::string number(text.substr(pos, close - pos));
        std::size_t used = 0;
        try {
          step.index = std::stoll(number, &used);
        } catch (const std::exception&) {
          return false;
        }
        if (used != number.size() || std::to_string(step.index) != number) return false;
        step.stringKey = false;
        pos = close;
      }
      if (text.substr(pos, 1) != "]") return false;
      ++pos;
    } else if (text.substr(pos, 2) == "->") {
      pos += 2;
      step.property = true;
      if (!readName(text, pos, step.key)) return false;
    } else {
      return false;
    }
    out.steps.push_back(std::move(step));
  }
  return true;
}

std::string leftOutLine(std::string_view verb, std::string_view parent, bool byLines, std::size_t lineLimit,
                        std::size_t byteLimit) {
  std::string value = "(more members left out: a report holds at most ";
  value += byLines ? std::to_string(lineLimit) + " lines)" : std::to_string(byteLimit / 1024) + " KB)";
  return proto::reportLine(verb, parent, proto::kLeftOutExpression, value);
}

void ReportBlock::put(const std::string& line) {
  ++lines_;
  bytes_ += line.size() + 1;
  sink_(line);
}

void ReportBlock::send(std::string_view verb, std::string_view expression, std::unique_ptr<Value> value) {
  // Depth first with a stack of its own: every level is an array or object
  // whose members are being reported.
  struct Level {
    std::unique_ptr<Value> value;
    const void* identity;
    std::string expression;
  };
  std::vector<Level> path;
  std::unordered_set<const void*> objects;   // objects walked for this value
  std::vector<std::unique_ptr<Value>> held;  // ... and held until it is done
  auto hasMembers = [](const Value* v) {
    return v &&
           ((v->type() == Value::Type::Array && v->elementCount() > 0) || v->type() == Value::Type::Object);
  };
  auto walk = [&](std::string expr, std::unique_ptr<Value> v) {
    if (!v || (v->type() != Value::Type::Array && v->type() != Value::Type::Object)) return;
    // Deeper than the bound: the member's line without its members.
    if (path.size() >= depthLimit_) return;
    const void* id = v->identity();
    if (id) {
      if (v->type() == Value::Type::Object && !objects.insert(id).second) return;
      for (const Level& l : path) {
        if (l.identity == id) return;
      }
    }
    path.push_back(Level{std::move(v), id, std::move(expr)});
  };

  const std::string top(expression);
  // The first line of an evaluation's answer carries its expression so that
  // the IDE reads it back whole and can match it to its question.
  const std::string field = verb == proto::kWtch ? proto::answerField(top) : top;
  put(proto::reportLine(verb, proto::kNoParent, field, valueField(value.get(), writtenOut_)));
  if (!fits(0)) {
    // A full block still names every variable, and says that it is cut.
    if (hasMembers(value.get())) {
      put(leftOutLine(verb, top, lines_ >= lineLimit_, lineLimit_, byteLimit_));
    }
    return;
  }
  walk(top, std::move(value));
  while (!path.empty()) {
    Level& level = path.back();
    Member m;
    if (!level.value->nextMember(m)) {
      if (level.value->type() == Value::Type::Object) held.push_back(std::move(level.value));
      path.pop_back();
      continue;
    }
    std::string child = level.value->type() == Value::Type::Array
                            ? elementExpression(level.expression, m.stringKey, m.name, m.index)
                            : propertyExpression(level.expression, m.name);
    std::string line =
        proto::reportLine(verb, level.expression, child, valueField(m.value.get(), writtenOut_));
    if (!fits(line.size() + 1)) {
      put(leftOutLine(verb, top, lines_ >= lineLimit_, lineLimit_, byteLimit_));
      return;
    }
    put(line);
    walk(std::move(child), std::move(m.value));
  }
}

}  // namespace vantrel
