// One debug session's state in the monitor's core: everything that a new
// session starts afresh, in one value that Monitor::reset() replaces by
// assignment, so no member can be forgotten there. What outlives a session
// (the evaluations' time limit, the hook generation, the command watch's
// flag) stays outside it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Engine.h"
#include "QuickCondition.h"
#include "StepStatus.h"

namespace vantrel {

// How often a breakpoint stops by its passes (those whose condition holds).
struct HitCondition {
  enum class Kind { EveryPass, Nth, EveryNth, FromNth };
  Kind kind = Kind::EveryPass;
  std::int32_t count = 0;  // Nth, EveryNth, FromNth (the Nth pass and every one after): at least 1
  friend bool operator==(const HitCondition&, const HitCondition&) = default;
};

// A breakpoint's condition and hit condition, with the passes counted
// while its settings stay the same.
struct ConditionEntry {
  HitCondition hits;
  std::string text;
  std::optional<QuickCondition> quick;  // decided without the evaluator when it can be
  std::unique_ptr<Condition> compiled;
  bool compileFailed = false;
  std::string error;
  std::int64_t passes = 0;
  friend bool operator==(const ConditionEntry&, const ConditionEntry&) = default;
};

// The breakpoints of one file, by its real path.
struct FileBreakpoints {
  std::string path;
  std::vector<std::int32_t> lines;
  std::map<std::int32_t, ConditionEntry> conditions;  // by line
  friend bool operator==(const FileBreakpoints&, const FileBreakpoints&) = default;
};

// Why the condition of the breakpoint that stopped did not decide.
struct ConditionFailure {
  enum class Kind { None, DoesNotCompile, TimedOut, Threw };
  Kind kind = Kind::None;
  std::string condition;
  std::string detail;  // the compiler's message, or what was thrown
  friend bool operator==(const ConditionFailure&, const ConditionFailure&) = default;
};

// The function events a front end wants to hear of.
struct FunctionWatch {
  bool calls = false;
  bool returns = false;
  bool exceptions = false;
  friend bool operator==(const FunctionWatch&, const FunctionWatch&) = default;
};

// How an evaluation ended.
enum class EvaluationEnd { Finished, TimedOut, EndRequested };

struct Session {
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) = default;
  Session& operator=(Session&&) = default;

  StepStatus status = StepStatus::Stepping;
  std::int32_t callDepth = 0;   // the call depth of the last stop
  std::int32_t depthBound = 0;  // stepping over or out: a statement below it stops

  // Breakpoints kept per file by real path, stopping in any file; before
  // that (the original conversation) one table, the current file's.
  bool byFile = false;
  std::vector<std::int32_t> table;
  std::map<std::string, FileBreakpoints, std::less<>> byPath;   // by real path
  std::map<std::string, FileBreakpoints*, std::less<>> byName;  // by the engine's name
  std::unordered_map<std::uint32_t, FileBreakpoints*> byKey;    // by the key it was entered with

  // The current file: the one the front end was told of last.
  struct Current {
    bool known = false;
    std::string name;
    std::uint32_t key = 0;
    friend bool operator==(const Current&, const Current&) = default;
  } current;
  // The file whose statement was seen last (entry null before the first).
  struct Running {
    std::string name;
    std::uint32_t key = 0;
    FileBreakpoints* entry = nullptr;
    friend bool operator==(const Running&, const Running&) = default;
  } running;
  // Run to a line: the target, until the next stop; line is the target's
  // line while the running file is the target's, else 0 (no line).
  struct RunTo {
    FileBreakpoints* file = nullptr;
    std::int32_t target = 0;
    std::int32_t line = 0;
    friend bool operator==(const RunTo&, const RunTo&) = default;
  } runTo;

  std::unordered_map<std::string, std::string> realPaths;  // engine file name -> real path
  ConditionFailure failure;                                // of the stop about to be reported
  FunctionWatch functions;
  std::uint64_t stops = 0;                             // stops reported so far
  bool pauseAsked = false;                             // the peer asked for a pause while running
  bool atBreakpoint = false;                           // the stop being reported is a breakpoint's
  EvaluationEnd evaluation = EvaluationEnd::Finished;  // of the evaluation under way or last

  friend bool operator==(const Session&, const Session&) = default;
};

}  // namespace vantrel
