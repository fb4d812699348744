/*
 * Creates a uniquely named folder under the system temporary directory when constructed and
 * removes it with all its contents when destroyed. write() puts bytes into files below it, and
 * readFile() reads a whole file back as bytes.
 */
#include "tests/support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace PlivonTest {

TempDir::TempDir()
{
    auto base = std::filesystem::temp_directory_path();
    // mkdtemp replaces the trailing six X's in place, so the pattern must be a writable buffer
    // that ends with them.
    std::string pattern = (base / "plivon-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    // The error_code overload keeps remove_all from throwing inside the destructor; a folder that
    // cannot be removed is left behind.
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view bytes) const
{
    auto file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + file.string());
    }
    return file;
}

std::filesystem::path TempDir::write(std::string_view name, const std::vector<uint8_t>& bytes) const
{
    return write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace PlivonTest
