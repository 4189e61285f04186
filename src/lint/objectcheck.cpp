#include "lint/objectcheck.h"

#include "core/error.h"
#include "core/textencoding.h"
#include "core/utf8path.h"
#include "formats/filelookup.h"
#include "formats/objectfiles.h"
#include "formats/objectlibrary.h"
#include "formats/registry.h"
#include "formats/train/trainreader.h"
#include "lint/picturecheck.h"
#include "pictures/picturefile.h"

#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace morvel {

namespace fs = std::filesystem;

// The files of a whole run, by where they are on disk: those it checks in their own right, and
// those already reported for the animated object or train that names them.
class CheckedFiles {
public:
    explicit CheckedFiles(const std::vector<CheckFile>& files)
    {
        for (const CheckFile& f : files)
            if (f.walkProblem.empty() && !f.train)
                own_.insert(key(f.path));
    }
    // Whether a file named by another is to be reported with it: not when the run checks it on
    // its own, nor when it was reported with another already.
    bool claim(const std::string& path)
    {
        const std::string k = key(path);
        if (own_.contains(k))
            return false;
        const std::lock_guard lock(mutex_);
        return claimed_.insert(k).second;
    }

private:
    static std::string key(const std::string& path)
    {
        std::error_code ec;
        const fs::path p = fs::weakly_canonical(pathFromUtf8(path), ec);
        return ec ? path : utf8FromPath(p);
    }
    std::set<std::string> own_;
    std::mutex mutex_;
    std::set<std::string> claimed_;
};

namespace {

constexpr std::size_t kMaxCheckThreads = 16;

std::string counted(std::size_t n, const char* one, const char* many)
{
    return std::to_string(n) + ' ' + (n == 1 ? one : many);
}

bool isRegularFile(const std::string& path)
{
    std::error_code ec;
    return fs::is_regular_file(pathFromUtf8(path), ec);
}

}  // namespace

std::size_t ObjectCheck::errors() const
{
    if (outcome == Outcome::Unreadable || outcome == Outcome::WalkProblem)
        return 1;
    if (outcome == Outcome::NotRead)
        return named ? 1 : 0;
    return std::size_t(std::count_if(problems.begin(), problems.end(),
                                     [](const ObjectProblem& p) { return p.severity == ProblemSeverity::Error; }));
}

std::size_t ObjectCheck::warnings() const
{
    return std::size_t(std::count_if(problems.begin(), problems.end(),
                                     [](const ObjectProblem& p) { return p.severity == ProblemSeverity::Warning; }));
}

namespace {

// The object files below folder (shown as prefix + their path below it) and what could not be
// walked, unsorted.
void walk(const std::string& root, bool named, std::vector<CheckFile>& found)
{
    const std::string prefix = root.ends_with('/') ? root : root + '/';
    // Folders still to list, by their path below root ("" for root itself); a stack, not
    // recursion, so that no depth of folders can exhaust the stack.
    std::vector<fs::path> pending{fs::path()};
    const fs::path base = pathFromUtf8(root);
    while (!pending.empty()) {
        const fs::path below = std::move(pending.back());
        pending.pop_back();
        const std::string shown = below.empty() ? root : prefix + utf8FromPath(below);
        std::error_code ec;
        fs::directory_iterator it(below.empty() ? base : base / below, ec);
        if (ec) {
            found.push_back({shown, named && below.empty(), "This folder cannot be read (" + ec.message() + ")"});
            continue;
        }
        bool holdsTrain = false;
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path name = it->path().filename();
            {
                std::string lower = utf8FromPath(name);
                for (char& c : lower)
                    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                holdsTrain = holdsTrain || lower == "train.dat";
            }
            const fs::path relative = below / name;
            std::error_code kind;
            const fs::file_status own = it->symlink_status(kind);
            if (fs::is_symlink(own)) {
                std::error_code target;
                const fs::file_status status = it->status(target);
                if (!fs::exists(status)) {
                    found.push_back({prefix + utf8FromPath(relative), false, "This link leads to nothing"});
                    continue;
                }
                if (fs::is_regular_file(status) && isObjectFileName(utf8FromPath(name)))
                    found.push_back({prefix + utf8FromPath(relative), false, {}});
                continue;  // a linked folder is not followed: it may lead round in a circle
            }
            if (fs::is_directory(own))
                pending.push_back(relative);
            else if (fs::is_regular_file(own) && isObjectFileName(utf8FromPath(name)))
                found.push_back({prefix + utf8FromPath(relative), false, {}});
        }
        if (ec)
            found.push_back({shown, named && below.empty(), "This folder could not be read to its end (" + ec.message() + ")"});
        if (holdsTrain)
            found.push_back({shown, named && below.empty(), {}, true});
    }
}

}  // namespace

std::vector<CheckFile> filesToCheck(const std::vector<std::string>& paths)
{
    std::vector<CheckFile> files;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(pathFromUtf8(path), ec)) {
            // A train's own file named stands for the train in its folder.
            if (isTrainFileName(path)) {
                const std::string folder = utf8FromPath(pathFromUtf8(path).parent_path());
                files.push_back({folder.empty() ? std::string(".") : folder, true, {}, true});
                continue;
            }
            files.push_back({path, true, {}});
            continue;
        }
        std::vector<CheckFile> found;
        walk(path, true, found);
        // Named as the system writes names ("Objects\\a.b3d" on Windows), as the user named the folder.
        if (fs::path::preferred_separator != '/')
            for (CheckFile& f : found)
                std::replace(f.path.begin(), f.path.end(), '/', static_cast<char>(fs::path::preferred_separator));
        std::stable_sort(found.begin(), found.end(), [](const CheckFile& a, const CheckFile& b) { return a.path < b.path; });
        files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return files;
}

namespace {

void sortByLine(std::vector<ObjectProblem>& problems)
{
    std::stable_sort(problems.begin(), problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
}

// The check of a file or folder the run was given or found.
ObjectCheck checkOf(const CheckFile& file, ObjectCheck::Kind kind)
{
    ObjectCheck check;
    check.file = file.path;
    check.named = file.named;
    check.kind = kind;
    return check;
}

// The object's own problems and those of the pictures it names, in line order, with its size.
void addObjectResults(ObjectCheck& check, const ObjectFile& object, PictureChecks& pictures)
{
    check.problems.insert(check.problems.end(), object.problems.begin(), object.problems.end());
    std::vector<ObjectProblem> more = pictureProblems(object, pictures);
    check.problems.insert(check.problems.end(), more.begin(), more.end());
    sortByLine(check.problems);
    check.meshes = object.meshes.size();
    check.faces = object.faceCount();
}

// Runs read; a failure in it leaves the check unreadable with its message, running out of memory
// with one naming what was checked ("file", "train").
template <typename Read>
void readGuarded(ObjectCheck& check, std::string_view what, Read read)
{
    try {
        read();
    } catch (const std::bad_alloc&) {
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = "Not enough memory to check this " + std::string(what);
    } catch (const std::exception& e) {
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = e.what();
    }
}

ObjectCheck checkPlainObject(const CheckFile& file, PictureChecks& pictures)
{
    ObjectCheck check = checkOf(file, ObjectCheck::Kind::Object);
    if (!file.walkProblem.empty()) {
        check.outcome = ObjectCheck::Outcome::WalkProblem;
        check.failure = file.walkProblem;
        return check;
    }
    const ObjectFormat* format = formatOfFile(file.path);
    if (!format) {
        check.outcome = ObjectCheck::Outcome::NotRead;
        check.notReadReason = whyNotRead(file.path);
        if (const auto kind = unreadKindOf(file.path)) {
            check.notReadOne = std::string(kind->one) + " not read yet";
            check.notReadMany = std::string(kind->many) + " not read yet";
        }
        return check;
    }
    readGuarded(check, "file", [&] {
        const std::string bytes = readObjectBytes(file.path);
        // Only a regular file's start is looked into, as a pipe's would be by the simulator.
        if (isRegularFile(file.path)) {
            const Sniff sniff = format->sniff(std::string_view(bytes).substr(0, kSniffBytes));
            if (sniff.verdict == Sniff::Verdict::NotAnObject) {
                check.outcome = ObjectCheck::Outcome::NotRead;
                check.notReadReason = sniff.reason;
                return;
            }
        }
        const ObjectFile object = readObjectContent(file.path, bytes);
        // The name is kept byte for byte, but the simulator takes names as text.
        if (!isValidUtf8(file.path))
            check.problems.push_back({0, "The file name is not UTF-8"});
        addObjectResults(check, object, pictures);
    });
    return check;
}

}  // namespace

namespace {

// A file found for another, named as the run names its own: below the folder the check started
// in, relative to it, as the paths given on the command line are.
std::string shownPath(const std::string& path)
{
    std::error_code ec;
    const fs::path here = fs::current_path(ec);
    if (ec || !pathFromUtf8(path).is_absolute())
        return path;
    std::string shown = utf8FromPath(pathFromUtf8(path).lexically_proximate(here).make_preferred());
    // Above the folder the check started in, the whole name says more.
    if (shown.empty() || shown.starts_with(".."))
        shown = utf8FromPath(pathFromUtf8(path).make_preferred());
    return shown;
}

// The check of a file that an animated object or a train named, from what the library read.
ObjectCheck namedFileCheck(const ObjectLibrary::Entry& entry, PictureChecks& pictures)
{
    ObjectCheck check;
    check.file = shownPath(entry.path);
    check.named = false;
    const LoadedObject& loaded = entry.loaded;
    if (loaded.object) {
        addObjectResults(check, *loaded.object, pictures);
    } else if (loaded.animated) {
        check.kind = ObjectCheck::Kind::Animated;
        check.problems = loaded.animated->problems;
        check.states = loaded.animated->stateCount();
        check.faces = loaded.animated->faceCount();
    } else {
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = loaded.error;
    }
    return check;
}

// Every file the library read for the one checked, but that one itself, each reported once.
void addNamedFiles(ObjectCheck& check, const ObjectLibrary& library, const std::string& except,
                   PictureChecks& pictures, CheckedFiles* checked)
{
    for (const ObjectLibrary::Entry& entry : library.entries()) {
        if (entry.path == except || (checked && !checked->claim(entry.path)))
            continue;
        check.referenced.push_back(namedFileCheck(entry, pictures));
    }
}

ObjectCheck checkAnimated(const CheckFile& file, PictureChecks& pictures, CheckedFiles* checked)
{
    ObjectCheck check = checkOf(file, ObjectCheck::Kind::Animated);
    readGuarded(check, "file", [&] {
        ObjectLibrary library;
        const AnimatedObjectFile animated = readAnimatedObjectFile(file.path, library);
        check.problems = animated.problems;
        if (!isValidUtf8(file.path))
            check.problems.insert(check.problems.begin(), {0, "The file name is not UTF-8"});
        check.states = animated.stateCount();
        check.faces = animated.faceCount();
        addNamedFiles(check, library, file.path, pictures, checked);
    });
    return check;
}

// A train's file with its problems, reported under its own name.
ObjectCheck trainFileCheck(const std::string& path, std::vector<ObjectProblem> problems)
{
    ObjectCheck check;
    check.file = shownPath(path);
    check.named = false;
    check.kind = ObjectCheck::Kind::TrainFile;
    check.problems = std::move(problems);
    return check;
}

std::size_t facesOf(const LoadedObject& loaded)
{
    return loaded.object ? loaded.object->faceCount() : loaded.animated ? loaded.animated->faceCount() : 0;
}

ObjectCheck checkTrain(const CheckFile& file, PictureChecks& pictures, CheckedFiles* checked)
{
    ObjectCheck check = checkOf(file, ObjectCheck::Kind::Train);
    readGuarded(check, "train", [&] {
        const FolderFiles folder(file.path);
        const std::optional<std::string> dat = folder.find("train.dat");
        if (!dat)
            throw Error("This folder holds no train.dat");
        TrainFile train = readTrainDat(readObjectBytes(*dat));
        check.referenced.push_back(trainFileCheck(*dat, train.trainDatProblems));
        bool fromXml = false;
        if (const std::optional<std::string> xml = folder.find("train.xml")) {
            fromXml = readTrainXml(readObjectBytes(*xml), folder, train);
            check.referenced.push_back(trainFileCheck(*xml, train.trainXmlProblems));
        }
        if (!fromXml) {
            if (const std::optional<std::string> extensions = folder.find("extensions.cfg")) {
                readExtensionsCfg(readObjectBytes(*extensions), folder, train);
                check.referenced.push_back(trainFileCheck(*extensions, train.extensionsProblems));
            }
        }
        ObjectLibrary library;
        check.cars = train.cars.size();
        // The faces of the cars as placed: an object two cars use counts twice.
        const auto place = [&](const TrainObjectReference& ref) {
            if (!ref.path.empty())
                check.faces += facesOf(library.load(ref.path));
        };
        for (const TrainCar& car : train.cars) {
            place(car.object);
            place(car.frontBogie);
            place(car.rearBogie);
        }
        for (const TrainCoupler& coupler : train.couplers)
            place(coupler.object);
        addNamedFiles(check, library, {}, pictures, checked);
    });
    return check;
}

}  // namespace

ObjectCheck checkObject(const CheckFile& file, PictureChecks& pictures, CheckedFiles* checked)
{
    if (file.walkProblem.empty() && file.train)
        return checkTrain(file, pictures, checked);
    if (file.walkProblem.empty() && isAnimatedObjectFileName(file.path))
        return checkAnimated(file, pictures, checked);
    return checkPlainObject(file, pictures);
}

std::string reportOf(const ObjectCheck& check, bool verbose)
{
    std::string out;
    for (const ObjectCheck& named : check.referenced)
        out += reportOf(named, verbose);
    switch (check.outcome) {
    case ObjectCheck::Outcome::NotRead:
        return out + check.file + (check.named ? ": error: not read: " : ": not read: ") + check.notReadReason + '\n';
    case ObjectCheck::Outcome::Unreadable:
    case ObjectCheck::Outcome::WalkProblem: return out + check.file + ": error: " + check.failure + '\n';
    case ObjectCheck::Outcome::Checked: break;
    }
    for (const ObjectProblem& p : check.problems) {
        out += check.file;
        if (p.line > 0)
            out += ':' + std::to_string(p.line);
        out += p.severity == ProblemSeverity::Error ? ": error: " : ": warning: ";
        out += p.message + '\n';
    }
    if (!verbose || check.kind == ObjectCheck::Kind::TrainFile)
        return out;
    out += check.file + ": ";
    switch (check.kind) {
    case ObjectCheck::Kind::Animated: out += counted(check.states, "state", "states"); break;
    case ObjectCheck::Kind::Train: out += counted(check.cars, "car", "cars"); break;
    default: out += counted(check.meshes, "mesh", "meshes"); break;
    }
    // A train's errors and warnings are those of its files.
    std::size_t errors = check.errors(), warnings = check.warnings();
    if (check.kind == ObjectCheck::Kind::Train) {
        for (const ObjectCheck& f : check.referenced) {
            if (f.kind == ObjectCheck::Kind::TrainFile) {
                errors += f.errors();
                warnings += f.warnings();
            }
        }
    }
    out += ", " + counted(check.faces, "face", "faces") + ", " + counted(errors, "error", "errors") + ", " +
           counted(warnings, "warning", "warnings") + '\n';
    return out;
}

void CheckTotals::add(const ObjectCheck& check)
{
    for (const ObjectCheck& named : check.referenced)
        add(named);
    errors += check.errors();
    if (check.outcome == ObjectCheck::Outcome::WalkProblem)
        return;
    if (check.outcome == ObjectCheck::Outcome::NotRead) {
        ++notRead;
        const auto kind = std::find_if(notReadKinds.begin(), notReadKinds.end(),
                                       [&](const Kind& k) { return k.one == check.notReadOne; });
        if (kind == notReadKinds.end())
            notReadKinds.push_back({check.notReadOne, check.notReadMany, 1});
        else
            ++kind->count;
        return;
    }
    warnings += check.warnings();
    // A train is a folder: its files are counted, not the train itself.
    if (check.kind == ObjectCheck::Kind::Train)
        return;
    ++checked;
    if (check.errors() > 0)
        ++withErrors;
}

std::string CheckTotals::summary() const
{
    std::string out = counted(checked, "file", "files") + " checked, " + counted(withErrors, "file", "files") +
                      " with errors, " + counted(errors, "error", "errors") + ", " +
                      counted(warnings, "warning", "warnings");
    if (notRead > 0) {
        out += ", " + counted(notRead, "file", "files") + " not read (";
        for (std::size_t i = 0; i < notReadKinds.size(); ++i)
            out += (i > 0 ? ", " : "") + counted(notReadKinds[i].count, notReadKinds[i].one.c_str(),
                                                 notReadKinds[i].many.c_str());
        out += ')';
    }
    return out + '\n';
}

int runObjectCheck(const std::vector<std::string>& paths, unsigned threads,
                   const std::function<void(std::string_view)>& write, bool verbose)
{
    findPictureReaders();
    const std::vector<CheckFile> files = filesToCheck(paths);
    std::vector<std::optional<ObjectCheck>> done(files.size());
    PictureChecks pictures;
    CheckedFiles checkedFiles(files);
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};

    // Each thread takes the next file; the calling thread takes files too, and prints the
    // reports in file order as they come in.
    const auto checkNext = [&]() -> bool {
        const std::size_t i = next++;
        if (i >= files.size())
            return false;
        ObjectCheck check = checkObject(files[i], pictures, &checkedFiles);
        const std::lock_guard lock(mutex);
        done[i] = std::move(check);
        ready.notify_all();
        return true;
    };
    const auto work = [&] {
        while (checkNext()) {
        }
    };
    // The calling thread is one of them; the others only as there are files for them, and never
    // more than kMaxCheckThreads, since each holds a decoded picture at a time.
    const std::size_t wanted = std::min<std::size_t>(threads, kMaxCheckThreads);
    const std::size_t others = std::clamp<std::size_t>(wanted, 1, std::max<std::size_t>(files.size(), 1)) - 1;
    std::vector<std::thread> workers;
    workers.reserve(others);
    try {
        for (std::size_t t = 0; t < others; ++t)
            workers.emplace_back(work);
    } catch (const std::system_error&) {
        // No more threads to be had: those started and this one do the work.
    }

    CheckTotals totals;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ObjectCheck check;
        {
            std::unique_lock lock(mutex);
            while (!done[i]) {
                if (next.load() < files.size()) {
                    // Rather than wait, this thread checks the next file itself.
                    lock.unlock();
                    checkNext();
                    lock.lock();
                } else {
                    ready.wait(lock, [&] { return done[i].has_value(); });
                }
            }
            check = std::move(*done[i]);
            done[i].reset();
        }
        totals.add(check);
        const std::string report = reportOf(check, verbose);
        if (!report.empty())
            write(report);
    }
    for (std::thread& worker : workers)
        worker.join();
    write(totals.summary());
    return totals.errors > 0 ? 1 : 0;
}

void dropToolkitMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace morvel
