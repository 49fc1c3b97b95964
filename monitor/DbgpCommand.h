// A DBGp command as a front end sends it (https://xdebug.org/docs/dbgp):
// "name -i 7 -n $x -- ZGF0YQ==", the name, then options of one letter
// each with a value (between double quotes when it holds spaces, with
// backslash escapes inside), and after "--" the data, base64 encoded.
// The error codes and their messages are the protocol's.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::dbgp {

enum class Error : int {
  None = 0,
  Parse = 1,
  DuplicateArguments = 2,
  InvalidArguments = 3,
  Unimplemented = 4,
  Unavailable = 5,
  CannotOpenFile = 100,
  StreamRedirectFailed = 101,
  BreakpointNotSet = 200,
  BreakpointTypeUnsupported = 201,
  BreakpointInvalidLine = 202,
  BreakpointNoCode = 203,
  BreakpointInvalidState = 204,
  NoSuchBreakpoint = 205,
  EvaluatingCode = 206,
  InvalidExpression = 207,
  CannotGetProperty = 300,
  StackDepthInvalid = 301,
  ContextInvalid = 302,
  EncodingNotSupported = 900,
  Internal = 998,
  Unknown = 999,
};
// The protocol's message for `error` ("parse error in command", ...).
std::string_view errorMessage(Error error);

struct Command {
  std::string name;
  Error error = Error::None;  // Parse or DuplicateArguments when the line is malformed
  // The options by letter ('a' to 'z'), and the data after "--" (still encoded).
  std::array<std::optional<std::string>, 27> options;

  bool has(char option) const { return slot(option) && slot(option)->has_value(); }
  // The option's value; empty when it is not given.
  const std::string& operator[](char option) const;
  // The transaction id ("-i"), empty when there is none.
  const std::string& transaction() const { return (*this)['i']; }

 private:
  const std::optional<std::string>* slot(char option) const;
};

// Reads one command (the bytes before its NUL). Options whose letter is no
// lower-case letter, values not separated by one space, and an empty line
// are parse errors; an option given twice is a duplicate.
Command parseCommand(std::string_view line);

// Base64 as the protocol carries data (RFC 4648, with padding).
std::string base64Encode(std::string_view bytes);
// Nothing when `text` is no valid base64 (spaces and line feeds are skipped).
std::optional<std::string> base64Decode(std::string_view text);

// An integer option: nothing when the text is no decimal number in range.
std::optional<long long> integerOption(std::string_view text);

}  // namespace vantrel::dbgp
