#pragma once
// Metafiles are drawn by libraries that trust the files they read, so Morvel hands them to its
// helper program morvel-picture-decoder (picture_decoder_main.cpp) and waits for the pixels
// within limits of time and memory. A crash, a stall or a refusal in there costs Morvel nothing
// but a message.
//
// The helper reads the metafile's bytes on its standard input and, when it has drawn it, writes
// width and height as two 32-bit integers in this machine's byte order, then width * height
// pixels 0xffRRGGBB (32-bit, same byte order), row after row, and exits with HelperExit::Drawn.

#include "pictures/picture_format.h"

#include <QImage>

#include <chrono>
#include <string>
#include <string_view>

namespace morvel::picture {

// How much processor time the helper may use, and how long Morvel waits for it, for a picture of
// width x height pixels (0 x 0 when its size is known only once drawn: a Windows metafile
// without a placeable header). Ordinary valid metafiles take up to about a second, so a decoder
// still busy after 3 s is spinning; a larger picture gets more, since merely making, filling and
// handing over the largest one allowed (8192 x 8192) takes three to five seconds.
struct MetafileLimits {
    std::chrono::milliseconds time;
    int cpuSeconds = 0;
};
MetafileLimits metafileLimits(int width, int height);

// The helper's exit statuses; any other ending (a signal included) is Morvel's to interpret.
enum class HelperExit : int {
    Drawn = 0,
    NotValid = 1,         // the decoders reject the file
    Failed = 2,           // its input or output failed
    OutOfMemory = 3,      // the decoder ran out of memory (the helper's address space is limited)
    DecoderUnusable = 4,  // libwmf cannot draw even a plain picture: it finds no fonts
};

// The metafile drawn at its natural size (Format_RGB32); layout is inspectMetafile's answer for
// it. Throws Error: msg::MetafileNotValid when the decoders reject it, or a message naming why it
// could not be drawn (the helper missing or not starting, too slow, out of memory, crashed).
QImage renderMetafileInHelper(std::string_view bytes, const MetafileLayout& layout);

// Where the helper program is looked for, first found wins: beside the running program, in
// the libexec folder of an installed Morvel, in the build tree. Empty when none is there.
std::string pictureDecoderPath();

// Makes Morvel use the helper program at path instead (tests use stand-ins that hang or crash);
// empty goes back to the search above. A path that does not exist counts as no helper.
void setPictureDecoderPath(const std::string& path);

}  // namespace morvel::picture
