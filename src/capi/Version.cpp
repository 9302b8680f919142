/*
 * Gives C callers the version text the library was built with.
 */
#include "capi/vantrel.h"

extern "C" const char* vantrel_version(void) { return VANTREL_VERSION_TEXT; }
