#include "TemporaryFiles.h"

#include <system_error>

#include "System.h"

// The registry of temporary files; creating, renaming and removing them is
// the system's part (TemporaryFilesPosix.cpp, TemporaryFilesWindows.cpp).
namespace cli {

// The set's node is made and freed outside the lock, which then only covers
// linking it in or out.
void TemporaryFiles::enter(const std::string& path) {
    std::set<std::string> one{path};
    auto node = one.extract(one.begin());
    std::lock_guard lock(registry_);
    paths_.insert(std::move(node));
}

void TemporaryFiles::leave(const std::string& path) {
    std::set<std::string>::node_type node;
    std::lock_guard lock(registry_);
    node = paths_.extract(path);
}

void TemporaryFiles::removeAllAndHold() {
    gate_.lock();
    std::lock_guard lock(registry_);
    std::error_code ignored;
    for (const auto& path : paths_) std::filesystem::remove(system::pathOf(path), ignored);
    paths_.clear();
}

}  // namespace cli
