#include "QuickCondition.h"

#include <charconv>
#include <climits>

namespace vantrel {

bool QuickCondition::holds(std::int64_t left) const {
  switch (op) {
    case Op::Equal: return left == value;
    case Op::NotEqual: return left != value;
    case Op::Less: return left < value;
    case Op::LessEqual: return left <= value;
    case Op::Greater: return left > value;
    case Op::GreaterEqual: return left >= value;
  }
  return false;
}

std::optional<QuickCondition> parseQuickCondition(std::string_view text) {
  auto skipSpaces = [&] {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  };
  skipSpaces();
  if (text.empty() || text.front() != '$') return std::nullopt;
  text.remove_prefix(1);
  auto labelChar = [](unsigned char ch, bool first) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || ch >= 0x80 ||
           (!first && ch >= '0' && ch <= '9');
  };
  std::size_t n = 0;
  while (n < text.size() && labelChar(static_cast<unsigned char>(text[n]), n == 0)) ++n;
  if (n == 0) return std::nullopt;
  QuickCondition c;
  c.variable.assign(text.substr(0, n));
  if (c.variable == "this") return std::nullopt;
  text.remove_prefix(n);
  skipSpaces();
  static constexpr struct {
    std::string_view token;
    QuickCondition::Op op;
  } ops[] = {{"===", QuickCondition::Op::Equal},       {"!==", QuickCondition::Op::NotEqual},
             {"==", QuickCondition::Op::Equal},        {"!=", QuickCondition::Op::NotEqual},
             {"<>", QuickCondition::Op::NotEqual},     {"<=", QuickCondition::Op::LessEqual},
             {">=", QuickCondition::Op::GreaterEqual}, {"<", QuickCondition::Op::Less},
             {">", QuickCondition::Op::Greater}};
  bool found = false;
  for (const auto& o : ops) {
    if (text.substr(0, o.token.size()) == o.token) {
      c.op = o.op;
      text.remove_prefix(o.token.size());
      found = true;
      break;
    }
  }
  if (!found) return std::nullopt;
  skipSpaces();
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  // A leading zero would be octal to PHP: not the quick form.
  if (digits == 0 || (digits > 1 && text.front() == '0')) return std::nullopt;
  std::uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + digits, magnitude);
  if (ec != std::errc() || magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
  c.value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
  text.remove_prefix(digits);
  skipSpaces();
  if (!text.empty()) return std::nullopt;
  return c;
}

}  // namespace vantrel
