// What the monitor's core tells the protocol that speaks to the peer, and
// asks of it: the core decides every stop and step and speaks no protocol;
// a front end turns its events into the protocol's messages and the peer's
// commands into the core's operations (Monitor.h, "for front ends"). The
// line protocol's is LineFrontEnd. Every call comes on the request thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Engine.h"
#include "Session.h"
#include "StepStatus.h"

namespace vantrel {

// An error the engine raised in the script.
struct ScriptError {
  bool compiling = false;
  int type = 0;  // PHP's E_* constant
  std::string_view file;
  std::uint32_t line = 0;
  std::string_view message;
};

// A function event the front end may stop at (call and exception
// breakpoints): a user function entered, or an exception thrown.
struct FunctionEvent {
  enum class Kind { Call, Return, Exception };
  Kind kind = Kind::Call;
  std::string_view function;   // Call, Return: the function's name
  std::string_view className;  // Call, Return: its class, empty for a plain function
  // Return: the value returned, made afresh at each call while the stop lasts.
  std::function<std::unique_ptr<Value>()> returnValue;
  // Return: a step's stop would come here (a step into, or a step out of
  // the function that returns); set by the core.
  bool stepEnds = false;
  // Return: the implicit return at the function's end, which returns nothing.
  bool implicit = false;
  // Exception: its class and the classes and interfaces it derives from, its own first.
  const std::vector<std::string>* classes = nullptr;
  std::string_view message;  // Exception: its message
  std::string code;          // Exception: its code, empty when it has none
};

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;

  // True while the peer's socket is open. Asked after every statement the
  // core works on, so it reads the socket's descriptor without a call.
  bool connected() const { return *socket_ >= 0; }
  // The peer is still there and may send more (no close was seen).
  virtual bool canHearMore() const = 0;
  // A whole command is held: the next read takes it without waiting.
  virtual bool holdsCommand() const = 0;

  // The current file changed to `name`: in the original conversation at
  // every change of file, otherwise at a stop in another file. The front
  // end may wait for its peer here (the original conversation waits for
  // that file's breakpoints).
  virtual Outcome fileEntered(std::string_view name, std::uint32_t key) = 0;
  // The script stopped at `line` of the running file: the front end
  // reports it and obeys its peer while the status is Stopped.
  virtual Outcome stopped(std::int32_t line, const ConditionFailure& failure) = 0;
  // Commands arrived while the script runs: obeyed without waiting.
  virtual Outcome obeyWhileRunning() = 0;
  // During an evaluation: true when the peer has asked to end the script
  // (what has arrived is taken in, nothing is obeyed).
  virtual bool endAsked() = 0;
  // `fileChanged`: the error's file was not the current one (it is now).
  virtual void errorRaised(const ScriptError& error, bool fileChanged) = 0;
  // A file was compiled (`name` as the engine names it): its code can be
  // asked for now (Monitor::codeRanges).
  virtual void fileCompiled(std::string_view /*name*/) {}
  // True when the script is to stop for this error, or this function
  // event, where it happens (its breakpoints); the stop is reported next.
  virtual bool stopsAt(const ScriptError& /*error*/) { return false; }
  virtual bool stopsAt(const FunctionEvent& /*event*/) { return false; }

  // Ends the connection (what is pending is sent first).
  virtual void close() = 0;
  // Leaves the session without a word (the child of a fork).
  virtual void leave() = 0;

 protected:
  // `socket` is the descriptor of the front end's socket (-1: none), a
  // member of the front end itself.
  void watchSocket(const int& socket) { socket_ = &socket; }

 private:
  static constexpr int kNoSocket = -1;
  const int* socket_ = &kNoSocket;
};

}  // namespace vantrel
