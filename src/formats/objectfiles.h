#pragma once
// Reading an object file from disk by its format, its pictures found beside it (filelookup.h).

#include "formats/b3dcsv/b3dcsvreader.h"
#include "model/objectmodel.h"

#include <string>
#include <string_view>

namespace morvel {

// Reads object bytes in the given syntax, the names they give looked up in folder ("" is the
// current folder).
ObjectFile readObject(std::string_view bytes, const std::string& folder, ObjectSyntax syntax);

// Reads the file by the format of its extension (formats/registry.h), looking the files it names
// up beside it. A file that cannot be read fails with the message of the file error ("File not
// found", ...); a file that no format reads, a folder, a picture or a binary file fails with one
// message saying what it is, and running out of memory with a message naming the file.
ObjectFile readObjectFile(const std::string& fileName);

// readObjectFile in two steps: the file's bytes (failing as readObjectFile fails to read it),
// then the object they hold.
std::string readObjectBytes(const std::string& fileName);
ObjectFile readObjectContent(const std::string& fileName, std::string_view bytes);

}  // namespace morvel
