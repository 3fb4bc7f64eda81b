/*
 * Gives tests a temporary directory that lasts as long as its TempDir object, plus free functions
 * that locate the programs under test, make random strings and write files. The functions share no
 * state and need no particular order.
 */
#include "support/TempDir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

namespace support {

TempDir::TempDir() {
    // mkdtemp replaces the X's inside this buffer, so it must be writable, and afterwards it holds
    // the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "rec-test.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error_code, filesystem errors do not throw, which in a destructor would end the
    // program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path BinPath(const std::string& name) {
    // Under ctest REC_BIN_DIR says where the programs are; run by hand, they
    // stand next to the running one.
    const char* dir = std::getenv("REC_BIN_DIR");
    if (dir && *dir) return std::filesystem::path(dir) / name;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

std::string RandomSecret(std::size_t length) {
    static constexpr char kAlphabet[] =
        "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::random_device device;
    // The bounds are inclusive and sizeof counts the closing NUL, so the last index is size minus
    // 2: "abc" has size 4 and indexes 0 to 2.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string secret;
    for (std::size_t i = 0; i < length; ++i) secret += kAlphabet[pick(device)];
    return secret;
}

void WriteFile(const std::filesystem::path& path, const std::string& content, bool privateMode) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    out << content;
    out.close();
    if (privateMode) ::chmod(path.c_str(), 0600);
}

}  // namespace support
