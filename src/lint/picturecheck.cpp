#include "lint/picturecheck.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/wholefile.h"
#include "pictures/picture_format.h"
#include "pictures/picturefile.h"
#include "pictures/qtpicture.h"

#include <QImage>

#include <algorithm>
#include <array>
#include <new>
#include <optional>
#include <utility>

namespace morvel {

namespace {

// No picture file the viewer can show comes near this; a larger one is not read.
constexpr std::size_t kMaxPictureFileBytes = std::size_t{512} << 20;

std::string readPicture(const std::string& path)
{
    WholeFile file = readWholeFile(path, kMaxPictureFileBytes, FileKinds::RegularOnly);
    switch (file.status) {
    case WholeFileStatus::Read: break;
    case WholeFileStatus::OpenFailed:
    case WholeFileStatus::NotRegular: throw Error(msg::cannotOpenFile(path));
    case WholeFileStatus::TooLarge: throw Error("The picture file is larger than any picture the viewer shows");
    case WholeFileStatus::ReadFailed: throw Error(msg::StreamReadError);
    }
    return std::move(file.bytes);
}

// The picture as the viewer's scene decodes every kind Morvel does not decode itself: Qt's reader
// chosen by the content, run in the helper within its time limit (qtpicture.h).
QImage decodeWithQt(const std::string& bytes)
{
    const char* format = picture::qtFormatOfContent(bytes);
    if (!format)
        throw Error("The file is not a picture the viewer can read");
    std::string said;
    return picture::decodeQtPicture(bytes, format, said, [](std::int64_t) { return true; });
}

PictureVerdict decide(const std::string& path)
{
    PictureVerdict verdict;
    try {
        const std::string bytes = readPicture(path);
        const std::optional<PictureKind> kind = pictureKindOfContent(bytes);
        QImage image;
        if (kind == PictureKind::Metafile) {
            verdict.metafile = true;
            const auto start = std::chrono::steady_clock::now();
            try {
                image = decodePicture(bytes, *kind);
            } catch (...) {
                verdict.drawingMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count();
                throw;
            }
            verdict.drawingMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        } else {
            image = kind ? decodePicture(bytes, *kind) : decodeWithQt(bytes);
        }
        if (image.isNull())
            throw Error("There is not enough memory for the picture");
        // The viewer holds every picture at four bytes a pixel.
        verdict.bytes = std::int64_t(image.width()) * image.height() * 4;
        verdict.ok = true;
    } catch (const Error& e) {
        verdict.failure = e.what();
    } catch (const std::bad_alloc&) {
        verdict.failure = "There is not enough memory for the picture";
    }
    return verdict;
}

std::string cannotLoad(const std::string& name, const std::string& why)
{
    return "Cannot load the texture \"" + name + "\": " + why;
}

}  // namespace

PictureVerdict PictureChecks::verdict(const std::string& path)
{
    {
        const std::lock_guard lock(mutex_);
        if (const auto it = done_.find(path); it != done_.end())
            return it->second;
    }
    // Decoded outside the lock: two threads asking for one new file at once both decode it,
    // which costs less than making every other thread wait.
    PictureVerdict verdict = decide(path);
    const std::lock_guard lock(mutex_);
    return done_.emplace(path, std::move(verdict)).first->second;
}

std::vector<ObjectProblem> pictureProblems(const ObjectFile& object, PictureChecks& checks,
                                           const LintPictureBudget& budget)
{
    // The pictures as the viewer's scene makes them: one per file and transparent colour, in the
    // order the meshes name them (day, then night), grouped by file.
    struct Variant {
        std::size_t index = 0;  // among the object's pictures: the order the viewer lists problems in
        int line = 0;
        std::optional<std::array<int, 3>> key;
        std::string name;  // as its Load line writes it
    };
    struct File {
        std::string path;
        std::string name;
        std::vector<Variant> variants;
    };
    std::vector<File> files;
    std::map<std::string, std::size_t> byPath;
    std::size_t pictures = 0;
    const auto add = [&](const std::string& path, const std::string& name, int line,
                         const std::optional<ObjectColor>& key) {
        std::optional<std::array<int, 3>> keyValue;
        if (key)
            keyValue = std::array<int, 3>{key->r, key->g, key->b};
        auto [it, added] = byPath.emplace(path, files.size());
        if (added)
            files.push_back({path, name, {}});
        File& file = files[it->second];
        for (const Variant& v : file.variants)
            if (v.key == keyValue)
                return;
        file.variants.push_back({pictures++, line, keyValue, name});
    };
    for (const ObjectMesh& mesh : object.meshes) {
        if (!mesh.texturePath.empty())
            add(mesh.texturePath, mesh.textureName, mesh.textureLine, mesh.transparent);
        if (!mesh.nightTexturePath.empty())
            add(mesh.nightTexturePath, mesh.nightTextureName, mesh.textureLine, mesh.transparent);
    }

    std::vector<std::pair<std::size_t, ObjectProblem>> problems;
    std::int64_t bytesLeft = budget.bytes;
    std::int64_t drawingLeft = budget.metafileTime.count();
    const auto overBudget = [&] {
        return "left out, the scene's pictures would take more than " + std::to_string(budget.bytes >> 20) + " MiB";
    };
    for (const File& file : files) {
        const auto failAll = [&](const std::string& why) {
            for (const Variant& v : file.variants)
                problems.push_back({v.index, {v.line, cannotLoad(v.name, why)}});
        };
        const PictureVerdict verdict = checks.verdict(file.path);
        if (verdict.metafile) {
            if (drawingLeft <= 0) {
                failAll("not drawn, the scene's metafiles have used their " +
                        std::to_string(budget.metafileTime.count() / 1000) + " s of drawing time");
                continue;
            }
            drawingLeft -= verdict.drawingMs;
        }
        if (!verdict.ok) {
            failAll(verdict.failure);
            continue;
        }
        if (verdict.bytes > bytesLeft) {
            failAll(overBudget());
            continue;
        }
        bytesLeft -= verdict.bytes;
        // Each further transparent colour is a copy of its own.
        for (std::size_t k = 0; k + 1 < file.variants.size(); ++k) {
            if (verdict.bytes > bytesLeft)
                problems.push_back({file.variants[k].index, {file.variants[k].line, cannotLoad(file.variants[k].name, overBudget())}});
            else
                bytesLeft -= verdict.bytes;
        }
    }
    std::sort(problems.begin(), problems.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<ObjectProblem> out;
    out.reserve(problems.size());
    for (auto& [index, problem] : problems)
        out.push_back(std::move(problem));
    return out;
}

}  // namespace morvel
