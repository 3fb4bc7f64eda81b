#pragma once
#include <filesystem>
#include <string>

namespace support {

// A fresh folder under the system's temporary directory, removed with its
// contents when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A built program: $REC_BIN_DIR/name, or next to the running program.
std::filesystem::path BinPath(const std::string& name);
// A random printable secret, for passwords that tests make up.
std::string RandomSecret(std::size_t length = 24);
void WriteFile(const std::filesystem::path& path, const std::string& content, bool privateMode = false);

}  // namespace support
