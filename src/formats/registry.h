#pragma once
// The object formats Morvel reads, in one list: the file dialogs, drops, the check's folder walk
// and the help texts all ask here, so that one more format is one more entry.

#include "formats/format.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace morvel {

// Every format, in the order dialogs and help texts name them.
std::span<const ObjectFormat* const> objectFormats();

// The format that reads a file by its name's extension (any letter case); null for none.
const ObjectFormat* formatOfFile(std::string_view fileName);

// One of the simulator's kinds of object file that no format here reads yet, by its extension.
struct UnreadKind {
    std::string_view extension;  // lower case, without the dot
    std::string_view one;        // "animated object", as counted
    std::string_view many;       // "animated objects"
};
// The kind of a file that is one of the simulator's objects but read by no format here; none
// for a file a format reads and for any other file.
std::optional<UnreadKind> unreadKindOf(std::string_view fileName);

// Whether a file of this name is one of the simulator's object files (read or not): what the
// check's folder walk looks at.
bool isObjectFileName(std::string_view fileName);

// Whether the file is an animated object (.animated, any letter case), read by formats/animated.
bool isAnimatedObjectFileName(std::string_view fileName);

// Whether the file is one of the files that describe a train: train.dat, extensions.cfg or
// train.xml (any letter case), read by formats/train.
bool isTrainFileName(std::string_view fileName);

// Why no format reads the file, as the check lists it: "an animated object: not read yet",
// "not an object file (Morvel reads B3D and CSV objects)"; empty when a format reads it.
std::string whyNotRead(std::string_view fileName);

// "*.b3d *.csv": every extension a format reads, for a file dialog's filter.
std::string objectFilePatterns();

// "B3D or CSV": the formats' names, for help texts.
std::string objectFormatNames(std::string_view lastJoin = " or ");

// Whether the bytes are plainly something else than an object file, whatever the file is
// called: a picture (PNG, JPEG, GIF, BMP) or a binary file; the one message that says so.
std::optional<std::string> notAnObject(std::string_view bytes);

}  // namespace morvel
