#pragma once
// Reading picture files. The kind is chosen by the file name's extension (the text after the
// last dot of the name, case ignored): "bmp" bitmap, "ico" icon, "emf"/"wmf" metafile.
//
// Failures (morvel::Error), in the order they are checked:
//   "Unknown picture file extension (.%s)"  the extension as written, empty when there is none
//   "Cannot open file %s"                   the name as passed
//   "Bitmap image is not valid", "Icon image is not valid", "Metafile is not valid"
//   "Stream read error"                     a file cut short
//   "Metafile ..."                          a metafile not drawn for another reason: the helper
//                                           program missing, too slow, ... (metafile_process.h)
//
// A header claiming an enormous picture (a side above 32767 pixels, or more than 256 MiB of
// pixels) fails with its kind's message before anything is allocated; every picture within those
// limits loads. Metafiles are drawn by a helper program with limits of time and memory
// (metafile_process.h), so no file can crash or hang Morvel.

#include <QImage>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvel {

// Dds is told by content only (no extension of Morvel's own names it): the viewer's textures.
enum class PictureKind { Bitmap, Icon, Metafile, Dds };

struct DecodedPicture {
    PictureKind kind = PictureKind::Bitmap;
    // The picture at its natural size; a metafile rendered at 96 pixels per inch.
    QImage image;
};

// The extensions of the picture files Morvel reads, lower case and without the dot, in the order
// a file dialog lists them: bmp, ico, emf, wmf.
std::span<const std::string_view> pictureExtensions();

// The kind of picture a file with this extension holds (case ignored); none for any other.
std::optional<PictureKind> pictureKindOfExtension(std::string_view extension);

// The kind of picture bytes hold, told by their first bytes whatever the file is called: a
// bitmap ("BM"), an icon, either metafile format, or a DDS picture ("DDS "); none for anything
// else (a PNG, a JPEG...).
std::optional<PictureKind> pictureKindOfContent(std::string_view bytes);

// Name used unchanged: a bare name is looked up in the current folder.
DecodedPicture decodePictureFile(const std::string& fileName);

// A picture file's bytes, already read, as a file of this kind: what decodePictureFile does once
// it has read the file and chosen the kind by its extension.
QImage decodePicture(std::string_view bytes, PictureKind kind);

// Looks for Qt's picture readers on the calling thread, which should be the main one and should
// outlive every thread that decodes. The first lookup matches plugin names with a regular
// expression, whose per-thread buffer the Windows build's run-time frees in the wrong order when
// that thread ends: done on a worker, this crashed the program as the worker finished.
void findPictureReaders();

}  // namespace morvel
