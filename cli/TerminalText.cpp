/*
 * Makes control bytes visible as text, and does so only where the descriptor is a terminal.
 */
#include "TerminalText.h"

#include <unistd.h>

#include <cstdio>

namespace cli {

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable. The unsigned cast
        // matters here: as a negative char they would count as controls.
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        char escaped[5];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out += escaped;
    }
    return out;
}

std::string forTerminal(std::string_view text, int fd) {
    return ::isatty(fd) ? escapeControls(text) : std::string(text);
}

}  // namespace cli
