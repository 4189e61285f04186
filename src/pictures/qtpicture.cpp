/*
 * Turns the bytes of a picture file into a 32-bit QImage. The first bytes give a format name,
 * which the caller passes on to decodeQtPicture; that reads the claimed size from the header,
 * tells the budget callback and hands the bytes to the helper. If the helper is refused,
 * readQtPicture decodes them on the calling thread instead. Qt's messages are caught by one
 * process-wide handler that writes to a per-thread sink, so simultaneous reads don't mix their
 * texts.
 */
#include "pictures/qtpicture.h"

#include "core/error.h"
#include "pictures/imageconvert.h"
#include "pictures/metafile_process.h"
#include "pictures/picture_format.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cstdint>
#include <mutex>

namespace morvel::picture {

namespace {

// substr clamps to the bytes there are, so a file shorter than the signature compares unequal and
// needs no length check.
bool startsWith(std::string_view bytes, std::string_view signature) { return bytes.substr(0, signature.size()) == signature; }

// A TGA file has no signature: its 18-byte header must describe a picture Qt's reader takes.
bool looksLikeTga(std::string_view bytes)
{
    if (bytes.size() < 18)
        return false;
    // The cast keeps bytes from 0x80 up positive; sign-extended, they would spoil the sizes built
    // below.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned colourMapType = at(1);
    const unsigned imageType = at(2);
    const unsigned depth = at(16);
    // Low byte first: 0x80 then 0x02 gives 0x80 | 0x200 = 640.
    const unsigned width = at(12) | (at(13) << 8);
    const unsigned height = at(14) | (at(15) << 8);
    const bool knownType = imageType == 1 || imageType == 2 || imageType == 3 || imageType == 9 || imageType == 10 ||
                           imageType == 11;
    const bool knownDepth = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return colourMapType <= 1 && knownType && knownDepth && width > 0 && height > 0;
}

// Qt's messages from the decoders on a thread reading a picture go to that read's text.
thread_local std::string* messageSink = nullptr;
QtMessageHandler previousHandler = nullptr;

void catchMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (messageSink) {
        if (!messageSink->empty())
            *messageSink += '\n';
        *messageSink += text.toStdString();
        return;
    }
    if (previousHandler)
        previousHandler(type, context, text);
}

// Installing twice would return catchMessage itself as the previous handler, and forwarding to it
// would recurse without end.
void catchMessagesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { previousHandler = qInstallMessageHandler(catchMessage); });
}

// A byte past the end reads as 0, so a header cut short yields a zero or partial number, not a
// read out of bounds.
unsigned byteAt(std::string_view bytes, std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0; }
unsigned bigEndian16(std::string_view b, std::size_t i) { return byteAt(b, i) << 8 | byteAt(b, i + 1); }
unsigned littleEndian16(std::string_view b, std::size_t i) { return byteAt(b, i) | byteAt(b, i + 1) << 8; }

// The size a JPEG's frame header (SOFn) gives: the markers walked from the start, each segment
// skipped by its length, up to the first frame header.
QSize jpegSize(std::string_view b)
{
    // Starts after the two-byte start-of-image marker, which has no length field.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (byteAt(b, at) != 0xff)
            return {};
        const unsigned marker = byteAt(b, at + 1);
        if (marker == 0xff) {  // fill byte
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // is followed by one at 20.
        const unsigned length = bigEndian16(b, at + 2);
        // 0xc4, 0xc8 and 0xcc lie in the frame header range but are not frame headers.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        // Height is stored before width, and the last byte read is at + 8.
        if (frame)
            return at + 9 <= b.size() ? QSize(int(bigEndian16(b, at + 7)), int(bigEndian16(b, at + 5))) : QSize();
        // Compressed data follows 0xda, so no more segments can be skipped by length; a length
        // below 2 cannot even cover itself.
        if (marker == 0xda || length < 2)
            return {};
        at += 2 + length;
    }
    return {};
}

}  // namespace

QSize claimedSize(std::string_view bytes, const char* format)
{
    const std::string_view f(format);
    if (f == "png" && bytes.size() >= 24 && bytes.substr(12, 4) == "IHDR") {
        const auto u32 = [&](std::size_t i) { return std::uint32_t(bigEndian16(bytes, i)) << 16 | bigEndian16(bytes, i + 2); };
        const std::uint32_t width = u32(16);
        const std::uint32_t height = u32(20);
        // Compared while still unsigned: 0xffffffff cast to int would turn negative. An oversized
        // claim comes back as no size.
        return width <= std::uint32_t(kMaxSide) && height <= std::uint32_t(kMaxSide) ? QSize(int(width), int(height))
                                                                                    : QSize();
    }
    if (f == "gif")
        return QSize(int(littleEndian16(bytes, 6)), int(littleEndian16(bytes, 8)));
    if (f == "tga")
        return QSize(int(littleEndian16(bytes, 12)), int(littleEndian16(bytes, 14)));
    if (f == "jpeg")
        return jpegSize(bytes);
    return {};
}

const char* qtFormatOfContent(std::string_view bytes)
{
    if (startsWith(bytes, "\x89PNG\r\n\x1a\n"))
        return "png";
    if (startsWith(bytes, "\xff\xd8\xff"))
        return "jpeg";
    if (startsWith(bytes, "GIF87a") || startsWith(bytes, "GIF89a"))
        return "gif";
    // The explicit length keeps the zero byte; without it "MM\0*" would shrink to "MM".
    if (startsWith(bytes, std::string_view("II*\0", 4)) || startsWith(bytes, std::string_view("MM\0*", 4)))
        return "tiff";
    if (bytes.size() >= 12 && startsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP")
        return "webp";
    // Tried last, since this test is much weaker than a signature.
    if (looksLikeTga(bytes))
        return "tga";
    return nullptr;
}

QImage readQtPicture(std::string_view bytes, const char* format, std::string* messages)
{
    // Qt takes this limit in megabytes and applies it to the whole process.
    QImageReader::setAllocationLimit(int(kMaxPixelBytes >> 20));
    // Wraps the caller's bytes without copying, so they must stay alive until the read is done.
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    std::string said;
    if (messages) {
        catchMessagesOnce();
        messageSink = &said;
    }
    QImage image = reader.read();
    // Cleared before said goes out of scope, or a later message on this thread would be written to
    // a dead string.
    messageSink = nullptr;
    if (messages)
        *messages += said;
    return image;
}

QImage decodeQtPicture(std::string_view bytes, const char* format, std::string& messages,
                       const std::function<bool(std::int64_t bytes)>& mayTake)
{
    // By the header's word, before anything is decoded: a picture beyond the budget costs no
    // decoding, and a small one gets a small time limit. The decoded size has the last word.
    const QSize claimed = claimedSize(bytes, format);
    const bool known = !claimed.isEmpty() && sizeWithinLimits(claimed.width(), claimed.height());
    if (known)
        mayTake(std::int64_t(claimed.width()) * claimed.height() * 4);
    // Only HelperRefused leads to decoding here; any other exception, such as a failed decode or a
    // refused budget, goes straight to the caller.
    try {
        // Without a size, the time the largest picture allowed may need.
        return decodePictureInHelper(bytes, format, known ? claimed.width() : 8192, known ? claimed.height() : 8192,
                                     messages, mayTake);
    } catch (const HelperRefused&) {
        if (helpersAbandoned())
            throw Error("The picture was not decoded: the program is quitting");
    }
    // Drops anything the helper attempt left, so the text describes this read alone.
    messages.clear();
    QImage image = readQtPicture(bytes, format, &messages);
    if (image.isNull())
        throw Error("The picture file is damaged or not a picture the viewer can read");
    if (!mayTake(std::int64_t(image.width()) * image.height() * 4))
        throw PictureOverBudget{};
    image = convertedImage(image, image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        throw Error("There is not enough memory for the picture");
    return image;
}

}  // namespace morvel::picture
