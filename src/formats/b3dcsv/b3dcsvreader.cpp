#include "formats/b3dcsv/b3dcsvreader.h"

#include "core/asciicase.h"
#include "core/textencoding.h"
#include "core/textfile.h"
#include "core/utf8.h"
#include "model/loosenumber.h"
#include "model/meshbuilder.h"
#include "model/problemtext.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace morvel {

namespace {

// A line that names a picture keeps its "//" (a doubled separator in a path, not a comment).
bool namesAPicture(std::string_view line)
{
    for (const std::string_view kind : {".bmp", ".gif", ".jpg", ".jpeg", ".png"})
        if (containsIgnoringCase(line, kind))
            return true;
    return false;
}

// The vector at length 1; the zero vector and vectors that cannot be measured give (0, 0, 0).
Point3 normalized(const Point3& a)
{
    const double length = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
    if (length == 0 || !std::isfinite(length))
        return a.x == 0 && a.y == 0 && a.z == 0 ? a : Point3{};
    const double inverse = 1 / length;
    return {a.x * inverse, a.y * inverse, a.z * inverse};
}

// Arguments one line may have; a face's corners are the most any command takes.
constexpr std::size_t kMaxArguments = kMaxObjectFaceCorners + 1;

// A line of the file apart from what it does: its command as written and its arguments, white
// space around each taken away and empty arguments at the end left out.
struct ObjectLine {
    int number = 0;
    std::string_view command;  // empty with no arguments on a blank line
    std::vector<std::string_view> arguments;
    // B3D: the command was followed by a comma, not a space ("Rotate,,1,30"); the command's own
    // place then stands as an empty first argument.
    bool commaAfterCommand = false;
    bool tooManyArguments = false;  // more than kMaxArguments; the rest are left out
};

// Cuts the text of a line (comments already taken out) into command and arguments:
//   B3D: Command arg1, arg2, ...   (the command ends at the first space)
//   CSV: Command, arg1, arg2, ...
// Empty arguments are only kept when a non-empty one follows, so that a line of nothing but
// commas costs no memory.
void splitLine(std::string_view text, bool b3d, ObjectLine& out)
{
    out.command = {};
    out.arguments.clear();
    out.commaAfterCommand = false;
    out.tooManyArguments = false;
    std::vector<std::string_view>& fields = out.arguments;
    std::size_t pendingEmpty = 0;
    bool first = true;
    for (std::size_t start = 0;;) {
        const auto comma = text.find(',', start);
        const std::string_view field =
            trimSpace(text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (field.empty() && !first) {
            ++pendingEmpty;
        } else if (fields.size() + pendingEmpty + 1 > kMaxArguments) {
            out.tooManyArguments = true;
            break;
        } else {
            fields.insert(fields.end(), pendingEmpty, std::string_view{});
            pendingEmpty = 0;
            fields.push_back(field);
        }
        first = false;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    if (fields.empty())
        return;
    if (!b3d) {
        out.command = fields.front();
        fields.erase(fields.begin());
        return;
    }
    const auto space = fields.front().find(' ');
    if (space != std::string_view::npos) {
        out.command = trimSpace(fields.front().substr(0, space));
        fields.front() = trimSpace(fields.front().substr(space + 1));
    } else {
        out.command = fields.front();
        fields.front() = {};
        out.commaAfterCommand = fields.size() > 1;
        if (!out.commaAfterCommand)
            fields.clear();
    }
}

class Reader;

// One row per command: its name in B3D files and in CSV files (the same where both formats share
// it), and what carries it out, with the handler's flag (two-sided, all meshes).
struct Command {
    std::string_view b3d;  // "[MeshBuilder]" and "[Texture]" with their brackets, as shown
    std::string_view csv;
    void (Reader::*run)(bool);
    bool flag = false;
};

// The row of a command name, in any letter case and with or without brackets; null when none.
const Command* findCommand(std::string_view name);

std::string_view withoutBrackets(std::string_view name)
{
    while (!name.empty() && name.front() == '[')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ']')
        name.remove_suffix(1);
    return trimSpace(name);
}

class Reader {
    friend const Command* findCommand(std::string_view name);

public:
    Reader(const ReferencedFiles& files, ObjectSyntax syntax) : files_(files), b3d_(syntax == ObjectSyntax::B3d) {}

    // Line by line as splitLines() cuts them, without holding them all.
    void read(std::string_view text)
    {
        if (build_.stopped())
            return;
        forEachLine(text, [&](int number, std::string_view raw) {
            line(number, raw);
            return !build_.stopped();
        });
    }

    ObjectFile take() { return build_.finish(); }

private:
    // ---- lines -------------------------------------------------------------------------------

    void line(int number, std::string_view raw)
    {
        build_.setLine(number);
        if (!spend(1))
            return;
        split_.number = number;
        splitLine(withoutComments(raw), b3d_, split_);
        if (split_.command.empty() && split_.arguments.empty())
            return;
        fields_ = std::span<const std::string_view>(split_.arguments);
        if (split_.tooManyArguments)
            problem("More than " + std::to_string(kMaxArguments) + " arguments; the rest of the line is left out");
        carryOut(split_);
    }

    void carryOut(const ObjectLine& line)
    {
        const Command* command = findCommand(line.command);
        const bool sameName = command && command->b3d == command->csv;
        const bool b3dName = command && sameAsciiIgnoringCase(withoutBrackets(line.command), withoutBrackets(command->b3d));
        if (b3d_ && line.commaAfterCommand && !(command && (b3dName || sameName))) {
            // Only a B3D command may stand before a comma: anything else is not a command line.
            problem("Invalid syntax");
            fields_ = {};
        }
        if (!command) {
            unknownCommand(line);
            return;
        }
        const std::string_view written = b3dName ? command->b3d : command->csv;
        if (!sameName && b3dName != b3d_) {
            warning(std::string(written) + " is not a supported command - did you mean " +
                    std::string(b3d_ ? command->b3d : command->csv) + "?");
        }
        name_ = withoutBrackets(written);
        (this->*command->run)(command->flag);
    }

    // The simulator passes over a command it does not know; it is worth a warning, as it is most
    // often a misspelling or a line in the other format's syntax.
    void unknownCommand(const ObjectLine& line)
    {
        const auto space = line.command.find(' ');
        if (!b3d_ && space != std::string_view::npos) {
            if (const Command* meant = findCommand(line.command.substr(0, space))) {
                warning("The command " + shown(line.command) + " is not supported - in a CSV file a comma follows " +
                        std::string(meant->csv) + ", and the line is passed over");
                return;
            }
        }
        warning("The command " + shown(line.command) + " is not supported");
    }

    // The line without its comments: from ";" on, from "//" on (unless the line names a picture),
    // and between "/*" and "*/", which may span lines.
    std::string_view withoutComments(std::string_view raw)
    {
        const auto semicolon = raw.find(';');
        if (semicolon != std::string_view::npos)
            raw = raw.substr(0, semicolon);
        const auto slashes = raw.find("//");
        if (slashes != std::string_view::npos && !namesAPicture(raw))
            raw = raw.substr(0, slashes);
        if (!inBlockComment_ && raw.find("/*") == std::string_view::npos)
            return raw;
        uncommented_.clear();
        std::size_t i = 0;
        while (i < raw.size()) {
            if (inBlockComment_) {
                const auto close = raw.find("*/", i);
                if (close == std::string_view::npos)
                    return uncommented_;
                inBlockComment_ = false;
                i = close + 2;
            } else {
                const auto open = raw.find("/*", i);
                uncommented_.append(raw.substr(i, open == std::string_view::npos ? std::string_view::npos : open - i));
                if (open == std::string_view::npos)
                    break;
                uncommented_ += ' ';
                inBlockComment_ = true;
                i = open + 2;
            }
        }
        return uncommented_;
    }

    // ---- problems and arguments --------------------------------------------------------------

    void problem(std::string message, ProblemSeverity severity = ProblemSeverity::Error)
    {
        build_.problem(std::move(message), severity);
    }

    void warning(std::string message) { problem(std::move(message), ProblemSeverity::Warning); }

    std::string name() const { return std::string(name_); }

    void atMost(std::size_t count)
    {
        if (fields_.size() > count)
            warning("At most " + std::to_string(count) + " arguments are expected in " + name());
    }

    bool given(std::size_t i) const { return i < fields_.size() && !fields_[i].empty(); }

    // Argument i as a number: fallback when it is empty or missing, onInvalid (with a problem)
    // when it cannot be read.
    double number(std::size_t i, std::string_view what, double fallback, double onInvalid)
    {
        if (!given(i))
            return fallback;
        if (const auto value = parseLooseDouble(fields_[i]))
            return *value;
        problem("Invalid argument " + std::string(what) + " in " + name());
        return onInvalid;
    }

    int integer(std::size_t i, std::string_view what, int fallback, int onInvalid)
    {
        if (!given(i))
            return fallback;
        if (const auto value = parseLooseInt(fields_[i]))
            return *value;
        problem("Invalid argument " + std::string(what) + " in " + name());
        return onInvalid;
    }

    int colorValue(std::size_t i, std::string_view what, int fallback, int onInvalid)
    {
        if (!given(i))
            return fallback;
        if (const auto value = parseLooseByte(fields_[i]))
            return *value;
        problem("Invalid value for " + std::string(what) + " in " + name());
        return onInvalid;
    }

    bool spend(std::size_t n) { return build_.spend(n); }

    // ---- meshes ------------------------------------------------------------------------------

    ObjectMesh& mesh() { return build_.mesh(); }

    void meshBuilder(bool)
    {
        atMostNone();
        if (!build_.startMesh())
            return;
        sawMeshBuilder_ = true;
        face2Keys_.clear();
        lightMap_ = false;
    }

    // Translate and Scale without any argument do nothing, with a warning.
    bool noArguments()
    {
        if (!fields_.empty())
            return false;
        warning("No arguments were supplied for " + name());
        return true;
    }

    void atMostNone()
    {
        if (!fields_.empty())
            warning("0 arguments are expected in " + name());
    }

    // ---- geometry ----------------------------------------------------------------------------

    // Vertices before any "[MeshBuilder]" go into a first mesh of their own.
    void warnWithoutMeshBuilder()
    {
        if (!sawMeshBuilder_)
            warning("Attempted to add a vertex without first creating a MeshBuilder - This may produce unexpected results");
    }

    void vertex(bool)
    {
        warnWithoutMeshBuilder();
        atMost(6);
        const Point3 p{number(0, "vX", 0, 0), number(1, "vY", 0, 0), number(2, "vZ", 0, 0)};
        const Point3 n{number(3, "nX", 0, 0), number(4, "nY", 0, 0), number(5, "nZ", 0, 0)};
        mesh();
        if (build_.roomFor(1, 0))
            build_.addVertex(p, normalized(n));
    }

    void face(bool twoSided)
    {
        ObjectMesh& m = mesh();
        if (fields_.size() < 3) {
            problem("At least 3 arguments are required in " + name());
            return;
        }
        std::vector<int> indices;
        indices.reserve(fields_.size());
        for (std::size_t j = 0; j < fields_.size(); ++j) {
            std::optional<int> index;
            if (j == 0 && fields_[j].empty())
                index = 0;  // "Face ,1,2,3" is read as "Face 0,1,2,3"
            else
                index = parseLooseInt(fields_[j]);
            const auto which = [j] { return "v" + std::to_string(j); };
            if (!index) {
                problem(which() + " is invalid in " + name());
                // The simulator keeps the face, with vertex 0 in the places it could not read.
                if (m.vertices.empty())
                    return;
                indices.resize(fields_.size(), 0);
                break;
            }
            if (*index < 0 || static_cast<std::size_t>(*index) >= m.vertices.size()) {
                problem(which() + " references a non-existing vertex in " + name());
                return;
            }
            if (*index > 65535) {
                problem(which() + " indexes a vertex above 65535 which is not currently supported in " + name());
                return;
            }
            indices.push_back(*index);
        }
        if (twoSided) {
            // A two-sided face over the same vertices as an earlier one is left out, as the
            // simulator does: both would fight over the same pixels.
            std::vector<int> sorted = indices;
            std::sort(sorted.begin(), sorted.end());
            std::string key(reinterpret_cast<const char*>(sorted.data()), sorted.size() * sizeof(int));
            if (!face2Keys_.insert(std::move(key)).second)
                return;
        }
        if (!build_.roomFor(0, indices.size()))
            return;
        build_.addFace(std::move(indices), twoSided);
    }

    void cube(bool)
    {
        warnWithoutMeshBuilder();
        atMost(3);
        if (fields_.empty())
            warning("No arguments were supplied for " + name());
        const double x = number(0, "HalfWidth", 0, 1);
        const double y = number(1, "HalfHeight", x, 1);
        const double z = number(2, "HalfDepth", x, 1);
        build_.cube(x, y, z);
    }

    void cylinder(bool)
    {
        warnWithoutMeshBuilder();
        atMost(4);
        int n = integer(0, "n", 8, 8);
        if (n < 2) {
            problem("n is expected to be at least 2 in " + name());
            n = 8;
        }
        if (n > kMaxCylinderSides) {
            problem("n is expected to be at most " + std::to_string(kMaxCylinderSides) + " in " + name() +
                    "; the cylinder is left out");
            return;
        }
        const double upper = number(1, "UpperRadius", 0, 1);
        const double lower = number(2, "LowerRadius", 0, 1);
        const double height = number(3, "Height", 1, 1);
        build_.cylinder(n, upper, lower, height);
    }

    // ---- transformations ---------------------------------------------------------------------

    void translate(bool all)
    {
        atMost(3);
        if (noArguments())
            return;
        build_.translate(all, {number(0, "X", 0, 0), number(1, "Y", 0, 0), number(2, "Z", 0, 0)});
    }

    void scale(bool all)
    {
        atMost(3);
        if (noArguments())
            return;
        std::array<double, 3> s{};
        const std::array<std::string_view, 3> names{"X", "Y", "Z"};
        for (std::size_t i = 0; i < 3; ++i) {
            // The simulator reads a factor left out as zero and complains; it is mended to 1.
            s[i] = number(i, names[i], 0, 1);
            if (s[i] == 0) {
                problem(std::string(names[i]) + " is required to be different to zero in " + name());
                s[i] = 1;
            }
        }
        build_.scale(all, {s[0], s[1], s[2]});
    }

    void rotate(bool all)
    {
        atMost(4);
        const Point3 axis{number(0, "X", 0, 0), number(1, "Y", 0, 0), number(2, "Z", 0, 0)};
        const double degrees = number(3, "Angle", 0, 0);
        if (std::fabs(axis.x) > 1 || std::fabs(axis.y) > 1 || std::fabs(axis.z) > 1)
            warning("Potentially incorrect rotational direction vector in " + name() +
                    " - Angle should be the last argument");
        build_.rotate(all, axis, degrees);
    }

    void shear(bool all)
    {
        atMost(7);
        const Point3 d{number(0, "dX", 0, 0), number(1, "dY", 0, 0), number(2, "dZ", 0, 0)};
        const Point3 s{number(3, "sX", 0, 0), number(4, "sY", 0, 0), number(5, "sZ", 0, 0)};
        const double r = number(6, "Ratio", 0, 0);
        build_.shear(all, d, s, r);
    }

    void mirror(bool all)
    {
        atMost(6);
        const std::array<std::string_view, 6> names{"vX", "vY", "vZ", "nX", "nY", "nZ"};
        std::array<bool, 6> flips{};
        for (std::size_t i = 0; i < 6; ++i)
            flips[i] = number(i, names[i], 0, 0) != 0;
        if (fields_.size() < 4)
            std::copy_n(flips.begin(), 3, flips.begin() + 3);
        build_.mirror(all, flips);
    }

    // ---- materials ---------------------------------------------------------------------------

    void color(bool all)
    {
        atMost(4);
        const ObjectColor c{colorValue(0, "Red", 0, 0), colorValue(1, "Green", 0, 0), colorValue(2, "Blue", 0, 0),
                         colorValue(3, "Alpha", 255, 255)};
        build_.setColor(all, c);
    }

    void emissiveColor(bool all)
    {
        atMost(3);
        const ObjectColor c{colorValue(0, "Red", 0, 0), colorValue(1, "Green", 0, 0), colorValue(2, "Blue", 0, 0), 255};
        build_.setEmissiveColor(all, c);
    }

    void transparent(bool)
    {
        atMost(3);
        ObjectMesh& m = mesh();
        if (fields_.empty()) {
            warning("No color was specified in " + name() + " - This may produce unexpected results.");
            if (lastTransparent_) {
                m.transparent = lastTransparent_;  // the older simulators take the last one given
                return;
            }
        }
        const ObjectColor c{colorValue(0, "Red", 0, 0), colorValue(1, "Green", 0, 0), colorValue(2, "Blue", 0, 0), 255};
        m.transparent = c;
        lastTransparent_ = c;
    }

    void blendMode(bool)
    {
        atMost(3);
        BlendMode mode = BlendMode::Normal;
        if (given(0)) {
            const std::string value = lowered(fields_[0]);
            if (value == "additive" || value == "glow")
                mode = BlendMode::Additive;
            else if (value != "normal")
                problem("The given BlendMode is not supported in " + name());
        }
        const double half = number(1, "GlowHalfDistance", 0, 0);
        GlowAttenuation attenuation = GlowAttenuation::DivideExponent4;
        if (given(2)) {
            const std::string value = lowered(fields_[2]);
            if (value == "divideexponent2")
                attenuation = GlowAttenuation::DivideExponent2;
            else if (value != "divideexponent4")
                problem("The given GlowAttenuationMode is not supported in " + name());
        }
        ObjectMesh& m = mesh();
        m.blendMode = mode;
        // The simulator keeps whole metres from 1 to 4096; nothing at or below 0.
        m.glowHalfDistance = half > 0 ? int(std::clamp(std::round(half), 1.0, 4096.0)) : 0;
        m.glowAttenuation = attenuation;
    }

    void wrapMode(bool)
    {
        atMost(3);
        WrapMode wrap = WrapMode::Auto;
        if (given(0)) {
            const std::string value = lowered(fields_[0]);
            if (value == "clampclamp")
                wrap = WrapMode::ClampClamp;
            else if (value == "clamprepeat")
                wrap = WrapMode::ClampRepeat;
            else if (value == "repeatclamp")
                wrap = WrapMode::RepeatClamp;
            else if (value == "repeatrepeat")
                wrap = WrapMode::RepeatRepeat;
            else
                problem("The given WrapMode is not supported in " + name());
        }
        mesh().wrapMode = wrap;
    }

    void load(bool)
    {
        atMost(2);
        ObjectMesh& m = mesh();
        m.textureName = given(0) ? std::string(fields_[0]) : std::string();
        m.texturePath.clear();
        m.nightTextureName.clear();
        m.nightTexturePath.clear();
        m.textureLine = build_.line();
        if (!given(0) && !given(1))
            warning("No DaytimeTexture File was specified for " + name());
        if (given(0)) {
            if (hasIllegalPathCharacters(fields_[0]))
                problem("DaytimeTexture contains illegal characters in " + name());
            else if (const auto path = findFile(fields_[0]))
                m.texturePath = *path;
            else
                problem("DaytimeTexture " + shown(fields_[0]) + " could not be found in " + name());
        }
        if (given(1)) {
            if (!given(0)) {
                problem("DaytimeTexture is required to be specified in " + name());
                return;
            }
            m.nightTextureName = std::string(fields_[1]);
            if (hasIllegalPathCharacters(fields_[1]))
                problem("NighttimeTexture contains illegal characters in " + name());
            else if (const auto path = findFile(fields_[1]))
                m.nightTexturePath = *path;
            else if (fields_[1] != ".")  // a stray period in some published objects, ignored
                problem("The NighttimeTexture " + shown(fields_[1]) + " could not be found in " + name());
        }
    }

    // A picture found through the seam; what the look-up took on disk comes out of the budget.
    std::optional<std::string> findFile(std::string_view name)
    {
        std::optional<std::string> path = files_.find(name);
        const std::size_t work = files_.work();
        if (work > lookupWork_)
            spend(work - lookupWork_);
        lookupWork_ = work;
        return path;
    }

    void text(bool) { atMost(2); }

    void font(bool)
    {
        if (fields_.size() > 1)
            warning("1 argument is expected in " + name());
    }

    // [Texture] and GenerateNormals mean nothing, in the simulator either.
    void nothing(bool) {}

    void lightMap(bool)
    {
        if (given(0) && hasIllegalPathCharacters(fields_[0]))
            problem("LightMap contains illegal characters in " + name());
        mesh();
        lightMap_ = given(0);
    }

    void textColor(bool)
    {
        if (fields_.size() != 3)
            warning("3 arguments are expected in " + name());
        const std::array<std::string_view, 3> names{"R", "G", "B"};
        for (std::size_t i = 0; i < 3; ++i)
            integer(i, names[i], 0, 0);
    }

    void textPadding(bool)
    {
        if (fields_.size() != 2 || !parseLooseDouble(fields_[0]) || !parseLooseDouble(fields_[1]))
            warning("Invalid TextPadding");
    }

    void flag(bool)
    {
        atMost(1);
        if (given(0)) {
            const std::string value = lowered(fields_[0]);
            if (value != "true" && value != "false")
                problem("Invalid argument Value in " + name());
        }
    }

    void coordinates(bool)
    {
        atMost(lightMap_ ? 5 : 3);
        const int index = integer(0, "VertexIndex", 0, 0);
        const auto coordinate = [&](std::size_t i, std::string_view what) {
            if (!given(i))
                return 0.0;
            if (const auto value = parseLooseFloat(fields_[i]))
                return *value;
            problem("Invalid argument " + std::string(what) + " in " + name());
            return 0.0;
        };
        const double u = coordinate(1, "X");
        const double v = coordinate(2, "Y");
        if (lightMap_) {
            coordinate(3, "LX");
            coordinate(4, "LY");
        }
        ObjectMesh& m = mesh();
        if (index < 0 || static_cast<std::size_t>(index) >= m.vertices.size()) {
            problem("VertexIndex references a non-existing vertex in " + name());
            return;
        }
        m.texCoords[static_cast<std::size_t>(index)] = TextureCoord{u, v};
    }

    const ReferencedFiles& files_;
    std::size_t lookupWork_ = 0;  // of files_, already spent
    bool b3d_;
    MeshBuilder build_;
    std::string_view name_;
    ObjectLine split_;
    std::span<const std::string_view> fields_;  // the arguments of the line being carried out
    std::string uncommented_;
    bool inBlockComment_ = false;

    bool sawMeshBuilder_ = false;
    std::unordered_set<std::string> face2Keys_;
    std::optional<ObjectColor> lastTransparent_;
    bool lightMap_ = false;
};

const Command* findCommand(std::string_view name)
{
    static constexpr Command kCommands[] = {
        {"[MeshBuilder]", "CreateMeshBuilder", &Reader::meshBuilder},
        {"Vertex", "AddVertex", &Reader::vertex},
        {"Face", "AddFace", &Reader::face, false},
        {"Face2", "AddFace2", &Reader::face, true},
        {"Cube", "Cube", &Reader::cube},
        {"Cylinder", "Cylinder", &Reader::cylinder},
        {"Translate", "Translate", &Reader::translate, false},
        {"TranslateAll", "TranslateAll", &Reader::translate, true},
        {"Scale", "Scale", &Reader::scale, false},
        {"ScaleAll", "ScaleAll", &Reader::scale, true},
        {"Rotate", "Rotate", &Reader::rotate, false},
        {"RotateAll", "RotateAll", &Reader::rotate, true},
        {"Shear", "Shear", &Reader::shear, false},
        {"ShearAll", "ShearAll", &Reader::shear, true},
        {"Mirror", "Mirror", &Reader::mirror, false},
        {"MirrorAll", "MirrorAll", &Reader::mirror, true},
        {"Color", "SetColor", &Reader::color, false},
        {"ColorAll", "SetColorAll", &Reader::color, true},
        {"EmissiveColor", "SetEmissiveColor", &Reader::emissiveColor, false},
        {"EmissiveColorAll", "SetEmissiveColorAll", &Reader::emissiveColor, true},
        {"Transparent", "SetDecalTransparentColor", &Reader::transparent},
        {"BlendMode", "SetBlendMode", &Reader::blendMode},
        {"BlendingMode", "SetBlendingMode", &Reader::blendMode},
        {"WrapMode", "SetWrapMode", &Reader::wrapMode},
        {"Load", "LoadTexture", &Reader::load},
        {"Coordinates", "SetTextureCoordinates", &Reader::coordinates},
        {"[Texture]", "GenerateNormals", &Reader::nothing},
        {"LightMap", "LoadLightMap", &Reader::lightMap},
        {"Text", "SetText", &Reader::text},
        {"TextColor", "SetTextColor", &Reader::textColor},
        {"BackgroundColor", "SetBackgroundColor", &Reader::textColor},
        {"TextPadding", "SetTextPadding", &Reader::textPadding},
        {"Font", "SetFont", &Reader::font},
        {"CrossFading", "EnableCrossFading", &Reader::flag},
        {"DisableShadowCasting", "DisableShadowCasting", &Reader::flag},
    };
    // Every name in lower case, without brackets, to its row: one look-up a line.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    static const std::unordered_map<std::string, const Command*, Hash, std::equal_to<>> kByName = [] {
        std::unordered_map<std::string, const Command*, Hash, std::equal_to<>> byName;
        for (const Command& c : kCommands) {
            byName.emplace(lowered(withoutBrackets(c.b3d)), &c);
            byName.emplace(lowered(c.csv), &c);
        }
        return byName;
    }();
    name = withoutBrackets(name);
    // No command is longer than this; a longer name is none of them.
    constexpr std::size_t kLongest = 32;
    if (name.size() > kLongest)
        return nullptr;
    char buffer[kLongest];
    for (std::size_t i = 0; i < name.size(); ++i)
        buffer[i] = lowerAscii(name[i]);
    const auto it = kByName.find(std::string_view(buffer, name.size()));
    return it == kByName.end() ? nullptr : it->second;
}

}  // namespace

ObjectFile readB3dCsvObject(std::string_view bytes, ObjectSyntax syntax, const ReferencedFiles& files)
{
    const std::string text = decodeText(bytes);
    Reader reader(files, syntax);
    reader.read(text);
    return reader.take();
}

bool csvHoldsAnObject(std::string_view firstBytes)
{
    // Text in one byte a character (UTF-8 or a code page) holds the word as it is: only UTF-16
    // and UTF-32 need decoding first.
    const TextEncoding encoding = firstBytes.find('\0') == std::string_view::npos ? TextEncoding::Utf8
                                                                                 : detectTextEncoding(firstBytes);
    std::string decoded;
    std::string_view text = firstBytes;
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be || encoding == TextEncoding::Utf32Le ||
        encoding == TextEncoding::Utf32Be) {
        decoded = decodeText(firstBytes);
        text = decoded;
    }
    // Lines end at CR LF, LF or CR, as splitLines() cuts them.
    std::size_t start = 0;
    for (int line = 0; line < 100 && start < text.size(); ++line) {
        std::size_t end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        if (containsIgnoringCase(text.substr(start, end - start), "meshbuilder"))
            return true;
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return false;
}

}  // namespace morvel
