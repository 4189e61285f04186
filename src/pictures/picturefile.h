#pragma once
// Reading picture files. The kind is chosen by the file name's extension (the text after the
// last dot of the name, case ignored): "bmp" bitmap, "ico" icon, "emf"/"wmf" metafile.
//
// Failures (morvel::Error), in the order they are checked:
//   "Unknown picture file extension (.%s)"  the extension as written, empty when there is none
//   "Cannot open file %s"                   the name as passed
//   "Bitmap image is not valid", "Icon image is not valid", "Metafile is not valid"
//   "Stream read error"                     a file cut short
//
// A header claiming an enormous picture (a side above 32767 pixels, or more than 256 MiB of
// pixels) fails with its kind's message before anything is allocated. Metafiles are drawn by a
// helper program with a time limit (metafile_process.h), so no file can crash or hang Morvel.

#include <QImage>

#include <string>

namespace morvel {

enum class PictureKind { Bitmap, Icon, Metafile };

struct DecodedPicture {
    PictureKind kind = PictureKind::Bitmap;
    // The picture at its natural size; a metafile rendered at 96 pixels per inch.
    QImage image;
};

// Name used unchanged: a bare name is looked up in the current folder.
DecodedPicture decodePictureFile(const std::string& fileName);

}  // namespace morvel
