#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

// The rules and messages of SafeOutput that do not depend on the system:
// each system's SafeOutput applies them with its own file calls.
namespace cli::output {

bool toStdout(const std::string& target);

// "TARGET: WHAT (the system's reason for error)".
std::runtime_error failure(const std::string& target, const std::string& what, int error);
// The target's folder, which could not be made or opened for `reason`.
std::runtime_error cannotCreateFolder(const std::string& folder, const std::string& reason);
// An existing target without --force.
std::runtime_error alreadyExists(const std::string& target);
// An existing target that is `kind` ("a folder", "a device"...), which even
// --force does not replace.
std::runtime_error notReplaced(const std::string& target, const char* kind);
// A link met on the way from the output folder `within` down to the target.
std::runtime_error linkRefused(const std::string& target, const std::string& reached,
                               const std::string& within);

// A folder's name without "." steps or a trailing separator.
std::filesystem::path normal(const std::filesystem::path& folder);
// Whether `within` (empty: none) holds `folder`, by the names alone.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& within);

}  // namespace cli::output
