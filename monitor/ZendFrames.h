// Questions about the engine's frames, answered from the chain of
// executing frames and fibers without changing anything.
#pragma once

extern "C" {
#include "php.h"
#include "zend_fibers.h"
}

#include <cstdint>
#include <string>
#include <vector>

#include "Engine.h"

namespace vantrel::zend {

// The frames of calls made by the script's code (the VM's nested function
// calls), as the call hooks count them: not the files' top-level code, nor
// functions the engine calls by itself (callbacks, destructors, magic
// methods, generators resumed).
std::int32_t nestedDepth(const zend_execute_data* frame);

// Generator bodies under `frame`: a resumed generator runs one level below
// the code that resumes it, though no call hook counts it.
std::int32_t generatorLevels(const zend_execute_data* frame);

// True when fiber `f` runs because `s` (none: the main context), or a
// fiber that `s` resumed, resumed it: its code runs below the stop's.
bool resumedBy(const zend_fiber* f, const zend_fiber* s);

// The frames of the script's code from `frame` outwards (user functions
// and files' top-level code; internal functions are passed): at most
// `limit` into `out`, innermost first. Returns how many there are, counting
// at most `countLimit`.
std::size_t collectFrames(const zend_execute_data* frame, std::vector<Frame>& out,
                          std::size_t limit, std::size_t countLimit);
// Frame `index` of collectFrames; null when there is none.
zend_execute_data* frameAt(zend_execute_data* frame, std::size_t index);

// The names of the local variables of the function `frame` runs, in
// order; false (and nothing) for the top-level code of a file.
bool collectLocals(const zend_execute_data* frame, std::vector<std::string>& out);

}  // namespace vantrel::zend
