#pragma once
// The syntax of X files apart from their meaning: the templates the simulator's reader knows, and
// blocks of text or binary data read the way it reads them (xtextblock.cpp, xbinaryblock.cpp).
// xreader.cpp gives the blocks their meaning.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvel::xfile {

// ---- the templates the simulator's reader knows -------------------------------------------------
// A block whose name is none of these ends the simulator's reading of the file.

enum class Tid {
    Mesh, Vector, MeshFace, MeshMaterialList, Material, ColorRGB, ColorRGBA, TextureFilename,
    MeshTextureCoords, Coords2d, MeshVertexColors, MeshNormal, MeshNormals, VertexColor, FrameRoot,
    Frame, FrameTransformMatrix, Matrix4x4, Header, IndexedColor, Boolean, Boolean2d, MaterialWrap,
    MeshFaceWraps, Template, FVFData, ObjectMatrixComment, SkinWeights, XSkinMeshHeader,
    AnimTicksPerSecond, AnimationSet, VertexDuplicationIndices, TextureKey, DeclData,
    Number,  // a name of digits: .NET's enum parsing takes it as a template id, which is passed over
};

// The template of a block name, in any letter case; nothing for a name that is none.
std::optional<Tid> templateNamed(std::string_view name);
// The template's name as the format writes it.
std::string_view templateName(Tid id);

// Text from the file as it appears in a message: control characters as "?", cut after 60 bytes.
std::string shown(std::string_view text);

// Why the simulator's reader gives up on the file, and where (a text line, or a byte offset in
// binary data).
struct Failure {
    std::size_t at = 0;
    std::string reason;
};

[[noreturn]] inline void fail(std::size_t at, std::string reason) { throw Failure{at, std::move(reason)}; }

// Blocks nested deeper than this are refused (real files nest a handful).
inline constexpr int kMaxDepth = 64;

// ---- blocks ------------------------------------------------------------------------------------------
// Either syntax is read through one Block interface, as the simulator's parser does, so that the
// meaning (xreader.cpp) is written once.

class Block {
public:
    virtual ~Block() = default;
    Tid token = Tid::Template;
    std::string label;
    virtual bool binary() const = 0;
    virtual int readInt() = 0;
    virtual double readFloat() = 0;
    virtual std::string readString() = 0;
    // Any known block; one of `only` when given (a name that is no template then counts as a
    // reference when TextureKey is allowed).
    virtual std::unique_ptr<Block> readSubBlock(std::initializer_list<Tid> only = {}) = 0;
    virtual std::size_t position() const = 0;
    virtual std::size_t length() const = 0;
    // Where the cursor is, for messages: a line in text, a byte offset in binary data.
    virtual std::size_t where() const = 0;
    // Whether the simulator looks for another block inside this one: more than five characters
    // (or bytes) left, so that a closing "}" with separators before it is the end.
    bool moreBlocks() const { return position() + 5 < length(); }
};

// The text of the whole file after the simulator's clean-up (comments out, white space runs as one
// space), with the line each stretch of it came from.
struct XText {
    std::string text;
    std::vector<std::pair<std::size_t, int>> lineStarts;  // (offset in text, line), ascending

    int lineAt(std::size_t offset) const
    {
        auto it = std::upper_bound(lineStarts.begin(), lineStarts.end(), std::make_pair(offset, INT32_MAX));
        return it == lineStarts.begin() ? 1 : std::prev(it)->second;
    }
};

// The simulator's clean-up of a text file: from byte `from` on (17 in a text file, past
// "xof 0303txt 0032" and one line-end character), "#" and "//" outside quotes comment out the rest of the line when
// stripComments, and every run of white space becomes one space.
XText cleanedText(std::string_view source, std::size_t from, bool stripComments);

// The top level of a cleaned text.
std::unique_ptr<Block> textTopBlock(const XText& text);

// The top level of binary data (after the 16-byte header) with 32- or 64-bit floats. The data
// must outlive the blocks.
std::unique_ptr<Block> binaryTopBlock(std::string_view data, int floatSize);

}  // namespace morvel::xfile
