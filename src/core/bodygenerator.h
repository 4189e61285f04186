#pragma once
// The generation run: measures and the side texture table in, one B3D object file out.

#include "core/b3dwriter.h"
#include "core/fieldtexts.h"
#include "core/sidetextures.h"

#include <array>
#include <string>

namespace morvel {

// Writes the whole body (header, nine sections, texture blocks) to out. Measures are read in
// the order Edit1, Edit2, Edit3, Edit5, Edit10, Edit6, Edit7, Edit8, Edit9, Edit11, Edit12,
// Edit13; the first one rejected is named in the error.
void WriteBody(TextOutput& out, const FieldTexts& fields, const SideTable& table);

// Writes the file named in Edit4. The target is checked before any measure is read, and it is
// replaced only when the whole file was written: a failed run leaves an existing file as it was.
void GenerateBody(const FieldTexts& fields, const SideTable& table);

}  // namespace morvel
