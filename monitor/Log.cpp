#include "Log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

namespace vantrel {

namespace {

struct LevelName {
  LogLevel level;
  std::string_view name;
};
constexpr std::array<LevelName, 4> kLevels = {{{LogLevel::Error, "error"},
                                               {LogLevel::Warning, "warning"},
                                               {LogLevel::Info, "info"},
                                               {LogLevel::Debug, "debug"}}};

// "2024-05-01T12:00:00.123Z [pid] "
std::string entryHead() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char stamp[32];
  const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
  char head[80];
  std::snprintf(head, sizeof head, "%.*s.%03dZ [%ld] ", static_cast<int>(n), stamp, static_cast<int>(millis),
                static_cast<long>(::getpid()));
  return head;
}

}  // namespace

std::optional<LogLevel> logLevelNamed(std::string_view name) {
  for (const LevelName& l : kLevels) {
    if (l.name == name) return l.level;
  }
  return std::nullopt;
}

std::string_view logLevelName(LogLevel level) {
  for (const LevelName& l : kLevels) {
    if (l.level == level) return l.name;
  }
  return "?";
}

Log::~Log() { close(); }

const Log& Log::none() {
  static const Log off;
  return off;
}

bool Log::open(const std::string& path, LogLevel level, std::string* error) {
  level_ = level;
  if (path == path_ && fd_ >= 0) return true;
  close();
  if (path.empty()) return true;
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

void Log::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

void Log::write(LogLevel level, std::initializer_list<std::string_view> parts) const {
  if (!enabled(level)) return;
  std::string entry = entryHead();
  entry += logLevelName(level);
  entry += ": ";
  for (std::string_view p : parts) entry += p;
  // One entry, one line: line feeds inside a part would make two, and no
  // peer's bytes reach a terminal that shows the file as control codes.
  for (char& c : entry) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) c = ' ';
  }
  entry += '\n';
  // A full disk or a failed write loses the entry, never the script.
  std::size_t done = 0;
  while (done < entry.size()) {
    const ssize_t n = ::write(fd_, entry.data() + done, entry.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Log::passedOver(std::string_view where) const noexcept {
  try {
    try {
      throw;  // the exception being handled, to name it
    } catch (const std::exception& e) {
      write(LogLevel::Error, {"a failure in ", where, " was passed over: ", e.what()});
    } catch (...) {
      write(LogLevel::Error, {"a failure in ", where, " was passed over: an exception of unknown type"});
    }
  } catch (...) {  // out of memory for the entry: it is lost, the script runs on
  }
}

}  // namespace vantrel
