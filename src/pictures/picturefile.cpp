#include "pictures/picturefile.h"
#include "core/messages.h"

#include "pictures/descriptor_io.h"
#include "core/error.h"
#include "pictures/metafile_process.h"
#include "pictures/picture_format.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace morvel {

namespace {

// No picture Morvel can show comes near this; a larger file is not read at all.
constexpr std::size_t kMaxFileBytes = std::size_t{512} << 20;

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

std::string lowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The whole file. Only a regular file opens: a folder, a device or a pipe does not (and
// opening does not wait for a pipe's writer). tooLarge is set instead of reading a huge file.
std::string readPictureFile(const std::string& fileName, bool& tooLarge)
{
    const FileDescriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (!file.valid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw Error(msg::cannotOpenFile(fileName));
    tooLarge = static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes;
    std::string bytes;
    if (tooLarge)
        return bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer, sizeof buffer);
        if (n == 0)
            return bytes;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw Error(msg::StreamReadError);
        }
        if (bytes.size() + static_cast<std::size_t>(n) > kMaxFileBytes) {
            tooLarge = true;
            return {};
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
}

// Qt's reader for exactly this format (never guessed from the content), on bytes that the
// format's check has passed. A null image when the reader refuses them.
QImage readWithQt(const std::string& bytes, const char* format)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

QImage decodeBitmap(const std::string& bytes)
{
    picture::checkBitmap(bytes);
    QImage image = readWithQt(bytes, "bmp");
    if (image.isNull())
        throw Error(msg::BitmapNotValid);
    // Palette pictures become 32-bit ones, so that they can be drawn on.
    if (image.format() == QImage::Format_Mono || image.format() == QImage::Format_MonoLSB
        || image.format() == QImage::Format_Indexed8)
        image = image.convertToFormat(QImage::Format_RGB32);
    return image;
}

QImage decodeIcon(const std::string& bytes)
{
    picture::checkIcon(bytes);
    QImage image = readWithQt(bytes, "ico");
    if (image.isNull())
        throw Error(msg::IconNotValid);
    return image;
}

QImage decodeMetafile(const std::string& bytes)
{
    picture::inspectMetafile(bytes);
    QImage image = picture::renderMetafileInHelper(bytes);
    if (image.isNull())
        throw Error(msg::MetafileNotValid);
    return image;
}

}  // namespace

DecodedPicture decodePictureFile(const std::string& fileName)
{
    const std::string extension = extensionOf(fileName);
    const std::string kindName = lowerAscii(extension);
    DecodedPicture picture;
    const char* notValid = nullptr;
    if (kindName == "bmp") {
        picture.kind = PictureKind::Bitmap;
        notValid = msg::BitmapNotValid;
    } else if (kindName == "ico") {
        picture.kind = PictureKind::Icon;
        notValid = msg::IconNotValid;
    } else if (kindName == "emf" || kindName == "wmf") {
        picture.kind = PictureKind::Metafile;
        notValid = msg::MetafileNotValid;
    } else {
        throw Error(msg::unknownPictureExtension(extension));
    }

    bool tooLarge = false;
    const std::string bytes = readPictureFile(fileName, tooLarge);
    if (tooLarge)
        throw Error(notValid);
    switch (picture.kind) {
    case PictureKind::Bitmap: picture.image = decodeBitmap(bytes); break;
    case PictureKind::Icon: picture.image = decodeIcon(bytes); break;
    case PictureKind::Metafile: picture.image = decodeMetafile(bytes); break;
    }
    return picture;
}

}  // namespace morvel
