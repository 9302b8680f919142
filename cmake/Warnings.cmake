# Every target of the project compiles with the same warnings; they are errors in CI.
option(VANTREL_WERROR "Treat warnings as errors" OFF)
add_library(vantrel_warnings INTERFACE)
target_compile_options(vantrel_warnings INTERFACE -Wall -Wextra -Wpedantic
                       $<$<BOOL:${VANTREL_WERROR}>:-Werror>)
