#pragma once
// A fresh temporary folder per test, removed with everything in it when the object goes away.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace PlivonTest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// path() / name
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    /// Writes bytes to a file below the folder (creating subfolders) and answers its path.
    std::filesystem::path write(std::string_view name, std::string_view bytes) const;
    std::filesystem::path write(std::string_view name, const std::vector<uint8_t>& bytes) const;

private:
    std::filesystem::path path_;
};

std::vector<uint8_t> readFile(const std::filesystem::path& path);

} // namespace PlivonTest
