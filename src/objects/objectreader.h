#pragma once
// Reading object files in the train simulator's two text formats, B3D and CSV, the way the
// simulator reads them, for the viewer and `morvel-view --check`. Whatever a line gets wrong
// becomes a problem with its line number, worded like the simulator's own messages, and reading
// goes on; nothing in a file can make it fail, loop for long or take unbounded memory.
//
// Text: UTF-8 with or without a byte-order mark, UTF-16 or UTF-32 with one, other bytes as
// Windows-1250 (core/textencoding.h). Lines end at CR LF, LF or CR. ";" starts a comment, and so does
// "//" on a line that names no picture; "/* ... */" is left out, also across lines. Commands are
// matched in any letter case, with or without square brackets ("[MeshBuilder]", "meshbuilder").
// Arguments are separated by commas; white space around them and empty arguments at the end do
// not count; an empty argument takes the command's default. Numbers are read loosely
// (loosenumber.h: "-2.7." is -2.7).
//   B3D: Command arg1, arg2, ...   (the command ends at the first space)
//   CSV: Command, arg1, arg2, ...
// A command of the other format is carried out as well, with a warning naming the right one; a
// command the simulator does not know is passed over with a warning.
//
// Commands (B3D name / CSV name):
//   [MeshBuilder] / CreateMeshBuilder          starts a new mesh
//   Vertex / AddVertex x,y,z,nx,ny,nz          a vertex, with its normal when not all zero
//   Face / AddFace i,j,k,...                   a face over vertex indices (at least three)
//   Face2 / AddFace2 i,j,k,...                 the same, seen from both sides
//   Cube hw,hh,hd                              8 vertices and 6 faces (hh, hd default to hw)
//   Cylinder n,r1,r2,h                         2n vertices, n sides and the caps of positive radii
//   Translate(All) x,y,z   Scale(All) x,y,z   Rotate(All) x,y,z,degrees
//   Shear(All) dx,dy,dz,sx,sy,sz,ratio        Mirror(All) x,y,z[,nx,ny,nz]
//                                              move the vertices made so far, in this mesh or
//                                              (All) in every mesh so far
//   Color / SetColor r,g,b,a                   colour of the faces made so far in this mesh
//   EmissiveColor / SetEmissiveColor r,g,b     light of their own of the faces made so far
//   ColorAll, EmissiveColorAll (SetColorAll, SetEmissiveColorAll): of every face so far and of
//                                              the faces still to come in this mesh
//   BlendMode / SetBlendMode mode,half,att     Normal or Additive (Glow), for the whole mesh
//   WrapMode / SetWrapMode mode                ClampClamp, ClampRepeat, RepeatClamp, RepeatRepeat
//   Load / LoadTexture day,night               the mesh's daytime and nighttime pictures
//   Transparent / SetDecalTransparentColor r,g,b  the colour drawn as see-through
//   Coordinates / SetTextureCoordinates i,u,v  texture coordinates of vertex i
//   [Texture] / GenerateNormals                accepted, does nothing (as in the simulator)
//   LightMap, Text, TextColor, BackgroundColor, TextPadding, Font, CrossFading,
//   DisableShadowCasting (and their CSV names): checked and accepted, not drawn
// Texture names are found as the simulator finds them (filelookup.h).

#include "model/objectmodel.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvel {

enum class ObjectSyntax { B3d, Csv };

// Reads object file bytes in the given syntax. Texture names are looked up in folder ("" is the
// current folder).
ObjectFile readObject(std::string_view bytes, const std::string& folder, ObjectSyntax syntax);

// Reads B3D bytes (Morvel's own output, for one).
ObjectFile readB3d(std::string_view bytes, const std::string& folder);

// The syntax of a file: CSV for the extension ".csv" in any case, B3D otherwise.
ObjectSyntax objectSyntaxOf(const std::string& fileName);

// Whether the bytes are plainly something else than an object file: a picture (PNG, JPEG, GIF,
// BMP) or a binary file; the one message that says so, or nothing.
std::optional<std::string> notAnObject(std::string_view bytes);

// Reads the file in the syntax of its extension, looking texture names up beside it. A file that
// cannot be read fails with the message of the file error ("File not found", ...); a folder, a
// picture or a binary file fails with one message saying what it is, and running out of memory
// with a message naming the file.
ObjectFile readObjectFile(const std::string& fileName);

// The same as readObjectFile.
ObjectFile readB3dFile(const std::string& fileName);

}  // namespace morvel
