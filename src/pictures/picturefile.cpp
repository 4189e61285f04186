#include "pictures/picturefile.h"
#include "pictures/imageconvert.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/wholefile.h"
#include "pictures/dds.h"
#include "pictures/metafile_process.h"
#include "pictures/picture_format.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <new>

#include <array>

namespace morvel {

namespace {

// No picture Morvel can show comes near this; a larger file is not read at all.
constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

// Each extension Morvel reads and the kind of picture it names.
constexpr std::array<std::string_view, 4> kExtensions = {"bmp", "ico", "emf", "wmf"};
constexpr std::array<PictureKind, 4> kKindOfExtension = {PictureKind::Bitmap, PictureKind::Icon,
                                                         PictureKind::Metafile, PictureKind::Metafile};

// Qt's image readers refuse to allocate more than this, in MiB: Morvel's own limit on a picture,
// so that every picture within it loads and nothing beyond it is attempted.
constexpr int kReaderAllocationMiB = static_cast<int>(picture::kMaxPixelBytes >> 20);

// The text after the last dot of the name's last part; a dot in a folder name does not count.
// Both "/" and "\" end a folder name, as in the rest of Morvel.
std::string extensionOf(const std::string& fileName)
{
    const std::size_t folderEnd = fileName.find_last_of("/\\");
    const std::size_t nameStart = folderEnd == std::string::npos ? 0 : folderEnd + 1;
    const std::size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot < nameStart)
        return {};
    return fileName.substr(dot + 1);
}

std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

const char* notValidMessage(PictureKind kind)
{
    switch (kind) {
    case PictureKind::Bitmap: return msg::BitmapNotValid;
    case PictureKind::Icon: return msg::IconNotValid;
    case PictureKind::Dds: return msg::DdsNotValid;
    case PictureKind::Metafile: break;
    }
    return msg::MetafileNotValid;
}

// The whole file. Only a regular file opens: a folder, a device or a pipe does not (and
// opening does not wait for a pipe's writer). A file too large for any picture is not valid.
std::string readPictureFile(const std::string& fileName, PictureKind kind)
{
    WholeFile file = readWholeFile(fileName, kMaxFileBytes, FileKinds::RegularOnly);
    switch (file.status) {
    case WholeFileStatus::Read: break;
    case WholeFileStatus::OpenFailed:
    case WholeFileStatus::NotRegular: throw Error(msg::cannotOpenFile(fileName));
    case WholeFileStatus::TooLarge: throw Error(notValidMessage(kind));
    case WholeFileStatus::ReadFailed: throw Error(msg::StreamReadError);
    }
    return std::move(file.bytes);
}

// Qt's reader for exactly this format (never guessed from the content), on bytes that the
// format's check has passed. A null image when the reader refuses them.
QImage readWithQt(std::string_view bytes, const char* format)
{
    QImageReader::setAllocationLimit(kReaderAllocationMiB);
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    QImage image = reader.read();
    if (image.isNull() && reader.size().isValid()) {
        // The structure passed its check: a reader that fails may only have had no memory for
        // the pixels, which is no fault of the file.
        const QImage room(reader.size(), QImage::Format_ARGB32);
        if (room.isNull())
            throw std::bad_alloc();
    }
    return image;
}

QImage decodeBitmap(std::string_view bytes)
{
    picture::checkBitmap(bytes);
    QImage image = readWithQt(bytes, "bmp");
    if (image.isNull())
        throw Error(msg::BitmapNotValid);
    // Palette pictures become 32-bit ones, so that they can be drawn on.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
        || image.format() == QImage::Format_Indexed8)
        image = picture::convertedImage(image, QImage::Format_RGB32);
    return image;
}

QImage decodeIcon(std::string_view bytes)
{
    picture::checkIcon(bytes);
    QImage image = readWithQt(bytes, "ico");
    if (image.isNull())
        throw Error(msg::IconNotValid);
    return image;
}

QImage decodeMetafile(std::string_view bytes)
{
    return picture::renderMetafileInHelper(bytes, picture::inspectMetafile(bytes));
}

}  // namespace

std::span<const std::string_view> pictureExtensions() { return kExtensions; }

std::optional<PictureKind> pictureKindOfExtension(std::string_view extension)
{
    const std::string lower = lowerAscii(extension);
    for (std::size_t i = 0; i < kExtensions.size(); ++i) {
        if (lower == kExtensions[i])
            return kKindOfExtension[i];
    }
    return std::nullopt;
}

std::optional<PictureKind> pictureKindOfContent(std::string_view bytes)
{
    const auto byteAt = [&](std::size_t i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "BM")
        return PictureKind::Bitmap;
    // An icon directory: reserved 0, type 1, at least one image.
    if (bytes.size() >= 6 && byteAt(0) == 0 && byteAt(1) == 0 && byteAt(2) == 1 && byteAt(3) == 0
        && (byteAt(4) | byteAt(5)) != 0)
        return PictureKind::Icon;
    // An enhanced metafile: record type 1 (EMR_HEADER) and " EMF" at offset 40.
    if (bytes.size() >= 44 && byteAt(0) == 1 && byteAt(1) == 0 && byteAt(2) == 0 && byteAt(3) == 0
        && bytes.substr(40, 4) == " EMF")
        return PictureKind::Metafile;
    // A placeable Windows metafile, or a bare METAHEADER (in memory or on disk, 9 words long).
    if (bytes.size() >= 4 && byteAt(0) == 0xd7 && byteAt(1) == 0xcd && byteAt(2) == 0xc6 && byteAt(3) == 0x9a)
        return PictureKind::Metafile;
    if (bytes.size() >= 18 && (byteAt(0) == 1 || byteAt(0) == 2) && byteAt(1) == 0 && byteAt(2) == 9 && byteAt(3) == 0)
        return PictureKind::Metafile;
    if (picture::looksLikeDds(bytes))
        return PictureKind::Dds;
    return std::nullopt;
}

DecodedPicture decodePictureFile(const std::string& fileName)
{
    const std::string extension = extensionOf(fileName);
    const std::optional<PictureKind> kind = pictureKindOfExtension(extension);
    if (!kind)
        throw Error(msg::unknownPictureExtension(extension));
    DecodedPicture picture;
    picture.kind = *kind;
    picture.image = decodePicture(readPictureFile(fileName, *kind), *kind);
    return picture;
}

QImage decodePicture(std::string_view bytes, PictureKind kind)
{
    switch (kind) {
    case PictureKind::Bitmap: return decodeBitmap(bytes);
    case PictureKind::Icon: return decodeIcon(bytes);
    case PictureKind::Dds: return picture::decodeDds(bytes);
    case PictureKind::Metafile: break;
    }
    return decodeMetafile(bytes);
}

void findPictureReaders()
{
    QImageReader::supportedImageFormats();
}

}  // namespace morvel
