/*
 * Escapes text into wire lines and undoes it, cuts received bytes into lines, and cuts lines into
 * fields. LineSplitter must run before unescapeCommand, which can put real line feeds back into a
 * line; the field readers come last. Nothing is kept between calls except LineSplitter's buffer;
 * nextField moves the caller's pos, from which restOfLine can take the remainder.
 */
#include "Protocol.h"

#include <charconv>
#include <cstring>

namespace proto {

bool startsWith(std::string_view line, std::string_view prefix) {
  return line.size() >= prefix.size() && line.compare(0, prefix.size(), prefix) == 0;
}

bool startsWithVerb(std::string_view line, std::string_view verb) {
  // The strict comparison keeps the index in range: "SETB" alone fails, "SETB " with nothing after
  // it matches.
  return line.size() > verb.size() && startsWith(line, verb) && line[verb.size()] == ' ';
}

std::string escapeForSend(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2 + 2);
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\0') {
      out += "\\0";  // a NUL ends a line for many readers (an anonymous class's name holds one)
    } else {
      out += c;
    }
  }
  out += '\n';
  return out;
}

namespace {
// Shared unescaping; `newline` is what backslash-n becomes.
std::size_t unescapeInto(const char* in, std::size_t n, char* out, char newline) {
  std::size_t o = 0;
  for (std::size_t i = 0; i < n; ++i) {
    // Pairs are consumed left to right, so two backslashes and an n give a backslash and an n, not
    // a line feed. A lone backslash at the end is copied.
    if (in[i] == '\\' && i + 1 < n) {
      if (in[i + 1] == '\\') {
        out[o++] = '\\';
        ++i;
        continue;
      }
      if (in[i + 1] == 'n') {
        out[o++] = newline;
        ++i;
        continue;
      }
    }
    out[o++] = in[i];
  }
  return o;
}
}  // namespace

std::string unescapeCommand(std::string_view line) {
  std::string out(line.size(), '\0');
  out.resize(unescapeInto(line.data(), line.size(), out.data(), '\n'));
  return out;
}

void unescapeInPlace(std::string& line) {
  // Writing never runs ahead of reading, so the same buffer serves both.
  line.resize(unescapeInto(line.data(), line.size(), line.data(), '\r'));
}

std::string nextField(std::string_view line, std::size_t& pos) {
  if (pos >= line.size()) {
    pos = line.size();
    return {};
  }
  std::size_t i = pos;
  bool quoted = false;
  while (i < line.size()) {
    char c = line[i];
    // Quotes toggle anywhere in the field; an unclosed one makes it run to the end of the line.
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ' ' && !quoted) {
      break;
    }
    ++i;
  }
  std::string field(line.substr(pos, i - pos));
  // Two spaces in a row therefore yield an empty field between them.
  pos = (i < line.size()) ? i + 1 : i;  // skip exactly one space
  if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
    field = field.substr(1, field.size() - 2);
  }
  return field;
}

std::string restOfLine(std::string_view line, std::size_t pos) {
  if (pos >= line.size()) return {};
  return std::string(line.substr(pos));
}

std::int32_t parseDecimal(std::string_view text) {
  std::int32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  // Trailing characters and overflow also give 0: "12a" and "2147483648" read like "0", while "-4"
  // stays -4.
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return value;
}

std::uint32_t parseHex(std::string_view text) {
  std::uint32_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (ec != std::errc() || ptr != text.data() + text.size()) return 0;
  return value;
}

bool LineSplitter::next(std::string& line) {
  std::size_t lf = buffer_.find('\n', start_);
  if (lf == std::string::npos) {
    // Keep only the incomplete rest, at the start of the buffer.
    if (start_ > 0) {
      // Erasing only once no whole line is left moves the bytes once per batch, not per line:
      // "A\nB" returns "A", then shrinks to "B".
      buffer_.erase(0, start_);
      start_ = 0;
    }
    return false;
  }
  line.assign(buffer_, start_, lf - start_);
  start_ = lf + 1;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

}  // namespace proto
