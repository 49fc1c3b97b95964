#include "DbgpBreakpoints.h"

#include <algorithm>
#include <cctype>

#include "DbgpCommand.h"

namespace vantrel::dbgp {

namespace {

struct TypeName {
  Breakpoint::Type type;
  std::string_view name;
};
constexpr TypeName kTypes[] = {
    {Breakpoint::Type::Line, "line"},           {Breakpoint::Type::Conditional, "conditional"},
    {Breakpoint::Type::Call, "call"},           {Breakpoint::Type::Return, "return"},
    {Breakpoint::Type::Exception, "exception"},
};

bool sameName(std::string_view a, std::string_view b) {
  // PHP's function and class names do not count letter case.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

std::string fileUri(std::string_view path) { return "file://" + std::string(path); }

}  // namespace

std::optional<Breakpoint::Type> breakpointTypeNamed(std::string_view name) {
  for (const TypeName& t : kTypes) {
    if (t.name == name) return t.type;
  }
  return std::nullopt;
}

std::string_view Breakpoint::typeName() const {
  for (const TypeName& t : kTypes) {
    if (t.type == type) return t.name;
  }
  return "line";
}

HitCondition Breakpoint::hitsForCore() const {
  if (hitValue <= 0) return {};
  if (hitCondition == "==") return {HitCondition::Kind::Nth, hitValue};
  if (hitCondition == "%") return {HitCondition::Kind::EveryNth, hitValue};
  return {HitCondition::Kind::FromNth, hitValue};
}

bool Breakpoints::add(Breakpoint& b) {
  // One breakpoint a place: a line, a function of a class, an exception.
  for (const auto& [id, other] : byId_) {
    if (b.isLine() && other.isLine() && other.file == b.file && other.line == b.line) return false;
    if (!b.isLine() && other.type == b.type && other.function == b.function &&
        other.className == b.className && other.exception == b.exception) {
      return false;
    }
  }
  b.id = prefix_ * 10000 + next_++;
  byId_[b.id] = b;
  return true;
}

Breakpoint* Breakpoints::find(std::int64_t id) {
  auto it = byId_.find(id);
  return it == byId_.end() ? nullptr : &it->second;
}

bool Breakpoints::remove(std::int64_t id) { return byId_.erase(id) > 0; }

Breakpoint* Breakpoints::lineBreakpoint(std::string_view file, std::int32_t line) {
  for (auto& [id, b] : byId_) {
    if (b.enabled && b.isLine() && b.line == line && b.file == file) return &b;
  }
  return nullptr;
}

std::vector<Breakpoint*> Breakpoints::functionBreakpoints(Breakpoint::Type type, std::string_view function,
                                                          std::string_view className) {
  std::vector<Breakpoint*> out;
  for (auto& [id, b] : byId_) {
    if (!b.enabled || b.type != type) continue;
    std::string_view wanted = b.function;
    std::string_view wantedClass = b.className;
    const std::size_t colons = wanted.find("::");
    if (colons != std::string_view::npos) {
      wantedClass = wanted.substr(0, colons);
      wanted = wanted.substr(colons + 2);
    }
    if (!sameName(wanted, function)) continue;
    if (wantedClass.empty() ? !className.empty() : !sameName(wantedClass, className)) continue;
    out.push_back(&b);
  }
  return out;
}

Breakpoint* Breakpoints::exceptionBreakpoint(const std::vector<std::string>& classes) {
  for (const std::string& c : classes) {
    for (auto& [id, b] : byId_) {
      if (b.enabled && b.type == Breakpoint::Type::Exception && sameName(b.exception, c)) return &b;
    }
  }
  for (auto& [id, b] : byId_) {
    if (b.enabled && b.type == Breakpoint::Type::Exception && b.exception == "*") return &b;
  }
  return nullptr;
}

std::vector<std::int32_t> Breakpoints::linesOf(std::string_view file) const {
  std::vector<std::int32_t> out;
  for (const auto& [id, b] : byId_) {
    if (b.enabled && b.isLine() && b.file == file) out.push_back(b.line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool Breakpoints::any(Breakpoint::Type type) const {
  for (const auto& [id, b] : byId_) {
    if (b.enabled && b.type == type) return true;
  }
  return false;
}

std::optional<std::int32_t> resolveLine(const std::vector<CodeRange>& code, std::int32_t line) {
  constexpr std::int32_t kScan = 5;
  const CodeRange* inner = nullptr;
  for (const CodeRange& r : code) {
    if (line < r.start || line > r.end) continue;
    if (!inner || r.end - r.start < inner->end - inner->start) inner = &r;
  }
  if (!inner) return std::nullopt;
  auto has = [inner](std::int32_t l) {
    return std::binary_search(inner->lines.begin(), inner->lines.end(), l);
  };
  if (has(line)) return line;
  for (std::int32_t l = line + 1; l <= std::min(line + kScan, inner->end); ++l) {
    if (has(l)) return l;
  }
  for (std::int32_t l = line - 1; l >= std::max(line - kScan, inner->start); --l) {
    if (has(l)) return l;
  }
  return std::nullopt;
}

XmlNode breakpointNode(const Breakpoint& b, bool withResolved) {
  XmlNode node("breakpoint");
  node.attr("type", b.typeName());
  if (b.isLine()) {
    node.attr("filename", fileUri(b.file));
    node.attr("lineno", b.line);
  }
  if (b.type == Breakpoint::Type::Call || b.type == Breakpoint::Type::Return) {
    node.attr("function", b.function);
    if (!b.className.empty()) node.attr("class", b.className);
  }
  if (b.type == Breakpoint::Type::Exception) node.attr("exception", b.exception);
  // A temporary breakpoint not hit yet says so; once hit it is disabled.
  node.attr("state", !b.enabled ? "disabled" : b.temporary ? "temporary" : "enabled");
  node.attr("hit_count", b.hits);
  node.attr("hit_value", b.hitValue);
  if (b.hitValue > 0) node.attr("hit_condition", b.hitCondition);
  if (withResolved) node.attr("resolved", b.resolved ? "resolved" : "unresolved");
  node.attr("id", b.id);
  if (!b.expression.empty())
    node.child("expression").attr("encoding", "base64").text(base64Encode(b.expression));
  return node;
}

}  // namespace vantrel::dbgp
