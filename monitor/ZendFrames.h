// Questions about the engine's frames, answered from the chain of
// executing frames without changing anything.
#pragma once

extern "C" {
#include "php.h"
}

#include <cstdint>
#include <string>
#include <vector>

#include "Engine.h"

namespace vantrel::zend {

// How many frames with a function (the files' top-level code and included
// files too) the chain of executing calls holds from `frame` down, with
// the place the engine keeps there for a generator that delegates by yield
// from; one more when the chain does not start in a file's code (shutdown
// functions and destructors the engine runs after the script); counted up
// to `limit` at most: what Engine::callDepth answers.
std::int32_t callDepth(const zend_execute_data* frame, std::int32_t limit = INT32_MAX);

// The frames of the script's code from `frame` outwards (user functions
// and files' top-level code; internal functions are passed): at most
// `limit` into `out`, innermost first. Returns how many there are, counting
// at most `countLimit`.
std::size_t collectFrames(const zend_execute_data* frame, std::vector<Frame>& out, std::size_t limit,
                          std::size_t countLimit);
// Frame `index` of collectFrames; null when there is none.
zend_execute_data* frameAt(zend_execute_data* frame, std::size_t index);

// The names of the local variables of the function `frame` runs, in
// order; false (and nothing) for the top-level code of a file.
bool collectLocals(const zend_execute_data* frame, std::vector<std::string>& out);
// The names of the variables of a file's top-level code that `frame` runs,
// in order, PHP's superglobals left out; false (and nothing) for a
// function.
bool collectTopLevelVariables(const zend_execute_data* frame, std::vector<std::string>& out);

}  // namespace vantrel::zend
