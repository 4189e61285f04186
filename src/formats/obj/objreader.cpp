#include "formats/obj/objreader.h"

#include "core/asciicase.h"
#include "core/error.h"
#include "core/textencoding.h"
#include "core/utf8.h"
#include "formats/obj/dotnetnumber.h"
#include "model/problemtext.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

namespace morvel {

namespace {

// ---- text ------------------------------------------------------------------------------------

bool startsWithIgnoringCase(std::string_view text, std::string_view lowerWord)
{
    return text.size() >= lowerWord.size() && containsIgnoringCase(text.substr(0, lowerWord.size()), lowerWord);
}

// .NET's char.IsWhiteSpace, which String.Trim takes away.
bool isDotNetWhiteSpace(char32_t c)
{
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The text without .NET white space at either end (String.Trim).
std::string_view trimWhite(std::string_view s)
{
    while (!s.empty()) {
        const auto [c, length] = utf8::codePointAt(s, 0);
        if (!isDotNetWhiteSpace(c))
            break;
        s.remove_prefix(length);
    }
    while (!s.empty()) {
        const auto last = static_cast<unsigned char>(s.back());
        if (last < 0x80) {
            if (!isDotNetWhiteSpace(last))
                break;
            s.remove_suffix(1);
            continue;
        }
        // The start of the last UTF-8 sequence.
        std::size_t start = s.size() - 1;
        while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80)
            --start;
        const auto [c, length] = utf8::codePointAt(s, start);
        if (start + length != s.size() || !isDotNetWhiteSpace(c))
            break;
        s.remove_suffix(length);
    }
    return s;
}

// The words of a line as the simulator cuts them: at spaces and tabs, each word trimmed of white
// space, empty ones left out. One at a time, so that a long line costs no memory.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}

    std::optional<std::string_view> next()
    {
        while (!rest_.empty()) {
            std::size_t end = 0;
            while (end < rest_.size() && rest_[end] != ' ' && rest_[end] != '\t')
                ++end;
            std::string_view word = rest_.substr(0, end);
            rest_.remove_prefix(end == rest_.size() ? end : end + 1);
            if (!word.empty() && (static_cast<unsigned char>(word.front()) >= 0x80 ||
                                  static_cast<unsigned char>(word.back()) >= 0x80 || word.front() <= ' ' ||
                                  word.back() <= ' '))
                word = trimWhite(word);
            if (!word.empty())
                return word;
        }
        return std::nullopt;
    }

private:
    std::string_view rest_;
};

// The command words, in the order of the simulator's enumerations (Enum.TryParse gives their
// positions; the names are matched in any letter case).
enum ObjCommand { ObjUnknown, V, VT, VN, VP, F, O, G, S, MtlLib, UseMtl };
constexpr std::string_view kObjCommands[] = {"Unknown", "V", "VT", "VN", "VP", "F", "O", "G", "S", "MtlLib", "UseMtl"};
enum MtlCommand { MtlUnknown, NewMtl, Ka, Kd, Ks, Ke, D, MapKa, MapKd, MapKe, Illum };
constexpr std::string_view kMtlCommands[] = {"Unknown", "NewMtl", "Ka",     "Kd",     "Ks",    "Ke",
                                             "D",       "Map_Ka", "Map_Kd", "Map_Ke", "Illum"};

// The exporter named in a comment; the simulator takes all three as left-handed.
enum class Exporter : std::uint8_t { Unknown, SketchUp, BlockBench, Blender };

// Windows' Path.IsPathRooted: a leading separator or a drive ("C:").
bool isRooted(std::string_view name)
{
    return (!name.empty() && (name[0] == '/' || name[0] == '\\')) || (name.size() >= 2 && name[1] == ':');
}

bool startsWithDriveLetter(std::string_view name)
{
    const char c = lowerAscii(name.empty() ? ' ' : name[0]);
    return name.size() >= 2 && name[1] == ':' && c >= 'a' && c <= 'z';
}

// Path.GetFileName on Windows: what follows the last separator or drive colon.
std::string_view fileNamePart(std::string_view name)
{
    const auto cut = name.find_last_of("/\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

// The characters .NET Framework refuses in a path, which makes the simulator's file look-up throw.
bool hasInvalidPathCharacters(std::string_view name)
{
    return std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == '"' || c == '<' || c == '>' || c == '|';
    });
}

// C#'s unchecked (byte) cast of a double, which the simulator's colours go through: the value
// cut towards zero to 32 bits, of which the low 8 are kept ((byte)(1.2 * 255) is 50, not 255).
int byteOf(double value)
{
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)) & 0xFFu);
}

// ---- limits ----------------------------------------------------------------------------------

// Positions, texture coordinates and normals the file may give (each); more could not all be
// used within the model's vertex limit.
constexpr std::size_t kMaxListEntries = kMaxObjectVertices * 2;
// Materials all libraries may define.
constexpr std::size_t kMaxMaterials = kMaxObjectMeshes;
// Bytes of material libraries one object may have read (a library named on many lines is read
// each time, as the simulator reads it).
constexpr std::size_t kMaxLibraryBytes = std::size_t{1} << 27;

// ---- vertices shared within a mesh -----------------------------------------------------------

// A corner's vertex in its mesh, by what makes it: its position and texture coordinate entries
// and the exporter rules in force. Open addressing; keys are never 0.
class VertexIndex {
public:
    // The index stored for key, or -1 after making room for it (then set()).
    int find(std::uint64_t key)
    {
        if ((used_ + 1) * 2 > keys_.size())
            grow();
        std::size_t slot = hash(key) & (keys_.size() - 1);
        while (keys_[slot] != 0) {
            if (keys_[slot] == key)
                return values_[slot];
            slot = (slot + 1) & (keys_.size() - 1);
        }
        pending_ = slot;
        return -1;
    }

    void set(std::uint64_t key, int value)
    {
        keys_[pending_] = key;
        values_[pending_] = value;
        ++used_;
    }

private:
    static std::size_t hash(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 20); }

    void grow()
    {
        std::vector<std::uint64_t> keys(std::max<std::size_t>(64, keys_.size() * 2), 0);
        std::vector<int> values(keys.size(), 0);
        for (std::size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] == 0)
                continue;
            std::size_t slot = hash(keys_[i]) & (keys.size() - 1);
            while (keys[slot] != 0)
                slot = (slot + 1) & (keys.size() - 1);
            keys[slot] = keys_[i];
            values[slot] = values_[i];
        }
        keys_ = std::move(keys);
        values_ = std::move(values);
    }

    std::vector<std::uint64_t> keys_;
    std::vector<int> values_;
    std::size_t used_ = 0;
    std::size_t pending_ = 0;
};

struct Material {
    ObjectColor color{255, 255, 255, 255};
    std::string textureName;  // as the library names it
    std::string texturePath;  // empty when not found
    int textureLine = 0;      // of the mtllib that read the library
};

// Where the simulator's parser throws: it then loads nothing of the object.
struct SimulatorGivesUp {};

// Where reading stops within the limits; what was read stays.
struct StopReading {};

class Reader {
public:
    explicit Reader(const ReferencedFiles& files) : files_(files) {}

    void read(std::string_view text)
    {
        try {
            forEachLine(text, [&](int number, std::string_view raw) {
                line_ = number;
                line(raw);
                return true;
            });
            endGroup();
            dropFarFaces();
        } catch (const SimulatorGivesUp&) {
            object_.meshes.clear();
        } catch (const StopReading&) {
            library_.clear();
            endGroup();
            dropFarFaces();
        }
        finish();
    }

    ObjectFile take() { return std::move(object_); }

private:
    // ---- problems ----------------------------------------------------------------------------

    // Where in the material library being read the problem lies; nothing outside one.
    std::string inLibrary() const
    {
        if (library_.empty())
            return {};
        return " (" + shown(library_) + ", line " + std::to_string(libraryLine_) + ")";
    }

    void problem(std::string message, ProblemSeverity severity = ProblemSeverity::Error)
    {
        listProblem(message + inLibrary(), severity);
    }

    void listProblem(std::string message, ProblemSeverity severity)
    {
        unlisted_.list(object_.problems, {line_, std::move(message), severity});
    }

    void warning(std::string message) { problem(std::move(message), ProblemSeverity::Warning); }

    // A warning whose text is only made while problems are still listed: a line of a million bad
    // corners costs no million messages.
    template <typename Message>
    void lazyWarning(Message&& message)
    {
        if (object_.problems.size() < kMaxListedProblems)
            warning(message());
        else
            ++unlisted_.warnings;
    }

    [[noreturn]] void giveUp(const std::string& reason)
    {
        listProblem(reason + inLibrary() +
                        "; the simulator stops reading here and loads none of the object (\"An unexpected error "
                        "occured whilst attempting to load the following object\")",
                    ProblemSeverity::Error);
        throw SimulatorGivesUp{};
    }

    [[noreturn]] void stop(const std::string& reason)
    {
        listProblem(reason + inLibrary() + "; the rest of it is left out", ProblemSeverity::Error);
        throw StopReading{};
    }

    // ---- lines -------------------------------------------------------------------------------

    void line(std::string_view raw)
    {
        const auto hash = raw.find('#');
        if (hash != std::string_view::npos) {
            comment(raw, hash);
            raw = raw.substr(0, hash);
        }
        Words words(raw);
        const auto first = words.next();
        if (!first)
            return;
        switch (dotnet::parseEnum(*first, kObjCommands)) {
        case V: position(words); break;
        case VT: textureCoordinate(words); break;
        case VN: normal(words); break;
        case VP: giveUp("Parameter space vertices (vp) are not supported by the simulator");
        case F: face(words); break;
        case O:
        case G: endGroup(); break;
        case S: break;  // smoothing groups: the simulator does nothing with them
        case MtlLib: materialLibrary(words); break;
        case UseMtl: useMaterial(words); break;
        default: warning("Unrecognised command " + shown(*first)); break;
        }
    }

    // A comment line names the exporter or the units of the positions that follow (the whole line
    // is looked at, as the simulator does, also before the "#").
    void comment(std::string_view raw, std::size_t hash)
    {
        if (containsIgnoringCase(raw, "sketchup"))
            exporter_ = Exporter::SketchUp;
        if (containsIgnoringCase(raw, "blockbench"))
            exporter_ = Exporter::BlockBench;
        if (containsIgnoringCase(raw, "blender"))
            exporter_ = Exporter::Blender;
        const auto equals = raw.find('=');
        if (equals == std::string_view::npos || !startsWithIgnoringCase(trimWhite(raw.substr(hash + 1)), "file units"))
            return;
        const std::string units = lowered(trimWhite(raw.substr(equals + 1)));
        if (units == "millimeters")
            scale_ = 0.001;
        else if (units == "centimeters")
            scale_ = 0.01;
        else if (units == "meters")
            scale_ = 1.0;
        else
            warning("Unrecognised units value " + shown(units));
    }

    // The next word, which the simulator takes without looking: when it is missing, the simulator
    // fails on it.
    std::string_view required(Words& words, const char* what)
    {
        const auto word = words.next();
        if (!word)
            giveUp(std::string(what));
        return *word;
    }

    double coordinate(std::string_view word, const char* invalid)
    {
        if (const auto value = dotnet::parseDouble(word))
            return *value;
        lazyWarning([invalid] { return std::string(invalid); });
        return 0;  // what a failed TryParse leaves
    }

    template <typename T>
    void roomInList(const std::vector<T>& list)
    {
        if (list.size() >= kMaxListEntries)
            stop("The object gives more than " + std::to_string(kMaxListEntries) +
                 " positions, texture coordinates or normals");
    }

    // Each number is read as its word comes, so that a bad one is listed before a missing one ends
    // the file, in the simulator's order.
    double nextCoordinate(Words& words, const char* missing, const char* invalid)
    {
        return coordinate(required(words, missing), invalid);
    }

    void position(Words& words)
    {
        roomInList(positions_);
        const char* missing = "A vertex (v) needs three coordinates";
        const double x = nextCoordinate(words, missing, "Invalid X co-ordinate in Vertex");
        const double y = nextCoordinate(words, missing, "Invalid Y co-ordinate in Vertex");
        const double z = nextCoordinate(words, missing, "Invalid Z co-ordinate in Vertex");
        positions_.push_back({x * scale_, y * scale_, z * scale_});
    }

    void textureCoordinate(Words& words)
    {
        roomInList(coordinates_);
        const char* missing = "Texture coordinates (vt) need two numbers";
        const double u = nextCoordinate(words, missing, "Invalid X co-ordinate in Texture Co-ordinates");
        const double v = nextCoordinate(words, missing, "Invalid X co-ordinate in Texture Co-Ordinates");
        coordinates_.push_back({u, v});
    }

    void normal(Words& words)
    {
        roomInList(normals_);
        const char* missing = "A normal (vn) needs three coordinates";
        const double x = nextCoordinate(words, missing, "Invalid X co-ordinate in Vertex Normal");
        const double y = nextCoordinate(words, missing, "Invalid Y co-ordinate in Vertex Normal");
        const double z = nextCoordinate(words, missing, "Invalid Z co-ordinate in Vertex Normal");
        normals_.push_back({x, y, z});
    }

    // An index as the simulator resolves it: 1-based, or counted back from the end when negative.
    static long long resolved(int index, std::size_t count)
    {
        return index < 0 ? static_cast<long long>(count) + 1 + index : index;
    }

    struct Corner {
        int position = 0;    // 0-based, into positions_
        int coordinate = -1;  // 0-based into coordinates_, -1 for none
    };

    void face(Words& words)
    {
        corners_.clear();
        cornerNormals_.clear();
        const bool leftHanded = exporter_ != Exporter::Unknown;
        int number = 0;
        while (const auto word = words.next()) {
            ++number;
            std::string_view parts[3];
            std::size_t partCount = 0;
            for (std::size_t start = 0;;) {
                const auto slash = word->find('/', start);
                if (partCount < 3)
                    parts[partCount] = word->substr(start, slash == std::string_view::npos ? std::string_view::npos
                                                                                           : slash - start);
                ++partCount;
                if (slash == std::string_view::npos)
                    break;
                start = slash + 1;
            }
            const auto which = [number] { return " in Face " + std::to_string(number); };
            const auto index = dotnet::parseInt(parts[0]);
            if (!index) {
                lazyWarning([&] { return "Invalid Vertex index" + which(); });
                continue;
            }
            const long long v = resolved(*index, positions_.size());
            if (v > static_cast<long long>(positions_.size())) {
                lazyWarning([&] {
                    return "Vertex index " + std::to_string(*index) +
                           " was greater than the available number of vertices" + which();
                });
                continue;
            }
            if (v < 1)
                giveUp("Vertex index " + std::to_string(*index) + which() + " refers to no vertex");
            Corner corner;
            corner.position = static_cast<int>(v - 1);
            // Corners without texture coordinates add two empty normals, the simulator's own slip:
            // in a face that mixes such corners with ones that name normals, the normals shift.
            if (partCount <= 1) {
                cornerNormals_.emplace_back();
            } else if (const auto t = dotnet::parseInt(parts[1])) {
                const long long vt = resolved(*t, coordinates_.size());
                if (vt > static_cast<long long>(coordinates_.size()))
                    lazyWarning([&] {
                        return "Texture Co-ordinate index " + std::to_string(vt) +
                               " was greater than the available number of texture co-ordinates" + which();
                    });
                else if (vt < 1)
                    giveUp("Texture Co-ordinate index " + std::to_string(*t) + which() +
                           " refers to no texture co-ordinate");
                else
                    corner.coordinate = static_cast<int>(vt - 1);
            } else if (!parts[1].empty()) {
                lazyWarning([&] { return "Invalid Texture Co-ordinate index" + which(); });
            }
            if (partCount <= 2) {
                cornerNormals_.emplace_back();
            } else if (const auto n = dotnet::parseInt(parts[2])) {
                const long long vn = resolved(*n, normals_.size());
                if (vn > static_cast<long long>(normals_.size())) {
                    lazyWarning([&] {
                        return "Vertex Normal index " + std::to_string(vn) +
                               " was greater than the available number of normals" + which();
                    });
                    cornerNormals_.emplace_back();
                } else if (vn < 1) {
                    giveUp("Vertex Normal index " + std::to_string(*n) + which() + " refers to no normal");
                } else {
                    cornerNormals_.push_back(normals_[static_cast<std::size_t>(vn - 1)]);
                }
            } else {
                if (!parts[2].empty())
                    lazyWarning([&] { return "Invalid Vertex Normal index" + which(); });
                cornerNormals_.emplace_back();
            }
            corners_.push_back(corner);
            if (corners_.size() > kMaxObjectFaceCorners)
                break;
        }
        // The simulator makes a vertex of every corner and numbers them in 16 bits across the
        // whole object: past 65536 the numbers wrap and faces land on the wrong vertices.
        if (simulatorVertices_ <= 65536 && simulatorVertices_ + corners_.size() > 65536)
            problem("The object has more than 65536 face corners; the simulator numbers them in 16 bits and draws this "
                    "face and the ones after it on the wrong vertices");
        simulatorVertices_ += corners_.size();
        addFace(leftHanded);
    }

    void addFace(bool leftHanded)
    {
        if (full_)
            return;
        OpenMesh& open = meshFor(material_);
        ObjectMesh& mesh = object_.meshes[open.mesh];
        std::size_t newVertices = 0;
        keys_.clear();
        for (const Corner& c : corners_) {
            const std::uint64_t key = (static_cast<std::uint64_t>(c.position) + 1) |
                                      (static_cast<std::uint64_t>(c.coordinate + 1) << 30) |
                                      (static_cast<std::uint64_t>(exporter_) << 60);
            keys_.push_back(key);
        }
        // Room first, so that a face is either kept whole or not at all (counted exactly only near
        // the limit; a vertex repeated within the face may count twice).
        if (vertexCount_ + corners_.size() > kMaxObjectVertices)
            for (const std::uint64_t key : keys_)
                if (open.vertices.find(key) < 0)
                    ++newVertices;
        if (vertexCount_ + newVertices > kMaxObjectVertices || cornerCount_ + corners_.size() > kMaxObjectFaceCorners) {
            problem("The object is too large (more than " + std::to_string(kMaxObjectVertices) + " vertices or " +
                    std::to_string(kMaxObjectFaceCorners) + " face corners); the rest of its geometry is left out");
            full_ = true;
            return;
        }
        ObjectFace f;
        f.line = line_;
        f.indices.reserve(corners_.size());
        f.normals.reserve(corners_.size());
        for (std::size_t k = 0; k < corners_.size(); ++k) {
            int index = open.vertices.find(keys_[k]);
            if (index < 0) {
                index = static_cast<int>(mesh.vertices.size());
                open.vertices.set(keys_[k], index);
                Point3 p = positions_[static_cast<std::size_t>(corners_[k].position)];
                if (leftHanded)
                    p.x = -p.x;
                mesh.vertices.push_back(p);
                std::optional<TextureCoord> coord;
                if (corners_[k].coordinate >= 0) {
                    coord = coordinates_[static_cast<std::size_t>(corners_[k].coordinate)];
                    if (exporter_ == Exporter::SketchUp)
                        coord->u = -coord->u;
                    if (leftHanded)
                        coord->v = -coord->v;
                }
                mesh.texCoords.push_back(coord);
                ++vertexCount_;
            }
            f.indices.push_back(index);
            f.normals.push_back(cornerNormals_[k]);
        }
        if (leftHanded) {
            std::reverse(f.indices.begin(), f.indices.end());
            std::reverse(f.normals.begin(), f.normals.end());
        }
        cornerCount_ += f.indices.size();
        mesh.faces.push_back(std::move(f));
    }

    // ---- groups and meshes -------------------------------------------------------------------

    struct OpenMesh {
        int material = -1;  // -1: the simulator's default, white and untextured
        std::size_t mesh = 0;
        VertexIndex vertices;
    };

    OpenMesh& meshFor(int material)
    {
        for (OpenMesh& open : group_)
            if (open.material == material)
                return open;
        if (object_.meshes.size() >= kMaxObjectMeshes)
            stop("The object has more than " + std::to_string(kMaxObjectMeshes) + " meshes");
        ObjectMesh mesh;
        mesh.line = line_;
        object_.meshes.push_back(std::move(mesh));
        group_.push_back({material, object_.meshes.size() - 1, {}});
        return group_.back();
    }

    // The simulator's mesh builder is applied: its faces take their materials as they stand now.
    void endGroup()
    {
        for (const OpenMesh& open : group_) {
            ObjectMesh& mesh = object_.meshes[open.mesh];
            const Material plain;
            const Material& m = open.material >= 0 ? materials_[static_cast<std::size_t>(open.material)] : plain;
            for (ObjectFace& f : mesh.faces)
                f.color = m.color;
            mesh.textureName = m.textureName;
            mesh.texturePath = m.texturePath;
            mesh.textureLine = m.textureLine;
        }
        group_.clear();
    }

    // ---- materials ---------------------------------------------------------------------------

    void materialLibrary(Words& words)
    {
        const std::string_view name = required(words, "mtllib names no material library");
        if (startsWithDriveLetter(name))
            giveUp("The material library " + shown(name) + " is named with a drive");
        if (hasInvalidPathCharacters(name))
            giveUp("The material library's name " + shown(name) + " holds characters no file name may hold");
        if (const auto more = words.next())
            warning("Only the first material library on the line is read, as in the simulator: " + shown(*more) +
                    " is left out (a name with spaces is cut at the first one)");
        libraryNames_.push_back(std::string(name));
        const auto path = files_.find(name);
        if (!path) {
            // The simulator passes over it without a word; its materials are then all missing.
            problem("The material library " + shown(name) + " was not found");
            return;
        }
        auto cached = libraryTexts_.find(*path);
        if (cached == libraryTexts_.end()) {
            std::string text;
            try {
                text = decodeText(files_.read(*path));
            } catch (const Error& e) {
                problem("The material library " + shown(name) + " could not be read: " + e.what());
                return;
            }
            cached = libraryTexts_.emplace(*path, std::move(text)).first;
        }
        if (cached->second.size() > libraryBudget_)
            stop("The object reads more than " + std::to_string(kMaxLibraryBytes >> 20) + " MB of material libraries");
        libraryBudget_ -= cached->second.size();
        librariesRead_ = true;
        readLibrary(cached->second, name);
    }

    void readLibrary(std::string_view text, std::string_view name)
    {
        library_ = std::string(name);
        const auto cut = name.find_last_of("/\\");
        const std::string folder(cut == std::string_view::npos ? std::string_view{} : name.substr(0, cut + 1));
        int current = -1;
        std::string currentKey;
        forEachLine(text, [&](int number, std::string_view raw) {
            libraryLine_ = number;
            Words words(raw.substr(0, raw.find('#')));
            if (const auto first = words.next())
                libraryCommand(dotnet::parseEnum(*first, kMtlCommands), *first, words, folder, current, currentKey);
            return true;
        });
        library_.clear();
    }

    void libraryCommand(int command, std::string_view first, Words& words, const std::string& folder, int& current,
                        std::string& currentKey)
    {
        // Where the simulator then looks the material up by the name of none.
        const auto needMaterial = [&](const char* what) {
            if (current < 0)
                giveUp(std::string(what) + " comes before any newmtl");
        };
        switch (command) {
        case NewMtl: {
            currentKey = lowered(required(words, "newmtl names no material"));
            const auto known = materialIds_.find(currentKey);
            if (known != materialIds_.end()) {
                warning("Material " + shown(currentKey) + " has been defined twice.");
                current = known->second;
                break;
            }
            if (materials_.size() >= kMaxMaterials)
                stop("The material libraries define more than " + std::to_string(kMaxMaterials) + " materials");
            current = static_cast<int>(materials_.size());
            materials_.emplace_back();
            materialIds_.emplace(currentKey, current);
            break;
        }
        case Kd: {
            double rgb[3] = {1, 1, 1};
            const char* names[3] = {"R", "G", "B"};
            for (int i = 0; i < 3; ++i) {
                if (const auto word = words.next()) {
                    const auto value = dotnet::parseDouble(*word);
                    if (!value)
                        warning(std::string("Invalid Ambient Color ") + names[i] + " in Material Definition for " +
                                shown(currentKey));
                    rgb[i] = value.value_or(0);
                }
            }
            needMaterial("Kd");
            materials_[static_cast<std::size_t>(current)].color = {byteOf(rgb[0] * 255), byteOf(rgb[1] * 255),
                                                                   byteOf(rgb[2] * 255), 255};
            break;
        }
        case D: {
            double alpha = 1;
            if (const auto word = words.next()) {
                const auto value = dotnet::parseDouble(*word);
                if (!value)
                    warning("Invalid Alpha in Material Definition for " + shown(currentKey));
                alpha = value.value_or(0);
            }
            needMaterial("d");
            materials_[static_cast<std::size_t>(current)].color.a = byteOf(alpha * 255);
            break;
        }
        case MapKa:
        case MapKd: {
            // The picture is the last word (the command itself when it stands alone).
            std::string_view picture = first;
            while (const auto word = words.next())
                picture = *word;
            if (isRooted(picture)) {
                warning("Encountered rooted path for " + shown(currentKey));
                picture = fileNamePart(picture);
            }
            if (picture.empty())
                giveUp("The picture's name is empty");
            if (hasInvalidPathCharacters(picture))
                giveUp("The picture's name " + shown(picture) + " holds characters no file name may hold");
            const auto path = files_.find(folder + std::string(picture));
            if (!path) {
                problem("Material texture file " + shown(picture) + " was not found.");
                break;
            }
            needMaterial(command == MapKd ? "map_Kd" : "map_Ka");
            Material& m = materials_[static_cast<std::size_t>(current)];
            m.textureName = folder + std::string(picture);
            m.texturePath = *path;
            m.textureLine = line_;
            break;
        }
        default:  // Ka, Ks, Ke, map_Ke, illum and anything else: the simulator does nothing with them
            break;
        }
    }

    void useMaterial(Words& words)
    {
        const std::string_view name = required(words, "usemtl names no material");
        const auto known = materialIds_.find(lowered(name));
        if (known != materialIds_.end()) {
            material_ = known->second;
            return;
        }
        material_ = -1;
        std::string where;
        if (librariesRead_) {
            where = " It is not defined in ";
            for (std::size_t i = 0; i < libraryNames_.size(); ++i)
                where += (i > 0 ? ", " : "") + shown(libraryNames_[i]);
            where += '.';
        } else if (!libraryNames_.empty()) {
            where = " Its material library " + shown(libraryNames_.front()) + " was not found.";
        } else {
            where = " No material library (mtllib) comes before it.";
        }
        problem("Material " + shown(name) + " was not found." + where);
    }

    // ---- the end -----------------------------------------------------------------------------

    void dropFarFaces()
    {
        morvel::dropFarFaces(object_.meshes, [&](int line, std::string message) {
            line_ = line;
            problem(std::move(message));
        });
        for (ObjectMesh& m : object_.meshes)
            for (auto& coord : m.texCoords)
                if (coord && (!std::isfinite(coord->u) || !std::isfinite(coord->v)))
                    coord = TextureCoord{};
    }

    void finish()
    {
        unlisted_.close(object_.problems);
    }

    const ReferencedFiles& files_;
    ObjectFile object_;
    int line_ = 0;
    std::string library_;  // the material library being read, for its problems
    int libraryLine_ = 0;

    Exporter exporter_ = Exporter::Unknown;
    double scale_ = 1.0;
    std::vector<Point3> positions_;
    std::vector<TextureCoord> coordinates_;
    std::vector<Point3> normals_;

    std::vector<Corner> corners_;        // of the face being read
    std::vector<Point3> cornerNormals_;  // as the simulator lists them
    std::vector<std::uint64_t> keys_;
    std::vector<OpenMesh> group_;

    std::vector<Material> materials_;
    std::unordered_map<std::string, int> materialIds_;  // by lower-case name
    int material_ = -1;
    std::vector<std::string> libraryNames_;
    bool librariesRead_ = false;
    std::unordered_map<std::string, std::string> libraryTexts_;  // by path, decoded
    std::size_t libraryBudget_ = kMaxLibraryBytes;

    std::size_t simulatorVertices_ = 0;  // one a corner, as the simulator makes them
    std::size_t vertexCount_ = 0;
    std::size_t cornerCount_ = 0;
    bool full_ = false;
    UnlistedProblems unlisted_;
};

}  // namespace

ObjectFile readObjObject(std::string_view bytes, const ReferencedFiles& files)
{
    const std::string text = decodeText(bytes);
    Reader reader(files);
    reader.read(text);
    return reader.take();
}

std::optional<bool> looksLikeObj(std::string_view firstBytes)
{
    const auto startsWith = [&](std::string_view magic) { return firstBytes.starts_with(magic); };
    if (startsWith("\x89PNG") || startsWith("\xFF\xD8\xFF") || startsWith("GIF8") || startsWith("DDS ") ||
        startsWith("xof "))
        return false;
    // "BM" and a header whose reserved bytes are zero: a text file does not hold those.
    if (firstBytes.size() >= 14 && startsWith("BM") && firstBytes.substr(6, 4) == std::string_view("\0\0\0\0", 4))
        return false;
    const TextEncoding encoding = detectTextEncoding(firstBytes);
    const bool wide = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
                      encoding == TextEncoding::Utf32Le || encoding == TextEncoding::Utf32Be;
    if (!wide && firstBytes.find('\0') != std::string_view::npos)
        return false;
    const std::string text = decodeText(firstBytes);
    const std::vector<std::string_view> lines = splitLines(text);
    const bool lastIsWhole = !text.empty() && (text.back() == '\n' || text.back() == '\r');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view raw = lines[i];
        Words words(raw.substr(0, raw.find('#')));
        const auto first = words.next();
        if (!first)
            continue;
        // The first bytes may end within this word.
        const auto after = static_cast<std::size_t>(first->data() - raw.data()) + first->size();
        if (i + 1 == lines.size() && !lastIsWhole && after >= raw.size())
            return std::nullopt;
        const std::string command = lowered(*first);
        static constexpr std::string_view kCommands[] = {"v", "vt", "vn", "vp", "f", "o", "g",
                                                         "s", "l",  "p",  "mtllib", "usemtl"};
        if (std::find(std::begin(kCommands), std::end(kCommands), command) != std::end(kCommands))
            return true;
        if (command.starts_with("[meshbuilder]") || command.starts_with("createmeshbuilder") ||
            command.starts_with("meshbuilder"))
            return false;
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace morvel
