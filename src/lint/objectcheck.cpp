#include "lint/objectcheck.h"

#include "core/textencoding.h"
#include "core/utf8path.h"
#include "formats/objectfiles.h"
#include "formats/registry.h"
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
#include <system_error>
#include <thread>

namespace morvel {

namespace fs = std::filesystem;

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
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            const fs::path name = it->path().filename();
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
    }
}

}  // namespace

std::vector<CheckFile> filesToCheck(const std::vector<std::string>& paths)
{
    std::vector<CheckFile> files;
    for (const std::string& path : paths) {
        std::error_code ec;
        if (!fs::is_directory(pathFromUtf8(path), ec)) {
            files.push_back({path, true, {}});
            continue;
        }
        std::vector<CheckFile> found;
        walk(path, true, found);
        std::stable_sort(found.begin(), found.end(), [](const CheckFile& a, const CheckFile& b) { return a.path < b.path; });
        files.insert(files.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
    }
    return files;
}

ObjectCheck checkObject(const CheckFile& file, PictureChecks& pictures)
{
    ObjectCheck check;
    check.file = file.path;
    check.named = file.named;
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
    try {
        const std::string bytes = readObjectBytes(file.path);
        // Only a regular file's start is looked into, as a pipe's would be by the simulator.
        if (isRegularFile(file.path)) {
            const Sniff sniff = format->sniff(std::string_view(bytes).substr(0, kSniffBytes));
            if (sniff.verdict == Sniff::Verdict::NotAnObject) {
                check.outcome = ObjectCheck::Outcome::NotRead;
                check.notReadReason = sniff.reason;
                return check;
            }
        }
        const ObjectFile object = readObjectContent(file.path, bytes);
        // The name is kept byte for byte, but the simulator takes names as text.
        if (!isValidUtf8(file.path))
            check.problems.push_back({0, "The file name is not UTF-8"});
        check.problems.insert(check.problems.end(), object.problems.begin(), object.problems.end());
        std::vector<ObjectProblem> more = pictureProblems(object, pictures);
        check.problems.insert(check.problems.end(), more.begin(), more.end());
        std::stable_sort(check.problems.begin(), check.problems.end(),
                         [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
        check.meshes = object.meshes.size();
        check.faces = object.faceCount();
    } catch (const std::bad_alloc&) {
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = "Not enough memory to check this file";
    } catch (const std::exception& e) {
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = e.what();
    }
    return check;
}

std::string reportOf(const ObjectCheck& check, bool verbose)
{
    switch (check.outcome) {
    case ObjectCheck::Outcome::NotRead:
        return check.file + (check.named ? ": error: not read: " : ": not read: ") + check.notReadReason + '\n';
    case ObjectCheck::Outcome::Unreadable:
    case ObjectCheck::Outcome::WalkProblem: return check.file + ": error: " + check.failure + '\n';
    case ObjectCheck::Outcome::Checked: break;
    }
    std::string out;
    for (const ObjectProblem& p : check.problems) {
        out += check.file;
        if (p.line > 0)
            out += ':' + std::to_string(p.line);
        out += p.severity == ProblemSeverity::Error ? ": error: " : ": warning: ";
        out += p.message + '\n';
    }
    if (verbose)
        out += check.file + ": " + counted(check.meshes, "mesh", "meshes") + ", " +
               counted(check.faces, "face", "faces") + ", " + counted(check.errors(), "error", "errors") + ", " +
               counted(check.warnings(), "warning", "warnings") + '\n';
    return out;
}

void CheckTotals::add(const ObjectCheck& check)
{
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
    ++checked;
    warnings += check.warnings();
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
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};

    // Each thread takes the next file; the calling thread takes files too, and prints the
    // reports in file order as they come in.
    const auto checkNext = [&]() -> bool {
        const std::size_t i = next++;
        if (i >= files.size())
            return false;
        ObjectCheck check = checkObject(files[i], pictures);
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
