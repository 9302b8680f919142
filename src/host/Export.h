#pragma once

// Marks the classes and functions of the public C++ interface (host and api).
// The library is compiled with hidden visibility, so a shared build exports
// these and nothing of the codec inside.
#if defined(__GNUC__)
#define CORVISK_API __attribute__((visibility("default")))
#else
#define CORVISK_API
#endif
