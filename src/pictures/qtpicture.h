#pragma once
// Pictures decoded by Qt's readers (PNG, JPEG, GIF, TIFF, WebP, TGA): the reader is chosen by the
// file's content before any reader sees it, so Qt never guesses through every plugin it has
// (some of which, like the SVG one, are not meant for files from elsewhere). The decoding runs in
// the helper program, where a file that keeps a decoder busy for minutes is stopped within
// seconds, and a decoder crashing costs a message (metafile_process.h).

#include <QImage>
#include <QSize>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace morvel::picture {

// The name of Qt's reader for these bytes, told by their signature; null for anything else.
const char* qtFormatOfContent(std::string_view bytes);

// The size the picture's header claims (PNG, JPEG, GIF, TGA), read here without a decoder;
// invalid for the other formats and for a header that does not say.
QSize claimedSize(std::string_view bytes, const char* format);

// The bytes decoded here, on the calling thread, by the reader for exactly format: what the
// helper runs. Null when the reader refuses them. Whatever the decoders say through Qt's messages
// on this thread is added to messages (when given) instead of going to standard error.
QImage readQtPicture(std::string_view bytes, const char* format, std::string* messages = nullptr);

// The picture as RGB32 or ARGB32, decoded by the helper within a time limit for its claimed size
// (that of the largest picture when the header does not say). When the system will not start
// another process (a limit on processes), it is decoded in this process instead, without that
// limit, rather than not at all. mayTake(n) is called for the claimed size before the helper
// starts and for the decoded size before it is allocated here, each call in place of the one
// before; it refuses by throwing (or by returning false, and PictureOverBudget is thrown). Throws Error with the reason it was not decoded;
// messages: what the decoders said, empty when nothing.
struct PictureOverBudget {};
QImage decodeQtPicture(std::string_view bytes, const char* format, std::string& messages,
                       const std::function<bool(std::int64_t bytes)>& mayTake);

}  // namespace morvel::picture
