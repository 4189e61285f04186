#pragma once
// Reading the train simulator's animated objects (.animated), as the simulator reads them, with
// every problem at its line (counted from 1, as editors count; the simulator's own messages count
// from 0) and the real reason of a function script that does not compile.
//
// Text in any of the encodings the other formats take (core/textencoding.h). ";" starts a
// comment; lines are trimmed; "[Section]" starts a section (any letter case, spaces ignored);
// "Key = Value" sets a key (the first one given counts); other lines of an [Include] section name
// the files it includes.
//   [Include]          Position = x, y, z and a list of files (B3D, CSV, X, OBJ, animated)
//   [Object]           States = file, file, ... (empty or "null" is an empty state),
//                      StateFunction, Translate/Rotate X/Y/Z Function and Direction,
//                      RotateXDamping = frequency, ratio, TextureShiftX/Y Function and
//                      Direction, ScaleX/Y/Z Function, TrackFollowerFunction, Axles = front,
//                      rear, TextureOverride = None | Timetable, RefreshRate = seconds,
//                      Position; each function also as ...FunctionRPN (postfix) or
//                      ...Script (a C# file, checked but not run)
//   [Sound]            FileName, Position, Volume, Pitch, Radius, VolumeFunction,
//                      PitchFunction, TrackFollowerFunction
//   [StateChangeSound] FileName or FileNames, Position, Volume, Pitch, Radius, PlayOnShow,
//                      PlayOnHide; after an [Object]
//   [Light]            accepted, not drawn
// Where the simulator's behaviour is a fault, the problem says what the simulator will do: an
// [Include] stops at its first missing file and leaves the later ones out.

#include "model/animatedmodel.h"

#include <string_view>

namespace morvel {

AnimatedObjectFile readAnimatedObject(std::string_view bytes, ObjectLoader& loader);

}  // namespace morvel
