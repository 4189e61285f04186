#pragma once
// Helpers shared by the core tests: a fresh folder per test for real files (removed with
// everything in it afterwards), whole-file reads and writes, and the message of a failure.

#include "core/error.h"
#include "core/fieldtexts.h"
#include "core/utf8path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "testsystem.h"  // system_posix/ or system_windows/, chosen by CMake

namespace morvel::test {

// Whether the tests run under AddressSanitizer: it reserves terabytes of address space for its
// shadow memory and starts a thread of its own to find leaks, so a limit on the address space or
// on threads stops the sanitizer, not the code under test.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kUnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kUnderAddressSanitizer = true;
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif
#else
inline constexpr bool kUnderAddressSanitizer = false;
#endif

#define MORVEL_SKIP_UNDER_ADDRESS_SANITIZER()                                                                   \
    do {                                                                                                       \
        if (::morvel::test::kUnderAddressSanitizer)                                                            \
            GTEST_SKIP() << "AddressSanitizer's shadow memory and leak thread do not fit under the limit this " \
                            "test sets";                                                                       \
    } while (false)

// The message of the morvel::Error that f throws, or "<no error>".
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const morvel::Error& e) {
        return e.what();
    }
    return "<no error>";
}

class ScratchDir {
public:
    ScratchDir()
    {
        path_ = makeTempFolder();
    }
    ~ScratchDir()
    {
        std::error_code ec;
        // Give back write bits that a test took away, so everything can be removed.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    // Names are UTF-8, as in the program, on every system.
    std::string path() const { return utf8FromPath(path_); }
    std::string file(const std::string& name) const
    {
        return utf8FromPath((path_ / pathFromUtf8(name)).make_preferred());
    }

    // Names of everything in the folder (hidden files too).
    std::set<std::string> names() const
    {
        std::set<std::string> result;
        for (const auto& entry : std::filesystem::directory_iterator(path_))
            result.insert(utf8FromPath(entry.path().filename()));
        return result;
    }

private:
    std::filesystem::path path_;
};

inline std::string readBytes(const std::string& path)
{
    std::ifstream in(pathFromUtf8(path), std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream out(pathFromUtf8(path), std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out.flush())
        throw std::runtime_error("cannot write " + path);
}

inline unsigned modeOf(const std::string& path)
{
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status))
        return 0;
    return static_cast<unsigned>(status.permissions()) & 07777;
}

// Runs a test body with another current folder and puts the old one back.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string& folder) : old_(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CurrentFolder()
    {
        std::error_code ec;
        std::filesystem::current_path(old_, ec);
    }
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path old_;
};

// The README's example car as Edit1..Edit13: 1,8 wide, 1,4 high, 4,2 long, ground clearance 0,3,
// bonnet 0,9 and 1, windscreen 1,2 to 2, rear window 0,8 to 1,2, rear heights 0,9 and 1, and
// fileName in Edit4. Without textures it generates tests/core/golden/worked_example.b3d.
inline morvel::FieldTexts exampleCarFields(const std::string& fileName = "car.b3d")
{
    using enum morvel::Field;
    morvel::FieldTexts f;
    f[Edit1] = "1,8";
    f[Edit2] = "1,4";
    f[Edit3] = "4,2";
    f[Edit4] = fileName;
    f[Edit5] = "0,9";
    f[Edit6] = "1,2";
    f[Edit7] = "2";
    f[Edit8] = "0,8";
    f[Edit9] = "1,2";
    f[Edit10] = "1";
    f[Edit11] = "0,9";
    f[Edit12] = "1";
    f[Edit13] = "0,3";
    return f;
}

// Splits CR LF text into lines; fails the test on a line end that is not CR LF.
inline std::vector<std::string> crlfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "text does not end with CR LF";
            break;
        }
        const std::string line = text.substr(start, end - start);
        if (line.find_first_of("\r\n") != std::string::npos)
            ADD_FAILURE() << "lone CR or LF in line: " << line;
        lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

}  // namespace morvel::test
