#!/bin/sh
# Lets Doxygen read vantrel.h's plain C comments as its documentation: a
# comment on lines of its own documents what follows it, a comment after a
# declaration on the same line documents that declaration, and the first
# comment documents the file.
exec sed -e '1s|^/\* |/** \\file\n * |' \
         -e '/^#endif/!s|\([^[:space:]].*[^[:space:]]\)[[:space:]]*/\* |\1 /**< |' \
         -e 's|^\([[:space:]]*\)/\* |\1/** |' "$1"
