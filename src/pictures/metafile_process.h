#pragma once
// Metafiles are drawn by libraries that trust the files they read, so Morvel hands them to its
// helper program morvel-picture-decoder (picture_decoder_main.cpp) and waits for the pixels
// with a time limit. A crash, a stall or a refusal in there costs Morvel nothing but the
// "not valid" message.

#include <QImage>

#include <string>
#include <string_view>

namespace morvel::picture {

// The metafile drawn at its natural size (Format_RGB32), or a null image when the helper
// rejects it, fails, or has not finished within eight seconds.
QImage renderMetafileInHelper(std::string_view bytes);

// Where the helper program is looked for, first found wins: beside the running program, in
// the libexec folder of an installed Morvel, in the build tree. Empty when none is there.
std::string pictureDecoderPath();

}  // namespace morvel::picture
