/*
 * Checks object files and turns the results into a text report and an exit code. The paths are
 * first expanded into one flat list; worker threads then load the files while the calling thread
 * adds each result to the totals and hands its text to write. A file's index in the list names
 * both the slot a worker fills and its place in the output, so the report keeps its order
 * whichever thread finishes first. A file that fails to load becomes a result of its own and the
 * run goes on.
 */
#include "viewer/objectcheck.h"

#include "core/textencoding.h"
#include "pictures/picturefile.h"
#include "viewer/scene.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <string_view>
#include <thread>

namespace morvel {

namespace {

QString counted(std::size_t n, const char* one, const char* many)
{
    return QString::number(n) + ' ' + QString::fromLatin1(n == 1 ? one : many);
}

bool isObjectFileName(const QString& name)
{
    return name.endsWith(QLatin1String(".b3d"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive);
}

bool containsMeshBuilder(std::string_view line)
{
    static constexpr std::string_view word = "meshbuilder";
    // The sum stands on the left because the sizes are unsigned: for a line shorter than the 11
    // letters, line.size() - word.size() would wrap to a huge number.
    for (std::size_t i = 0; i + word.size() <= line.size(); ++i) {
        std::size_t k = 0;
        // Setting bit 0x20 turns an ASCII capital into its small letter ('M', 0x4D, becomes 'm',
        // 0x6D) and leaves small letters alone, so letter case does not matter.
        while (k < word.size() && (line[i + k] | 0x20) == word[k])
            ++k;
        if (k == word.size())
            return true;
    }
    return false;
}

}  // namespace

std::size_t ObjectCheck::errors() const
{
    // An unreadable file carries a failure text and no problems, so it counts as one error here;
    // this is what makes runObjectCheck return 1 for it.
    if (outcome == Outcome::Unreadable)
        return 1;
    return std::size_t(std::count_if(problems.begin(), problems.end(),
                                     [](const ObjectProblem& p) { return p.severity == ProblemSeverity::Error; }));
}

std::size_t ObjectCheck::warnings() const
{
    return std::size_t(std::count_if(problems.begin(), problems.end(),
                                     [](const ObjectProblem& p) { return p.severity == ProblemSeverity::Warning; }));
}

std::vector<CheckFile> filesToCheck(const QStringList& paths)
{
    std::vector<CheckFile> files;
    for (const QString& path : paths) {
        if (!QFileInfo(path).isDir()) {
            files.push_back({path, true});
            continue;
        }
        QStringList found;
        QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (isObjectFileName(file))
                found.append(file);
        }
        // The iterator promises no order, so the files are sorted within their folder; the order
        // of the given paths stays.
        found.sort();
        // Named as the system writes names ("Objects\\a.b3d" on Windows), as the user named the folder.
        for (const QString& file : found)
            files.push_back({QDir::toNativeSeparators(file), false});
    }
    return files;
}

bool csvHoldsAnObject(const QString& path)
{
    // Only regular files are looked into: reading a pipe here could wait for ever.
    if (!QFileInfo(path).isFile())
        return true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return true;
    // The read stops at 256 KiB so that a huge CSV file costs little here; the 100 lines are
    // counted within that part.
    const QByteArray head = file.read(256 * 1024);
    const std::string text = decodeText(std::string_view(head.constData(), std::size_t(head.size())));
    const std::vector<std::string_view> lines = splitLines(text);
    for (std::size_t i = 0; i < lines.size() && i < 100; ++i)
        if (containsMeshBuilder(lines[i]))
            return true;
    return false;
}

ObjectCheck checkObject(const CheckFile& file)
{
    ObjectCheck check;
    check.file = file.path;
    check.named = file.named;
    try {
        // Named files are tested too, and before loading, so a CSV file without the word yields no
        // problems.
        if (file.path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive) && !csvHoldsAnObject(file.path)) {
            check.outcome = ObjectCheck::Outcome::Skipped;
            return check;
        }
        Scene scene = loadScene(file.path);
        check.problems = std::move(scene.problems);
        check.meshes = scene.meshes;
        check.faces = scene.faces.size();
    } catch (const std::bad_alloc&) {
        // This handler has to come before the general one: bad_alloc is a std::exception too and
        // would otherwise be caught there.
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = QStringLiteral("Not enough memory to check this file");
    } catch (const std::exception& e) {
        check.outcome = ObjectCheck::Outcome::Unreadable;
        check.failure = QString::fromStdString(e.what());
    }
    return check;
}

QString reportOf(const ObjectCheck& check)
{
    switch (check.outcome) {
    case ObjectCheck::Outcome::Skipped:
        if (!check.named)
            return {};
        return check.file + QStringLiteral(": skipped: not an object file (no MeshBuilder in its first 100 lines)\n");
    case ObjectCheck::Outcome::Unreadable:
        return check.file + QStringLiteral(": error: ") + check.failure + '\n';
    case ObjectCheck::Outcome::Checked: break;
    }
    QString out;
    for (const ObjectProblem& p : check.problems) {
        out += check.file;
        // The line number is left out unless positive: 12 gives "a.b3d:12: error: ...", 0 gives
        // "a.b3d: error: ...".
        if (p.line > 0)
            out += ':' + QString::number(p.line);
        out += p.severity == ProblemSeverity::Error ? QStringLiteral(": error: ") : QStringLiteral(": warning: ");
        out += QString::fromStdString(p.message) + '\n';
    }
    out += check.file + QStringLiteral(": ") + counted(check.meshes, "mesh", "meshes") + QStringLiteral(", ") +
           counted(check.faces, "face", "faces") + QStringLiteral(", ") + counted(check.errors(), "error", "errors") +
           QStringLiteral(", ") + counted(check.warnings(), "warning", "warnings") + '\n';
    return out;
}

void CheckTotals::add(const ObjectCheck& check)
{
    if (check.outcome == ObjectCheck::Outcome::Skipped) {
        ++skipped;
        return;
    }
    // An unreadable file adds 1 to checked, errors and withErrors alike; a file with 3 errors adds
    // 3 to errors but 1 to withErrors.
    ++checked;
    errors += check.errors();
    warnings += check.warnings();
    if (check.errors() > 0)
        ++withErrors;
}

QString CheckTotals::summary() const
{
    QString out = counted(checked, "file", "files") + QStringLiteral(" checked, ") +
                  counted(withErrors, "file", "files") + QStringLiteral(" with errors, ") +
                  counted(errors, "error", "errors") + QStringLiteral(", ") + counted(warnings, "warning", "warnings");
    if (skipped > 0)
        out += QStringLiteral(", ") + counted(skipped, "CSV file", "CSV files") +
               (skipped == 1 ? QStringLiteral(" skipped (not an object file)")
                             : QStringLiteral(" skipped (not object files)"));
    return out + '\n';
}

int runObjectCheck(const QStringList& paths, unsigned threads, const std::function<void(const QString&)>& write)
{
    findPictureReaders();
    const std::vector<CheckFile> files = filesToCheck(paths);
    std::vector<std::optional<ObjectCheck>> done(files.size());
    std::mutex mutex;
    std::condition_variable ready;
    std::atomic<std::size_t> next{0};

    // Each worker takes the next file; the calling thread prints the reports in file order as
    // they come in.
    const auto work = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) {
            ObjectCheck check = checkObject(files[i]);
            // Locked only after the file is checked, so that loading runs in parallel and just the
            // hand-over is serial.
            const std::lock_guard lock(mutex);
            done[i] = std::move(check);
            ready.notify_all();
        }
    };
    // 3 files and 8 threads give 3 workers, 0 threads give 1. The inner max keeps the upper bound
    // from falling below the lower one for an empty list, which std::clamp does not allow; the
    // single worker then ends at once.
    const std::size_t count = std::clamp<std::size_t>(threads, 1, std::max<std::size_t>(files.size(), 1));
    std::vector<std::thread> workers;
    workers.reserve(count);
    for (std::size_t t = 0; t < count; ++t)
        workers.emplace_back(work);

    CheckTotals totals;
    for (std::size_t i = 0; i < files.size(); ++i) {
        ObjectCheck check;
        {
            std::unique_lock lock(mutex);
            // The condition is tested before sleeping, so a result stored before this wait is not
            // missed.
            ready.wait(lock, [&] { return done[i].has_value(); });
            check = std::move(*done[i]);
            done[i].reset();
        }
        totals.add(check);
        const QString report = reportOf(check);
        if (!report.isEmpty())
            write(report);
    }
    // The workers use this function's locals by reference, so they must end before it returns.
    for (std::thread& worker : workers)
        worker.join();
    write(totals.summary());
    return totals.errors > 0 ? 1 : 0;
}

// The handler holds for the whole process, and runObjectCheck does not install it, so a caller
// that wants the report alone calls this first.
void dropToolkitMessages()
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
}

}  // namespace morvel
