#include "DbgpCommand.h"

#include <openssl/evp.h>

#include <cctype>
#include <charconv>
#include <vector>

namespace vantrel::dbgp {

namespace {

struct ErrorText {
  Error error;
  std::string_view message;
};
constexpr ErrorText kErrorTexts[] = {
    {Error::None, "no error"},
    {Error::Parse, "parse error in command"},
    {Error::DuplicateArguments, "duplicate arguments in command"},
    {Error::InvalidArguments, "invalid or missing options"},
    {Error::Unimplemented, "unimplemented command"},
    {Error::Unavailable, "command is not available"},
    {Error::CannotOpenFile, "can not open file"},
    {Error::StreamRedirectFailed, "stream redirect failed"},
    {Error::BreakpointNotSet, "breakpoint could not be set"},
    {Error::BreakpointTypeUnsupported, "breakpoint type is not supported"},
    {Error::BreakpointInvalidLine, "invalid breakpoint line"},
    {Error::BreakpointNoCode, "no code on breakpoint line"},
    {Error::BreakpointInvalidState, "invalid breakpoint state"},
    {Error::NoSuchBreakpoint, "no such breakpoint"},
    {Error::EvaluatingCode, "error evaluating code"},
    {Error::InvalidExpression, "invalid expression"},
    {Error::CannotGetProperty, "can not get property"},
    {Error::StackDepthInvalid, "stack depth invalid"},
    {Error::ContextInvalid, "context invalid"},
    {Error::EncodingNotSupported, "encoding not supported"},
    {Error::Internal, "an internal exception in the debugger"},
    {Error::Unknown, "unknown error"},
};

constexpr std::size_t kDataSlot = 26;

int slotOf(char option) {
  if (option == '-') return kDataSlot;
  if (option >= 'a' && option <= 'z') return option - 'a';
  return -1;
}

// A quoted value's backslash escapes, as PHP's stripcslashes reads them.
std::string unescape(std::string_view quoted) {
  std::string out;
  out.reserve(quoted.size());
  for (std::size_t i = 0; i < quoted.size(); ++i) {
    char c = quoted[i];
    if (c != '\\' || i + 1 == quoted.size()) {
      out += c;
      continue;
    }
    c = quoted[++i];
    switch (c) {
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case 'a': out += '\a'; break;
      case 'v': out += '\v'; break;
      case 'b': out += '\b'; break;
      case 'f': out += '\f'; break;
      case 'x': {
        int value = 0;
        int digits = 0;
        while (digits < 2 && i + 1 < quoted.size() &&
               std::isxdigit(static_cast<unsigned char>(quoted[i + 1]))) {
          const char h = quoted[++i];
          value =
              value * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (h | 0x20) - 'a' + 10);
          ++digits;
        }
        if (digits == 0) {
          out += 'x';
        } else {
          out += static_cast<char>(value);
        }
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          int value = c - '0';
          for (int digits = 1;
               digits < 3 && i + 1 < quoted.size() && quoted[i + 1] >= '0' && quoted[i + 1] <= '7';
               ++digits) {
            value = value * 8 + (quoted[++i] - '0');
          }
          out += static_cast<char>(value);
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace

std::string_view errorMessage(Error error) {
  for (const ErrorText& t : kErrorTexts) {
    if (t.error == error) return t.message;
  }
  return "unknown error";
}

const std::optional<std::string>* Command::slot(char option) const {
  const int i = slotOf(option);
  return i < 0 ? nullptr : &options[static_cast<std::size_t>(i)];
}

const std::string& Command::operator[](char option) const {
  static const std::string kNone;
  const std::optional<std::string>* s = slot(option);
  return s && *s ? **s : kNone;
}

Command parseCommand(std::string_view line) {
  Command c;
  const std::size_t space = line.find(' ');
  c.name = std::string(line.substr(0, space));
  if (c.name.empty()) {
    c.error = Error::Parse;
    return c;
  }
  if (space == std::string_view::npos) return c;
  std::size_t pos = space + 1;
  while (pos < line.size()) {
    // "-x value": a dash, the letter, one space, the value.
    if (line[pos] != '-' || pos + 2 > line.size()) {
      c.error = Error::Parse;
      return c;
    }
    const char option = line[pos + 1];
    const int slot = slotOf(option);
    if (slot < 0 || (pos + 2 < line.size() && line[pos + 2] != ' ')) {
      c.error = Error::Parse;
      return c;
    }
    pos = std::min(line.size(), pos + 3);
    std::string value;
    if (option == '-') {
      value = std::string(line.substr(pos));  // the data: the rest of the line
      pos = line.size();
    } else if (pos < line.size() && line[pos] == '"') {
      std::size_t end = pos + 1;
      while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
      if (end >= line.size()) {
        c.error = Error::Parse;
        return c;
      }
      value = unescape(line.substr(pos + 1, end - pos - 1));
      pos = end + 1;
      if (pos < line.size() && line[pos] != ' ') {
        c.error = Error::Parse;
        return c;
      }
      ++pos;
    } else {
      const std::size_t end = std::min(line.find(' ', pos), line.size());
      value = std::string(line.substr(pos, end - pos));
      pos = end + 1;
    }
    std::optional<std::string>& target = c.options[static_cast<std::size_t>(slot)];
    if (target) {
      c.error = Error::DuplicateArguments;
      return c;
    }
    target = std::move(value);
  }
  return c;
}

std::string base64Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char ch : text) {
    if (ch != ' ' && ch != '\n' && ch != '\r' && ch != '\t') clean += ch;
  }
  // Padding left out by some front ends is taken as given.
  if (clean.size() % 4 == 1) return std::nullopt;
  while (clean.size() % 4 != 0) clean += '=';
  if (clean.empty()) return std::string();
  std::string out(clean.size() / 4 * 3, '\0');
  const int n =
      EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                      reinterpret_cast<const unsigned char*>(clean.data()), static_cast<int>(clean.size()));
  if (n < 0) return std::nullopt;
  // EVP_DecodeBlock counts the padding's bytes as data.
  std::size_t size = static_cast<std::size_t>(n);
  if (clean.back() == '=') --size;
  if (clean[clean.size() - 2] == '=') --size;
  out.resize(size);
  return out;
}

std::optional<long long> integerOption(std::string_view text) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

}  // namespace vantrel::dbgp
