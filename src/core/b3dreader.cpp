/*
 * Turns B3D object text into meshes and a list of problems. readB3d cuts the text at line ends and
 * hands each line, with its number, to one Reader, which drops the comment, finds the command and
 * calls the handler for it. Handlers work on the newest mesh, so [Meshbuilder] has to come before
 * the commands that fill it, and vertices before the faces and coordinates that index them. A line
 * that cannot be used adds a problem under its number, and reading goes on with the next. take()
 * moves the result out, so it comes last.
 */
#include "core/b3dreader.h"

#include "core/textfile.h"

#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace morvel {

namespace {

// '\n' is absent because lines are already cut there; '\r' is included so that files with CR LF
// line ends read the same.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Only the ASCII letters A to Z are folded; other bytes must be equal. The size check comes first,
// so b[i] stays in range.
bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Blank text gives no parts, but an empty place between commas counts as one: "1,,2" gives "1", ""
// and "2". The parts are views into s and own nothing.
std::vector<std::string_view> splitArguments(std::string_view s)
{
    std::vector<std::string_view> parts;
    if (trimmed(s).empty())
        return parts;
    for (;;) {
        const auto comma = s.find(',');
        parts.push_back(trimmed(s.substr(0, comma)));
        if (comma == std::string_view::npos)
            return parts;
        s.remove_prefix(comma + 1);
    }
}

// [+|-] digits, spaces around allowed.
std::optional<int> parseB3dInteger(std::string_view text)
{
    text = trimmed(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty() || !(isDigit(text.front()) || (text.front() == '-' && text.size() > 1 && isDigit(text[1]))))
        return std::nullopt;
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both checks are needed: ec catches values too large for int, and the end check refuses text
    // with something left over, such as "12a" or "1.5".
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::string inQuotes(std::string_view s)
{
    std::string quoted;
    quoted.reserve(s.size() + 2);
    quoted += '"';
    quoted += s;
    quoted += '"';
    return quoted;
}

class Reader {
public:
    explicit Reader(std::string folder) : folder_(std::move(folder)) {}

    void line(int number, std::string_view text)
    {
        line_ = number;
        // The comment is cut before anything else is looked at, so a ';' inside a "Load" name ends
        // the name too.
        const auto comment = text.find(';');
        if (comment != std::string_view::npos)
            text = text.substr(0, comment);
        text = trimmed(text);
        if (text.empty())
            return;

        if (text.front() == '[') {
            section(text);
            return;
        }
        // The command runs up to the first space: "Face 0,1,2" splits into "Face" and "0,1,2".
        std::size_t split = 0;
        while (split < text.size() && !isSpace(text[split]))
            ++split;
        const std::string_view command = text.substr(0, split);
        const std::string_view rest = trimmed(text.substr(split));

        if (sameWord(command, "Vertex"))
            vertex(command, rest);
        else if (sameWord(command, "Face"))
            face(command, rest);
        else if (sameWord(command, "Load"))
            load(command, rest);
        else if (sameWord(command, "Coordinates"))
            coordinates(command, rest);
        else if (sameWord(command, "Transparent"))
            transparent(command, rest);
        else
            problem("Unknown command " + inQuotes(command));
    }

    B3dObject take() { return std::move(object_); }

private:
    // Relies on line() having set line_ before any handler runs; as lines arrive in rising order,
    // the problems are in line order too.
    void problem(std::string message) { object_.problems.push_back({line_, std::move(message)}); }

    // The whole line must match, so text after the bracket makes it unknown. [Texture] changes no
    // state, and an unknown section does not close the current mesh: commands after it still go
    // there.
    void section(std::string_view text)
    {
        if (sameWord(text, "[Meshbuilder]")) {
            B3dMesh mesh;
            mesh.line = line_;
            object_.meshes.push_back(std::move(mesh));
        } else if (sameWord(text, "[Texture]")) {
            if (object_.meshes.empty())
                problem("[Texture] comes before any [Meshbuilder]");
        } else {
            problem("Unknown command " + inQuotes(text));
        }
    }

    // The pointer goes into object_.meshes and is good only until section() adds the next mesh, so
    // handlers use it within their own line and never keep it.
    B3dMesh* mesh(std::string_view command)
    {
        if (object_.meshes.empty()) {
            problem(inQuotes(command) + " comes before any [Meshbuilder]");
            return nullptr;
        }
        return &object_.meshes.back();
    }

    // Exactly count arguments, or none and a problem saying how many there are.
    std::vector<std::string_view> arguments(std::string_view command, std::string_view rest, std::size_t count)
    {
        auto parts = splitArguments(rest);
        if (parts.size() != count) {
            problem(inQuotes(command) + " needs " + std::to_string(count) + " values, not " + std::to_string(parts.size()));
            parts.clear();
        }
        return parts;
    }

    // Exactly count numbers, or a problem naming the first one that cannot be read.
    std::optional<std::vector<double>> numbers(std::string_view command, std::string_view rest, std::size_t count)
    {
        const auto parts = arguments(command, rest, count);
        // Empty means a wrong count, already reported. This works because count is above zero;
        // with a count of 0, success would look the same.
        if (parts.empty())
            return std::nullopt;
        std::vector<double> values;
        for (const auto part : parts) {
            const auto value = parseB3dNumber(part);
            if (!value) {
                problem("Cannot read the number " + inQuotes(part));
                return std::nullopt;
            }
            values.push_back(*value);
        }
        return values;
    }

    void vertex(std::string_view command, std::string_view rest)
    {
        // Mesh and numbers are both checked before returning, so one line can list two problems. A
        // rejected vertex takes no index: if the second of four cannot be read, the third becomes
        // vertex 1.
        B3dMesh* m = mesh(command);
        const auto v = numbers(command, rest, 3);
        if (!m || !v)
            return;
        m->vertices.push_back({(*v)[0], (*v)[1], (*v)[2]});
        // Keeps texCoords as long as vertices; coordinates() checks its index against vertices
        // alone and then writes to texCoords.
        m->texCoords.emplace_back();
    }

    void face(std::string_view command, std::string_view rest)
    {
        B3dMesh* m = mesh(command);
        if (!m)
            return;
        const auto parts = splitArguments(rest);
        if (parts.size() < 3) {
            problem(inQuotes(command) + " needs at least 3 vertex indices, not " + std::to_string(parts.size()));
            return;
        }
        // Built aside and added only once every index has passed, so one bad index drops the whole
        // face.
        B3dFace f;
        f.line = line_;
        for (const auto part : parts) {
            const auto index = parseB3dInteger(part);
            if (!index) {
                problem("Cannot read the number " + inQuotes(part));
                return;
            }
            // Only vertices read so far count: after four "Vertex" lines, 0 to 3 pass and 4 is a
            // problem, even if a fifth vertex follows later.
            if (*index < 0 || std::size_t(*index) >= m->vertices.size()) {
                problem("Face index " + std::to_string(*index) + " has no vertex (the mesh has " +
                        std::to_string(m->vertices.size()) + ")");
                return;
            }
            f.indices.push_back(*index);
        }
        m->faces.push_back(std::move(f));
    }

    void load(std::string_view command, std::string_view rest)
    {
        B3dMesh* m = mesh(command);
        if (!m)
            return;
        if (rest.empty()) {
            problem(inQuotes(command) + " needs a file name");
            return;
        }
        // All of rest is the name, so it may hold spaces and commas. A second "Load" in the mesh
        // replaces the first, and the path is cleared so that a missing file cannot leave the
        // earlier picture's path behind.
        m->textureName = std::string(rest);
        m->textureLine = line_;
        m->texturePath.clear();
        const std::filesystem::path name(m->textureName);
        const std::filesystem::path path = name.is_absolute() || folder_.empty() ? name : std::filesystem::path(folder_) / name;
        // With the error_code overload, a path that cannot be examined counts as not found instead
        // of throwing.
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec))
            m->texturePath = path.string();
        else
            problem("Texture file not found: " + inQuotes(m->textureName));
    }

    void coordinates(std::string_view command, std::string_view rest)
    {
        B3dMesh* m = mesh(command);
        if (!m)
            return;
        const auto parts = arguments(command, rest, 3);
        if (parts.empty())
            return;
        const auto index = parseB3dInteger(parts[0]);
        const auto u = parseB3dNumber(parts[1]);
        const auto v = parseB3dNumber(parts[2]);
        if (!index || !u || !v) {
            // Names the first unreadable value from the left: for "0,x,y" that is "x".
            problem("Cannot read the number " + inQuotes(parts[!index ? 0 : !u ? 1 : 2]));
            return;
        }
        if (*index < 0 || std::size_t(*index) >= m->vertices.size()) {
            problem("Coordinates index " + std::to_string(*index) + " is out of range (the mesh has " +
                    std::to_string(m->vertices.size()) + " vertices)");
            return;
        }
        // A later line for the same vertex overwrites the earlier one.
        m->texCoords[std::size_t(*index)] = TextureCoord{*u, *v};
    }

    void transparent(std::string_view command, std::string_view rest)
    {
        B3dMesh* m = mesh(command);
        if (!m)
            return;
        const auto parts = arguments(command, rest, 3);
        if (parts.empty())
            return;
        // Collected aside, so a bad value leaves any colour from an earlier "Transparent" line as
        // it was.
        std::array<int, 3> rgb{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto value = parseB3dInteger(parts[i]);
            if (!value || *value < 0 || *value > 255) {
                problem("Cannot read the colour value " + inQuotes(parts[i]));
                return;
            }
            rgb[i] = *value;
        }
        m->transparent = B3dColor{rgb[0], rgb[1], rgb[2]};
    }

    std::string folder_;
    B3dObject object_;
    int line_ = 0;
};

}  // namespace

std::size_t B3dObject::faceCount() const
{
    std::size_t count = 0;
    for (const auto& mesh : meshes)
        count += mesh.faces.size();
    return count;
}

// The form is scanned by hand first because from_chars alone would also take "inf" and "nan". For
// "+1.5e3", start is 1, digits reaches 2, the exponent is "3", and from_chars then reads "1.5e3"
// as 1500.
std::optional<double> parseB3dNumber(std::string_view text)
{
    text = trimmed(text);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t start = i == 1 && text[0] == '+' ? 1 : 0;  // from_chars takes "-" but not "+"
    std::size_t digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    // digits counts both sides of the point, so "5." and ".5" pass while "." and "-" do not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        const std::size_t exponentStart = i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        if (i == exponentStart)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;

    double value = 0;
    const auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), value);
    // The scan checks form, not size: "1e999" gets this far and is refused here as out of range.
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

B3dObject readB3d(std::string_view text, const std::string& folder)
{
    Reader reader(folder);
    int number = 0;
    // Line numbers start at 1. A last line without '\n' is still read, and a closing '\n' adds no
    // empty line after it.
    while (!text.empty()) {
        const auto end = text.find('\n');
        reader.line(++number, text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return reader.take();
}

B3dObject readB3dFile(const std::string& fileName)
{
    TextInput input = TextInput::fromFile(fileName);
    std::string text;
    while (!input.atEnd()) {
        text += input.readLine();
        text += '\n';
    }
    // For "objects/wall.b3d" the folder is "objects"; a bare file name gives "", and load() then
    // uses the texture name unchanged.
    return readB3d(text, std::filesystem::path(fileName).parent_path().string());
}

}  // namespace morvel
