#pragma once
// Reading DirectX X object files the way the train simulator's X reader reads them, for the
// viewer and `morvel-view --check`: text ("xof 0302txt 0032"), binary ("bin "), and MSZIP
// compressed text and binary ("tzip", "bzip"), with 32- or 64-bit floats ("0032", "0064").
//
// What is read (everything else the simulator passes over is passed over here too):
//   template NAME { <GUID> ... }      a declaration: skipped
//   Header { major; minor; flags; }   read; mixing text and binary is refused as there
//   Frame [name] { ... }              starts a new group of meshes; may nest
//   FrameTransformMatrix { 16 floats } moves the meshes of its frame (row vectors, translation
//                                      last, divided by w as the simulator does)
//   Mesh [name] { nVertices; x;y;z;,...; nFaces; n;i,j,k;,...; sub-blocks }
//   MeshMaterialList { nMaterials; nFaceIndexes; indexes; Material blocks or {Name} references }
//                                      one index for every face, or one for all faces
//   Material [name] { r;g;b;a;; power; specular r;g;b;; emissive r;g;b;; [TextureFilename] }
//                                      a named material outside any mesh can be referenced later
//   TextureFilename { "path"; }        found through the ReferencedFiles seam, relative to the file
//   MeshTextureCoords, MeshNormals, MeshVertexColors, MeshFaceWraps   (the last two checked only)
// Comments start with "#" or "//" outside quotes (not in compressed text, as in the simulator).
//
// Meshes come out one per material of each X mesh, as drawn: coordinates as written (the
// simulator, like DirectX, is left-handed), faces as written (one-sided; a face of one or two
// corners is kept, as the simulator keeps and counts it), black see-through in pictures (the
// simulator's default compatibility setting). Problems in binary files have no line (0); their
// message names the byte offset.
//
// Where the simulator's reader gives up on a file (it then loads nothing of it and says only
// that the plugin failed), the object comes back without meshes and with one error naming the
// line (the byte offset in binary files) and the reason. A file whose whole content is a
// relative path to another X file is followed, as in the simulator, at most two steps deep.
// A UTF-8 byte-order mark before "xof " is read, with an error saying the simulator will not
// load the file. Nothing in a file can make the reader fail, loop for long or take unbounded
// memory: the object's limits (model/objectmodel.h) and a bound on decompressed size hold.

#include "model/objectmodel.h"
#include "model/referencedfiles.h"

#include <optional>
#include <string_view>

namespace morvel {

// Reads X file bytes. Pictures and redirected files are found and read through files.
ObjectFile readXObject(std::string_view bytes, const ReferencedFiles& files);

// A sniff of a file's first bytes (16 are enough): true for an X file ("xof ", with or without a
// UTF-8 byte-order mark); nothing when the bytes could be a one-line text naming another X file
// (printable characters only, no line end); false otherwise (plainly not an X file).
std::optional<bool> looksLikeX(std::string_view firstBytes);

}  // namespace morvel
