/* A tiny test harness for the C interface, in C99: a test is a function;
 * CHECK records a failure with its line and goes on, REQUIRE returns from the
 * test. The program runs the test named on its command line. */
#ifndef VANTREL_TEST_HARNESS_H
#define VANTREL_TEST_HARNESS_H

#include <stdio.h>

extern int harness_failures;

#define CHECK(condition)                                                           \
    do {                                                                           \
        if (!(condition)) {                                                        \
            ++harness_failures;                                                    \
            fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
        }                                                                          \
    } while (0)

#define REQUIRE(condition)                                                         \
    do {                                                                           \
        if (!(condition)) {                                                        \
            ++harness_failures;                                                    \
            fprintf(stderr, "%s:%d: REQUIRE failed: %s\n", __FILE__, __LINE__, #condition); \
            return;                                                                \
        }                                                                          \
    } while (0)

/* Ends the running test as skipped (exit status 77, which CTest reports as
 * skipped), with the reason on stderr. */
#define SKIP(reason)                                                               \
    do {                                                                           \
        fprintf(stderr, "skipped: %s\n", reason);                                  \
        harness_skipped = 1;                                                       \
        return;                                                                    \
    } while (0)

extern int harness_skipped;

typedef struct harness_test {
    const char* name;
    void (*run)(void);
} harness_test;

/* Runs the test called name from tests (ended by a null name); 0 when it
 * passed, 77 when it was skipped. */
int harness_main(const harness_test* tests, int argc, char** argv);

#endif
