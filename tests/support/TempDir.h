#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/RleFileBuilder.h"

namespace vtest {

// A fresh folder for one test, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // The path of a file inside the folder, as a narrow string.
    std::string file(const std::string& name) const;

private:
    std::filesystem::path root_;
};

Bytes readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const Bytes& bytes);

}  // namespace vtest
