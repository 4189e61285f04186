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

ObjectFile readB3d(std::string_view bytes, const std::string& folder)
{
    return readObject(bytes, folder, ObjectSyntax::B3d);
}

ObjectSyntax objectSyntaxOf(const std::string& fileName)
{
    std::string extension = std::filesystem::path(fileName).extension().string();
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension == ".csv" ? ObjectSyntax::Csv : ObjectSyntax::B3d;
}

ObjectFile readObjectFile(const std::string& fileName)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotFound);
    std::error_code ec;
    if (std::filesystem::is_directory(pathFromUtf8(fileName), ec))
        throw Error("This is a folder, not an object file");
    try {
        WholeFile file = readWholeFile(fileName, TextInput::kMaxTextFileBytes, FileKinds::Any);
        if (!file.ok())
            throwWholeFileError(file, fileName);
        if (const auto refusal = notAnObject(file.bytes))
            throw Error(*refusal);
        return readObject(file.bytes, utf8FromPath(pathFromUtf8(fileName).parent_path()), objectSyntaxOf(fileName));
    } catch (const std::bad_alloc&) {
        throw Error("Not enough memory to read " + utf8FromPath(pathFromUtf8(fileName).filename()));
    }
}

ObjectFile readB3dFile(const std::string& fileName) { return readObjectFile(fileName); }

}  // namespace morvel
