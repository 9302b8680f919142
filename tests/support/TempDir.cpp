/*
 * Gives each test a folder of its own on disk and moves whole files in and out of memory as byte
 * vectors. The constructor picks a base folder and tries names in it until it creates one that was
 * not there; the destructor deletes the tree. The file helpers report failure by throwing
 * std::runtime_error.
 */
#include "support/TempDir.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace vtest {

namespace {

std::filesystem::path baseFolder() {
    if (const char* base = std::getenv("VANTREL_TEST_TMP")) return base;
    return std::filesystem::temp_directory_path();
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    auto base = baseFolder();
    std::filesystem::create_directories(base);
    // A random part too: under WebAssembly every process has the same id.
    const std::string prefix =
        "vantrel-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()) + "-";
    for (;;) {
        root_ = base / (prefix + std::to_string(counter++));
        // create_directory returns false for a folder that already exists, so a name clash moves
        // on to the next counter value instead of sharing a folder.
        if (std::filesystem::create_directory(root_)) return;
    }
}

TempDir::~TempDir() {
    // With an error_code, a failed removal is not thrown, which would end the program from a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

std::string TempDir::file(const std::string& name) const { return (root_ / name).string(); }

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes may fail only on reaching the file, so the stream is flushed before its state
    // is tested.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vtest
