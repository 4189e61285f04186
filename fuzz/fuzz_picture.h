#pragma once
// Shared body of the picture fuzz targets (fuzz_bmp, fuzz_ico, fuzz_emf, fuzz_wmf): the bytes
// become a file with the target's extension in a private temporary folder and go through
// decodePictureFile, just as a picture the user names does (metafiles through the helper
// program). A morvel::Error is the loader's answer to bad input; anything else is a crash:
// another exception, a sanitizer report, a hang, or a picture that breaks the loader's promises.
#include "core/error.h"
#include "pictures/picture_format.h"
#include "pictures/picturefile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace morvel::fuzz {

class PictureInput {
public:
    explicit PictureInput(const char* extension)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "morvel-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        folder_ = pattern;
        file_ = folder_ + "/input." + extension;
    }
    ~PictureInput()
    {
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    PictureInput(const PictureInput&) = delete;
    PictureInput& operator=(const PictureInput&) = delete;

    const std::string& write(const std::uint8_t* data, std::size_t size)
    {
        std::ofstream out(file_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out.flush())
            std::abort();
        return file_;
    }

private:
    std::string folder_;
    std::string file_;
};

inline int decodeAsPicture(const char* extension, PictureKind expected, const std::uint8_t* data, std::size_t size)
{
    static PictureInput input(extension);
    const std::string& name = input.write(data, size);
    DecodedPicture decoded;
    try {
        decoded = decodePictureFile(name);
    } catch (const Error&) {
        return 0;
    }
    if (decoded.kind != expected || decoded.image.isNull()
        || !picture::sizeWithinLimits(decoded.image.width(), decoded.image.height()))
        __builtin_trap();
    return 0;
}

}  // namespace morvel::fuzz
