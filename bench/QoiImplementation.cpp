// The one translation unit that compiles the header-only QOI codec.
#define QOI_NO_STDIO
#define QOI_IMPLEMENTATION
#include <qoi.h>
