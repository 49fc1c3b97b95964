/* The floor of the monitor's design: a Zend extension that only switches on
 * the statement markers and hooks nothing. */
#include "php.h"
#include "zend_extensions.h"

static void floor_activate(void) { CG(compiler_options) |= ZEND_COMPILE_EXTENDED_STMT; }

ZEND_DLEXPORT zend_extension_version_info extension_version_info = {ZEND_EXTENSION_API_NO,
                                                                    ZEND_EXTENSION_BUILD_ID};

ZEND_DLEXPORT zend_extension zend_extension_entry = {"Kestrin benchmark floor",
                                                     "1.0",
                                                     "Kestrin",
                                                     NULL,
                                                     "Copyright (c) Kestrin",
                                                     NULL,
                                                     NULL,
                                                     floor_activate,
                                                     NULL,
                                                     NULL,
                                                     NULL,
                                                     NULL,
                                                     NULL,
                                                     NULL,
                                                     NULL,
                                                     NULL,
                                                     STANDARD_ZEND_EXTENSION_PROPERTIES};
