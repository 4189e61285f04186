/*
 * Turns the text of a B3D or CSV object into meshes of vertices and faces, with a list of the
 * problems met on the way. readObjectFile() refuses folders, pictures and binary data;
 * readObject() decodes the bytes and runs one Reader over them. The Reader strips each line of
 * comments, splits it, finds its command in a table and calls the handler that row points to.
 * Handlers act on the last mesh or on every mesh so far, so the order of lines matters. At the end
 * finish() drops undrawable faces and sorts the problems, and take() moves the result out.
 */
#include "objects/objectreader.h"

#include "core/error.h"
#include "objects/filelookup.h"
#include "objects/loosenumber.h"
#include "core/textencoding.h"
#include "core/textfile.h"
#include "core/utf8.h"
#include "core/utf8path.h"
#include "core/wholefile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <span>
#include <string>
#include <unordered_set>

namespace morvel {

namespace {

// Works on ASCII letters alone and ignores the locale, so the bytes of a multi-byte UTF-8
// character pass through unchanged.
char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s)
{
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

bool sameAsciiIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Lowers the letters of text but not of word, so word has to be given in lower case: "Wall.PNG"
// contains ".png", while a search for ".PNG" would find nothing.
bool containsIgnoringCase(std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return false;
    // Written as a sum, since text.size() - word.size() would wrap round for a longer word; the
    // test above already sends those back.
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && lowerAscii(text[i + k]) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

// A line that names a picture keeps its "//" (a doubled separator in a path, not a comment).
bool namesAPicture(std::string_view line)
{
    // The extension may stand anywhere in the line, not just at its end, because a second argument
    // or other text can follow the picture's name.
    for (const std::string_view kind : {".bmp", ".gif", ".jpg", ".jpeg", ".png"})
        if (containsIgnoringCase(line, kind))
            return true;
    return false;
}

// Text from the file as it appears in a message: control characters shown as "?", and cut short
// with "..." after 60 bytes.
std::string shown(std::string_view text)
{
    std::string out;
    const std::size_t limit = 60;
    std::size_t i = 0;
    while (i < text.size() && out.size() < limit) {
        // Steps by whole code points, so the cut never falls inside a character. The limit is
        // tested before a character is added, which lets the last one run slightly past it.
        const auto [c, length] = utf8::codePointAt(text, i);
        if (c < 0x20 || c == 0x7F)
            out += '?';
        else
            out.append(text.substr(i, length));
        i += length;
    }
    if (i < text.size())
        out += "...";
    return out;
}

double dot(const Point3& a, const Point3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Point3 scaled(const Point3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
Point3 plus(const Point3& a, const Point3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Point3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Point3 cross(const Point3& a, const Point3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Compares exactly: a very short vector is not zero here, and one with a NaN in it is not either.
bool isZero(const Point3& a) { return a.x == 0 && a.y == 0 && a.z == 0; }

// The vector at length 1; the zero vector stays as it is.
Point3 normalized(const Point3& a)
{
    const double length = std::sqrt(dot(a, a));
    // The length is also 0 when the squares of tiny components underflow, and infinite when those
    // of huge ones overflow. Dividing by it would give infinities or lose the direction, so such
    // vectors come back as Point3{}.
    if (length == 0 || !std::isfinite(length))
        return isZero(a) ? a : Point3{};
    return scaled(a, 1 / length);
}

// Turns p about the unit axis by angle (radians), right-handed.
Point3 rotated(const Point3& p, const Point3& axis, double cosine, double sine)
{
    // Rodrigues' formula: p·cos + (axis × p)·sin + axis·(axis·p)·(1 - cos). A quarter turn about z
    // (cosine 0, sine 1) takes (1, 0, 0) to (0, 1, 0). The caller works out cosine and sine once
    // for all points, and the axis must have length 1 or the points would be stretched too.
    return plus(plus(scaled(p, cosine), scaled(cross(axis, p), sine)), scaled(axis, dot(axis, p) * (1 - cosine)));
}

// Arguments one line may have; a face's corners are the most any command takes.
constexpr std::size_t kMaxArguments = kMaxObjectFaceCorners + 1;

// A line of the file apart from what it does: its command as written and its arguments, white
// space around each taken away and empty arguments at the end left out.
struct ObjectLine {
    int number = 0;
    std::string_view command;  // empty with no arguments on a blank line
    // Views into the text that was split, not copies; they hold only as long as that text stays in
    // place.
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
    // The same ObjectLine is filled again for each line, so everything from the line before is
    // reset here; clear() keeps the vector's memory for reuse.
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
        // Empty fields are just counted until a non-empty one shows that they matter. The first
        // field is stored even when empty, because it holds the place of the command.
        if (field.empty() && !first) {
            ++pendingEmpty;
        } else if (fields.size() + pendingEmpty + 1 > kMaxArguments) {
            // The count covers the command's field and the empty ones still waiting, so a line
            // cannot get round the limit by leaving gaps between commas.
            out.tooManyArguments = true;
            break;
        } else {
            // Puts the waiting empty fields back in their places: "Rotate,,1,30" becomes "Rotate",
            // "", "1", "30", and the 30 keeps its position.
            fields.insert(fields.end(), pendingEmpty, std::string_view{});
            pendingEmpty = 0;
            fields.push_back(field);
        }
        first = false;
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    // A field stored after the first is never empty, so this removes the lone blank first field of
    // an empty line or of one like ",,,".
    while (!fields.empty() && fields.back().empty())
        fields.pop_back();
    if (fields.empty())
        return;
    if (!b3d) {
        out.command = fields.front();
        fields.erase(fields.begin());
        return;
    }
    // "Vertex 1, 2, 3" arrives as "Vertex 1", "2", "3". The first field is cut at its first space
    // into the command "Vertex" and the argument "1", which takes over the field's place.
    const auto space = fields.front().find(' ');
    if (space != std::string_view::npos) {
        out.command = trimSpace(fields.front().substr(0, space));
        fields.front() = trimSpace(fields.front().substr(space + 1));
    } else {
        // Without a space the whole field is the command. "Rotate,,1,30" gives the arguments "",
        // "", "1", "30", so the axis reads as 0, 0, 1 and the angle as 30.
        out.command = fields.front();
        fields.front() = {};
        // A command standing alone, such as "[MeshBuilder]", has to end up with no arguments at
        // all; the emptied first field would otherwise count as one and bring a warning.
        out.commaAfterCommand = fields.size() > 1;
        if (!out.commaAfterCommand)
            fields.clear();
    }
}

// Declared ahead because the type of Command::run, a pointer to a member function, needs the class
// name.
class Reader;

// One row per command: its name in B3D files and in CSV files (the same where both formats share
// it), and what carries it out, with the handler's flag (two-sided, all meshes).
struct Command {
    std::string_view b3d;  // "[MeshBuilder]" and "[Texture]" with their brackets, as shown
    std::string_view csv;
    // The handler, called on the Reader that is at work. Each one takes the bool, used or not, so
    // that they all fit one pointer type.
    void (Reader::*run)(bool);
    bool flag = false;
};

// The row of a command name, in any letter case and with or without brackets; null when none.
const Command* findCommand(std::string_view name);

// Takes off any number of brackets at either end without asking for pairs, then the space inside
// them: "[ MeshBuilder ]" and "[MeshBuilder" both give "MeshBuilder".
std::string_view withoutBrackets(std::string_view name)
{
    while (!name.empty() && name.front() == '[')
        name.remove_prefix(1);
    while (!name.empty() && name.back() == ']')
        name.remove_suffix(1);
    return trimSpace(name);
}

// Vertices farther out than this cannot be drawn sensibly; a face on one is left out.
constexpr double kFarAway = 1e9;

// Work one file may take, counted in vertices and corners moved; the longest real objects need a
// small fraction of it.
constexpr std::size_t kWorkBudget = std::size_t{1} << 24;

// Holds what is known while one file is read. Vertex normals, the keys of two-sided faces, the
// colors for new faces and the light map flag belong to the current mesh and start afresh in
// meshBuilder(). The geometry counts, the work budget, the open block comment and the last
// transparent color run on through the whole file.
class Reader {
    // The command table lives in this function and takes the addresses of private handlers, which
    // only a friend may do.
    friend const Command* findCommand(std::string_view name);

public:
    Reader(std::string folder, ObjectSyntax syntax) : folder_(std::move(folder)), b3d_(syntax == ObjectSyntax::B3d) {}

    // Line by line as splitLines() cuts them, without holding them all.
    void read(std::string_view text)
    {
        // Counts up to the largest 32-bit int and then stays there, so that a huge file cannot
        // overflow it.
        int number = 0;
        std::size_t start = 0;
        while (start < text.size() && !stopped_) {
            std::size_t end = start;
            // A lone "\n", a lone "\r" and the pair "\r\n" each end a line.
            while (end < text.size() && text[end] != '\n' && text[end] != '\r')
                ++end;
            if (number < 2147483647)
                ++number;
            line(number, text.substr(start, end - start));
            if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n')
                ++end;
            start = end + 1;
        }
        // Also runs when reading stopped early, so what was read until then is checked and sorted
        // like a whole file.
        finish();
    }

    // Moves the result out, so call it once, after read().
    ObjectFile take() { return std::move(object_); }

private:
    // ---- lines -------------------------------------------------------------------------------

    void line(int number, std::string_view raw)
    {
        // Set before anything can go wrong, as problem() puts this number on whatever it records.
        line_ = number;
        // Even a blank line costs one unit, which bounds the time spent on a file of nothing but
        // line breaks.
        if (!spend(1))
            return;
        split_.number = number;
        // Comments go first, so that commas inside them do not count as separators.
        splitLine(withoutComments(raw), b3d_, split_);
        if (split_.command.empty() && split_.arguments.empty())
            return;
        // Set again for each line, because refilling split_.arguments may move its memory and
        // leave the old span pointing nowhere.
        fields_ = std::span<const std::string_view>(split_.arguments);
        if (split_.tooManyArguments)
            problem("More than " + std::to_string(kMaxArguments) + " arguments; the rest of the line is left out");
        carryOut(split_);
    }

    // Settles which format's name was written, warns when it belongs to the other format, and runs
    // the command all the same. A "Vertex" line in a CSV file therefore adds its vertex and brings
    // a hint to use "AddVertex".
    void carryOut(const ObjectLine& line)
    {
        const Command* command = findCommand(line.command);
        const bool sameName = command && command->b3d == command->csv;
        // For a row whose two names are equal, such as "Cube", this is true in both formats;
        // sameName keeps those from being reported below.
        const bool b3dName = command && sameAsciiIgnoringCase(withoutBrackets(line.command), withoutBrackets(command->b3d));
        if (b3d_ && line.commaAfterCommand && !(command && (b3dName || sameName))) {
            // Only a B3D command may stand before a comma: anything else is not a command line.
            problem("Invalid syntax");
            // The command still runs, but without its arguments: "AddVertex,1,2,3" in a B3D file
            // adds a vertex at 0, 0, 0. The vertices after it thus keep the numbers that later
            // faces use.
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
        // A view into the command table, whose strings last as long as the program. Messages show
        // the table's spelling whatever letter case the file used.
        name_ = withoutBrackets(written);
        (this->*command->run)(command->flag);
    }

    // The simulator passes over a command it does not know; it is worth a warning, as it is most
    // often a misspelling or a line in the other format's syntax.
    void unknownCommand(const ObjectLine& line)
    {
        // A CSV line is cut at commas alone, so "AddVertex 1, 2, 3" arrives as the command
        // "AddVertex 1". If the part before the space is a known name, the message can say that a
        // comma is missing.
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
        // Cut before the test for a picture name, so that an extension mentioned after ";" does
        // not protect a "//" in front of it.
        const auto semicolon = raw.find(';');
        if (semicolon != std::string_view::npos)
            raw = raw.substr(0, semicolon);
        const auto slashes = raw.find("//");
        if (slashes != std::string_view::npos && !namesAPicture(raw))
            raw = raw.substr(0, slashes);
        // The usual case returns a view into the file's text and copies nothing. Otherwise the
        // result is a view of uncommented_, which holds until the next call.
        if (!inBlockComment_ && raw.find("/*") == std::string_view::npos)
            return raw;
        uncommented_.clear();
        std::size_t i = 0;
        while (i < raw.size()) {
            if (inBlockComment_) {
                // With no end on this line, the text before the comment is the whole result, and
                // inBlockComment_ stays set for the next line.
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
        // Beyond the limit problems are counted by severity instead of stored, which bounds the
        // memory a faulty file can take; finish() turns the counts into one closing entry.
        if (object_.problems.size() < kMaxListedProblems)
            object_.problems.push_back({line_, std::move(message), severity});
        else if (severity == ProblemSeverity::Error)
            ++unlistedErrors_;
        else
            ++unlistedWarnings_;
    }

    void warning(std::string message) { problem(std::move(message), ProblemSeverity::Warning); }

    std::string name() const { return std::string(name_); }

    // Gives a warning and no more: the extra arguments stay in fields_, and the handlers do not
    // look at them.
    void atMost(std::size_t count)
    {
        if (fields_.size() > count)
            warning("At most " + std::to_string(count) + " arguments are expected in " + name());
    }

    // False both for an argument past the end and for one left empty between commas, so handlers
    // can ask for any position without checking the count first.
    bool given(std::size_t i) const { return i < fields_.size() && !fields_[i].empty(); }

    // Argument i as a number: fallback when it is empty or missing, onInvalid (with a problem)
    // when it cannot be read.
    double number(std::size_t i, std::string_view what, double fallback, double onInvalid)
    {
        if (!given(i))
            return fallback;
        // The two defaults differ where leaving something out is normal and a misspelling is not.
        // In "Cylinder 8,1,1" the missing height quietly becomes 1, while a missing radius is 0
        // and an unreadable one is 1.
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

    // Takes n units of the work budget; false (once with a problem, and reading stops) when it is
    // spent.
    bool spend(std::size_t n)
    {
        // Once stopped, each further request fails without a message, which keeps the problem
        // below to one per file.
        if (stopped_)
            return false;
        // Compared before subtracting, as work_ is unsigned and would wrap round to a huge budget.
        if (n <= work_) {
            work_ -= n;
            return true;
        }
        problem("The object needs too much work to read; the rest of it is left out");
        // read() sees this after the current command returns and takes no further lines.
        stopped_ = true;
        return false;
    }

    // ---- meshes ------------------------------------------------------------------------------

    // The mesh being built; a file may start without "[MeshBuilder]", and its first mesh then
    // starts at its first command.
    ObjectMesh& mesh()
    {
        // The reference returned points into the vector of meshes and is lost when another mesh is
        // added, so handlers fetch it anew for each command.
        if (object_.meshes.empty()) {
            ObjectMesh first;
            first.line = line_;
            object_.meshes.push_back(std::move(first));
            implicitMesh_ = true;
        }
        return object_.meshes.back();
    }

    // Starts a new mesh, which becomes the one that later commands work on. Vertex numbers in
    // faces and texture coordinates then count from 0 again.
    void meshBuilder(bool)
    {
        atMostNone();
        // Done before the count, so that a mesh holding nothing but settings from the lines above
        // neither stays in the result nor uses up a place.
        dropEmptyImplicitMesh();
        if (object_.meshes.size() >= kMaxObjectMeshes) {
            // Each mesh costs memory even when empty: a file of nothing but "[MeshBuilder]"
            // lines would otherwise take many times its size.
            problem("The object has more than " + std::to_string(kMaxObjectMeshes) +
                    " meshes; the rest of it is left out");
            stopped_ = true;
            return;
        }
        ObjectMesh next;
        next.line = line_;
        object_.meshes.push_back(std::move(next));
        implicitMesh_ = false;
        sawMeshBuilder_ = true;
        // These two describe vertices by their number in the current mesh. Left over from the last
        // mesh, they would give new faces the wrong normals, or drop a "Face2" as a repeat of one
        // elsewhere.
        vertexNormals_.clear();
        face2Keys_.clear();
        // Colors set by "ColorAll" and "EmissiveColorAll" reach later faces of their own mesh but
        // not those of the next one, which starts with white faces and black emission.
        newFaceColor_ = ObjectColor{255, 255, 255, 255};
        newFaceEmissive_ = ObjectColor{0, 0, 0, 255};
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

    // Commands such as "Load" can start a first mesh before any "[MeshBuilder]". If no vertex or
    // face followed, that mesh is removed; one with geometry is kept.
    void dropEmptyImplicitMesh()
    {
        if (implicitMesh_ && object_.meshes.size() == 1 && object_.meshes[0].vertices.empty() &&
            object_.meshes[0].faces.empty())
            object_.meshes.clear();
        implicitMesh_ = false;
    }

    // Asks for the whole of a shape at once, before any of it is added, so that a cube or cylinder
    // is never left half built. The totals cover all meshes together.
    bool roomFor(std::size_t vertices, std::size_t corners)
    {
        if (vertexCount_ + vertices <= kMaxObjectVertices && cornerCount_ + corners <= kMaxObjectFaceCorners)
            return true;
        // full_ keeps this message to one per file, however many shapes no longer fit.
        if (!full_)
            problem("The object is too large (more than " + std::to_string(kMaxObjectVertices) + " vertices or " +
                    std::to_string(kMaxObjectFaceCorners) + " face corners); the rest of its geometry is left out");
        full_ = true;
        return false;
    }

    // Grows the vertices, texture coordinates and normals together. Other methods use one index
    // for all three lists, so a vertex must not be added in any other way.
    void addVertex(ObjectMesh& m, const Point3& p, const Point3& normal)
    {
        m.vertices.push_back(p);
        m.texCoords.emplace_back();
        vertexNormals_.push_back(normal);
        ++vertexCount_;
    }

    // Expects indices already checked against the current mesh, since it looks up normals without
    // a range test. Each corner gets its own copy of its vertex's normal, which later
    // transformations change while vertexNormals_ stays as it was. The corners are counted here,
    // but putting the face into the mesh is left to the caller.
    ObjectFace newFace(std::vector<int> indices, bool twoSided)
    {
        ObjectFace f;
        f.normals.reserve(indices.size());
        for (const int index : indices)
            f.normals.push_back(vertexNormals_[static_cast<std::size_t>(index)]);
        f.indices = std::move(indices);
        f.twoSided = twoSided;
        f.color = newFaceColor_;
        f.emissive = newFaceEmissive_;
        f.line = line_;
        cornerCount_ += f.indices.size();
        return f;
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
        // Braces evaluate from left to right, so problems with several arguments are listed in the
        // order in which they stand in the line.
        const Point3 p{number(0, "vX", 0, 0), number(1, "vY", 0, 0), number(2, "vZ", 0, 0)};
        const Point3 n{number(3, "nX", 0, 0), number(4, "nY", 0, 0), number(5, "nZ", 0, 0)};
        ObjectMesh& m = mesh();
        if (roomFor(1, 0))
            addVertex(m, p, normalized(n));
    }

    // Builds one face from vertex numbers of the current mesh. A number out of range drops the
    // face, whereas text that is not a number keeps it with vertex 0 filled in.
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
                // The numbers read so far stay and all the rest become 0: "Face 1,2,x,3" gives 1,
                // 2, 0, 0, as the 3 is no longer looked at.
                indices.resize(fields_.size(), 0);
                break;
            }
            // The sign is tested first, because a negative index cast to an unsigned type would
            // become a huge one.
            if (*index < 0 || static_cast<std::size_t>(*index) >= m.vertices.size()) {
                problem(which() + " references a non-existing vertex in " + name());
                return;
            }
            // Comes after the range test, so it can only be reached in a mesh of more than 65536
            // vertices.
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
            // Sorting makes the key independent of starting corner and direction: 0,1,2 and 2,1,0
            // count as the same face.
            std::sort(sorted.begin(), sorted.end());
            // The raw bytes of the sorted numbers serve as the key. It is compared within this run
            // and never stored, so the byte order of the machine does not matter.
            std::string key(reinterpret_cast<const char*>(sorted.data()), sorted.size() * sizeof(int));
            if (!face2Keys_.insert(std::move(key)).second)
                return;
        }
        if (!roomFor(0, indices.size()))
            return;
        m.faces.push_back(newFace(std::move(indices), twoSided));
    }

    void cube(bool)
    {
        warnWithoutMeshBuilder();
        atMost(3);
        if (fields_.empty())
            warning("No arguments were supplied for " + name());
        // A missing height or depth takes the width: "Cube 2" is 2 in each half direction. One
        // that is present but unreadable becomes 1 instead.
        const double x = number(0, "HalfWidth", 0, 1);
        const double y = number(1, "HalfHeight", x, 1);
        const double z = number(2, "HalfDepth", x, 1);
        ObjectMesh& m = mesh();
        // Eight shared vertices, and six faces of four corners each.
        if (!roomFor(8, 24))
            return;
        // The number of the cube's first vertex, added to each index below, because the mesh may
        // already hold others.
        const int v = static_cast<int>(m.vertices.size());
        // Points 0 to 3 lie on the side at -z, and 4 to 7 repeat them in the same order at +z. The
        // faces below rely on this order, and the file's own later commands may refer to these
        // numbers.
        for (const Point3& p : {Point3{x, y, -z}, Point3{x, -y, -z}, Point3{-x, -y, -z}, Point3{-x, y, -z},
                                Point3{x, y, z}, Point3{x, -y, z}, Point3{-x, -y, z}, Point3{-x, y, z}})
            addVertex(m, p, {});
        // In order the sides at -z, +x, +y, +z, -x and -y. With positive sizes the corners of each
        // run so that the cross product of its first two edges points outwards; changing the order
        // of a row would turn that side to face inwards.
        const int faces[6][4] = {{0, 1, 2, 3}, {0, 4, 5, 1}, {0, 3, 7, 4}, {6, 5, 4, 7}, {6, 7, 3, 2}, {6, 2, 1, 5}};
        for (const auto& f : faces)
            m.faces.push_back(newFace({v + f[0], v + f[1], v + f[2], v + f[3]}, false));
    }

    // Builds a ring of sides between two circles, with caps where the radii are positive. A radius
    // of 0 at one end makes a cone.
    void cylinder(bool)
    {
        warnWithoutMeshBuilder();
        atMost(4);
        int n = integer(0, "n", 8, 8);
        // Too few sides are replaced by 8, but too many leave the whole cylinder out, since its
        // vertices would no longer have the numbers the file expects anyway.
        if (n < 2) {
            problem("n is expected to be at least 2 in " + name());
            n = 8;
        }
        if (n > kMaxCylinderSides) {
            problem("n is expected to be at most " + std::to_string(kMaxCylinderSides) + " in " + name() +
                    "; the cylinder is left out");
            return;
        }
        double upper = number(1, "UpperRadius", 0, 1);
        double lower = number(2, "LowerRadius", 0, 1);
        const double height = number(3, "Height", 1, 1);
        // The sign of a radius says whether there is a cap, so it is read before fabs() removes
        // it. An UpperRadius of -1 gives a radius of 1 with that end open.
        const bool upperCap = upper > 0;
        const bool lowerCap = lower > 0;
        upper = std::fabs(upper);
        lower = std::fabs(lower);
        ObjectMesh& m = mesh();
        const std::size_t sides = static_cast<std::size_t>(n);
        // Two vertices and four wall corners per side, and one more corner per side for each cap.
        // For n = 8 with both caps that is 16 vertices and 48 corners.
        if (!roomFor(2 * sides, 4 * sides + (upperCap ? sides : 0) + (lowerCap ? sides : 0)))
            return;
        if (!spend(4 * sides))
            return;

        const int v = static_cast<int>(m.vertices.size());
        const double half = height / 2;
        // The side's normal leans up where the cylinder narrows upwards; inwards when the height
        // is negative, where the faces are seen from inside.
        const double slantLength = std::hypot(height, lower - upper);
        std::vector<Point3> normals(2 * sides);
        for (std::size_t i = 0; i < sides; ++i) {
            // Each turn adds the vertex of the upper circle and then the one of the lower, so 2i
            // is above and 2i + 1 below for a positive height. The faces below count on this.
            const double angle = 2 * std::numbers::pi * static_cast<double>(i) / n;
            const double dx = std::cos(angle), dz = std::sin(angle);
            addVertex(m, {dx * upper, half, dz * upper}, {});
            addVertex(m, {dx * lower, -half, dz * lower}, {});
            Point3 normal{dx, 0, dz};
            // At height 0 the shape is flat and the slope gives no outward direction, so the level
            // normal stays.
            if (slantLength > 0 && height != 0)
                normal = {dx * height / slantLength, (lower - upper) / slantLength, dz * height / slantLength};
            normals[2 * i] = normals[2 * i + 1] = normal;
        }
        // The remainder by this count joins the last side to the first: with n = 3, side 2 has the
        // corners 0, 1, 5, 4.
        const int count = 2 * n;
        for (int i = 0; i < n; ++i) {
            const int corners[4] = {(2 * i + 2) % count, (2 * i + 3) % count, 2 * i + 1, 2 * i};
            ObjectFace f = newFace({v + corners[0], v + corners[1], v + corners[2], v + corners[3]}, false);
            // The vertices were added without normals, so newFace() had none to copy. Neighboring
            // sides share the normals where they meet, which makes the wall look round rather than
            // flat-sided.
            for (std::size_t k = 0; k < 4; ++k)
                f.normals[k] = normals[static_cast<std::size_t>(corners[k])];
            m.faces.push_back(std::move(f));
        }
        // With n = 2 there are only two points on a circle, too few for a face, so no cap is made
        // even where the radius asks for one.
        if (n >= 3 && lowerCap) {
            std::vector<int> cap;
            for (int j = 0; j < n; ++j)
                cap.push_back(v + 2 * j + 1);
            m.faces.push_back(newFace(std::move(cap), false));
        }
        if (n >= 3 && upperCap) {
            std::vector<int> cap;
            // Runs the other way round from the lower cap, so that the two face away from each
            // other. For n = 3 the corners are 4, 2, 0.
            for (int j = 0; j < n; ++j)
                cap.push_back(v + 2 * (n - j - 1));
            m.faces.push_back(newFace(std::move(cap), false));
        }
    }

    // ---- transformations ---------------------------------------------------------------------

    // Applies to the vertices and face normals of the current mesh, or of every mesh so far.
    template <typename OnVertex, typename OnNormal>
    void transform(bool all, OnVertex&& onVertex, OnNormal&& onNormal, bool flip)
    {
        // A transformation before any geometry has nothing to act on, and unlike other commands it
        // does not start a mesh.
        if (object_.meshes.empty())
            return;
        const std::size_t first = all ? 0 : object_.meshes.size() - 1;
        for (std::size_t i = first; i < object_.meshes.size(); ++i) {
            ObjectMesh& m = object_.meshes[i];
            std::size_t corners = 0;
            for (const ObjectFace& f : m.faces)
                corners += f.indices.size();
            // Paid for before the mesh is touched, so each mesh is changed as a whole or not at
            // all. Without this, a short file of many "All" commands over large meshes could take
            // very long.
            if (!spend(m.vertices.size() + corners))
                return;
            for (Point3& p : m.vertices)
                p = onVertex(p);
            for (ObjectFace& f : m.faces) {
                for (Point3& n : f.normals)
                    n = onNormal(n);
                // Mirroring turns the order of corners round, and reversing it restores the side
                // each face shows. Indices and normals are reversed together, or corners would get
                // each other's normals.
                if (flip) {
                    std::reverse(f.indices.begin(), f.indices.end());
                    std::reverse(f.normals.begin(), f.normals.end());
                }
            }
        }
    }

    void translate(bool all)
    {
        atMost(3);
        if (noArguments())
            return;
        const Point3 d{number(0, "X", 0, 0), number(1, "Y", 0, 0), number(2, "Z", 0, 0)};
        // Moving a shape does not change where its surfaces point, so normals are handed back as
        // they are.
        transform(all, [&](const Point3& p) { return plus(p, d); }, [](const Point3& n) { return n; }, false);
    }

    // Multiplies each coordinate by its factor. When one or all three factors are negative the
    // product is negative, the shape is mirrored, and transform() is asked to flip the faces.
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
            // Catches a factor left out as well as one written as 0. An unreadable one was already
            // reported and set to 1 by number(), so it brings no second message. Zero must not
            // pass, since the normals are divided by it.
            if (s[i] == 0) {
                problem(std::string(names[i]) + " is required to be different to zero in " + name());
                s[i] = 1;
            }
        }
        // Normals go with the inverse scale, keeping their length.
        transform(
            all, [&](const Point3& p) { return Point3{p.x * s[0], p.y * s[1], p.z * s[2]}; },
            [&](const Point3& n) {
                // Dividing keeps a normal at right angles to its stretched surface. For factors 2,
                // 1, 1 the normal (0.6, 0.8, 0) becomes (0.3, 0.8, 0), which is then brought back
                // to length 1; a zero normal stays zero.
                const Point3 m{n.x / s[0], n.y / s[1], n.z / s[2]};
                const double length = std::sqrt(dot(m, m));
                return length > 0 && std::isfinite(length) ? scaled(m, std::sqrt(dot(n, n)) / length) : n;
            },
            s[0] * s[1] * s[2] < 0);
    }

    void rotate(bool all)
    {
        atMost(4);
        Point3 axis{number(0, "X", 0, 0), number(1, "Y", 0, 0), number(2, "Z", 0, 0)};
        const double degrees = number(3, "Angle", 0, 0);
        // With no usable direction the turn goes about the x axis, so "Rotate 0,0,0,90" still
        // turns the mesh.
        if (dot(axis, axis) == 0)
            axis = {1, 0, 0};
        // Large components hint that the angle was put first. "Rotate 90,0,1,0" reads 90 as X and
        // 0 as the angle, so it warns here and then turns nothing.
        if (std::fabs(axis.x) > 1 || std::fabs(axis.y) > 1 || std::fabs(axis.z) > 1)
            warning("Potentially incorrect rotational direction vector in " + name() +
                    " - Angle should be the last argument");
        axis = normalized(axis);
        // The axis can be zero again after normalized() if its length overflowed; rotated() needs
        // one of length 1.
        if (degrees == 0 || isZero(axis))
            return;
        // The file gives degrees, and the standard functions take radians.
        const double radians = degrees * std::numbers::pi / 180;
        const double c = std::cos(radians), s = std::sin(radians);
        const auto turn = [&](const Point3& p) { return rotated(p, axis, c, s); };
        transform(all, turn, turn, false);
    }

    // Pushes points along s by an amount that grows with their distance along d. With d = (0, 1,
    // 0), s = (1, 0, 0) and ratio 0.5, the point (0, 2, 0) moves to (1, 2, 0) and the normal (1,
    // 0, 0) tilts to the direction of (1, -0.5, 0).
    void shear(bool all)
    {
        atMost(7);
        // Both directions are brought to length 1, so the ratio alone sets the strength. A zero
        // direction stays zero, and the points then do not move.
        const Point3 d = normalized({number(0, "dX", 0, 0), number(1, "dY", 0, 0), number(2, "dZ", 0, 0)});
        const Point3 s = normalized({number(3, "sX", 0, 0), number(4, "sY", 0, 0), number(5, "sZ", 0, 0)});
        const double r = number(6, "Ratio", 0, 0);
        transform(
            all, [&](const Point3& p) { return plus(p, scaled(s, r * dot(d, p))); },
            [&](const Point3& n) { return isZero(n) ? n : normalized(minus(n, scaled(d, r * dot(s, n)))); }, false);
    }

    void mirror(bool all)
    {
        atMost(6);
        const std::array<std::string_view, 6> names{"vX", "vY", "vZ", "nX", "nY", "nZ"};
        std::array<bool, 6> flips{};
        // Any number other than 0 turns a sign round; a missing or unreadable one does not.
        for (std::size_t i = 0; i < 6; ++i)
            flips[i] = number(i, names[i], 0, 0) != 0;
        // With at most three arguments the normals follow the vertices. From the fourth on the
        // file speaks for the normals itself, and those left out stay unturned.
        if (fields_.size() < 4)
            std::copy_n(flips.begin(), 3, flips.begin() + 3);
        // Turning one or three signs makes a mirror image and needs the faces flipped. Turning two
        // is the same as half a turn, which leaves the order of corners right.
        const auto apply = [](const Point3& p, bool x, bool y, bool z) {
            return Point3{x ? -p.x : p.x, y ? -p.y : p.y, z ? -p.z : p.z};
        };
        transform(
            all, [&](const Point3& p) { return apply(p, flips[0], flips[1], flips[2]); },
            [&](const Point3& n) { return apply(n, flips[3], flips[4], flips[5]); },
            (int(flips[0]) + int(flips[1]) + int(flips[2])) % 2 == 1);
    }

    // ---- materials ---------------------------------------------------------------------------

    void color(bool all)
    {
        atMost(4);
        const ObjectColor c{colorValue(0, "Red", 0, 0), colorValue(1, "Green", 0, 0), colorValue(2, "Blue", 0, 0),
                         colorValue(3, "Alpha", 255, 255)};
        // Reaches only the faces already made, so a "Color" line has to come after its faces. The
        // "All" form is also kept for faces still to come in this mesh.
        paint(all, [&](ObjectFace& f) { f.color = c; });
        if (all)
            newFaceColor_ = c;
    }

    void emissiveColor(bool all)
    {
        atMost(3);
        const ObjectColor c{colorValue(0, "Red", 0, 0), colorValue(1, "Green", 0, 0), colorValue(2, "Blue", 0, 0), 255};
        paint(all, [&](ObjectFace& f) { f.emissive = c; });
        if (all)
            newFaceEmissive_ = c;
    }

    // Sets something of the faces made so far: in this mesh, or in every mesh.
    template <typename Paint>
    void paint(bool all, Paint&& onFace)
    {
        // Chooses its meshes as transform() does and likewise pays for each one before changing
        // it.
        if (object_.meshes.empty())
            return;
        for (std::size_t i = all ? 0 : object_.meshes.size() - 1; i < object_.meshes.size(); ++i) {
            if (!spend(object_.meshes[i].faces.size()))
                return;
            for (ObjectFace& f : object_.meshes[i].faces)
                onFace(f);
        }
    }

    void transparent(bool)
    {
        atMost(3);
        ObjectMesh& m = mesh();
        if (fields_.empty()) {
            warning("No color was specified in " + name() + " - This may produce unexpected results.");
            // Without arguments the last color given anywhere in the file is used again, even from
            // an earlier mesh. If there was none, the arguments below fall back to black.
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
        // Stays in force when the name is not supported, so a misspelled mode is reported and the
        // mesh is drawn in the normal way.
        BlendMode mode = BlendMode::Normal;
        if (given(0)) {
            const std::string value = lowered(fields_[0]);
            if (value == "additive" || value == "glow")
                mode = BlendMode::Additive;
            else if (value != "normal")
                problem("The given BlendMode is not supported in " + name());
        }
        // Rounded and limited further down: 0.3 rounds to 0 but is raised to 1, 5000 becomes 4096,
        // and -2 gives 0.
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
        // An unknown name is reported and leaves the mode at Auto, replacing any mode an earlier
        // line set.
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

    // Sets both textures of the current mesh afresh. The names are kept as written even when no
    // file is found; an empty path then shows that the search failed.
    void load(bool)
    {
        atMost(2);
        ObjectMesh& m = mesh();
        m.textureName = given(0) ? std::string(fields_[0]) : std::string();
        // Everything from an earlier "Load" in this mesh is cleared, or its night texture would
        // remain beside a new daytime one.
        m.texturePath.clear();
        m.nightTextureName.clear();
        m.nightTexturePath.clear();
        m.textureLine = line_;
        if (!given(0) && !given(1))
            warning("No DaytimeTexture File was specified for " + name());
        if (given(0)) {
            // Tested before the search, so that a name with such characters is reported as that
            // and not as a missing file.
            if (hasIllegalPathCharacters(fields_[0]))
                problem("DaytimeTexture contains illegal characters in " + name());
            else if (const auto path = findNamedFile(folder_, fields_[0]))
                m.texturePath = *path;
            else
                problem("DaytimeTexture " + shown(fields_[0]) + " could not be found in " + name());
        }
        if (given(1)) {
            // A night texture without a daytime one is refused, and its name is not stored.
            if (!given(0)) {
                problem("DaytimeTexture is required to be specified in " + name());
                return;
            }
            m.nightTextureName = std::string(fields_[1]);
            if (hasIllegalPathCharacters(fields_[1]))
                problem("NighttimeTexture contains illegal characters in " + name());
            else if (const auto path = findNamedFile(folder_, fields_[1]))
                m.nightTexturePath = *path;
            else if (fields_[1] != ".")  // a stray period in some published objects, ignored
                problem("The NighttimeTexture " + shown(fields_[1]) + " could not be found in " + name());
        }
    }

    // Checks the number of arguments; the text itself is not kept.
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
        // Starts the first mesh if need be. The flag lets later "Coordinates" lines of this mesh
        // carry two more arguments, and the next "[MeshBuilder]" clears it.
        mesh();
        lightMap_ = given(0);
    }

    void textColor(bool)
    {
        if (fields_.size() != 3)
            warning("3 arguments are expected in " + name());
        const std::array<std::string_view, 3> names{"R", "G", "B"};
        // The values are not kept; the calls are there for the problems they report.
        for (std::size_t i = 0; i < 3; ++i)
            integer(i, names[i], 0, 0);
    }

    void textPadding(bool)
    {
        // The count is tested first, so the two arguments are looked at only when both exist.
        if (fields_.size() != 2 || !parseLooseDouble(fields_[0]) || !parseLooseDouble(fields_[1]))
            warning("Invalid TextPadding");
    }

    // Checks that the value reads "true" or "false" in any letter case and stores nothing.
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
        // A missing coordinate is 0 without a message, and an unreadable one is 0 with a problem.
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
        // The light map's own coordinates are checked for errors and not stored.
        if (lightMap_) {
            coordinate(3, "LX");
            coordinate(4, "LY");
        }
        ObjectMesh& m = mesh();
        if (index < 0 || static_cast<std::size_t>(index) >= m.vertices.size()) {
            problem("VertexIndex references a non-existing vertex in " + name());
            return;
        }
        // Within range for texCoords too, because addVertex() keeps that list as long as the
        // vertices. A later line for the same vertex replaces this one.
        m.texCoords[static_cast<std::size_t>(index)] = TextureCoord{u, v};
    }

    // ---- the end -----------------------------------------------------------------------------

    void finish()
    {
        dropEmptyImplicitMesh();
        // Faces on vertices that transformations sent beyond any sensible distance (or to
        // infinity) cannot be drawn; they are left out, with a problem on their line.
        const auto farAway = [](const Point3& p) {
            // Asks whether the point is near and negates the answer, because each comparison with
            // NaN is false: a NaN coordinate thus counts as far away.
            return !(std::fabs(p.x) <= kFarAway && std::fabs(p.y) <= kFarAway && std::fabs(p.z) <= kFarAway);
        };
        for (ObjectMesh& m : object_.meshes) {
            std::erase_if(m.faces, [&](const ObjectFace& f) {
                for (std::size_t j = 0; j < f.indices.size(); ++j) {
                    if (farAway(m.vertices[static_cast<std::size_t>(f.indices[j])])) {
                        // Puts the problem on the line that made the face, not on the last line
                        // read. The first far corner settles it, so each face is reported once.
                        line_ = f.line;
                        problem("v" + std::to_string(j) + " lies too far away (beyond " +
                                std::to_string(static_cast<long long>(kFarAway)) + " m) in a face");
                        return true;
                    }
                }
                return false;
            });
            // Normals can overflow even where the vertices are in range. A zero normal stands for
            // "none given", as for vertices without one.
            for (ObjectFace& f : m.faces)
                for (Point3& n : f.normals)
                    if (!std::isfinite(n.x) || !std::isfinite(n.y) || !std::isfinite(n.z))
                        n = {};
        }
        // The checks above add problems for earlier lines after all the others, so the list is put
        // in line order here. The stable sort keeps problems of one line in the order they were
        // found.
        std::stable_sort(object_.problems.begin(), object_.problems.end(),
                         [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
        // The counters rise only once the list is full, so there is a last entry to take the line
        // from. The summary goes in after the sort and stays at the end.
        if (unlistedErrors_ + unlistedWarnings_ > 0)
            object_.problems.push_back({object_.problems.back().line,
                                        std::to_string(unlistedErrors_) + " more errors and " +
                                            std::to_string(unlistedWarnings_) + " more warnings are not listed",
                                        unlistedErrors_ > 0 ? ProblemSeverity::Error : ProblemSeverity::Warning});
    }

    std::string folder_;
    bool b3d_;
    ObjectFile object_;
    // The line that problem() reports and that new meshes and faces remember as their origin.
    int line_ = 0;
    std::string_view name_;
    ObjectLine split_;
    std::span<const std::string_view> fields_;  // the arguments of the line being carried out
    // Text of a line with block comments cut out; the command and arguments may be views into it
    // until the next line is read.
    std::string uncommented_;
    bool inBlockComment_ = false;

    bool sawMeshBuilder_ = false;
    // True while the only mesh is one that started without "[MeshBuilder]", which may be dropped
    // if it stays empty.
    bool implicitMesh_ = false;
    std::vector<Point3> vertexNormals_;  // of the current mesh's vertices, as the file gave them
    // One key for each two-sided face of the current mesh; one-sided faces are not entered.
    std::unordered_set<std::string> face2Keys_;
    ObjectColor newFaceColor_{255, 255, 255, 255};
    ObjectColor newFaceEmissive_{0, 0, 0, 255};
    std::optional<ObjectColor> lastTransparent_;
    bool lightMap_ = false;

    // Totals for the whole file, which roomFor() compares with the limits. They only grow.
    std::size_t vertexCount_ = 0;
    std::size_t cornerCount_ = 0;
    bool full_ = false;
    std::size_t work_ = kWorkBudget;
    bool stopped_ = false;
    std::size_t unlistedErrors_ = 0;
    std::size_t unlistedWarnings_ = 0;
};

// Searches the table from the top, ignoring letter case, and accepts the names of both formats
// whatever the file is; carryOut() judges whether the name fits. The pointer stays valid for the
// life of the program.
const Command* findCommand(std::string_view name)
{
    // Placed after the class, since the handlers must be declared before their addresses can be
    // taken. A new command needs a row here and a handler in Reader.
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
    name = withoutBrackets(name);
    for (const Command& c : kCommands)
        if (sameAsciiIgnoringCase(name, withoutBrackets(c.b3d)) || sameAsciiIgnoringCase(name, c.csv))
            return &c;
    return nullptr;
}

}  // namespace

ObjectFile readObject(std::string_view bytes, const std::string& folder, ObjectSyntax syntax)
{
    // Must outlive the Reader's work, which keeps views into this text instead of copies.
    const std::string text = decodeText(bytes);
    Reader reader(folder, syntax);
    reader.read(text);
    return reader.take();
}

ObjectFile readB3d(std::string_view bytes, const std::string& folder)
{
    return readObject(bytes, folder, ObjectSyntax::B3d);
}

// Any ending but ".csv" means B3D, a missing one included. Letter case does not matter, so
// "House.CSV" is read as CSV.
ObjectSyntax objectSyntaxOf(const std::string& fileName)
{
    const std::string extension = utf8FromPath(pathFromUtf8(fileName).extension());
    return lowered(extension) == ".csv" ? ObjectSyntax::Csv : ObjectSyntax::B3d;
}

// Gives the reason why the bytes cannot be an object, or nothing if reading may go on. Pictures
// are tested first, so that they get their own message and not the general one about NUL bytes.
std::optional<std::string> notAnObject(std::string_view bytes)
{
    const auto startsWith = [&](std::string_view magic) { return bytes.starts_with(magic); };
    if (startsWith("\x89PNG\r\n\x1A\n"))
        return "This is a PNG picture, not an object file";
    if (startsWith("\xFF\xD8\xFF"))
        return "This is a JPEG picture, not an object file";
    if (startsWith("GIF87a") || startsWith("GIF89a"))
        return "This is a GIF picture, not an object file";
    // "BM" and a header whose reserved bytes are zero: a text file does not hold those.
    if (bytes.size() >= 14 && startsWith("BM") && bytes.substr(6, 4) == std::string_view("\0\0\0\0", 4))
        return "This is a BMP picture, not an object file";
    // UTF-16 and UTF-32 hold NUL bytes in ordinary text ("A" is 41 00 in little-endian UTF-16), so
    // a NUL only speaks against the other encodings.
    const TextEncoding encoding = detectTextEncoding(bytes);
    const bool wide = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be ||
                      encoding == TextEncoding::Utf32Le || encoding == TextEncoding::Utf32Be;
    if (!wide && bytes.find('\0') != std::string_view::npos)
        return "This is a binary file (it holds NUL bytes), not an object file";
    return std::nullopt;
}

ObjectFile readObjectFile(const std::string& fileName)
{
    if (fileName.empty())
        throwFileError(FileErrorCode::FileNotFound);
    // With an error code is_directory() answers false instead of throwing when the path cannot be
    // examined; the attempt to read the file then brings up the failure.
    std::error_code ec;
    if (std::filesystem::is_directory(pathFromUtf8(fileName), ec))
        throw Error("This is a folder, not an object file");
    // Covers the parsing as well as the reading, because building the meshes can also run out of
    // memory.
    try {
        WholeFile file = readWholeFile(fileName, TextInput::kMaxTextFileBytes, FileKinds::Any);
        if (!file.ok())
            throwWholeFileError(file, fileName);
        if (const auto refusal = notAnObject(file.bytes))
            throw Error(*refusal);
        // The object's own folder is passed on, and the names in "Load" lines are looked up from
        // there.
        return readObject(file.bytes, utf8FromPath(pathFromUtf8(fileName).parent_path()),
                          objectSyntaxOf(fileName));
    } catch (const std::bad_alloc&) {
        throw Error("Not enough memory to read " + utf8FromPath(pathFromUtf8(fileName).filename()));
    }
}

// The syntax still follows the file's extension, so a ".csv" file given here is read as CSV;
// readB3d() is the one that fixes it to B3D.
ObjectFile readB3dFile(const std::string& fileName) { return readObjectFile(fileName); }

}  // namespace morvel
