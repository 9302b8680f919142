#pragma once

// Marks the classes and functions of the public C++ interface (host and api).
// The library is compiled with hidden visibility, so a shared build exports
// these and nothing of the codec inside. A Windows DLL exports them when it
// is built (VANTREL_BUILDING) and its users import them (VANTREL_SHARED);
// both are set by the library's CMake targets.
#if defined(_WIN32) && defined(VANTREL_SHARED)
#if defined(VANTREL_BUILDING)
#define CORVISK_API __declspec(dllexport)
#else
#define CORVISK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define CORVISK_API __attribute__((visibility("default")))
#else
#define CORVISK_API
#endif
