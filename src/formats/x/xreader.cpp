/*
 * Turns the bytes of an X file into an ObjectFile: meshes split by material, plus a list of
 * problems. readX looks at the 16-byte header and either follows a file that merely names another
 * one or hands the data to a Reader through readBody. The Reader walks the blocks recursively with
 * parse, gathers one mesh at a time in builder_, and apply moves it into the object-wide vertex
 * list. Only after the last block does checkFaces test the references and buildMeshes make the
 * output. A Failure thrown on the way ends the reading; dropAll then empties the geometry, and
 * finish still has to run to complete the problem list.
 */
#include "formats/x/xreader.h"

#include "formats/x/mszip.h"
#include "formats/x/xblock.h"

#include "core/textencoding.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace morvel {

namespace {

using namespace xfile;

// Compressed files may not grow beyond this.
constexpr std::size_t kMaxInflated = std::size_t{64} << 20;

// ---- meshes --------------------------------------------------------------------------------------

using Matrix = std::array<double, 16>;  // row-major, points as row vectors: p' = p * M
// Also stands for "no matrix": the code compares with it and skips the transformation when they
// are equal.
constexpr Matrix kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// With row vectors the left matrix acts first: p * (a * b) is (p * a) * b. Swapping the arguments
// changes the result as soon as rotations and translations mix.
Matrix multiplied(const Matrix& a, const Matrix& b)
{
    // Must start at zero, since the loop adds four products to each element.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

// As the simulator transforms X vertices: divided by w.
Point3 transformed(const Point3& p, const Matrix& m)
{
    // Elements 12 to 14 are the translation: with the identity and m[12] = 5, a point at x = 2
    // lands at 7.
    double x = p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12];
    double y = p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13];
    double z = p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14];
    // An affine matrix has 0, 0, 0, 1 in its fourth column, so w is 1 and the division is skipped.
    const double w = p.x * m[3] + p.y * m[7] + p.z * m[11] + m[15];
    if (w != 0 && w != 1) {
        x /= w;
        y /= w;
        z /= w;
    }
    // w of 0 leaves the point where the simulator would put it at infinity: nothing draws it.
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) || w == 0)
        return p;
    return {x, y, z};
}

// The defaults are what a face without a usable material gets: opaque white, no glow, no texture.
struct XMaterial {
    ObjectColor color{255, 255, 255, 255};
    ObjectColor emissive{0, 0, 0, 255};
    std::string textureName;
    std::string texturePath;
    int textureLine = 0;
    bool missing = false;  // a {Name} reference to a material that was never defined
};

// The indices count from the mesh's first vertex, and normals runs parallel to them, one per
// corner. The material is a position in the builder's list, where 0 is the default and entry i of
// a MeshMaterialList is i + 1.
struct XFace {
    std::vector<int> indices;
    std::vector<Point3> normals;
    int material = 0;
    int line = 0;
};

// The mesh being read, not yet part of the object. Materials start with one default entry so that
// those of the file begin at 1; texCoords has one entry per vertex once the vertices are read.
struct Builder {
    std::vector<Point3> vertices;
    std::vector<std::optional<TextureCoord>> texCoords;
    std::vector<XFace> faces;
    std::vector<XMaterial> materials{XMaterial{}};
    Matrix transform = kIdentity;
    int line = 0;
};

// A mesh builder applied to the object: its vertices sit in the object's list from `firstVertex`.
struct Applied {
    // Face indices are relative to this position, so it turns them into positions in the Reader's
    // vertices_.
    std::size_t firstVertex = 0;
    std::size_t vertexCount = 0;
    std::vector<XFace> faces;
    std::vector<XMaterial> materials;
    int line = 0;
};

int colorByte(double v)
{
    // The fraction is cut off, not rounded: 0.5 gives 127.5 and so 127. Values of 1 and above give
    // 255.
    const double scaled = 255 * v;
    // Written as a negation so that NaN, for which each comparison is false, also becomes 0 and
    // does not reach the cast.
    if (!(scaled > 0))
        return 0;
    return scaled >= 255 ? 255 : static_cast<int>(scaled);
}

// Used in a fixed order: readTop once, dropAll if that threw, then finish, and only then object().
// The state below is shared by all the recursive parse calls, so the order of the blocks in the
// file matters.
class Reader {
public:
    Reader(const ReferencedFiles& files, std::string folderPrefix, bool binary)
        : files_(files), prefix_(std::move(folderPrefix)), binary_(binary)
    {
    }

    ObjectFile& object() { return object_; }

    void readTop(Block& top, bool textual)
    {
        // Text stops when five characters or fewer are left, which can only be closing
        // punctuation; binary data is read to its last byte.
        while (textual ? top.moreBlocks() : top.position() < top.length()) {
            auto sub = top.readSubBlock();
            parse(*sub);
        }
        // A mesh is applied when the next mesh or frame begins, so the last one is still waiting
        // in builder_ here.
        apply();
        // The last frame's matrix moves every vertex applied since it was read.
        if (rootMatrix_ != kIdentity)
            for (std::size_t i = transformStart_; i < vertices_.size(); ++i)
                vertices_[i] = transformed(vertices_[i], rootMatrix_);
        // Has to come after the last apply, because a face index may reach into the vertices of a
        // later mesh.
        checkFaces();
    }

    void problem(std::size_t line, std::string message, ProblemSeverity severity)
    {
        const int at = binary_ ? 0 : static_cast<int>(line);
        unlisted_.list(object_.problems, {at, std::move(message), severity});
    }
    std::string where(std::size_t at) const { return binary_ ? " (at byte " + std::to_string(at) + ")" : ""; }

    void finish()
    {
        // Building may report further problems, so the list is closed after it.
        buildMeshes();
        unlisted_.close(object_.problems);
    }

    // The simulator gave up: nothing of the file is loaded.
    void dropAll(const Failure& failure)
    {
        // Problems found before the failure stay in the list. With applied_ empty, buildMeshes
        // makes no mesh, so the result holds problems and no geometry.
        applied_.clear();
        vertices_.clear();
        texCoords_.clear();
        builder_ = Builder{};
        problem(failure.at,
                "The simulator does not load this object: " + failure.reason + where(failure.at), ProblemSeverity::Error);
    }

private:
    // ---- the simulator's ParseSubBlock ----
    void parse(Block& block)
    {
        // Known templates without a case of their own have no effect on the object and are passed
        // over.
        switch (block.token) {
        default:
            return;
        case Tid::Template:
            block.readString();
            return;
        case Tid::Header: {
            block.readInt();
            block.readInt();
            // The two numbers before it are read only to reach it. A flag of 0 demands binary data
            // and any other value text: "1; 0; 1;" suits a text file, while "1; 0; 0;" in one
            // fails.
            const int flags = block.readInt();
            if ((flags == 0) != block.binary())
                fail(block.where(), "Mixed-mode text and binary objects are not supported by this parser.");
            return;
        }
        case Tid::Frame:
            // The level is 1 inside a top-level frame and higher in nested frames and meshes;
            // FrameTransformMatrix and readMaterial choose by it.
            ++level_;
            // A mesh from before this frame is still waiting. It is applied and moved by the
            // matrix that was in force for it before the new frame can replace that matrix.
            if (!builder_.vertices.empty()) {
                apply();
                if (rootMatrix_ != kIdentity)
                    for (std::size_t i = transformStart_; i < vertices_.size(); ++i)
                        vertices_[i] = transformed(vertices_[i], rootMatrix_);
                // Everything up to here has had its matrix; starting the next range at the end
                // keeps it from being moved a second time.
                transformStart_ = vertices_.size();
                rootMatrix_ = kIdentity;
                builder_ = Builder{};
            }
            while (block.moreBlocks()) {
                auto sub = block.readSubBlock();
                parse(*sub);
            }
            --level_;
            // A frame without a mesh must not pass its matrix on to the next frame. With a mesh
            // waiting the matrix has to stay, since apply uses it only later.
            if (builder_.vertices.empty())
                builder_.transform = kIdentity;
            return;
        case Tid::FrameTransformMatrix: {
            Matrix m{};
            for (double& v : m)
                v = block.readFloat();
            // Only a nested frame's matrix goes into the builder. One at level 0 or 1 becomes the
            // root matrix, which moves vertices after they have been applied.
            if (level_ > 1) {
                // The inner matrix stands on the left, so a vertex is moved by its own frame first
                // and then by the frames around it.
                builder_.transform = multiplied(m, builder_.transform);
            } else {
                // Meshes read from now on are added behind this position, so the new matrix
                // reaches them and leaves the earlier ones alone.
                transformStart_ = vertices_.size();
                rootMatrix_ = m;
            }
            return;
        }
        case Tid::Mesh:
            readMesh(block);
            return;
        case Tid::MeshMaterialList:
            readMaterialList(block);
            return;
        case Tid::Material:
            readMaterial(block);
            return;
        case Tid::TextureFilename:
            // Inside readMaterial this is the material being read. Elsewhere it is
            // defaultMaterial_, which no mesh takes, so such a name can only lead to a problem
            // message.
            readTextureName(block, *currentMaterial_);
            return;
        case Tid::MeshTextureCoords: {
            // A count below the number of vertices is accepted: the remaining vertices keep no
            // texture coordinate. A count of zero or less reads nothing.
            const int count = block.readInt();
            for (int i = 0; i < count; ++i) {
                const double u = block.readFloat();
                const double v = block.readFloat();
                // Tested in the loop, so a count far too large fails at the first surplus pair and
                // does not run on.
                if (static_cast<std::size_t>(i) >= builder_.vertices.size())
                    fail(block.where(), "MeshTextureCoords names more vertices (" + std::to_string(count) +
                                            ") than the mesh has (" + std::to_string(builder_.vertices.size()) + ")");
                builder_.texCoords[static_cast<std::size_t>(i)] = TextureCoord{u, v};
            }
            return;
        }
        case Tid::MeshNormals:
            readNormals(block);
            return;
        case Tid::MeshVertexColors: {
            // The colours do not reach the object; they are read to move the cursor and to find
            // indexes that make the simulator warn or give up.
            const int count = block.readInt();
            for (int i = 0; i < count; ++i) {
                const std::size_t at = block.where();
                const int index = block.readInt();
                // Only an index too large is forgiven. The next index is then read from where this
                // vertex's colour stands.
                if (index >= 0 && static_cast<std::size_t>(index) >= builder_.vertices.size()) {
                    // The simulator goes on without reading that vertex's colour.
                    problem(at, "MeshVertexColors index " + std::to_string(index) + " should be less than nVertices in Mesh " + block.label + where(at), ProblemSeverity::Warning);
                    continue;
                }
                if (index < 0)
                    fail(at, "MeshVertexColors index " + std::to_string(index) + " is negative");
                for (int c = 0; c < 4; ++c)
                    block.readFloat();
            }
            return;
        }
        case Tid::MeshFaceWraps: {
            // The wrap flags themselves are not read, only their number is compared with the faces
            // read so far.
            const int count = block.readInt();
            if (count < 0 || static_cast<std::size_t>(count) != builder_.faces.size())
                fail(block.where(), "nMeshFaceWraps must match the number of faces in the mesh");
            return;
        }
        case Tid::TextureKey: {
            if (block.label.empty())
                return;
            // Only materials defined earlier at the top level are found, as the lookup happens
            // while reading.
            const auto it = rootMaterials_.find(block.label);
            if (it != rootMaterials_.end()) {
                builder_.materials.push_back(it->second);
            } else {
                // The placeholder keeps the positions of the materials after it. It borrows
                // textureName and textureLine for the name and place of the reference, from which
                // checkFaces makes its message.
                XMaterial missing;
                missing.missing = true;
                missing.textureName = block.label;
                missing.textureLine = static_cast<int>(block.where());
                builder_.materials.push_back(missing);
            }
            return;
        }
        }
    }

    void readMesh(Block& block)
    {
        // A mesh counts as a level even at the top of the file, so that the materials inside it go
        // to builder_ and not to rootMaterials_.
        ++level_;
        // A fresh builder starts with the identity matrix and the default material alone; nothing
        // of the previous mesh carries over.
        if (!builder_.vertices.empty()) {
            apply();
            builder_ = Builder{};
        }
        builder_.line = static_cast<int>(block.where());
        const int nVertices = block.readInt();
        if (nVertices == 0)
            problem(block.where(), "nVertices should be greater than zero in Mesh " + block.label + where(block.where()), ProblemSeverity::Warning);
        for (int i = 0; i < nVertices; ++i) {
            // Counts the vertices of earlier meshes too, and is tested before each read, so a huge
            // declared count stops at the limit instead of filling memory.
            if (vertices_.size() + builder_.vertices.size() >= kMaxObjectVertices)
                fail(block.where(), "more than " + std::to_string(kMaxObjectVertices) + " vertices in the object");
            const double x = block.readFloat();
            const double y = block.readFloat();
            const double z = block.readFloat();
            builder_.vertices.push_back({x, y, z});
        }
        // Gives each vertex an empty entry, so that MeshTextureCoords can write by index and apply
        // can append both lists in step.
        builder_.texCoords.assign(builder_.vertices.size(), std::nullopt);
        const int nFaces = block.readInt();
        // Without faces one string is skipped and at most one block tried. Whatever goes wrong
        // there is reported with this one reason, at the place where it went wrong.
        if (nFaces == 0) {
            try {
                block.readString();
                if (block.moreBlocks()) {
                    auto sub = block.readSubBlock();
                    parse(*sub);
                }
            } catch (const Failure& failure) {
                fail(failure.at, "nFaces was declared as zero, but unrecognised data remains in the block");
            }
        }
        for (int i = 0; i < nFaces; ++i) {
            const std::size_t at = block.where();
            const int corners = block.readInt();
            // A face of no corners ends the face list: the faces declared after it are not read,
            // and the blocks inside the mesh come next.
            if (corners == 0) {
                problem(at, "fVerts was declared as zero" + where(at), ProblemSeverity::Warning);
                break;
            }
            if (corners < 0)
                fail(at, "a face with " + std::to_string(corners) + " vertices");
            XFace face;
            face.line = static_cast<int>(at);
            for (int j = 0; j < corners; ++j) {
                // corners_ runs over the whole file, so many small meshes meet the same limit as
                // one large mesh.
                if (++corners_ > kMaxObjectFaceCorners)
                    fail(at, "more than " + std::to_string(kMaxObjectFaceCorners) + " face corners in the object");
                face.indices.push_back(block.readInt());
            }
            // Zero means no normal given; readNormals overwrites the corners it has normals for.
            face.normals.assign(face.indices.size(), Point3{});
            builder_.faces.push_back(std::move(face));
        }
        // These blocks (materials, normals, texture coordinates) compare their counts with the
        // vertices and faces just read, so they cannot be handled earlier.
        while (block.moreBlocks()) {
            auto sub = block.readSubBlock();
            parse(*sub);
        }
        --level_;
    }

    void readMaterialList(Block& block)
    {
        // A negative count is refused before the casts to an unsigned size below, where it would
        // turn into an enormous one.
        const int nMaterials = block.readInt();
        if (nMaterials < 0)
            fail(block.where(), "a list of " + std::to_string(nMaterials) + " materials");
        // No block holds more materials than it has characters; the count may still say so.
        std::vector<bool> used(std::min(static_cast<std::size_t>(nMaterials), block.length() + 1));
        const int nIndexes = block.readInt();
        // Checks an index against the declared count and remembers it as used, which later decides
        // between error and warning for a texture that is not found.
        const auto use = [&](int index, std::size_t at) {
            if (index < 0 || index >= nMaterials)
                fail(at, "material index " + std::to_string(index) + " is outside the " + std::to_string(nMaterials) + " materials of the list");
            if (static_cast<std::size_t>(index) < used.size())
                used[static_cast<std::size_t>(index)] = true;
        };
        // One index may stand for all faces: with 12 faces and the single index 2, each face gets
        // material 3 of the builder. With a single face the next branch does the same.
        if (nIndexes == 1 && builder_.faces.size() > 1) {
            const std::size_t at = block.where();
            const int global = block.readInt();
            use(global, at);
            for (XFace& face : builder_.faces)
                face.material = global + 1;
        } else if (nIndexes >= 0 && static_cast<std::size_t>(nIndexes) == builder_.faces.size()) {
            for (XFace& face : builder_.faces) {
                const std::size_t at = block.where();
                const int index = block.readInt();
                use(index, at);
                // Shifted by one because entry 0 of the builder's materials is the default.
                face.material = index + 1;
            }
        } else {
            fail(block.where(), "nFaceIndices must match the number of faces in the mesh (" + std::to_string(nIndexes) +
                                    " indexes for " + std::to_string(builder_.faces.size()) + " faces)");
        }
        // The string is taken from binary data only; for text the first test already fails and the
        // cursor stays where it is.
        if (block.binary() && block.readString() == "{") {
            // Materials by reference: "{" name "}" for each.
            if (static_cast<std::size_t>(nMaterials) > block.length())
                fail(block.where(), "a list of " + std::to_string(nMaterials) + " materials in " +
                                        std::to_string(block.length()) + " bytes");
            // Entry 0 stays the default and the referenced materials fill 1 to nMaterials,
            // matching the shifted face indices.
            builder_.materials.resize(static_cast<std::size_t>(nMaterials) + 1);
            for (int i = 0; i < nMaterials; ++i) {
                const std::string name = block.readString();
                const auto it = rootMaterials_.find(name);
                // An unknown name here gives a plain white material, unlike a TextureKey block,
                // where it makes checkFaces fail.
                builder_.materials[static_cast<std::size_t>(i) + 1] = it != rootMaterials_.end() ? it->second : XMaterial{};
                // Passes the closing brace; the read after it takes the opening brace of the next
                // reference, which the last one does not have.
                block.readString();
                if (i < nMaterials - 1)
                    block.readString();
            }
            return;
        }
        for (int i = 0; i < nMaterials; ++i) {
            // Set before the material is read, because readTextureName consults it while the block
            // is being parsed.
            materialUsed_ = static_cast<std::size_t>(i) < used.size() && used[static_cast<std::size_t>(i)];
            // The simulator stops at the first material it cannot read, keeping those before it.
            std::unique_ptr<Block> sub;
            try {
                sub = block.readSubBlock({Tid::Material, Tid::TextureKey});
            } catch (const Failure&) {
                break;
            }
            try {
                parse(*sub);
            } catch (const Failure&) {
                // The material that failed was not added. Faces naming it or a later one find no
                // entry in buildMeshes and are drawn white without a texture.
                break;
            }
        }
    }

    void readMaterial(Block& block)
    {
        XMaterial material;
        // The colour and the power must be there: a Failure in these five reads leaves the method,
        // and the material is not kept. The values after them may be missing.
        const double r = block.readFloat();
        const double g = block.readFloat();
        const double b = block.readFloat();
        const double a = block.readFloat();
        material.color = {colorByte(r), colorByte(g), colorByte(b), colorByte(a)};
        block.readFloat();  // power: the simulator has no use for it
        try {
            for (int i = 0; i < 3; ++i)
                block.readFloat();  // specular: kept by the simulator, but not drawn differently here
        } catch (const Failure&) {
        }
        // Read into locals first, so that a triple breaking off after one or two values leaves no
        // half-set colour.
        try {
            const double er = block.readFloat();
            const double eg = block.readFloat();
            const double eb = block.readFloat();
            material.emissive = {colorByte(er), colorByte(eg), colorByte(eb), 255};
        } catch (const Failure&) {
            material.emissive = {0, 0, 0, 255};
        }
        if (block.moreBlocks()) {
            auto sub = block.readSubBlock({Tid::TextureFilename});
            // The texture name goes into this material while its block is read, and no longer
            // once the block ends, however it ends (a file the simulator gives up on throws).
            struct Restore {
                XMaterial*& current;
                XMaterial* outer;
                // Needed because readMaterialList catches a Failure and the reading goes on:
                // without the reset currentMaterial_ would still point at the local material,
                // which no longer exists.
                ~Restore() { current = outer; }
            } restore{currentMaterial_, currentMaterial_};
            currentMaterial_ = &material;
            parse(*sub);
        }
        // A top-level material is kept by name for later references, a second one of the same name
        // replacing the first; without a name nothing could refer to it. Inside a frame or mesh it
        // joins the builder's list, where its position counts.
        if (level_ == 0) {
            if (!block.label.empty())
                rootMaterials_[block.label] = material;
        } else {
            builder_.materials.push_back(std::move(material));
        }
    }

    void readTextureName(Block& block, XMaterial& material)
    {
        const std::size_t at = block.where();
        // Names in text files are UTF-8, or Windows-1250 where they are not (as in B3D files).
        const std::string name = block.binary() ? block.readString() : utf8Line(block.readString());
        if (name.empty())
            return;  // the simulator only notes it
        // Kept even when the file is refused or not found below; texturePath is then left empty,
        // which tells the two cases apart.
        material.textureName = name;
        material.textureLine = static_cast<int>(at);
        const std::string used = materialUsed_ ? "" : "Referenced, but unused ";
        // A texture of a material that no face uses does not affect the picture, so its absence is
        // only a warning.
        const ProblemSeverity severity = materialUsed_ ? ProblemSeverity::Error : ProblemSeverity::Warning;
        // The simulator's compatibility settings (on by default) keep only the file name of an
        // absolute path, "\tex\a.bmp" included.
        std::string_view relative = name;
        // Absolute means a leading separator, or a drive letter with colon and separator as in
        // "C:\tex\a.bmp", which is cut to "a.bmp".
        const bool absolute = relative.front() == '/' || relative.front() == '\\' ||
                              (relative.size() >= 3 && relative[1] == ':' && (relative[2] == '/' || relative[2] == '\\'));
        if (absolute)
            relative = relative.substr(relative.find_last_of("/\\") + 1);
        // "a ?? b" names a, or b when a is missing; the seam resolves it.
        std::string unalternated(relative);
        for (std::size_t q; (q = unalternated.find("??")) != std::string::npos;)
            unalternated.erase(q, 2);
        std::string reason;
        if (unalternated.find_first_of(":*?\"<>|") != std::string::npos)
            reason = "The relative path contains invalid characters.";
        // Separators in runs count once ("tex\\\\a.bmp" is tex/a.bmp); a name of nothing but
        // separators, or ending in a part of periods, names no file.
        std::string lookup;
        // Both kinds of separator become "/", and one is added only after a character that is not
        // itself a separator.
        for (char c : relative) {
            const bool separator = c == '/' || c == '\\';
            if (!separator)
                lookup += c;
            else if (!lookup.empty() && lookup.back() != '/')
                lookup += '/';
        }
        if (!lookup.empty() && lookup.back() == '/')
            lookup.pop_back();
        // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name
        // is the last part.
        const std::string lastPart = lookup.substr(lookup.find_last_of('/') + 1);
        if (reason.empty() && lastPart.empty())
            reason = "The reference to the file is malformed.";
        else if (reason.empty() && lastPart.find_first_not_of('.') == std::string::npos)
            reason = "The relative path is malformed.";
        // The first reason found is the one reported, and the file is not looked up at all.
        if (!reason.empty()) {
            problem(at, used + "Texture file path " + shown(name) + " has the problem: " + reason + where(at), severity);
            return;
        }
        // The prefix is the folder of the X file when that was reached through another file, so
        // textures are sought beside the file that names them.
        const std::optional<std::string> path = files_.find(prefix_ + lookup);
        if (!path) {
            problem(at, used + "Texture " + shown(name) + " was not found" + where(at), severity);
            return;
        }
        material.texturePath = *path;
    }

    void readNormals(Block& block)
    {
        const int nNormals = block.readInt();
        std::vector<Point3> normals;
        for (int i = 0; i < nNormals; ++i) {
            // The braces matter: they fix the order of the three reads as x, y, z, which the
            // arguments of a parenthesised call would not.
            Point3 n{block.readFloat(), block.readFloat(), block.readFloat()};
            // Normals are brought to length 1: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). A
            // zero or non-finite one becomes zero.
            const double length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (length > 0 && std::isfinite(length))
                n = {n.x / length, n.y / length, n.z / length};
            else
                n = {};
            // Added even when it is zero, because the faces refer to normals by position.
            normals.push_back(n);
        }
        const int nFaceNormals = block.readInt();
        if (nFaceNormals < 0 || static_cast<std::size_t>(nFaceNormals) != builder_.faces.size())
            fail(block.where(), "nFaceNormals must match the number of faces in the mesh (" + std::to_string(nFaceNormals) +
                                    " for " + std::to_string(builder_.faces.size()) + " faces)");
        for (XFace& face : builder_.faces) {
            const std::size_t at = block.where();
            const int count = block.readInt();
            // Must match exactly, since face.normals has one entry per corner and is written by
            // corner number below.
            if (count < 0 || static_cast<std::size_t>(count) != face.indices.size())
                fail(at, "nVertexNormals must match the number of vertices in the face");
            for (int j = 0; j < count; ++j) {
                const int index = block.readInt();
                if (index < 0)
                    fail(at, "normal index " + std::to_string(index) + " is negative");
                // An index past the list is no failure; that corner keeps its zero normal.
                if (static_cast<std::size_t>(index) < normals.size())
                    face.normals[static_cast<std::size_t>(j)] = normals[static_cast<std::size_t>(index)];
            }
        }
    }

    // The simulator's MeshBuilder.Apply: the builder's matrix moves its vertices, and a builder
    // with faces adds its vertices, faces and materials to the object.
    void apply()
    {
        if (builder_.vertices.empty())
            return;
        // Done in place, and the vertices stay in the builder. Callers that read on replace the
        // builder afterwards, so that they are not moved again.
        if (builder_.transform != kIdentity)
            for (Point3& p : builder_.vertices)
                p = transformed(p, builder_.transform);
        if (builder_.faces.empty())
            return;
        Applied applied;
        // Taken before the insert, while the size is still the position of this mesh's first
        // vertex.
        applied.firstVertex = vertices_.size();
        applied.vertexCount = builder_.vertices.size();
        applied.line = builder_.line;
        vertices_.insert(vertices_.end(), builder_.vertices.begin(), builder_.vertices.end());
        texCoords_.insert(texCoords_.end(), builder_.texCoords.begin(), builder_.texCoords.end());
        applied.faces = std::move(builder_.faces);
        applied.materials = std::move(builder_.materials);
        // A vector that was moved from has no promised content, so both lists are put back to
        // their starting state.
        builder_.faces.clear();
        builder_.materials = {XMaterial{}};
        applied_.push_back(std::move(applied));
    }

    // What makes the simulator fail after reading: a reference to a material never defined, or a
    // face whose first three vertices do not exist (its normals cannot be made). A vertex index
    // counts from the mesh's first vertex in the whole object, so an index past the mesh's own
    // vertices may still find one of a later mesh.
    void checkFaces()
    {
        for (const Applied& applied : applied_) {
            // Fails even when no face uses the missing material: the reference alone is enough.
            for (const XMaterial& material : applied.materials)
                if (material.missing)
                    fail(static_cast<std::size_t>(material.textureLine),
                         "the material " + shown(material.textureName) + " is referenced but never defined");
            for (const XFace& face : applied.faces) {
                // A face of one or two corners spans no plane, so it is not held to having
                // existing vertices.
                if (face.indices.size() < 3)
                    continue;
                for (std::size_t j = 0; j < 3; ++j)
                    if (!existing(applied, face.indices[j]))
                        fail(static_cast<std::size_t>(face.line),
                             "the face refers to vertex " + std::to_string(face.indices[j]) + ", but the mesh has " +
                                 std::to_string(applied.vertexCount) + " vertices");
            }
        }
    }

    bool existing(const Applied& applied, int index) const
    {
        // Added in 64 bits, so that neither a negative nor a very large index wraps. With
        // firstVertex 8, index -3 gives 5, an existing vertex of an earlier mesh.
        const std::int64_t global = static_cast<std::int64_t>(applied.firstVertex) + index;
        return global >= 0 && global < static_cast<std::int64_t>(vertices_.size());
    }

    // One object mesh per material of each applied builder (in the order the materials are first
    // used), holding only the vertices its faces use.
    void buildMeshes()
    {
        // stamp[v] says which mesh target[v] belongs to, so the map is never cleared.
        std::vector<std::size_t> stamp(vertices_.size(), SIZE_MAX);
        // target[v] is the position of object vertex v in the vertex list of the mesh named by
        // stamp[v], and means nothing for another mesh.
        std::vector<int> target(vertices_.size(), -1);
        for (const Applied& applied : applied_) {
            std::vector<std::size_t> order(applied.faces.size());
            for (std::size_t i = 0; i < order.size(); ++i)
                order[i] = i;
            std::map<int, std::size_t> firstUse;
            // try_emplace leaves an existing entry alone, so the first face with a material
            // decides its rank.
            for (std::size_t i = 0; i < applied.faces.size(); ++i)
                firstUse.try_emplace(applied.faces[i].material, i);
            // Groups the faces by material and keeps the file's order within a group. Faces with
            // materials 2, 1, 2, 3 have the ranks 0, 1, 0, 3 and come out as 0, 2, 1, 3.
            std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                return firstUse[applied.faces[a].material] < firstUse[applied.faces[b].material];
            });
            int currentMaterial = 0;
            std::size_t meshIndex = SIZE_MAX;
            for (std::size_t k = 0; k < order.size(); ++k) {
                const XFace& face = applied.faces[order[k]];
                // Null when the material list broke off before this entry; the face is then white
                // and has no texture.
                const XMaterial* material = face.material >= 0 && static_cast<std::size_t>(face.material) < applied.materials.size()
                                                ? &applied.materials[static_cast<std::size_t>(face.material)]
                                                : nullptr;
                // Thanks to the sorting a material turns up in one unbroken run, so each applied
                // builder gets one mesh per material. meshIndex starts at SIZE_MAX for each
                // builder, which keeps two builders with the same material number apart.
                if (meshIndex == SIZE_MAX || face.material != currentMaterial) {
                    if (object_.meshes.size() >= kMaxObjectMeshes) {
                        problem(static_cast<std::size_t>(face.line),
                                "more than " + std::to_string(kMaxObjectMeshes) + " meshes: the rest is left out",
                                ProblemSeverity::Error);
                        return;
                    }
                    currentMaterial = face.material;
                    meshIndex = object_.meshes.size();
                    ObjectMesh mesh;
                    mesh.line = binary_ ? 0 : applied.line;
                    if (material) {
                        mesh.textureName = material->textureName;
                        mesh.texturePath = material->texturePath;
                        mesh.textureLine = binary_ ? 0 : material->textureLine;
                    }
                    // With the simulator's default compatibility settings black is see-through
                    // in the pictures of X files.
                    if (!mesh.texturePath.empty())
                        mesh.transparent = ObjectColor{0, 0, 0, 255};
                    object_.meshes.push_back(std::move(mesh));
                }
                // Fetched anew for each face, because adding a mesh may move the whole list in
                // memory and leave an older reference dangling.
                ObjectMesh& mesh = object_.meshes[meshIndex];
                ObjectFace out;
                out.line = binary_ ? 0 : face.line;
                out.color = material ? material->color : ObjectColor{255, 255, 255, 255};
                out.emissive = material ? material->emissive : ObjectColor{0, 0, 0, 255};
                bool foreign = false;
                for (std::size_t j = 0; j < face.indices.size(); ++j) {
                    const int index = face.indices[j];
                    if (!existing(applied, index))
                        continue;  // only past the first three corners (checkFaces)
                    // Notes whether a corner lies outside the mesh's own vertices though it exists
                    // in the object, for the warning below.
                    foreign = foreign || index < 0 || static_cast<std::size_t>(index) >= applied.vertexCount;
                    const auto v = static_cast<std::size_t>(static_cast<std::int64_t>(applied.firstVertex) + index);
                    // True the first time this mesh uses the vertex. If faces use object vertices
                    // 7, 9 and 7, the first two are copied to positions 0 and 1, and the third
                    // corner reuses 0.
                    if (stamp[v] != meshIndex) {
                        // A vertex shared by faces of several materials is copied into each mesh.
                        if (++outputVertices_ > kMaxObjectVertices) {
                            problem(static_cast<std::size_t>(face.line),
                                    "more than " + std::to_string(kMaxObjectVertices) + " vertices: the rest is left out",
                                    ProblemSeverity::Error);
                            return;
                        }
                        stamp[v] = meshIndex;
                        // Read before the push_back, when the size is still the position the
                        // vertex is about to take.
                        target[v] = static_cast<int>(mesh.vertices.size());
                        mesh.vertices.push_back(vertices_[v]);
                        mesh.texCoords.push_back(texCoords_[v]);
                    }
                    // Indices and normals are added together, so they stay parallel even when a
                    // missing corner was skipped.
                    out.indices.push_back(target[v]);
                    out.normals.push_back(face.normals[j]);
                }
                // Happens only to faces of one or two corners: for larger ones checkFaces has made
                // sure that the first three exist.
                if (out.indices.empty()) {
                    // Nothing to draw, and nothing the viewer could place.
                    problem(static_cast<std::size_t>(face.line),
                            "a face with no vertex of the object is left out" + where(static_cast<std::size_t>(face.line)),
                            ProblemSeverity::Warning);
                    continue;
                }
                if (foreign)
                    problem(static_cast<std::size_t>(face.line),
                            "the face refers to a vertex its mesh does not have: the simulator takes one of another mesh" +
                                where(static_cast<std::size_t>(face.line)),
                            ProblemSeverity::Warning);
                mesh.faces.push_back(std::move(out));
            }
        }
    }

    // Held by reference, so the caller's object has to outlive the Reader.
    const ReferencedFiles& files_;
    std::string prefix_;
    bool binary_;
    ObjectFile object_;
    Builder builder_;
    XMaterial defaultMaterial_;
    // Points into this same object at first, so a copied Reader would write into the original's
    // material.
    XMaterial* currentMaterial_ = &defaultMaterial_;
    std::map<std::string, XMaterial> rootMaterials_;
    // Grows in step with texCoords_: entry i of both belongs to the same vertex, and buildMeshes
    // relies on it.
    std::vector<Point3> vertices_;
    std::vector<std::optional<TextureCoord>> texCoords_;
    std::vector<Applied> applied_;
    Matrix rootMatrix_ = kIdentity;
    // The root matrix applies to the vertices from this position to the end; those before it have
    // had theirs.
    std::size_t transformStart_ = 0;
    int level_ = 0;
    bool materialUsed_ = false;
    std::size_t corners_ = 0;
    // Counts copies, so it can pass the number of vertices read when materials share them.
    std::size_t outputVertices_ = 0;
    UnlistedProblems unlisted_;
};

enum class Flavour { Text, Binary, CompressedText, CompressedBinary, Unknown };

// The parts of the 16-byte header: "xof ", the version "0302" or "0303", the flavour, the float
// size "0032" or "0064".
struct Header {
    bool xof = false;
    bool version = false;
    Flavour flavour = Flavour::Unknown;
    int floatSize = 0;
};

Header headerOf(std::string_view b)
{
    Header h;
    // Fewer than 16 bytes count as no X file even if they begin with "xof "; the substr calls and
    // b[7] below rely on this length.
    if (b.size() < 16 || b.substr(0, 4) != "xof ")
        return h;
    h.xof = true;
    h.version = b.substr(4, 3) == "030" && (b[7] == '2' || b[7] == '3');
    const std::string_view kind = b.substr(8, 4);
    h.flavour = kind == "txt " ? Flavour::Text
                : kind == "bin " ? Flavour::Binary
                : kind == "tzip" ? Flavour::CompressedText
                : kind == "bzip" ? Flavour::CompressedBinary
                                 : Flavour::Unknown;
    // Any other float size gives 0, which readX reports as a problem.
    const std::string_view fp = b.substr(12, 4);
    h.floatSize = fp == "0032" ? 32 : fp == "0064" ? 64 : 0;
    return h;
}

// What .NET refuses in a path, as the simulator checks a file that names another.
bool invalidPathCharacter(char c)
{
    // The cast keeps bytes above 0x7F from being negative and so passing for control characters. A
    // zero byte is caught by the first test; strchr would match it with its own terminator.
    return static_cast<unsigned char>(c) < 0x20 || std::strchr(":*?\"<>|", c) != nullptr;
}

// Everything before the last separator, with one: the folder part of a name.
std::string folderOf(std::string_view name)
{
    // "tex/a/b.x" gives "tex/a/", and "b.x" gives an empty string, so the result can be put
    // straight before a file name.
    const auto slash = name.find_last_of("/\\");
    return slash == std::string_view::npos ? std::string() : std::string(name.substr(0, slash + 1));
}

void readBody(Reader& reader, std::string_view bytes, const Header& header)
{
    if (header.flavour == Flavour::Text) {
        // Kept in a local until readTop returns, since the blocks are read from it.
        const XText text = cleanedText(bytes, 17, true);
        reader.readTop(*textTopBlock(text), true);
        return;
    }
    if (header.flavour == Flavour::Binary) {
        reader.readTop(*binaryTopBlock(bytes.substr(16), header.floatSize), false);
        return;
    }
    const xfile::Inflated inflated = xfile::inflateMsZip(bytes, kMaxInflated);
    // The position is a line for text and a byte offset for binary data, hence 1 for the one and
    // 16, just past the header, for the other.
    if (!inflated.error.empty())
        fail(header.flavour == Flavour::CompressedText ? 1 : 16, "the compressed data cannot be read: " + inflated.error);
    if (header.flavour == Flavour::CompressedText) {
        // Lines count in the decompressed text.
        const XText text = cleanedText(inflated.bytes, 0, false);
        reader.readTop(*textTopBlock(text), true);
        return;
    }
    reader.readTop(*binaryTopBlock(inflated.bytes, header.floatSize), false);
}

ObjectFile readX(std::string_view bytes, const ReferencedFiles& files, const std::string& prefix, int redirects)
{
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    ObjectFile result;
    bool bom = false;
    // The mark is removed only when "xof " follows. The file is then read as usual, and the
    // problem is added at the end.
    if (bytes.substr(0, 3) == kBom && bytes.substr(3, 4) == "xof ") {
        bom = true;
        bytes.remove_prefix(3);
    }
    Header header = headerOf(bytes);
    if (!header.xof) {
        // A file that only names another X file, relative to its own folder.
        std::string target;
        // Bytes outside ASCII become "?", which the path test refuses, so only an ASCII name can
        // redirect. A line end is a control character and is refused too: the file must hold the
        // name and nothing else.
        for (char c : bytes)
            target += static_cast<unsigned char>(c) > 0x7F ? '?' : c;
        const bool path = !target.empty() && std::none_of(target.begin(), target.end(), invalidPathCharacter);
        if (!path) {
            result.problems.push_back({1, "The simulator does not load this object: it is no X file (it does not start with \"xof \")", ProblemSeverity::Error});
            return result;
        }
        // Two redirects in a row are followed and a third is refused, which also stops files that
        // name each other in a circle.
        if (redirects >= 2) {
            result.problems.push_back({1, "The simulator does not load this object: " + shown(target) + " names another file that names a file again", ProblemSeverity::Error});
            return result;
        }
        const std::optional<std::string> found = files.find(prefix + target);
        if (!found) {
            result.problems.push_back({1, "The simulator does not load this object: the X file " + shown(target) + " it names was not found", ProblemSeverity::Error});
            return result;
        }
        std::string content;
        try {
            content = files.read(*found);
        } catch (const std::exception& e) {
            result.problems.push_back({1, "The X file " + shown(target) + " cannot be read: " + e.what(), ProblemSeverity::Error});
            return result;
        }
        // The folder is added to the prefix, so names stay relative to the file they stand in:
        // when "sub/b.x" names "c.x", "sub/c.x" is looked up.
        ObjectFile redirected = readX(content, files, prefix + folderOf(target), redirects + 1);
        // The problems belong to the other file: they all stand at this file's only line.
        for (ObjectProblem& p : redirected.problems) {
            p.message = shown(target) + (p.line > 0 ? ":" + std::to_string(p.line) : std::string()) + ": " + p.message;
            p.line = 1;
        }
        return redirected;
    }
    if (!header.version || header.floatSize == 0) {
        result.problems.push_back({1, "The simulator does not load this object: " +
                                          std::string(!header.version ? "the version " + shown(bytes.substr(4, 4)) + " is not 0302 or 0303"
                                                                      : "the float size " + shown(bytes.substr(12, 4)) + " is not 0032 or 0064"),
                                   ProblemSeverity::Error});
        return result;
    }
    if (header.flavour == Flavour::Unknown) {
        result.problems.push_back({1, "Unsupported X object file encountered (the format " + shown(bytes.substr(8, 4)) + " is not txt, bin, tzip or bzip)", ProblemSeverity::Error});
        return result;
    }
    const bool binary = header.flavour == Flavour::Binary || header.flavour == Flavour::CompressedBinary;
    Reader reader(files, prefix, binary);
    try {
        readBody(reader, bytes, header);
    } catch (const Failure& failure) {
        reader.dropAll(failure);
    } catch (const std::bad_alloc&) {
        // Treated like a refusal by the simulator: what was built so far is given up, and the
        // caller gets a problem instead of an exception.
        reader.dropAll(Failure{1, "the object needs more memory than there is"});
    }
    // Runs after a failure as well, as it also completes the problem list.
    reader.finish();
    result = std::move(reader.object());
    if (bom) {
        result.problems.insert(result.problems.begin(),
                               {1, "The simulator does not load this object: a byte-order mark stands before \"xof \" (No plugin found that is capable of loading object)", ProblemSeverity::Error});
        std::stable_sort(result.problems.begin(), result.problems.end(),
                         [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
    }
    return result;
}

}  // namespace

// Begins with an empty prefix, so names are looked up as they stand in the file, and with no
// redirect followed yet.
ObjectFile readXObject(std::string_view bytes, const ReferencedFiles& files) { return readX(bytes, files, "", 0); }

// Answers from the start of a file: true or false when that settles it, and nothing when more
// bytes, or the whole file, would be needed.
std::optional<bool> looksLikeX(std::string_view firstBytes)
{
    if (firstBytes.substr(0, 3) == "\xEF\xBB\xBF")
        firstBytes.remove_prefix(3);
    const std::string_view magic = "xof ";
    // Compares only as many bytes as there are: "xo" fits the beginning of "xof " and leaves the
    // question open, while "xof " answers it.
    if (firstBytes.substr(0, std::min(firstBytes.size(), magic.size())) == magic.substr(0, std::min(firstBytes.size(), magic.size())))
        return firstBytes.size() >= magic.size() ? std::optional<bool>(true) : std::nullopt;
    if (firstBytes.empty())
        return std::nullopt;
    // A redirect is one line of printable text.
    if (std::none_of(firstBytes.begin(), firstBytes.end(), invalidPathCharacter))
        return std::nullopt;
    // A control character or one a path cannot hold rules out a redirect as well, so it can be
    // neither kind of file.
    return false;
}

}  // namespace morvel
