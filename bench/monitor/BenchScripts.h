// The benchmark's scripts and their breakpoints: the lines marked as never
// reached, the table of real-library workloads (workloads/workloads.tsv) and
// the interpreter options they run with (workloads/php-options.txt).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace bench {

// Text that marks a line a breakpoint goes on and that no run reaches.
inline constexpr const char* kNeverReachedMark = "breakpoint: never reached";

// The breakpoints of one run, per file by real path.
class Breakpoints {
 public:
  void add(const std::string& path, int line);
  // A condition for the breakpoint on `line` of `path` (added before).
  void setCondition(const std::string& path, int line, const std::string& condition);
  // The conditions of a file by real path, by line.
  const std::map<std::int32_t, std::string>* conditionsOf(const std::string& realPath) const;
  // The files and their lines, as BRKF and breakpoint_set send them.
  const std::map<std::string, std::vector<std::int32_t>>& files() const { return files_; }
  // The lines of the file a monitor names by `path`, compared by real
  // path; "12 34" as SETB sends them, empty when it has none.
  const std::string& setbLinesFor(const std::string& path);

 private:
  std::map<std::string, std::vector<std::int32_t>> files_;
  std::map<std::string, std::map<std::int32_t, std::string>> conditions_;
  std::unordered_map<std::string, std::string> byNamedPath_;
};

// realpath(), or the text itself when that fails.
std::string realPath(const std::string& path);

// The 1-based number of the first line of `path` that holds `text`; 0 when
// none does or the file cannot be read.
int lineHolding(const std::string& path, const std::string& text);

// "path" (the line holding kNeverReachedMark) or "path#text" (the first
// line holding text); `path` relative to `dir` unless absolute. Adds the
// breakpoint and returns true, or false when the line is not found.
bool addBreakpoint(Breakpoints& into, const std::string& place, const std::string& dir);

struct Workload {
  std::string name;
  std::string required;             // a file that must exist, else the workload is skipped
  std::string directory;            // working directory, absolute
  std::string breakpoint;           // as addBreakpoint reads it
  std::vector<std::string> script;  // the script and its arguments, run in `directory`
  bool startupBound = false;        // its run is mostly the interpreter's and the tool's start
};

// The rows of workloads.tsv in `dir`; throws std::runtime_error for a
// missing file or a malformed row (five fields, or six with "start-up").
std::vector<Workload> readWorkloads(const std::string& dir);
// The options of php-options.txt in `dir`, split at spaces.
std::vector<std::string> readPhpOptions(const std::string& dir);

}  // namespace bench
