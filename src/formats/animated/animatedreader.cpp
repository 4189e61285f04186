/*
 * Turns the text of an animated object into a list of parts and a list of problems in line order.
 * The work goes in two passes: blocks() cuts the text into sections of keys and plain lines,
 * reporting unknown and repeated keys, then read() hands each block to the method for its section.
 * [Object] and [Include] blocks add parts to result_, calling the loader for the objects they
 * name; sound and light blocks are only checked and leave nothing but problems. Bad input is
 * reported and reading goes on, so a faulty file still gives the parts that could be made. A
 * Reader serves one file, because read() moves its result out.
 */
#include "formats/animated/animatedreader.h"

#include "core/asciicase.h"
#include "core/error.h"
#include "core/textencoding.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvel {

namespace {

// A hostile file stays in bounds: at most this many parts, each a section or an included object.
constexpr std::size_t kMaxParts = std::size_t{1} << 16;

// readBlock() and knownKey() both switch over these values without a default, so a new one needs a
// case in each: without them its keys count as unknown and its blocks are dropped silently.
enum class Section { Include, Object, Sound, StateChangeSound, Light };

struct SectionName {
    std::string_view name;
    Section section;
};

// Names are compared in lower case, but the spelling here is the one Block::name takes and
// messages show. Each name may stand here once: the search in blocks() does not stop at a match,
// so a double would open two blocks.
constexpr SectionName kSections[] = {
    {"Include", Section::Include},
    {"Object", Section::Object},
    {"Sound", Section::Sound},
    {"StateChangeSound", Section::StateChangeSound},
    {"Light", Section::Light},
};

// The keys each section takes, as the documentation spells them.
constexpr std::string_view kFunctionFamilies[] = {
    "StateFunction", "TranslateXFunction", "TranslateYFunction", "TranslateZFunction", "RotateXFunction",
    "RotateYFunction", "RotateZFunction", "TextureShiftXFunction", "TextureShiftYFunction",
};
// The scale and track follower functions are listed here and not among the families because they
// have no RPN form: ScaleXFunctionRPN is reported as an unknown key, while TranslateXFunctionRPN
// is taken.
constexpr std::string_view kObjectKeys[] = {
    "Position", "States", "TranslateXDirection", "TranslateYDirection", "TranslateZDirection", "RotateXDirection",
    "RotateYDirection", "RotateZDirection", "RotateXDamping", "RotateYDamping", "RotateZDamping",
    "TextureShiftXDirection", "TextureShiftYDirection", "ScaleXFunction", "ScaleYFunction", "ScaleZFunction",
    "ScaleXScript", "ScaleYScript", "ScaleZScript", "TrackFollowerFunction", "TrackFollowerScript", "Axles",
    "TextureOverride", "RefreshRate",
};
// The functions of a sound come in the infix form alone, so sound() compiles them as infix without
// asking function() to choose.
constexpr std::string_view kSoundKeys[] = {
    "FileName", "Position", "Volume", "Pitch", "Radius", "VolumeFunction", "PitchFunction", "TrackFollowerFunction",
};
constexpr std::string_view kStateChangeSoundKeys[] = {
    "FileName", "FileNames", "Position", "Volume", "Pitch", "Radius", "PlayOnShow", "PlayOnHide",
};
// The movement functions are missing here because knownKey() accepts them for lights through
// isFunctionKey().
constexpr std::string_view kLightKeys[] = {
    "Type", "Position", "Direction", "Color", "Range", "Attenuation", "SpotCutoff", "SpotExponent", "Visual",
    "TranslateXDirection", "TranslateYDirection", "TranslateZDirection", "RotateXDirection", "RotateYDirection",
    "RotateZDirection", "RotateXDamping", "RotateYDamping", "RotateZDamping",
};

// The result is a view into s, so it lives no longer than the text s points to.
std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Lets keys and section names be written with gaps: "Rotate X Function" becomes "RotateXFunction",
// and "[State Change Sound]" is found as StateChangeSound.
std::string withoutSpaces(std::string_view s)
{
    std::string out;
    for (char c : s) {
        if (c != ' ' && c != '\t')
            out += c;
    }
    return out;
}

// A number as written: an optional sign, digits with an optional decimal point, an optional
// exponent; white space around it is allowed, nothing else.
std::optional<double> parseNumber(std::string_view text)
{
    text = trimmed(text);
    // from_chars takes a minus sign but no plus sign, so the plus has to go first. A lone "+"
    // leaves nothing and is refused below.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it cannot use and still reports success, so the end
    // is checked too: "12abc" stops after 12 and is refused. A number too large for a double, such
    // as "1e999", comes back as an error.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Gives one part more than there are separators, empty ones included: "a,,b" gives "a", "" and
// "b", and an empty text gives one empty part. Callers rely on this when they use parts[0] or
// front() without a check. The parts are views into text.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos)
            return parts;
        start = at + 1;
    }
}

// Holds copies and not views, as the decoded text is a temporary in read() that the entries must
// not depend on.
struct Entry {
    int line = 0;
    std::string key;    // as written, spaces removed
    std::string value;  // trimmed
};

// One section as it stands in the file. A section name that comes twice makes two blocks, each
// with keys of its own, so a key counts as repeated only within its block.
struct Block {
    Section section = Section::Object;
    std::string name;  // as written
    int line = 0;
    std::map<std::string, Entry> keys;  // by lowered key
    // In [Include] these are the files to include, in order; the other sections report them as not
    // understood. Their key is empty and the value holds the whole line.
    std::vector<Entry> lines;           // lines that set no key
};

class Reader {
public:
    explicit Reader(ObjectLoader& loader) : loader_(loader) {}

    AnimatedObjectFile read(std::string_view bytes)
    {
        bool previousWasObject = false;
        for (const Block& block : blocks(decodeText(bytes))) {
            // Set before the block is read, since stateChangeSound() asks about the block before
            // its own. Of two [StateChangeSound] sections in a row after an [Object], only the
            // first follows the object.
            afterObject_ = previousWasObject;
            readBlock(block);
            previousWasObject = block.section == Section::Object;
        }
        // blocks() has reported on the whole text before the first section is read, so the list is
        // not yet in line order. A stable sort keeps problems of the same line in the order they
        // were found.
        std::stable_sort(result_.problems.begin(), result_.problems.end(),
                         [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
        return std::move(result_);
    }

private:
    void problem(int line, ProblemSeverity severity, std::string message)
    {
        // The limit works in the order of reporting, before the sort: when it is reached, what
        // blocks() found is already in the list and later findings from the sections are dropped.
        if (result_.problems.size() >= kMaxListedProblems)
            return;
        result_.problems.push_back({line, std::move(message), severity});
    }
    void error(int line, std::string message) { problem(line, ProblemSeverity::Error, std::move(message)); }
    void warning(int line, std::string message) { problem(line, ProblemSeverity::Warning, std::move(message)); }

    // First pass: needs no loader and makes no parts. Lines are counted from 1, blank and comment
    // lines included, so the numbers match what an editor shows.
    std::vector<Block> blocks(const std::string& text)
    {
        std::vector<Block> out;
        bool inKnownSection = false;
        bool anySection = false;
        int number = 0;
        for (std::string_view raw : splitLines(text)) {
            ++number;
            // The comment is cut off before anything else is looked at, so neither a value nor a
            // file name can contain a semicolon.
            const std::size_t comment = raw.find(';');
            const std::string_view line = trimmed(comment == std::string_view::npos ? raw : raw.substr(0, comment));
            if (line.empty())
                continue;
            if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
                const std::string name = withoutSpaces(line.substr(1, line.size() - 2));
                // Cleared for each heading, so that the lines under an unknown section do not land
                // in the block before it.
                inKnownSection = false;
                anySection = true;
                for (const SectionName& s : kSections) {
                    if (lowered(s.name) == lowered(name)) {
                        out.push_back({s.section, std::string(s.name), number, {}, {}});
                        inKnownSection = true;
                    }
                }
                if (!inKnownSection)
                    error(number, "Unknown section [" + name + "]: the simulator passes over its lines");
                continue;
            }
            if (!inKnownSection) {
                // Lines of an unknown section are skipped without a word, as its heading has
                // already been reported; only lines ahead of the first heading get their own
                // warning.
                if (!anySection)
                    warning(number, "Line before the first section is passed over: " + std::string(line));
                continue;
            }
            // There is a last block here: inKnownSection is true only once a heading has added
            // one.
            Block& block = out.back();
            const std::size_t equals = line.find('=');
            // A line that starts with the equals sign has no key and is kept whole as a plain
            // line.
            if (equals == std::string_view::npos || equals == 0) {
                block.lines.push_back({number, "", std::string(line)});
                continue;
            }
            // Only the first equals sign divides the line: "Position = a = b" has the key
            // "Position" and the value "a = b".
            Entry entry{number, withoutSpaces(line.substr(0, equals)), std::string(trimmed(line.substr(equals + 1)))};
            // The lowered key is for looking up; entry.key keeps the spelling of the file for the
            // messages.
            const std::string key = lowered(entry.key);
            if (!knownKey(block.section, key)) {
                error(number, "Unknown key " + entry.key + " in [" + block.name + "]");
                continue;
            }
            if (const auto earlier = block.keys.find(key); earlier != block.keys.end()) {
                warning(number, entry.key + " is given again in [" + block.name + "]; the first, at line " +
                                    std::to_string(earlier->second.line) + ", counts");
                continue;
            }
            block.keys.emplace(key, std::move(entry));
        }
        return out;
    }

    // Expects key in lower case already; the list entries are lowered here.
    static bool inList(std::span<const std::string_view> list, const std::string& key)
    {
        return std::any_of(list.begin(), list.end(), [&](std::string_view k) { return lowered(k) == key; });
    }

    // Each family gives three keys: TranslateXFunction allows "translatexfunction",
    // "translatexfunctionrpn" and "translatexscript". The key must be in lower case.
    static bool isFunctionKey(const std::string& key)
    {
        for (std::string_view family : kFunctionFamilies) {
            const std::string f = lowered(family);
            // "function" has 8 letters, so every name in kFunctionFamilies must end in it; a
            // shorter name would make the length wrap round.
            const std::string base = f.substr(0, f.size() - 8);  // without "function"
            if (key == f || key == f + "rpn" || key == base + "script")
                return true;
        }
        return false;
    }

    static bool knownKey(Section section, const std::string& key)
    {
        switch (section) {
        case Section::Include: return key == "position";
        case Section::Object: return inList(kObjectKeys, key) || isFunctionKey(key);
        case Section::Sound: return inList(kSoundKeys, key);
        case Section::StateChangeSound: return inList(kStateChangeSoundKeys, key);
        // Lights share the function keys for movement, but not those that begin with
        // "textureshift" or "state".
        case Section::Light: return inList(kLightKeys, key) || (isFunctionKey(key) && key.find("textureshift") != 0 &&
                                                                 key.find("state") != 0);
        }
        return false;
    }

    // Looks the key up in any case and leaves it in the block, so it can be asked for again. The
    // pointer goes into block.keys and holds as long as the block does; null means the key was not
    // given.
    const Entry* take(Block& block, std::string_view key)
    {
        const auto it = block.keys.find(lowered(key));
        return it == block.keys.end() ? nullptr : &it->second;
    }

    // A vector of n numbers; a missing or bad one keeps its default, with a warning as the
    // simulator gives it.
    template <std::size_t N>
    bool vector(Block& block, std::string_view key, double (&out)[N])
    {
        const Entry* e = take(block, key);
        if (!e)
            return false;
        const std::vector<std::string_view> parts = split(e->value, ',');
        // Names three components for the warnings, so N can be at most 3.
        static constexpr const char* axis[] = {"X", "Y", "Z"};
        for (std::size_t i = 0; i < N; ++i) {
            const std::optional<double> v = i < parts.size() ? parseNumber(parts[i]) : std::nullopt;
            if (v)
                out[i] = *v;
            else
                warning(e->line, std::string(axis[i]) + " is invalid in " + e->key + " in [" + block.name + "]");
        }
        if (parts.size() > N)
            warning(e->line, e->key + " takes " + std::to_string(N) + " numbers; the rest is passed over");
        // True means the key was given, not that its numbers were good: out may still hold some of
        // its defaults.
        return true;
    }

    void point(Block& block, std::string_view key, Point3& p)
    {
        // Starting from p keeps its value for each number that is missing or bad: with p at 0, 1,
        // 0 the value "2,,5" gives 2, 1, 5 and a warning about Y.
        double v[3] = {p.x, p.y, p.z};
        if (vector(block, key, v))
            p = {v[0], v[1], v[2]};
    }

    // Picks one of the three ways to write a function: infix before postfix before script. Nothing
    // comes back when none is given, when the choice is a script, or when it does not compile; the
    // last two leave a warning. The family must end in "Function", as its last 8 letters are cut
    // off to form the script key.
    std::optional<AnimatedFunction> function(Block& block, std::string_view family)
    {
        const std::string f(family);
        const std::string base = f.substr(0, f.size() - 8);
        const Entry* infix = take(block, f);
        const Entry* postfix = take(block, f + "RPN");
        const Entry* script = take(block, base + "Script");
        const Entry* chosen = infix ? infix : postfix ? postfix : script;
        if (!chosen)
            return std::nullopt;
        // The infix entry need not be in this list: when it is given, it is the one chosen.
        for (const Entry* other : {postfix, script}) {
            if (other && other != chosen)
                warning(other->line, other->key + " is passed over: " + chosen->key + " is given too");
        }
        if (chosen == script) {
            // What follows a question mark is not part of the file name: "door.cs?x=1" is looked
            // up as "door.cs".
            const std::string file(trimmed(split(script->value, '?').front()));
            if (!loader_.find(file))
                warning(script->line, "The animation script " + file + " in " + script->key + " is not found");
            else
                warning(script->line, "The animation script " + file + " in " + script->key +
                                          " is a program of its own: it is not run here, so the part stays at rest");
            return std::nullopt;
        }
        try {
            return AnimatedFunction{
                FunctionScript::compile(chosen->value, chosen == infix ? FunctionNotation::Infix : FunctionNotation::Postfix),
                chosen->line};
        } catch (const Error& e) {
            // The simulator says only that the script was invalid, and leaves the part at rest.
            warning(chosen->line, "The function in " + chosen->key + " is invalid and the simulator leaves it out: " +
                                      e.what());
            return std::nullopt;
        }
    }

    // To be asked before each part is added, as nothing else holds result_.parts to the limit.
    bool roomForPart(int line)
    {
        if (result_.parts.size() < kMaxParts)
            return true;
        error(line, "Too many parts: the rest of the file is left out");
        return false;
    }

    // Reports a failure itself and then returns a result with neither object nor animated set, so
    // callers test those and add no error of their own. pathOut is set as soon as the file is
    // found, even if it then cannot be read.
    LoadedObject load(int line, const std::string& name, std::string_view what, std::string& pathOut)
    {
        const std::optional<std::string> path = loader_.find(name);
        if (!path) {
            error(line, "The " + std::string(what) + " " + name + " is not found");
            return {};
        }
        pathOut = *path;
        LoadedObject loaded = loader_.load(*path);
        if (!loaded.object && !loaded.animated)
            error(line, "The " + std::string(what) + " " + name + " cannot be read: " + loaded.error);
        return loaded;
    }

    void readBlock(const Block& original)
    {
        // A copy, because the section methods take a block they could change while read() goes
        // over constant ones.
        Block block = original;
        switch (block.section) {
        case Section::Include: return include(block);
        case Section::Object: return object(block);
        case Section::Sound: return sound(block);
        case Section::StateChangeSound: return stateChangeSound(block);
        case Section::Light: return light(block);
        }
    }

    void include(Block& block)
    {
        Point3 position;
        point(block, "Position", position);
        for (std::size_t i = 0; i < block.lines.size(); ++i) {
            const Entry& file = block.lines[i];
            std::string path;
            const LoadedObject loaded = load(file.line, file.value, "included file", path);
            if (!loaded.object && !loaded.animated) {
                // The simulator stops reading the section at the first file it cannot load.
                for (std::size_t j = i + 1; j < block.lines.size(); ++j)
                    warning(block.lines[j].line, "The simulator leaves " + block.lines[j].value +
                                                     " out: it stops reading [Include] at the missing file above");
                return;
            }
            if (loaded.object) {
                if (!roomForPart(file.line))
                    return;
                AnimatedPart part;
                part.line = file.line;
                part.position = position;
                // A plain object becomes a part with a single state and no functions.
                part.states.push_back({file.value, path, loaded.object});
                result_.parts.push_back(std::move(part));
                continue;
            }
            // The parts are copied, as they are changed below while the loaded file stays as it
            // is.
            for (AnimatedPart part : loaded.animated->parts) {
                if (!roomForPart(file.line))
                    return;
                // The line in the included file would mean nothing in the problem list and parts
                // of this one, so the part gets the line that includes it.
                part.line = file.line;
                // The section's position is added to the part's own: 1, 0, 0 on a part at 0, 2, 0
                // gives 1, 2, 0.
                part.position = {part.position.x + position.x, part.position.y + position.y,
                                 part.position.z + position.z};
                result_.parts.push_back(std::move(part));
            }
        }
    }

    void object(Block& block)
    {
        // Asked first, so that no object is loaded for a part that would have no room.
        if (!roomForPart(block.line))
            return;
        AnimatedPart part;
        part.line = block.line;
        const Entry* states = take(block, "States");
        // Only a warning: the part is still added at the end, with an empty list of states.
        if (!states)
            warning(block.line, "[Object] has no States: it shows nothing");
        point(block, "Position", part.position);
        part.stateFunction = function(block, "StateFunction");
        part.translateX = function(block, "TranslateXFunction");
        part.translateY = function(block, "TranslateYFunction");
        part.translateZ = function(block, "TranslateZFunction");
        part.rotateX = function(block, "RotateXFunction");
        part.rotateY = function(block, "RotateYFunction");
        part.rotateZ = function(block, "RotateZFunction");
        part.textureShiftX = function(block, "TextureShiftXFunction");
        part.textureShiftY = function(block, "TextureShiftYFunction");
        part.scaleX = function(block, "ScaleXFunction");
        part.scaleY = function(block, "ScaleYFunction");
        part.scaleZ = function(block, "ScaleZFunction");
        part.trackFollower = function(block, "TrackFollowerFunction");
        // Directions that are not given keep the defaults AnimatedPart starts with.
        point(block, "TranslateXDirection", part.translateXDirection);
        point(block, "TranslateYDirection", part.translateYDirection);
        point(block, "TranslateZDirection", part.translateZDirection);
        point(block, "RotateXDirection", part.rotateXDirection);
        point(block, "RotateYDirection", part.rotateYDirection);
        point(block, "RotateZDirection", part.rotateZDirection);
        vector(block, "TextureShiftXDirection", part.textureShiftXDirection);
        vector(block, "TextureShiftYDirection", part.textureShiftYDirection);
        damping(block, "RotateXDamping", part.rotateXDamping);
        damping(block, "RotateYDamping", part.rotateYDamping);
        damping(block, "RotateZDamping", part.rotateZDamping);
        // The numbers are only checked and go nowhere in the part: "5,-5" passes, while "5,5" and
        // "-5,5" are errors.
        if (const Entry* e = take(block, "Axles")) {
            const std::vector<std::string_view> parts = split(e->value, ',');
            const std::optional<double> front = parseNumber(parts[0]);
            const std::optional<double> rear = parts.size() > 1 ? parseNumber(parts[1]) : std::nullopt;
            if (!front || !rear)
                warning(e->line, "Axles takes two numbers, front and rear");
            else if (*front <= *rear)
                error(e->line, "Rear is expected to be less than Front in Axles");
        }
        if (const Entry* e = take(block, "TextureOverride")) {
            const std::string value = lowered(e->value);
            if (value == "timetable")
                part.showsTimetable = true;
            else if (value != "none")
                error(e->line, "Unknown texture override type " + e->value + " in [Object]");
        }
        if (const Entry* e = take(block, "RefreshRate")) {
            const std::optional<double> rate = parseNumber(e->value);
            if (!rate || *rate < 0)
                warning(e->line, "RefreshRate is expected to be a non-negative number of seconds");
            else
                part.refreshRate = *rate;
        }
        for (const Entry& line : block.lines)
            warning(line.line, "Line not understood in [Object]: " + line.value);
        if (states) {
            const std::vector<std::string_view> names = split(states->value, ',');
            for (std::string_view written : names) {
                const std::string name(trimmed(written));
                AnimatedState state;
                state.fileName = name;
                // An empty name or "null" still makes a state, one without an object, so later
                // states keep their places: in "a.csv,,b.csv" the second file is the third state.
                // A file that fails to load keeps its place in the same way.
                if (!name.empty() && lowered(name) != "null") {
                    const LoadedObject loaded = load(states->line, name, "state object", state.path);
                    if (loaded.animated)
                        error(states->line, "The state object " + name +
                                                " is an animated object, where only plain objects are allowed: the "
                                                "state shows nothing");
                    else
                        state.object = loaded.object;
                }
                part.states.push_back(std::move(state));
            }
        }
        result_.parts.push_back(std::move(part));
    }

    // Both numbers must be good for either to count: "2,0.5" sets the damping, while "2" alone or
    // "-1,0.5" gives a warning and leaves out as it was.
    void damping(Block& block, std::string_view key, std::optional<RotationDamping>& out)
    {
        const Entry* e = take(block, key);
        if (!e)
            return;
        const std::vector<std::string_view> parts = split(e->value, ',');
        const std::optional<double> frequency = parseNumber(parts[0]);
        const std::optional<double> ratio = parts.size() > 1 ? parseNumber(parts[1]) : std::nullopt;
        if (!frequency || !ratio || *frequency < 0 || *ratio < 0) {
            warning(e->line, e->key + " takes two non-negative numbers, the natural frequency and the damping ratio");
            return;
        }
        out = RotationDamping{*frequency, *ratio};
    }

    // Asks only whether the sound can be found; it is not loaded. An empty name passes without a
    // warning, so "FileName =" counts as given.
    void soundFile(const Entry& e, std::string_view name)
    {
        if (name.empty())
            return;
        if (!loader_.find(name))
            warning(e.line, "The sound " + std::string(name) + " in " + e.key + " is not found");
    }

    void soundNumbers(Block& block)
    {
        // Read only for the warnings that point() gives; the value is not kept.
        Point3 position;
        point(block, "Position", position);
        for (std::string_view key : {"Volume", "Pitch", "Radius"}) {
            if (const Entry* e = take(block, key)) {
                const std::optional<double> v = parseNumber(e->value);
                if (!v || *v < 0)
                    warning(e->line, e->key + " is expected to be a non-negative number");
            }
        }
        for (const Entry& line : block.lines)
            warning(line.line, "Line not understood in [" + block.name + "]: " + line.value);
    }

    void sound(Block& block)
    {
        const Entry* file = take(block, "FileName");
        if (!file)
            warning(block.line, "[Sound] has no FileName");
        else
            soundFile(*file, file->value);
        soundNumbers(block);
        for (std::string_view key : {"VolumeFunction", "PitchFunction", "TrackFollowerFunction"}) {
            if (const Entry* e = take(block, key)) {
                try {
                    // Compiled only to learn whether it is valid; the compiled function is thrown
                    // away.
                    FunctionScript::compile(e->value, FunctionNotation::Infix);
                } catch (const Error& err) {
                    warning(e->line, "The function in " + e->key + " is invalid and the simulator leaves it out: " +
                                         err.what());
                }
            }
        }
    }

    void stateChangeSound(Block& block)
    {
        if (!afterObject_)
            warning(block.line, "[StateChangeSound] does not follow an [Object] section: the simulator passes over it");
        const Entry* file = take(block, "FileName");
        const Entry* files = take(block, "FileNames");
        // Both keys are checked when both are given; neither takes the place of the other.
        if (file)
            soundFile(*file, file->value);
        if (files) {
            for (std::string_view name : split(files->value, ','))
                soundFile(*files, trimmed(name));
        }
        if (!file && !files)
            warning(block.line, "[StateChangeSound] has neither FileName nor FileNames");
        soundNumbers(block);
        for (std::string_view key : {"PlayOnShow", "PlayOnHide"}) {
            if (const Entry* e = take(block, key)) {
                if (e->value != "0" && e->value != "1" && lowered(e->value) != "true" && lowered(e->value) != "false")
                    warning(e->line, e->key + " is expected to be 0 or 1");
            }
        }
    }

    // The values of a light are not looked at: apart from these lines, only the unknown and
    // repeated keys found by blocks() are reported.
    void light(Block& block)
    {
        for (const Entry& line : block.lines)
            warning(line.line, "Line not understood in [Light]: " + line.value);
    }

    // Held by reference, so the loader must outlive the Reader.
    ObjectLoader& loader_;
    AnimatedObjectFile result_;
    bool afterObject_ = false;
};

}  // namespace

// Makes a new Reader for each call, so nothing carries over from one file to the next.
AnimatedObjectFile readAnimatedObject(std::string_view bytes, ObjectLoader& loader)
{
    Reader reader(loader);
    return reader.read(bytes);
}

}  // namespace morvel
