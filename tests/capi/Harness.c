/*
 * Runs the one test named on the command line and turns the globals that its macros set into the
 * exit status.
 */
#include "Harness.h"

#include <string.h>

int harness_failures = 0;
int harness_skipped = 0;

int harness_main(const harness_test* tests, int argc, char** argv) {
    const harness_test* test;
    if (argc == 2 && strcmp(argv[1], "--list") == 0) {
        for (test = tests; test->name; ++test) printf("%s\n", test->name);
        return 0;
    }
    if (argc != 2) {
        fprintf(stderr, "usage: %s TEST | --list\n", argv[0]);
        return 2;
    }
    for (test = tests; test->name; ++test) {
        if (strcmp(test->name, argv[1]) == 0) {
            test->run();
            /* A failure outranks a skip: a failed CHECK followed by SKIP gives 1, not 77. */
            if (harness_skipped && !harness_failures) return 77;
            if (harness_failures) fprintf(stderr, "%s: %d failures\n", test->name, harness_failures);
            return harness_failures ? 1 : 0;
        }
    }
    fprintf(stderr, "no test called %s\n", argv[1]);
    /* Differs from 1, so a misspelt name isn't taken for a failed test. */
    return 2;
}
