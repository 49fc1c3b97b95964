// The automatic watches of a stopped statement, read from its opcodes: the
// compiled variables the statement uses and the elements, properties and
// variables it fetches by a constant name.
#pragma once

extern "C" {
#include "php.h"
}

#include <vector>

#include "Engine.h"

namespace vantrel::zend {

// The watches of the statement whose marker `frame` stands on: those of
// the statement about to run, then those of the one just run (walking back
// from the marker).
void collectWatches(const zend_execute_data* frame, std::vector<Watch>& out);

}  // namespace vantrel::zend
