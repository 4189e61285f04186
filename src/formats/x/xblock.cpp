/*
 * Maps block names to their ids and back, and makes file text fit for messages. templateNamed
 * turns a name in any letter case into an id through a table, or recognises a plain number;
 * templateName gives the spelling used in error texts. The two keep separate tables, so a new kind
 * of block needs an entry in both.
 */
#include "formats/x/xblock.h"

#include "core/asciicase.h"
#include <algorithm>
#include <array>

namespace morvel::xfile {

namespace {

// Keys must be in lower case, as templateNamed lowers the name before comparing.
constexpr std::array<std::pair<std::string_view, Tid>, 34> kTemplates{{
    {"mesh", Tid::Mesh}, {"vector", Tid::Vector}, {"meshface", Tid::MeshFace},
    {"meshmateriallist", Tid::MeshMaterialList}, {"material", Tid::Material}, {"colorrgb", Tid::ColorRGB},
    {"colorrgba", Tid::ColorRGBA}, {"texturefilename", Tid::TextureFilename},
    {"meshtexturecoords", Tid::MeshTextureCoords}, {"coords2d", Tid::Coords2d},
    {"meshvertexcolors", Tid::MeshVertexColors}, {"meshnormal", Tid::MeshNormal},
    {"meshnormals", Tid::MeshNormals}, {"vertexcolor", Tid::VertexColor}, {"frameroot", Tid::FrameRoot},
    {"frame", Tid::Frame}, {"frametransformmatrix", Tid::FrameTransformMatrix}, {"matrix4x4", Tid::Matrix4x4},
    {"header", Tid::Header}, {"indexedcolor", Tid::IndexedColor}, {"boolean", Tid::Boolean},
    {"boolean2d", Tid::Boolean2d}, {"materialwrap", Tid::MaterialWrap}, {"meshfacewraps", Tid::MeshFaceWraps},
    {"template", Tid::Template}, {"fvfdata", Tid::FVFData}, {"objectmatrixcomment", Tid::ObjectMatrixComment},
    {"skinweights", Tid::SkinWeights}, {"xskinmeshheader", Tid::XSkinMeshHeader},
    {"animtickspersecond", Tid::AnimTicksPerSecond}, {"animationset", Tid::AnimationSet},
    {"vertexduplicationindices", Tid::VertexDuplicationIndices}, {"texturekey", Tid::TextureKey},
    {"decldata", Tid::DeclData},
}};

}  // namespace

std::optional<Tid> templateNamed(std::string_view name)
{
    // The bound matches the buffer below, so a longer name, even one of digits alone, has no id.
    if (name.empty() || name.size() > 32)
        return std::nullopt;
    char lower[32];
    for (std::size_t i = 0; i < name.size(); ++i)
        lower[i] = lowerAscii(name[i]);
    const std::string_view key(lower, name.size());
    for (const auto& [text, id] : kTemplates)
        if (text == key)
            return id;
    // "12" and "+12" are both numbers; a lone "+" leaves no digits and gives nothing.
    const std::string_view digits = key.front() == '+' ? key.substr(1) : key;
    if (!digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Tid::Number;
    return std::nullopt;
}

std::string_view templateName(Tid id)
{
    // Indexed by the value of the id, so the order here must follow that of Tid, with Number last.
    static constexpr std::array<std::string_view, 35> names{
        "Mesh", "Vector", "MeshFace", "MeshMaterialList", "Material", "ColorRGB", "ColorRGBA",
        "TextureFilename", "MeshTextureCoords", "Coords2d", "MeshVertexColors", "MeshNormal",
        "MeshNormals", "VertexColor", "FrameRoot", "Frame", "FrameTransformMatrix", "Matrix4x4",
        "Header", "IndexedColor", "Boolean", "Boolean2d", "MaterialWrap", "MeshFaceWraps", "Template",
        "FVFData", "ObjectMatrixComment", "SkinWeights", "XSkinMeshHeader", "AnimTicksPerSecond",
        "AnimationSet", "VertexDuplicationIndices", "TextureKey", "DeclData", "a numbered block"};
    return names[static_cast<std::size_t>(id)];
}


// Control characters become question marks, which keeps a message on one line, while bytes above
// 0x7F stay as they are. A text of 61 characters shows its first 60 and three dots.
std::string shown(std::string_view text)
{
    std::string out;
    for (char c : text.substr(0, 60))
        out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
    if (text.size() > 60)
        out += "...";
    return out;
}

}  // namespace morvel::xfile
