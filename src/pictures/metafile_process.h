#pragma once
// Metafiles are drawn by libraries that trust the files they read, so Morvel hands them to its
// helper program morvel-picture-decoder (picture_decoder_main.cpp) and waits for the pixels
// within limits of time and memory. A crash, a stall or a refusal in there costs Morvel nothing
// but a message.
//
// The helper reads the metafile's bytes on its standard input and, when it has drawn it, writes
// width and height as two 32-bit integers in this machine's byte order, then width * height
// pixels 0xffRRGGBB (32-bit, same byte order), row after row, and exits with HelperExit::Drawn.

#include "core/error.h"
#include "pictures/picture_format.h"

#include <QImage>

#include <chrono>
#include <cstdint>
#include <functional>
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

// A picture of any format Qt's readers know (format: a reader's name, chosen by the file's
// content), decoded by the helper in picture mode within the same kind of limits, so that a file
// that makes a decoder run for minutes costs seconds and a decoder crashing costs a message.
// The helper answers as for metafiles, with a third 32-bit integer after the size: 1 when the
// pixels are ARGB32 (not premultiplied), 0 when they are RGB32. messages receives what the
// decoders said on their way (libpng's and libtiff's complaints), empty when nothing.
// Throws Error naming why it was not decoded; HelperRefused when the system would not start the
// helper (a limit on processes), which a caller may answer by decoding in its own process.
// mayTake(n) is called before the picture's n bytes are allocated; to refuse, it throws, and its
// exception goes on to the caller.
QImage decodePictureInHelper(std::string_view bytes, const char* format, int width, int height,
                             std::string& messages, const std::function<bool(std::int64_t bytes)>& mayTake);

// The system refused to start the helper program; what() says why.
class HelperRefused : public Error {
public:
    using Error::Error;
};

// Kills every helper at work and makes every later run fail at once as too slow: for a program
// that is quitting, which must not wait for a picture nobody will see. For good.
void abandonHelpers();
bool helpersAbandoned();

// Where the helper program is looked for, first found wins: beside the running program, in
// the libexec folder of an installed Morvel, in the build tree. Empty when none is there.
std::string pictureDecoderPath();

// Makes Morvel use the helper program at path instead (tests use stand-ins that hang or crash);
// empty goes back to the search above. A path that does not exist counts as no helper.
void setPictureDecoderPath(const std::string& path);

}  // namespace morvel::picture
