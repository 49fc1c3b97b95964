// The values of a stopped frame's variables, elements and properties, read
// from the engine's tables the way the executor finds them, with the
// frame's scope deciding which properties are visible. Nothing here calls
// a handler that may run the script's code (offsetGet, __get, an internal
// class's element or property handler): such a value is an UnreadValue.
#pragma once

extern "C" {
#include "php.h"
}

#include <memory>

#include "Engine.h"

namespace vantrel::zend {

// What Engine::read gives for `watch` in `frame` (a frame of user code).
std::unique_ptr<Value> readWatch(zend_execute_data* frame, const Watch& watch);

}  // namespace vantrel::zend
