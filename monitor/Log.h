// The monitor's log: off unless the php.ini names a file (kLogKey), so that
// "the debugger does not stop" can be diagnosed where it happens. Each
// entry is one line, written with one append, so the entries of several
// processes (php-fpm's workers) sharing the file never interleave:
//
//   2024-05-01T12:00:00.123Z [4242] info: dropped GO: only at a stop
//
// Levels, each including those before it: error (a failure the monitor
// swallowed to keep the script running), warning (a session given up),
// info (a connection refused, a command dropped; the default), debug
// (every step status and every command obeyed).
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

// The ini key naming the log file, and the one naming its level.
inline constexpr const char* kLogKey = "vantrel.log";
inline constexpr const char* kLogLevelKey = "vantrel.log_level";

enum class LogLevel { Error, Warning, Info, Debug };

// The level that an ini value names ("error", "warning", "info", "debug");
// nullopt for any other text.
std::optional<LogLevel> logLevelNamed(std::string_view name);
std::string_view logLevelName(LogLevel level);

class Log {
 public:
  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  // A log that never writes: for parts used where no log was configured.
  static const Log& none();

  // Writes from now on to `path` (appended, created readable by its owner
  // only) the entries up to `level`; the file already open is kept when
  // the path is the same. An empty path switches the log off. False, with
  // the system's reason, when the file cannot be opened: the log is off.
  bool open(const std::string& path, LogLevel level, std::string* error = nullptr);
  void close();

  bool enabled(LogLevel level) const { return fd_ >= 0 && level <= level_; }
  // One entry, the parts written one after another; nothing when the level
  // is not enabled (the parts are then never joined).
  void write(LogLevel level, std::initializer_list<std::string_view> parts) const;
  // The error entry of the exception being handled, which is swallowed to
  // keep the script running: `where` names the place. Only inside a catch
  // block (`catch (...) { log.passedOver("the statement hook"); }`).
  [[gnu::cold, gnu::noinline]] void passedOver(std::string_view where) const noexcept;

 private:
  int fd_ = -1;
  std::string path_;
  LogLevel level_ = LogLevel::Info;
};

}  // namespace vantrel
