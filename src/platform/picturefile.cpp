/*
 * Answers each load with an Error naming the file, without opening it.
 */
#include "platform/picturefile.h"

#include "platform/error.h"

namespace morvel {

DecodedPicture decodePictureFile(const std::string& fileName)
{
    throw Error("Cannot open file " + fileName);
}

}  // namespace morvel
