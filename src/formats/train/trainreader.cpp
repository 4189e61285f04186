/*
 * Builds a train's cars and couplers from train.dat, then lets extensions.cfg or train.xml put
 * objects, lengths and axles on them. readTrainDat has to run first: it fixes the number of cars,
 * with one coupler fewer, and the other two readers change only what already exists. Each reader
 * writes to its own problem list in the TrainFile and goes on with a default or the earlier value.
 * A reader that gets through ends with layOutTrain, because a changed length or coupler distance
 * moves the cars behind it. When readTrainXml returns false, extensions.cfg is the one to read.
 */
#include "formats/train/trainreader.h"

#include "core/asciicase.h"
#include "core/textencoding.h"
#include "formats/train/xmltree.h"
#include "model/loosenumber.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace morvel {

namespace {

// A hostile train.dat asks for a million cars; real trains stay far below this.
constexpr int kMaxCars = 1000;

// A semicolon cuts the line wherever it stands, quotes or not, so no value can hold one. The
// result is a view into the caller's text, which must outlive it.
std::string_view withoutComment(std::string_view line)
{
    const std::size_t at = line.find(';');
    return trimSpace(at == std::string_view::npos ? line : line.substr(0, at));
}

void add(std::vector<ObjectProblem>& problems, int line, ProblemSeverity severity, std::string message)
{
    if (problems.size() < kMaxListedProblems)
        problems.push_back({line, std::move(message), severity});
}

// Which cars have motors, as the simulator spreads NumberOfMotorCars over the train: one at
// the front (or the rear when the front car is a trailer), two at both ends (or the middle ones),
// more evenly spaced from the front car (or the second one).
std::vector<bool> motorCars(int motors, int trailers, bool frontIsMotor)
{
    // Expects at least one motor car and no negative count of trailers; readTrainDat sees to both
    // before it calls.
    const int cars = motors + trailers;
    std::vector<bool> motor(static_cast<std::size_t>(cars), false);
    if (motors == 1) {
        // With 1 motor and 3 trailers the motor is car 0, or car 3 when the front car is a
        // trailer.
        motor[frontIsMotor || trailers == 0 ? 0 : static_cast<std::size_t>(cars - 1)] = true;
    } else if (motors == 2) {
        if (frontIsMotor || trailers == 0) {
            motor.front() = motor.back() = true;
        } else if (trailers == 1) {
            motor[1] = motor[2] = true;
        } else {
            // With 2 motors and 4 trailers there are 6 cars: 0.25 * 5 = 1.25 goes up to 2 and 0.75
            // * 5 = 3.75 down to 3, so the middle cars 2 and 3 get the motors. At least 4 cars
            // reach this branch, which keeps the two places apart.
            motor[static_cast<std::size_t>(std::ceil(0.25 * (cars - 1)))] = true;
            motor[static_cast<std::size_t>(std::floor(0.75 * (cars - 1)))] = true;
        }
    } else if (motors > 2) {
        // Steps of 1 + trailers / (motors - 1) cars, each rounded up, carrying what rounding
        // added into the next step.
        const int first = frontIsMotor ? 0 : 1;
        // A trailer at the front is already placed, so one trailer fewer is left to spread between
        // the motors.
        const double step = 1.0 + (frontIsMotor ? trailers : trailers - 1) / static_cast<double>(motors - 1);
        motor[static_cast<std::size_t>(first)] = true;
        double position = first;
        double carried = 0;
        for (;;) {
            // Taking off what the last rounding added keeps the error from piling up. With 3
            // motors, 3 trailers and a motor in front the step is 2.5: 2.5 goes up to 3, carrying
            // 0.5, then 3 + 2.5 - 0.5 = 5, so the motors are cars 0, 3 and 5.
            const double wanted = position + step - carried;
            position = std::ceil(wanted);
            carried = position - wanted;
            if (position >= cars)
                break;
            motor[static_cast<std::size_t>(position)] = true;
        }
    }
    return motor;
}

// One bracketed section of extensions.cfg with its key lines. The lowered texts are for comparing,
// the written ones for messages.
struct Section {
    std::string name;  // lowered, without its number
    int index = -1;    // the number after the name, -1 when none
    std::string written;
    int line = 0;
    struct Entry {
        std::string key;  // lowered
        std::string writtenKey;
        std::string value;
        int line = 0;
    };
    std::vector<Entry> entries;
};

// Splits the text into sections without judging their names or keys, which readExtensionsCfg does.
// The entries are copies, since the decoded text they come from ends with this function.
std::vector<Section> configSections(std::string_view bytes, std::vector<ObjectProblem>& problems)
{
    std::vector<Section> sections;
    int number = 0;
    const std::string text = decodeText(bytes);
    for (std::string_view raw : splitLines(text)) {
        // Counted before blank and comment lines are skipped, so that problems name the line as an
        // editor shows it.
        ++number;
        const std::string_view line = withoutComment(raw);
        if (line.empty())
            continue;
        // A lone "[" fails this test, so the line has at least two characters and the size less 2
        // below can't wrap around.
        if (line.front() == '[' && line.back() == ']') {
            std::string name;
            // Blanks inside the brackets are dropped, so "[Car 0]" and "[Car0]" are the same
            // section; messages show it without them too.
            for (char c : line.substr(1, line.size() - 2))
                if (c != ' ' && c != '\t')
                    name += c;
            Section s;
            s.written = name;
            s.line = number;
            std::size_t digits = name.size();
            while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9')
                --digits;
            // Six digits at most keep std::stoi from overflowing. "[Car12]" gives "car" and 12; a
            // longer number leaves the index at -1, which is handled like a section without a
            // number.
            if (digits < name.size() && name.size() - digits <= 6)
                s.index = std::stoi(name.substr(digits));
            s.name = lowered(name.substr(0, digits));
            sections.push_back(std::move(s));
            continue;
        }
        if (sections.empty()) {
            add(problems, number, ProblemSeverity::Warning, "Line before the first section is passed over: " + std::string(line));
            continue;
        }
        const std::size_t equals = line.find('=');
        // A line that starts with "=" has no key. Only the first "=" splits, so a value may hold
        // more of them, and it may be empty.
        if (equals == std::string_view::npos || equals == 0) {
            add(problems, number, ProblemSeverity::Warning,
                "Line not understood in [" + sections.back().written + "]: " + std::string(line));
            continue;
        }
        const std::string key(trimSpace(line.substr(0, equals)));
        sections.back().entries.push_back({lowered(key), key, std::string(trimSpace(line.substr(equals + 1))), number});
    }
    return sections;
}

// Gives nothing for any other word, so that the caller can warn and keep the value it had.
std::optional<bool> parseBool(std::string_view text)
{
    const std::string t = lowered(trimSpace(text));
    if (t == "true" || t == "1")
        return true;
    if (t == "false" || t == "0")
        return false;
    return std::nullopt;
}

// Both halves must be numbers. Their order is left to the callers, whose rules differ: axles must
// rise, while the two coupler distances may be equal.
std::optional<std::pair<double, double>> parsePair(std::string_view text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const std::optional<double> a = parseLooseDouble(text.substr(0, comma));
    const std::optional<double> b = parseLooseDouble(text.substr(comma + 1));
    if (!a || !b)
        return std::nullopt;
    return std::pair{*a, *b};
}

}  // namespace

// Works in two passes: the lines are first gathered by section, then the few values that matter
// are picked by their place in it. train.dat gives its values no names, so the place is all that
// tells them apart.
TrainFile readTrainDat(std::string_view bytes)
{
    TrainFile train;
    std::vector<ObjectProblem>& problems = train.trainDatProblems;
    const std::string text = decodeText(bytes);
    const std::vector<std::string_view> lines = splitLines(text);
    // For each section its lines in order, with their line numbers; an index into the list is the
    // value's place in the section.
    std::map<std::string, std::vector<std::pair<int, std::string>>> sections;
    std::string current;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = withoutComment(lines[i]);
        const int number = static_cast<int>(i) + 1;
        // The first line is taken as the format name whatever it holds, so a section header there
        // opens no section. An unknown format only brings a warning, and reading goes on.
        if (i == 0) {
            const std::string id = lowered(line);
            const bool known = id == "bve1200000" || id == "bve1210000" || id == "bve1220000" || id == "bve2000000" ||
                               id.starts_with("openbve");
            if (!known)
                add(problems, number, ProblemSeverity::Warning,
                    "The train.dat format " + std::string(line) + " is not supported: version 2.0 is assumed");
            continue;
        }
        if (!line.empty() && line.front() == '#') {
            current = lowered(trimSpace(line.substr(1)));
            // Both names lead to one list, so the driver's car below is looked up under "cab"
            // alone.
            if (current == "cockpit")
                current = "cab";
            // Makes the section exist even when no lines follow, which the test for a missing #CAR
            // relies on. A header given twice goes on with the same list, so its values take the
            // places after the earlier ones.
            sections[current];
            continue;
        }
        // Blank and comment-only lines are stored too, as empty text: dropping one would move the
        // values after it to the wrong place. Lines before the first header are passed over.
        if (!current.empty())
            sections[current].push_back({number, std::string(line)});
    }
    // Null stands for a missing section, a section that is too short and a blank line alike. The
    // pointer stays good because the sections no longer change after the loop above.
    const auto entry = [&](const std::string& section, std::size_t index) -> const std::pair<int, std::string>* {
        const auto s = sections.find(section);
        if (s == sections.end() || index >= s->second.size() || s->second[index].second.empty())
            return nullptr;
        return &s->second[index];
    };
    // A value that is absent gives nothing in silence, one that is not a number gives nothing and
    // a problem; either way the caller's default stands. When a number does come back, entry for
    // the same place is not null, and the callers below count on that.
    const auto number = [&](const std::string& section, std::size_t index, const char* what) -> std::optional<double> {
        const auto* e = entry(section, index);
        if (!e)
            return std::nullopt;
        const std::optional<double> v = parseLooseDouble(e->second);
        if (!v)
            add(problems, e->first, ProblemSeverity::Error, std::string(what) + " is invalid: " + e->second);
        return v;
    };

    if (!sections.contains("car"))
        add(problems, 0, ProblemSeverity::Warning, "train.dat has no #CAR section: the train is one car of 20 m");
    int motors = 1;
    int trailers = 0;
    double length = 20;
    if (const std::optional<double> v = number("car", 1, "NumberOfMotorCars")) {
        // Clamped before rounding, so that a huge number fits an int and the sum of both counts
        // does too. Rounding comes before the test: 0.6 counts as 1 motor car, 0.4 as 0, which is
        // refused.
        motors = static_cast<int>(std::lround(std::clamp(*v, -1e6, 1e6)));
        if (motors < 1) {
            add(problems, entry("car", 1)->first, ProblemSeverity::Error,
                "NumberOfMotorCars is expected to be at least 1: the simulator takes 1");
            motors = 1;
        }
    }
    if (const std::optional<double> v = number("car", 3, "NumberOfTrailerCars")) {
        trailers = static_cast<int>(std::lround(std::clamp(*v, -1e6, 1e6)));
        if (trailers < 0) {
            add(problems, entry("car", 3)->first, ProblemSeverity::Error,
                "NumberOfTrailerCars is expected to be non-negative: the simulator takes 0");
            trailers = 0;
        }
    }
    if (motors + trailers > kMaxCars) {
        add(problems, entry("car", 1) ? entry("car", 1)->first : 0, ProblemSeverity::Error,
            "The train has " + std::to_string(motors + trailers) + " cars: only the first " + std::to_string(kMaxCars) +
                " are shown");
        // Motor cars are kept before trailers: 990 and 50 become 990 and 10, while 1200 and 5
        // become 1000 and none.
        trailers = std::max(0, kMaxCars - motors);
        motors = std::min(motors, kMaxCars);
    }
    if (const std::optional<double> v = number("car", 4, "LengthOfACar")) {
        if (*v <= 0)
            add(problems, entry("car", 4)->first, ProblemSeverity::Error, "LengthOfACar is expected to be positive");
        else
            length = *v;
    }
    bool frontIsMotor = false;
    // Only exactly 1 means a motor car in front; any other number counts as a trailer.
    if (const std::optional<double> v = number("car", 5, "FrontCarIsAMotorCar"))
        frontIsMotor = *v == 1;
    const std::vector<bool> motor = motorCars(motors, trailers, frontIsMotor);
    for (int i = 0; i < motors + trailers; ++i) {
        TrainCar car;
        car.length = length;
        car.motorCar = motor[static_cast<std::size_t>(i)];
        // Axle positions are measured from the car's centre, forwards positive: a 20 m car has
        // them at 8 and -8.
        car.frontAxle = 0.4 * length;
        car.rearAxle = -0.4 * length;
        train.cars.push_back(car);
    }
    // There is at least one car by now, so the size less 1 can't wrap around. Coupler i joins cars
    // i and i + 1.
    train.couplers.resize(train.cars.size() - 1);
    if (const std::optional<double> v = number("cab", 3, "DriverCar")) {
        // The clamp keeps the rounded value within a 32-bit long. A driver's car outside the train
        // leaves driverCar as it was.
        const long driver = std::lround(std::clamp(*v, -1e9, 1e9));
        if (driver < 0 || driver >= static_cast<long>(train.cars.size()))
            add(problems, entry("cab", 3)->first, ProblemSeverity::Error,
                "DriverCar must point to an existing car: the simulator takes car 0");
        else
            train.driverCar = static_cast<int>(driver);
    }
    layOutTrain(train);
    return train;
}

// Applies the sections in file order, a later value replacing an earlier one. Section numbers are
// checked against the cars of train.dat before they index anything, since this file cannot add
// cars.
void readExtensionsCfg(std::string_view bytes, const ReferencedFiles& files, TrainFile& train)
{
    std::vector<ObjectProblem>& problems = train.extensionsProblems;
    const int cars = static_cast<int>(train.cars.size());
    const auto object = [&](const Section::Entry& e, TrainObjectReference& ref, const std::string& whose) {
        // The name and line are kept even when the object is not found: the counts of cars and
        // bogies with objects at the end go by the name, so a missing file is not also reported as
        // an incomplete set.
        ref.name = e.value;
        ref.line = e.line;
        if (const std::optional<std::string> path = files.find(e.value))
            ref.path = *path;
        else
            add(problems, e.line, ProblemSeverity::Error, "The object " + e.value + " of " + whose + " is not found");
    };
    std::vector<bool> carDefined(static_cast<std::size_t>(cars), false);
    std::vector<bool> bogieDefined(static_cast<std::size_t>(cars) * 2, false);
    // Reversals are only noted here and carried out after the last section. Axles may be given
    // after Reversed, and a car declared twice must not be turned twice.
    std::vector<bool> carReversed(static_cast<std::size_t>(cars), false);
    for (const Section& s : configSections(bytes, problems)) {
        const auto unknownKey = [&](const Section::Entry& e) {
            add(problems, e.line, ProblemSeverity::Error, "Unknown key " + e.writtenKey + " in [" + s.written + "]");
        };
        if (s.name == "exterior") {
            for (const Section::Entry& e : s.entries) {
                // In this section the key is the car's number and the value its object, as in "0 =
                // front.csv".
                const std::optional<int> index = parseLooseInt(e.key);
                if (!index || *index < 0 || *index >= cars) {
                    add(problems, e.line, ProblemSeverity::Error,
                        "[Exterior] " + e.writtenKey + " does not name an existing car (the train has " +
                            std::to_string(cars) + ")");
                    continue;
                }
                object(e, train.cars[static_cast<std::size_t>(*index)].object, "car " + std::to_string(*index));
            }
            continue;
        }
        if (s.name != "car" && s.name != "bogie" && s.name != "coupler") {
            add(problems, s.line, ProblemSeverity::Error, "Unknown section [" + s.written + "]");
            continue;
        }
        // Also reached by a number of more than six digits, which configSections does not take.
        if (s.index < 0) {
            add(problems, s.line, ProblemSeverity::Error, "[" + s.written + "] has no number");
            continue;
        }
        if (s.name == "car") {
            if (s.index >= cars) {
                add(problems, s.line, ProblemSeverity::Error,
                    "[" + s.written + "] does not reference an existing car (the train has " + std::to_string(cars) + ")");
                continue;
            }
            // Declaring a car again is allowed: keys given again replace the earlier values, the
            // others stay.
            if (carDefined[static_cast<std::size_t>(s.index)])
                add(problems, s.line, ProblemSeverity::Warning, "Car " + std::to_string(s.index) + " is declared again");
            carDefined[static_cast<std::size_t>(s.index)] = true;
            TrainCar& car = train.cars[static_cast<std::size_t>(s.index)];
            for (const Section::Entry& e : s.entries) {
                if (e.key == "object") {
                    object(e, car.object, "car " + std::to_string(s.index));
                } else if (e.key == "length") {
                    const std::optional<double> v = parseLooseDouble(e.value);
                    if (!v || *v <= 0)
                        add(problems, e.line, ProblemSeverity::Error, "Length is expected to be a positive number");
                    else
                        car.length = *v;
                } else if (e.key == "axles") {
                    const auto axles = parsePair(e.value);
                    if (!axles)
                        add(problems, e.line, ProblemSeverity::Error, "Axles takes two numbers, rear and front");
                    else if (axles->first >= axles->second)
                        add(problems, e.line, ProblemSeverity::Error,
                            "Rear is expected to be less than Front for Car " + std::to_string(s.index));
                    else {
                        car.rearAxle = axles->first;
                        car.frontAxle = axles->second;
                    }
                } else if (e.key == "reversed" || e.key == "visiblefrominterior" || e.key == "loadingsway") {
                    // The three keys share one check of their value, but only Reversed changes how
                    // the train is drawn.
                    const std::optional<bool> b = parseBool(e.value);
                    if (!b)
                        add(problems, e.line, ProblemSeverity::Warning, e.writtenKey + " is expected to be True or False");
                    else if (e.key == "reversed")
                        carReversed[static_cast<std::size_t>(s.index)] = *b;
                } else {
                    unknownKey(e);
                }
            }
        } else if (s.name == "bogie") {
            if (s.index >= cars * 2) {
                add(problems, s.line, ProblemSeverity::Error,
                    "[" + s.written + "] does not reference an existing bogie (the train has " + std::to_string(cars * 2) +
                        ")");
                continue;
            }
            if (bogieDefined[static_cast<std::size_t>(s.index)])
                add(problems, s.line, ProblemSeverity::Warning, "Bogie " + std::to_string(s.index) + " is declared again");
            bogieDefined[static_cast<std::size_t>(s.index)] = true;
            // Each car has two bogies, the front one with the even number: bogie 5 is 5 / 2 = car
            // 2, and the odd remainder makes it the rear one.
            TrainCar& car = train.cars[static_cast<std::size_t>(s.index / 2)];
            const bool front = s.index % 2 == 0;
            for (const Section::Entry& e : s.entries) {
                if (e.key == "object") {
                    object(e, front ? car.frontBogie : car.rearBogie, "bogie " + std::to_string(s.index));
                } else if (e.key == "reversed") {
                    const std::optional<bool> b = parseBool(e.value);
                    if (!b)
                        add(problems, e.line, ProblemSeverity::Warning, "Reversed is expected to be True or False");
                    else
                        (front ? car.frontBogieReversed : car.rearBogieReversed) = *b;
                } else if (e.key == "axles") {
                    // A bogie's axles are checked but not stored. A pair that can't be read gets
                    // the same message as one in the wrong order.
                    const auto axles = parsePair(e.value);
                    if (!axles || axles->first >= axles->second)
                        add(problems, e.line, ProblemSeverity::Error,
                            "Rear is expected to be less than Front for Bogie " + std::to_string(s.index));
                } else {
                    unknownKey(e);
                }
            }
        } else {
            // There is one coupler fewer than cars, so a train of one car refuses even
            // "[Coupler0]".
            if (s.index >= cars - 1) {
                add(problems, s.line, ProblemSeverity::Error,
                    "[" + s.written + "] does not reference an existing coupler (the train has " +
                        std::to_string(std::max(0, cars - 1)) + ")");
                continue;
            }
            TrainCoupler& coupler = train.couplers[static_cast<std::size_t>(s.index)];
            for (const Section::Entry& e : s.entries) {
                if (e.key == "distances") {
                    const auto d = parsePair(e.value);
                    if (!d)
                        add(problems, e.line, ProblemSeverity::Error, "Distances takes two numbers, minimum and maximum");
                    else if (d->first > d->second)
                        add(problems, e.line, ProblemSeverity::Error,
                            "Minimum is expected to be less than Maximum for Coupler " + std::to_string(s.index));
                    else {
                        coupler.minimum = d->first;
                        coupler.maximum = d->second;
                    }
                } else if (e.key == "object") {
                    object(e, coupler.object, "coupler " + std::to_string(s.index));
                } else {
                    unknownKey(e);
                }
            }
        }
    }
    // With all sections read, one walk over the cars counts those with objects and carries out the
    // noted reversals.
    int withObject = 0;
    int bogiesWithObject = 0;
    for (std::size_t i = 0; i < train.cars.size(); ++i) {
        TrainCar& car = train.cars[i];
        withObject += car.object.name.empty() ? 0 : 1;
        bogiesWithObject += (car.frontBogie.name.empty() ? 0 : 1) + (car.rearBogie.name.empty() ? 0 : 1);
        // Turning a car round mirrors its axles about its centre, so each takes the other's place
        // with its sign changed: front 8 and rear -6 become front 6 and rear -8. The old front is
        // saved first because the next line overwrites it.
        if (carReversed[i]) {
            car.reversed = true;
            const double front = car.frontAxle;
            car.frontAxle = -car.rearAxle;
            car.rearAxle = -front;
        }
    }
    // No objects at all is no problem, only a set with gaps is.
    if (withObject > 0 && withObject < cars)
        add(problems, 0, ProblemSeverity::Warning,
            "An incomplete set of exterior objects was provided: " + std::to_string(withObject) + " of " +
                std::to_string(cars) + " cars have one");
    if (bogiesWithObject > 0 && bogiesWithObject < cars * 2)
        add(problems, 0, ProblemSeverity::Warning,
            "An incomplete set of bogie objects was provided: " + std::to_string(bogiesWithObject) + " of " +
                std::to_string(cars * 2) + " bogies have one");
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
    layOutTrain(train);
}

namespace {

// Names in a child car file are relative to that file's folder.
std::string besideFile(const std::string& file, const std::string& name)
{
    // "cars/a.xml" and "roof.b3d" give "cars/roof.b3d". A file name without a folder, or the empty
    // one passed for cars written in train.xml itself, leaves the name as it is.
    const std::size_t slash = file.find_last_of("/\\");
    return slash == std::string::npos ? name : file.substr(0, slash + 1) + name;
}

std::string trimmedText(const XmlElement& e)
{
    return std::string(trimSpace(e.text));
}

// Any other text, an empty element included, counts as false without a problem, unlike parseBool,
// which lets its caller warn.
bool xmlTrue(const XmlElement& e)
{
    const std::string t = lowered(trimmedText(e));
    return t == "true" || t == "1";
}

// Fills one car from its element, which stands in train.xml or in a car file of its own; folderOf
// is then that file's name, or empty. The index must name an existing car, as the caller has
// checked. What the element leaves out keeps its earlier value.
void readXmlCar(const XmlElement& node, int index, const std::string& folderOf, const ReferencedFiles& files,
                TrainFile& train)
{
    std::vector<ObjectProblem>& problems = train.trainXmlProblems;
    TrainCar& car = train.cars[static_cast<std::size_t>(index)];
    const std::string whose = "Car " + std::to_string(index);
    const auto object = [&](const XmlElement& e, TrainObjectReference& ref, const std::string& what) {
        const std::string name = trimmedText(e);
        // An empty path leaves the reference untouched, so nothing is looked up under an empty
        // name.
        if (name.empty()) {
            add(problems, e.line, ProblemSeverity::Warning, "Invalid object path for " + what);
            return;
        }
        ref.name = besideFile(folderOf, name);
        ref.line = e.line;
        if (const std::optional<std::string> path = files.find(ref.name))
            ref.path = *path;
        else
            add(problems, e.line, ProblemSeverity::Error, "The object " + name + " of " + what + " is not found");
    };
    // Only the length must be above zero. Axle positions may have either sign, as they are
    // measured from the centre.
    const auto number = [&](const XmlElement& e, const std::string& what, bool positive) -> std::optional<double> {
        const std::optional<double> v = parseLooseDouble(trimmedText(e));
        if (!v || (positive && *v <= 0)) {
            add(problems, e.line, ProblemSeverity::Warning, "Invalid " + what + " defined for " + whose);
            return std::nullopt;
        }
        return v;
    };
    for (const XmlElement& c : node.children) {
        const std::string n = lowered(c.name);
        if (n == "length") {
            if (const auto v = number(c, "length", true))
                car.length = *v;
        } else if (n == "frontaxle") {
            if (const auto v = number(c, "front axle position", false))
                car.frontAxle = *v;
        } else if (n == "rearaxle") {
            if (const auto v = number(c, "rear axle position", false))
                car.rearAxle = *v;
        } else if (n == "object") {
            object(c, car.object, whose);
        } else if (n == "reversed") {
            car.reversed = xmlTrue(c);
        } else if (n == "motorcar") {
            car.motorCar = xmlTrue(c);
        } else if (n == "frontbogie" || n == "rearbogie") {
            const bool front = n == "frontbogie";
            if (const XmlElement* o = c.child("Object"))
                object(*o, front ? car.frontBogie : car.rearBogie, std::string(front ? "the front" : "the rear") +
                                                                       " bogie of " + whose);
            if (const XmlElement* r = c.child("Reversed"))
                (front ? car.frontBogieReversed : car.rearBogieReversed) = xmlTrue(*r);
        }
        // The other elements (brakes, sounds, power, cameras) change nothing that is drawn.
    }
    // Done after the loop, so that Reversed counts wherever it stands among the axle elements.
    // Front 7 and rear -8 become front 8 and rear -7, which keeps the rear behind the front.
    if (car.reversed) {
        const double front = car.frontAxle;
        car.frontAxle = -car.rearAxle;
        car.rearAxle = -front;
    }
}

}  // namespace

// Returns false when the text is not XML, has no Train element or describes neither cars nor
// couplers. Faults in single cars are listed and still give true, those cars keeping what they
// had.
bool readTrainXml(std::string_view bytes, const ReferencedFiles& files, TrainFile& train)
{
    std::vector<ObjectProblem>& problems = train.trainXmlProblems;
    const XmlDocument doc = parseXml(decodeText(bytes));
    if (!doc.root) {
        add(problems, doc.errorLine, ProblemSeverity::Error,
            "train.xml is not well-formed XML (" + doc.error + "): the simulator reads extensions.cfg instead");
        return false;
    }
    const XmlElement* trainNode = lowered(doc.root->name) == "openbve" ? doc.root->child("Train") : nullptr;
    if (!trainNode) {
        add(problems, doc.root->line, ProblemSeverity::Error,
            "train.xml has no <openBVE><Train>: the simulator reads extensions.cfg instead");
        return false;
    }
    // An invalid number keeps the driver's car that train.dat gave.
    if (const XmlElement* driver = trainNode->child("DriverCar")) {
        const std::optional<int> d = parseLooseInt(trimmedText(*driver));
        if (!d || *d < 0 || *d >= static_cast<int>(train.cars.size()))
            add(problems, driver->line, ProblemSeverity::Error, "DriverCar is invalid");
        else
            train.driverCar = *d;
    }
    // index is the car to fill next and moves on only at a Car element; nodes counts cars and
    // couplers alike, to tell an empty train at the end.
    int index = 0;
    int nodes = 0;
    for (const XmlElement& node : trainNode->children) {
        const std::string n = lowered(node.name);
        if (n != "car" && n != "coupler")
            continue;
        ++nodes;
        // With all cars of train.dat filled, the next Car or Coupler element ends the walk, which
        // keeps index within the cars for everything below.
        if (index > static_cast<int>(train.cars.size()) - 1) {
            add(problems, node.line, ProblemSeverity::Warning,
                "train.xml describes more cars than the " + std::to_string(train.cars.size()) +
                    " of train.dat: the rest are passed over");
            break;
        }
        if (n == "coupler") {
            // A coupler joins the car before it to the one that follows, so its number is index -
            // 1: after two cars it is coupler 1. Before the first car there is nothing to join.
            if (index == 0 || index - 1 >= static_cast<int>(train.couplers.size())) {
                add(problems, node.line, ProblemSeverity::Error, "Unexpected extra coupler");
                continue;
            }
            TrainCoupler& coupler = train.couplers[static_cast<std::size_t>(index - 1)];
            for (const XmlElement& c : node.children) {
                const std::string cn = lowered(c.name);
                // The two distances are set one by one and not compared with each other;
                // layOutTrain uses only their mean.
                if (cn == "minimum" || cn == "maximum") {
                    const std::optional<double> v = parseLooseDouble(trimmedText(c));
                    if (!v)
                        add(problems, c.line, ProblemSeverity::Error,
                            std::string(cn == "minimum" ? "Minimum" : "Maximum") + "DistanceBetweenCars is invalid for coupler " +
                                std::to_string(index - 1));
                    else
                        (cn == "minimum" ? coupler.minimum : coupler.maximum) = *v;
                } else if (cn == "object") {
                    coupler.object.name = trimmedText(c);
                    coupler.object.line = c.line;
                    if (const std::optional<std::string> path = files.find(coupler.object.name))
                        coupler.object.path = *path;
                    else
                        add(problems, c.line, ProblemSeverity::Error,
                            "The object " + coupler.object.name + " of coupler " + std::to_string(index - 1) + " is not found");
                }
            }
            continue;
        }
        // A car is given either by child elements or by text naming a file that holds them. One
        // with neither keeps train.dat's values and still takes its place in the count.
        if (node.hasChildElements()) {
            readXmlCar(node, index, "", files, train);
        } else if (!trimmedText(node).empty()) {
            const std::string childName = trimmedText(node);
            const std::optional<std::string> path = files.find(childName);
            // Stays empty when the file is not found or can't be read, so the last test below adds
            // no second problem for the same car.
            std::optional<XmlDocument> child;
            if (path) {
                try {
                    // A failed read is caught here, so that one bad car file costs that car alone
                    // and not the whole train.
                    child = parseXml(decodeText(files.read(*path)));
                } catch (const std::exception& e) {
                    add(problems, node.line, ProblemSeverity::Error, "The car file " + childName + " cannot be read: " + e.what());
                }
            } else {
                add(problems, node.line, ProblemSeverity::Error, "The car file " + childName + " is not found");
            }
            // Points into child's tree, so it can be used only while child lives, which is to the
            // end of this block.
            const XmlElement* car = child && child->root && lowered(child->root->name) == "openbve" ? child->root->child("Car")
                                                                                                   : nullptr;
            if (car)
                readXmlCar(*car, index, childName, files, train);
            else if (child)
                add(problems, node.line, ProblemSeverity::Error,
                    "The car file " + childName + " holds no <openBVE><Car>" + (child->root ? "" : ": " + child->error));
        }
        // Moves on even when the car could not be read; otherwise the cars after it would all land
        // one place too far forward.
        ++index;
    }
    if (nodes == 0) {
        add(problems, trainNode->line, ProblemSeverity::Error,
            "train.xml defines no car: the simulator reads extensions.cfg instead");
        return false;
    }
    if (index < static_cast<int>(train.cars.size()))
        add(problems, trainNode->line, ProblemSeverity::Warning,
            "train.xml describes " + std::to_string(index) + " cars, train.dat " + std::to_string(train.cars.size()) +
                ": the others keep train.dat's values");
    // DriverCar is read before the cars wherever it stands in the file, so its problem may come
    // ahead of ones from earlier lines.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
    layOutTrain(train);
    return true;
}

// Places each car behind the one before it, with car 0 at the origin and positions falling towards
// the rear. It needs a coupler for each pair of neighbours and starts afresh on each call, so it
// can be repeated after any change; an empty train is left alone.
void layOutTrain(TrainFile& train)
{
    for (std::size_t i = 0; i < train.cars.size(); ++i) {
        if (i == 0) {
            train.cars[0].centre = 0;
            continue;
        }
        const TrainCoupler& coupler = train.couplers[i - 1];
        // The gap is the middle of the coupler's range. Two 20 m cars with distances 0.3 and 0.5
        // have a gap of 0.4, so the second centre is -(10 + 0.4 + 10) = -20.4; a 10 m car behind
        // them with the same gap is at -20.4 - 15.4 = -35.8.
        const double gap = 0.5 * (coupler.minimum + coupler.maximum);
        train.cars[i].centre =
            train.cars[i - 1].centre - (0.5 * train.cars[i - 1].length + gap + 0.5 * train.cars[i].length);
    }
}

}  // namespace morvel
