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
// (b3dcsv/loosenumber.h: "-2.7." is -2.7).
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
// Texture names are found through the ReferencedFiles seam (model/referencedfiles.h).

#include "model/objectmodel.h"
#include "model/referencedfiles.h"

#include <string_view>

namespace morvel {

enum class ObjectSyntax { B3d, Csv };

// Reads object file bytes in the given syntax; the pictures it names are found through files.
ObjectFile readB3dCsvObject(std::string_view bytes, ObjectSyntax syntax, const ReferencedFiles& files);

inline ObjectFile readB3dObject(std::string_view bytes, const ReferencedFiles& files)
{
    return readB3dCsvObject(bytes, ObjectSyntax::B3d, files);
}

inline ObjectFile readCsvObject(std::string_view bytes, const ReferencedFiles& files)
{
    return readB3dCsvObject(bytes, ObjectSyntax::Csv, files);
}

// Whether the first bytes of a CSV file hold an object: the simulator takes it as one when
// "MeshBuilder" (any letter case) appears in its first 100 lines; a route file, say, does not.
bool csvHoldsAnObject(std::string_view firstBytes);

}  // namespace morvel
