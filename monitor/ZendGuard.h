// Guarded engine calls: the monitor's own work inside the engine (an
// evaluation, freeing a value that may run a destructor) that must neither
// end nor change the script.
//
// Ending the script and catching a bailout both use longjmp, so no C++
// object with a destructor may live in a frame that a longjmp leaves: the
// C++ work happens in functions that have returned before zend_bailout()
// is called, and every engine call that can bail out runs inside
// `guarded()`, whose zend_try frame holds plain data only.
#pragma once

namespace vantrel::zend {

// Runs fn(arg) so that it can neither end nor change the script: errors
// are neither shown, logged nor passed to the script's error handler,
// output is discarded, exceptions are cleared, a bailout is caught, and
// the stopped frame is put back as it was. True when it bailed out.
//
// Output goes to a handler of the monitor's own, made once per request and
// put on top of the script's output buffers for each call (taken off after
// it, with whatever buffers the call started above it), so that a guarded
// call allocates nothing for its output; a call inside one of the
// script's output callbacks is guarded the same way. When the output layer
// is down (at the request's end) output is switched off for the call.
bool guarded(void (*fn)(void*), void* arg);

// The end of the request: the output handler of guarded calls is freed.
void releaseGuardOutput();

}  // namespace vantrel::zend
