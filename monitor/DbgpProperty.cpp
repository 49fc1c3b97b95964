#include "DbgpProperty.h"

#include <charconv>

#include "DbgpCommand.h"
#include "Report.h"

namespace vantrel::dbgp {

namespace {

// Reads a quoted key ('...' or "...") at `pos`, with backslash escapes.
std::optional<std::string> quoted(std::string_view s, std::size_t& pos) {
  const char quote = s[pos];
  std::string out;
  for (++pos; pos < s.size(); ++pos) {
    char c = s[pos];
    if (c == quote) {
      ++pos;
      return out;
    }
    if (c == '\\' && pos + 1 < s.size()) {
      c = s[++pos];
      if (c == '0') c = '\0';
    }
    out += c;
  }
  return std::nullopt;
}

bool isLabelChar(char c, bool first) {
  const unsigned char u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80 ||
         (!first && u >= '0' && u <= '9');
}

std::string escapedKey(std::string_view key) {
  std::string out;
  for (char c : key) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '\0': out += "\\0"; break;
      default: out += c;
    }
  }
  return out;
}

void nameAttribute(XmlNode& node, std::string_view attribute, std::string_view text, bool extended) {
  if (extended) {
    node.child(std::string(attribute)).attr("encoding", "base64").text(base64Encode(text));
  } else {
    node.attr(attribute, text);
  }
}

}  // namespace

bool plainAttribute(std::string_view text) {
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u >= 0x7f) return false;
  }
  return true;
}

std::optional<PropertyPath> parsePropertyName(std::string_view name) {
  PropertyPath path;
  std::size_t pos = 0;
  if (pos < name.size() && name[pos] == '$') ++pos;
  const std::size_t start = pos;
  if (name.substr(0, 2) == "::") {
    // "::name": a static property of the frame's class (no variable).
  } else if (pos < name.size() && name[pos] == '{') {
    // ${"name"}: a variable whose name is no label.
    ++pos;
    if (pos >= name.size() || (name[pos] != '"' && name[pos] != '\'')) return std::nullopt;
    std::optional<std::string> v = quoted(name, pos);
    if (!v || pos >= name.size() || name[pos] != '}') return std::nullopt;
    ++pos;
    path.variable = *v;
  } else {
    // NUL bytes as the listings send them ($$name of a name with one).
    while (pos < name.size() && (isLabelChar(name[pos], pos == start) || name[pos] == '\0')) ++pos;
    if (pos == start) return std::nullopt;
    path.variable = std::string(name.substr(start, pos - start));
  }
  while (pos < name.size()) {
    PathStep step;
    if (name[pos] == '[') {
      ++pos;
      if (pos >= name.size()) return std::nullopt;
      step.kind = PathStep::Kind::Element;
      if (name[pos] == '"' || name[pos] == '\'') {
        std::optional<std::string> key = quoted(name, pos);
        if (!key) return std::nullopt;
        step.key = std::move(*key);
      } else {
        const std::size_t end = name.find(']', pos);
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view digits = name.substr(pos, end - pos);
        std::int64_t index = 0;
        const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
        if (ec != std::errc() || p != digits.data() + digits.size()) return std::nullopt;
        step.stringKey = false;
        step.index = index;
        pos = end;
      }
      if (pos >= name.size() || name[pos] != ']') return std::nullopt;
      ++pos;
    } else if (name.substr(pos, 2) == "->" || name.substr(pos, 2) == "::") {
      step.kind = name[pos] == ':' ? PathStep::Kind::Static : PathStep::Kind::Property;
      pos += 2;
      if (pos < name.size() && name[pos] == '$') ++pos;  // Class::$name
      if (pos < name.size() && name[pos] == '*') {
        // ->*Class*name, ::*Class*name: a private property declared by that class.
        const std::size_t end = name.find('*', pos + 1);
        if (end == std::string_view::npos) return std::nullopt;
        step.declaringClass = std::string(name.substr(pos + 1, end - pos - 1));
        pos = end + 1;
      }
      if (pos < name.size() && name[pos] == '{') {
        ++pos;
        if (pos >= name.size()) return std::nullopt;
        std::optional<std::string> key = quoted(name, pos);
        if (!key || pos >= name.size() || name[pos] != '}') return std::nullopt;
        ++pos;
        step.key = std::move(*key);
      } else {
        // A name as the listing sends it: up to the next [, -> or ::.
        const std::size_t begin = pos;
        while (pos < name.size() && name[pos] != '[' && (pos == begin || name.substr(pos, 2) != "->") &&
               name.substr(pos, 2) != "::") {
          ++pos;
        }
        if (pos == begin) return std::nullopt;
        step.key = std::string(name.substr(begin, pos - begin));
      }
    } else {
      return std::nullopt;
    }
    path.steps.push_back(std::move(step));
  }
  return path;
}

std::string memberName(const Member& m) {
  if (!m.stringKey) return std::to_string(m.index);
  if (!m.declaringClass.empty()) return "*" + m.declaringClass + "*" + m.name;
  return m.name;
}

std::string memberFullname(std::string_view parent, const Member& m, bool objectParent) {
  std::string out(parent);
  if (m.isStatic) {
    out += "::";
    out += memberName(m);
  } else if (objectParent && !m.declaringClass.empty()) {
    out += "->";
    out += memberName(m);
  } else if (objectParent) {
    // A label, digits or NUL bytes as they stand; any other name in braces.
    bool plain = !m.name.empty();
    for (char c : m.name) plain = plain && (isLabelChar(c, false) || c == '\0');
    if (plain) {
      out += "->";
      out += m.name;
    } else {
      out += "->{\"";
      out += escapedKey(m.name);
      out += "\"}";
    }
  } else if (m.stringKey) {
    out += "[\"";
    out += escapedKey(m.name);
    out += "\"]";
  } else {
    out += '[';
    out += std::to_string(m.index);
    out += ']';
  }
  return out;
}

void addMemberFacet(XmlNode& node, const Member& m) {
  if (m.facet.empty()) return;
  const std::string* kind = node.attribute("facet");
  if (!kind) {
    node.attr("facet", m.facet);
  } else if (m.isStatic) {
    node.attr("facet", *kind + " " + m.facet);  // "closure static public"
  } else {
    node.attr("facet", m.facet + " " + *kind);  // "protected closure"
  }
}

std::string valueText(const Value& value, const PropertyOptions& options) {
  const std::size_t limit = options.maxData == 0 ? SIZE_MAX : options.maxData;
  const std::string_view type = value.typeName();
  if (type == "bool") return value.text(limit).empty() ? "0" : "1";
  if (type == "null" || type == "uninitialized" || type == "array" || type == "object") return {};
  return value.text(limit);
}

XmlNode propertyNode(Value& value, std::string_view name, std::string_view fullname,
                     const PropertyOptions& options, std::size_t page, std::size_t depth) {
  XmlNode node("property");
  std::string_view type = value.typeName();
  if (type.empty()) type = "string";
  const bool object = type == "object";
  const std::string className = object ? value.className() : std::string();
  // Extended properties: when a name or a string holds bytes an attribute
  // cannot carry, the names and the value all travel as base64 child elements.
  const std::size_t dataLimit = options.maxData == 0 ? SIZE_MAX : options.maxData;
  const bool extended = options.extendedProperties &&
                        (!plainAttribute(name) || !plainAttribute(fullname) || !plainAttribute(className) ||
                         (type == "string" && !plainAttribute(value.text(dataLimit))));
  // A member's empty name is a name ($o->{""}); eval's answer has none.
  if (!name.empty() || !fullname.empty()) nameAttribute(node, "name", name, extended);
  if (!fullname.empty()) nameAttribute(node, "fullname", fullname, extended);
  node.attr("type", type);
  if (object) nameAttribute(node, "classname", className, extended);
  if (const std::string_view kind = value.kindFacet(); !kind.empty()) node.attr("facet", kind);
  if (type == "array" || object) {
    if (object) value.preferDebugView();
    // An object's static properties come first, as Xdebug lists them.
    const std::size_t statics = object ? value.staticMemberCount() : 0;
    const std::size_t count = statics + value.memberCount();
    node.attr("children", count > 0 ? "1" : "0");
    node.attr("numchildren", static_cast<std::int64_t>(count));
    if (depth < options.maxDepth) {
      node.attr("page", static_cast<std::int64_t>(page));
      node.attr("pagesize", static_cast<std::int64_t>(options.maxChildren));
      std::size_t skip = page * options.maxChildren;
      Member m;
      std::size_t staticsLeft = statics;
      while (skip > 0 && staticsLeft > 0 && value.nextStaticMember(m)) {
        --skip;
        --staticsLeft;
      }
      if (value.skipMembers(skip)) {
        for (std::size_t i = 0; i < options.maxChildren; ++i) {
          if (!(staticsLeft > 0 && value.nextStaticMember(m))) {
            staticsLeft = 0;
            if (!value.nextMember(m)) break;
          } else {
            --staticsLeft;
          }
          const std::string childFull =
              fullname.empty() ? std::string() : memberFullname(fullname, m, object);
          XmlNode child = propertyNode(*m.value, memberName(m), childFull, options, 0, depth + 1);
          addMemberFacet(child, m);
          node.adopt(std::move(child));
        }
      }
    }
    return node;
  }
  if (type == "string") {
    const std::size_t limit = options.maxData == 0 ? SIZE_MAX : options.maxData;
    const std::string text = value.text(limit);
    // The whole string's size, not the part sent.
    const std::string whole = value.text(SIZE_MAX);
    node.attr("size", static_cast<std::int64_t>(whole.size()));
    if (extended) {
      node.child("value").attr("encoding", "base64").text(base64Encode(text));
    } else {
      node.attr("encoding", "base64");
      node.text(base64Encode(text));
    }
    return node;
  }
  if (type == "null" || type == "uninitialized") return node;
  if (extended) {
    node.child("value").attr("encoding", "base64").text(base64Encode(valueText(value, options)));
  } else {
    node.text(valueText(value, options));
  }
  return node;
}

}  // namespace vantrel::dbgp
