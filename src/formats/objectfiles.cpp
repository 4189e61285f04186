/*
 * Takes an object file from its name on disk to a parsed object in two steps: the bytes are loaded
 * whole, then handed to the format chosen by the name's extension. Failures leave as exceptions,
 * and running out of memory in either step becomes an Error naming the file. Callers that already
 * hold bytes and know their syntax go straight to parsing through readObject.
 */
#include "formats/objectfiles.h"

#include "core/error.h"
#include "core/textfile.h"
#include "core/utf8path.h"
#include "core/wholefile.h"
#include "formats/filelookup.h"
#include "formats/registry.h"

#include <filesystem>
#include <new>
#include <system_error>

namespace morvel {

ObjectFile readObject(std::string_view bytes, const std::string& folder, ObjectSyntax syntax)
{
    return readB3dCsvObject(bytes, syntax, FolderFiles(folder));
}

namespace {

[[noreturn]] void outOfMemory(const std::string& fileName)
{
    throw Error("Not enough memory to read " + utf8FromPath(pathFromUtf8(fileName).filename()));
}

}  // namespace

std::string readObjectBytes(const std::string& fileName)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotFound);
    std::error_code ec;
    // With an error code passed in, a path that cannot be examined counts as no folder, and the
    // read below reports what is wrong with it.
    if (std::filesystem::is_directory(pathFromUtf8(fileName), ec))
        throw Error("This is a folder, not an object file");
    try {
        WholeFile file = readWholeFile(fileName, TextInput::kMaxTextFileBytes, FileKinds::Any);
        if (!file.ok())
            throwWholeFileError(file, fileName);
        return std::move(file.bytes);
    } catch (const std::bad_alloc&) {
        outOfMemory(fileName);
    }
}

ObjectFile readObjectContent(const std::string& fileName, std::string_view bytes)
{
    const ObjectFormat* format = formatOfFile(fileName);
    if (!format)
        throw Error("This is " + whyNotRead(fileName));
    // A format that knows its own bytes (a binary DirectX file holds NUL bytes) reads them; the
    // others are refused when they are plainly a picture or a binary file.
    if (format->sniff(bytes.substr(0, kSniffBytes)).verdict != Sniff::Verdict::Object)
        if (const auto refusal = notAnObject(bytes))
            throw Error(*refusal);
    try {
        // A bare file name has an empty parent path, which means the current folder.
        return format->read(bytes, FolderFiles(utf8FromPath(pathFromUtf8(fileName).parent_path())));
    } catch (const std::bad_alloc&) {
        outOfMemory(fileName);
    }
}

ObjectFile readObjectFile(const std::string& fileName)
{
    const std::string bytes = readObjectBytes(fileName);
    return readObjectContent(fileName, bytes);
}

}  // namespace morvel
