#pragma once
// Reading Wavefront OBJ objects, with the MTL material libraries they name, the way the train
// simulator's own OBJ parser reads them (its default one, not the optional Assimp-based one).
// Whatever a line gets wrong becomes a problem with its line number, worded like the
// simulator's message without its " at Line N" (the simulator counts lines from 0, Morvel from
// 1); reading goes on where the simulator goes on. Nothing in a file can make the reader fail,
// loop for long or take unbounded memory (the limits of model/objectmodel.h).
//
// Text: as core/textencoding.h decodes object files. Lines end at CR LF, LF or CR. "#" starts a
// comment. A line is cut into words at spaces and tabs. Commands in any letter case:
//   v x y z          a position (more numbers after z are passed over)
//   vt u v           a texture coordinate          vn x y z       a normal
//   f a b c ...      a face; each corner is v, v/vt, v//vn or v/vt/vn, 1-based, or negative:
//                    -1 is the last one given so far
//   o, g             start a new group of faces (the simulator's next mesh builder)
//   s                smoothing group: accepted, does nothing (as in the simulator)
//   mtllib file      reads a material library (only the first name on the line)
//   usemtl name      the material of the faces that follow; letter case does not matter
//   vp               the simulator gives up on the whole file
// MTL: newmtl name; Kd r g b (0..1, the faces' colour); d a (0..1, its opacity); map_Kd and
// map_Ka file (the last word: the picture, found beside the MTL file); Ka, Ks, Ke, map_Ke, illum
// and every other word are accepted and do nothing, as in the simulator.
//
// The exporter: a comment line that mentions SketchUp, BlockBench or Blender (any letter case,
// the last one on the line winning) makes the faces that follow left-handed: their x is negated
// and their corners reversed; texture coordinates then have v negated, and for SketchUp u as well.
// "# File units = millimeters" (or centimeters, meters) scales the positions that follow.
//
// Meshes: faces of one group with one material make one mesh, coloured and textured as their
// material stands when the group ends. Each "f" line makes one face, as in the simulator, even
// one left with fewer than three corners (drawn as nothing). Faces are one-sided, as the
// simulator's OBJ faces are.
//
// Where the simulator stops with an exception and loads none of the object ("An unexpected error
// occured whilst attempting to load the following object"), Morvel names the line and the
// reason, and keeps no faces either. A material library that is not found (the simulator says
// nothing of it), a material not defined and a picture not found name the file and the line.

#include "model/objectmodel.h"
#include "model/referencedfiles.h"

#include <optional>
#include <string_view>

namespace morvel {

// Reads OBJ bytes; the material libraries and their pictures are found and read through files.
ObjectFile readObjObject(std::string_view bytes, const ReferencedFiles& files);

// Whether the first bytes of a file are an OBJ file's (the simulator itself goes by the
// extension ".obj" alone):
//   false:   a picture, a binary file (NUL bytes outside UTF-16/UTF-32 text), a DirectX file
//            ("xof "), or a first command of a B3D or CSV object ("[MeshBuilder]",
//            "CreateMeshBuilder");
//   true:    the first line that is neither blank nor a comment starts with an OBJ command
//            (v, vt, vn, vp, f, o, g, s, l, p, mtllib, usemtl, in any letter case);
//   nothing: can't tell (empty, only comments, a first word that is none of these, or one that
//            the end of the first bytes may have cut short).
std::optional<bool> looksLikeObj(std::string_view firstBytes);

}  // namespace morvel
