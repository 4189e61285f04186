#include "viewer/scene.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/wholefile.h"
#include "pictures/picture_format.h"
#include "pictures/picturefile.h"
#include "viewer/texturelevels.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

namespace morvel {

namespace {

// Newell's normal: the sum over the edges, robust for quads that are not quite flat.
QVector3D newellNormal(const QList<QVector3D>& corners)
{
    QVector3D n;
    for (qsizetype i = 0; i < corners.size(); ++i) {
        const QVector3D& a = corners[i];
        const QVector3D& b = corners[(i + 1) % corners.size()];
        n += QVector3D::crossProduct(a, b);
    }
    return n.lengthSquared() > 0 ? n.normalized() : QVector3D();
}

QVector3D centerOf(QList<QVector3D> corners)
{
    std::sort(corners.begin(), corners.end(), [](const QVector3D& a, const QVector3D& b) {
        return std::make_tuple(a.x(), a.y(), a.z()) < std::make_tuple(b.x(), b.y(), b.z());
    });
    QVector3D sum;
    for (const QVector3D& c : corners)
        sum += c;
    return sum / float(corners.size());
}

// No picture file the viewer can show comes near this; a larger one is not read.
constexpr std::size_t MaxPictureFileBytes = std::size_t{512} << 20;

std::string mebibytes(std::int64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// Runs work(0, scratch) ... work(count - 1, scratch) on up to as many threads as the machine has
// cores. Each thread hands its calls a picture of its own to decode into, the last one it
// decoded: a local of the thread's function, as a thread_local one would be destroyed by the
// Windows build's run-time after it had freed its memory, corrupting the heap.
void parallelFor(std::size_t count, const std::function<void(std::size_t, QImage& scratch)>& work)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        QImage scratch;
        for (std::size_t i = next++; i < count; i = next++)
            work(i, scratch);
    };
    const std::size_t threads = std::min<std::size_t>(count, std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> helpers;
    try {
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(worker);
    } catch (const std::system_error&) {
        // No thread to be had: this one does the rest.
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
}

// What is left of one scene's budget, shared by the threads decoding its pictures.
class BudgetLeft {
public:
    explicit BudgetLeft(const PictureBudget& budget)
        : budget_(budget), bytes_(budget.bytes), metafileMs_(budget.metafileTime.count())
    {
    }
    // Takes n bytes; false (and nothing taken) when fewer are left.
    bool takeBytes(std::int64_t n)
    {
        if (bytes_.fetch_sub(n) - n >= 0)
            return true;
        bytes_.fetch_add(n);
        return false;
    }
    bool metafileTimeLeft() const { return metafileMs_.load() > 0; }
    void spendMetafileTime(std::int64_t ms) { metafileMs_.fetch_sub(ms); }
    const PictureBudget& budget() const { return budget_; }

private:
    PictureBudget budget_;
    std::atomic<std::int64_t> bytes_;
    std::atomic<std::int64_t> metafileMs_;
};

// One picture file of a scene and the transparent colours it is used with, each a picture of
// the scene (its index).
struct PictureFileJob {
    QString path;
    std::string name;
    std::vector<std::pair<std::size_t, std::optional<ObjectColor>>> variants;
};

// into is reused when it already has the picture's size and format (a worker's last picture),
// which spares the fresh pages of a new one.
QImage decodeWithQt(const std::string& bytes, QImage into = {})
{
    QImageReader::setAllocationLimit(int(picture::kMaxPixelBytes >> 20));
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = std::move(into);
    if (!reader.read(&image)) {
        if (reader.error() == QImageReader::UnsupportedFormatError)
            throw Error("The file is not a picture the viewer can read");
        throw Error(reader.errorString().toStdString());
    }
    return image;
}

std::string readPicture(const QString& path)
{
    const std::string name = path.toStdString();
    WholeFile file = readWholeFile(name, MaxPictureFileBytes, FileKinds::RegularOnly);
    switch (file.status) {
    case WholeFileStatus::Read: break;
    case WholeFileStatus::OpenFailed:
    case WholeFileStatus::NotRegular: throw Error(msg::cannotOpenFile(name));
    case WholeFileStatus::TooLarge: throw Error("The picture file is larger than any picture the viewer shows");
    case WholeFileStatus::ReadFailed: throw Error(msg::StreamReadError);
    }
    return std::move(file.bytes);
}

// ARGB32 (not premultiplied): the form the transparent colour is compared in.
QImage asArgb(QImage image)
{
    if (image.isNull() || image.format() == QImage::Format_ARGB32)
        return image;
    image.convertTo(QImage::Format_ARGB32);
    if (image.isNull())
        throw Error("There is not enough memory for the picture");
    return image;
}

std::string cannotLoad(const std::string& name, const std::string& why)
{
    return "Cannot load the texture \"" + name + "\": " + why;
}

std::string overBudget(const BudgetLeft& budget)
{
    return "left out, the scene's pictures would take more than " + mebibytes(budget.budget().bytes);
}

// The file decoded once (ARGB32 or RGB32), its bytes taken from the budget; null, with the
// reason among problems for each of its pictures, when it cannot be had.
QImage decodeOnce(const PictureFileJob& job, BudgetLeft& budget, std::vector<std::string>& problems,
                  QImage scratch = {})
{
    const auto failAll = [&](const std::string& why) {
        for (const auto& variant : job.variants)
            problems[variant.first] = cannotLoad(job.name, why);
    };
    QImage decoded;
    try {
        const std::string bytes = readPicture(job.path);
        const std::optional<PictureKind> kind = pictureKindOfContent(bytes);
        if (kind == PictureKind::Metafile) {
            if (!budget.metafileTimeLeft()) {
                failAll("not drawn, the scene's metafiles have used their " +
                        std::to_string(budget.budget().metafileTime.count() / 1000) + " s of drawing time");
                return {};
            }
            const auto start = std::chrono::steady_clock::now();
            const auto spend = [&] {
                budget.spendMetafileTime(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
            };
            try {
                decoded = decodePicture(bytes, *kind);
            } catch (...) {
                spend();
                throw;
            }
            spend();
        } else {
            decoded = kind ? decodePicture(bytes, *kind) : decodeWithQt(bytes, std::move(scratch));
        }
        if (decoded.isNull())
            throw Error("There is not enough memory for the picture");
        if (decoded.format() != QImage::Format_RGB32)
            decoded = asArgb(std::move(decoded));
    } catch (const Error& e) {
        failAll(e.what());
        return {};
    } catch (const std::bad_alloc&) {
        failAll("There is not enough memory for the picture");
        return {};
    }
    if (!budget.takeBytes(std::int64_t(decoded.sizeInBytes()))) {
        failAll(overBudget(budget));
        return {};
    }
    return decoded;
}

// Hands each picture made from the file its keyed copy, or the problem that kept it out. The
// last keys the decoded picture itself; the others get a copy each, taken from the budget.
void makeVariants(const PictureFileJob& job, BudgetLeft& budget,
                  const std::function<void(std::size_t index, QImage&& keyed)>& done,
                  std::vector<std::string>& problems)
{
    QImage decoded = decodeOnce(job, budget, problems);
    if (decoded.isNull())
        return;
    const std::int64_t pictureBytes = std::int64_t(decoded.sizeInBytes());
    for (std::size_t k = 0; k < job.variants.size(); ++k) {
        const auto& [index, key] = job.variants[k];
        QImage keyed;
        if (k + 1 == job.variants.size()) {
            keyed = std::move(decoded);
        } else if (budget.takeBytes(pictureBytes)) {
            keyed = decoded.copy();
        } else {
            problems[index] = cannotLoad(job.name, overBudget(budget));
            continue;
        }
        if (!keyTexture(keyed, key)) {
            problems[index] = cannotLoad(job.name, "There is not enough memory for the picture");
            continue;
        }
        done(index, std::move(keyed));
    }
}

// The same for the window: each picture made from the file goes straight from the one decoded
// copy into its texture levels, keyed on the way; the levels are taken from the budget.
void makeLevels(const PictureFileJob& job, BudgetLeft& budget,
                const std::function<void(std::size_t index, std::shared_ptr<const TextureLevels>)>& done,
                std::vector<std::string>& problems, QImage& scratch)
{
    QImage decoded = decodeOnce(job, budget, problems, std::move(scratch));
    // The decoded picture is not kept: the worker's next picture may decode into it.
    const auto keep = qScopeGuard([&] {
        if (!decoded.isNull() && decoded.sizeInBytes() <= (qsizetype{16} << 20))
            scratch = std::move(decoded);
    });
    if (decoded.isNull())
        return;
    for (const auto& [index, key] : job.variants) {
        try {
            std::optional<QRgb> keyRgb;
            if (key)
                keyRgb = qRgb(key->r, key->g, key->b);
            auto levels = std::make_shared<const TextureLevels>(decoded, keyRgb);
            if (levels->empty()) {
                problems[index] = cannotLoad(job.name, "There is not enough memory for the picture");
            } else if (!budget.takeBytes(std::int64_t(levels->bytes()))) {
                problems[index] = cannotLoad(job.name, overBudget(budget));
            } else {
                done(index, std::move(levels));
            }
        } catch (const std::bad_alloc&) {
            problems[index] = cannotLoad(job.name, "There is not enough memory for the picture");
        }
    }
}

// The files behind a scene's pictures, each once, with the pictures (transparent colours) made
// from it; pictures whose index is in skip are left out.
std::vector<PictureFileJob> jobsOf(const std::vector<PendingScene::Picture>& pictures, const std::vector<bool>& skip)
{
    std::vector<PictureFileJob> jobs;
    std::map<QString, std::size_t> byPath;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        if (pictures[i].path.isEmpty() || (i < skip.size() && skip[i]))
            continue;
        auto [it, added] = byPath.emplace(pictures[i].path, jobs.size());
        if (added)
            jobs.push_back({pictures[i].path, pictures[i].name, {}});
        jobs[it->second].variants.emplace_back(i, pictures[i].transparent);
    }
    return jobs;
}

// The faces, bounds and problems of an object, and the pictures it names: one per picture file
// and transparent colour, faces pointing at them; none loaded yet.
Scene geometryOf(const ObjectFile& object, std::vector<PendingScene::Picture>& pictures)
{
    Scene scene;
    scene.problems = object.problems;
    scene.meshes = object.meshes.size();
    std::map<std::pair<std::string, std::optional<std::array<int, 3>>>, int> known;

    const auto pictureOf = [&](const std::string& path, const std::string& name, int line,
                               const std::optional<ObjectColor>& key) {
        const QString qpath = QString::fromStdString(path);
        if (std::find(scene.texturePaths.begin(), scene.texturePaths.end(), qpath) == scene.texturePaths.end())
            scene.texturePaths.push_back(qpath);
        std::optional<std::array<int, 3>> keyValue;
        if (key)
            keyValue = std::array<int, 3>{key->r, key->g, key->b};
        const auto [it, added] = known.emplace(std::make_pair(path, keyValue), int(pictures.size()));
        if (added)
            pictures.push_back({qpath, name, line, key});
        return it->second;
    };

    const auto missing = [&](const std::string& name, const std::string& path) {
        if (!name.empty() && path.empty()
            && std::find(scene.missingPictures.begin(), scene.missingPictures.end(), name) == scene.missingPictures.end())
            scene.missingPictures.push_back(name);
    };
    bool anyCorner = false;
    for (const ObjectMesh& mesh : object.meshes) {
        missing(mesh.textureName, mesh.texturePath);
        missing(mesh.nightTextureName, mesh.nightTexturePath);
        const int day = mesh.texturePath.empty()
                            ? -1
                            : pictureOf(mesh.texturePath, mesh.textureName, mesh.textureLine, mesh.transparent);
        const int night = mesh.nightTexturePath.empty() ? -1
                                                        : pictureOf(mesh.nightTexturePath, mesh.nightTextureName,
                                                                    mesh.textureLine, mesh.transparent);
        for (const ObjectFace& face : mesh.faces) {
            SceneFace out;
            out.corners.reserve(qsizetype(face.indices.size()));
            for (const int index : face.indices) {
                const Point3& p = mesh.vertices[std::size_t(index)];
                const QVector3D corner(float(p.x), float(p.y), float(p.z));
                out.corners.append(corner);
                if (!anyCorner) {
                    scene.boundsMin = scene.boundsMax = corner;
                    anyCorner = true;
                }
                scene.boundsMin = QVector3D(std::min(scene.boundsMin.x(), corner.x()),
                                            std::min(scene.boundsMin.y(), corner.y()),
                                            std::min(scene.boundsMin.z(), corner.z()));
                scene.boundsMax = QVector3D(std::max(scene.boundsMax.x(), corner.x()),
                                            std::max(scene.boundsMax.y(), corner.y()),
                                            std::max(scene.boundsMax.z(), corner.z()));
            }
            out.normal = newellNormal(out.corners);
            out.center = centerOf(out.corners);
            for (std::size_t k = 0; k < face.indices.size(); ++k) {
                const Point3& n = face.normals[k];
                const QVector3D given(float(n.x), float(n.y), float(n.z));
                out.cornerNormals.append(given.lengthSquared() > 0 ? given.normalized() : out.normal);
                const auto& coord = mesh.texCoords[std::size_t(face.indices[k])];
                out.cornerTexCoords.append(coord ? QVector2D(float(coord->u), float(coord->v)) : QVector2D(0, 0));
            }
            out.texture = day;
            out.nightTexture = night;
            out.color = QColor(face.color.r, face.color.g, face.color.b, face.color.a);
            out.emissive = QColor(face.emissive.r, face.emissive.g, face.emissive.b);
            out.additive = mesh.blendMode == BlendMode::Additive;
            out.twoSided = face.twoSided;
            out.line = face.line;
            out.wrap = mesh.wrapMode;
            out.glowHalfDistance = mesh.glowHalfDistance;
            out.glowAttenuation = mesh.glowAttenuation;
            scene.faces.push_back(std::move(out));
        }
    }
    scene.textures.resize(pictures.size());
    return scene;
}

void addPictureProblems(Scene& scene, const std::vector<PendingScene::Picture>& pictures,
                        const std::vector<std::string>& problems)
{
    for (std::size_t i = 0; i < problems.size(); ++i) {
        if (!problems[i].empty())
            scene.problems.push_back({pictures[i].line, problems[i]});
    }
    std::stable_sort(scene.problems.begin(), scene.problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
}

}  // namespace

QImage decodeTextureFile(const QString& path)
{
    const std::string bytes = readPicture(path);
    const std::optional<PictureKind> kind = pictureKindOfContent(bytes);
    QImage image = kind ? decodePicture(bytes, *kind) : decodeWithQt(bytes);
    if (image.isNull())
        throw Error("There is not enough memory for the picture");
    return asArgb(std::move(image));
}

bool keyTexture(QImage& picture, const std::optional<ObjectColor>& key)
{
    if (picture.format() != QImage::Format_ARGB32)
        picture.convertTo(QImage::Format_ARGB32);
    if (picture.isNull())
        return false;
    if (key) {
        const QRgb keyRgb = qRgb(key->r, key->g, key->b);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                if (line[x] == keyRgb)
                    line[x] = 0;
            }
        }
    }
    picture.convertTo(QImage::Format_ARGB32_Premultiplied);
    return !picture.isNull();
}

Scene buildScene(const ObjectFile& object, const PictureBudget& budget)
{
    std::vector<PendingScene::Picture> pictures;
    Scene scene = geometryOf(object, pictures);
    std::vector<std::string> problems(pictures.size());
    BudgetLeft left(budget);
    const std::vector<PictureFileJob> jobs = jobsOf(pictures, {});
    parallelFor(jobs.size(), [&](std::size_t j, QImage&) {
        makeVariants(jobs[j], left, [&](std::size_t index, QImage&& keyed) { scene.textures[index] = std::move(keyed); },
                     problems);
    });
    // Pictures that did not load leave the list; their faces are drawn untextured.
    std::vector<int> newIndex(scene.textures.size(), -1);
    std::vector<QImage> loaded;
    for (std::size_t i = 0; i < scene.textures.size(); ++i) {
        if (!scene.textures[i].isNull()) {
            newIndex[i] = int(loaded.size());
            loaded.push_back(std::move(scene.textures[i]));
        }
    }
    scene.textures = std::move(loaded);
    for (SceneFace& face : scene.faces) {
        face.texture = face.texture >= 0 ? newIndex[std::size_t(face.texture)] : -1;
        face.nightTexture = face.nightTexture >= 0 ? newIndex[std::size_t(face.nightTexture)] : -1;
    }
    // Where each corner lies on its picture, in the picture's pixels.
    for (SceneFace& face : scene.faces) {
        if (face.texture < 0 || scene.textures[std::size_t(face.texture)].isNull())
            continue;
        const QImage& picture = scene.textures[std::size_t(face.texture)];
        for (const QVector2D& uv : face.cornerTexCoords)
            face.textureCorners.append(QPointF(qreal(uv.x()) * picture.width(), qreal(uv.y()) * picture.height()));
    }
    addPictureProblems(scene, pictures, problems);
    return scene;
}

Scene loadScene(const QString& fileName, const PictureBudget& budget)
{
    return buildScene(readObjectFile(fileName.toStdString()), budget);
}

PictureCache::Key PictureCache::keyOf(const QString& path, const std::optional<ObjectColor>& transparent)
{
    Key key{path, {}, transparent};
    key.stamp.size = -1;
    if (const std::optional<FileStamp> stamp = fileStampOf(path.toStdString()))
        key.stamp = *stamp;
    return key;
}

std::shared_ptr<const TextureLevels> PictureCache::find(const Key& key) const
{
    if (key.stamp.size < 0)
        return nullptr;
    const std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        if (e.key == key)
            return e.levels.lock();
    }
    return nullptr;
}

void PictureCache::insert(const Key& key, const std::shared_ptr<const TextureLevels>& levels)
{
    if (key.stamp.size < 0)
        return;
    const std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const Entry& e) { return e.key == key || e.levels.expired(); });
    entries_.push_back({key, levels});
}

std::size_t PictureCache::size() const
{
    const std::lock_guard lock(mutex_);
    return std::size_t(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.levels.expired(); }));
}

PendingScene startScene(const QString& fileName, PictureCache& cache, const PictureBudget& budget)
{
    const ObjectFile object = readObjectFile(fileName.toStdString());
    PendingScene pending;
    pending.budget = budget;
    pending.scene = std::make_shared<Scene>(geometryOf(object, pending.pictures));
    Scene& scene = *pending.scene;
    scene.levels.resize(pending.pictures.size());
    pending.complete = true;
    for (std::size_t i = 0; i < pending.pictures.size(); ++i) {
        scene.levels[i] = cache.find(PictureCache::keyOf(pending.pictures[i].path, pending.pictures[i].transparent));
        pending.complete = pending.complete && scene.levels[i];
    }
    if (pending.complete) {
        // Every picture as it was: the budget took them all before, and takes them again.
        std::vector<std::string> none(pending.pictures.size());
        addPictureProblems(scene, pending.pictures, none);
    }
    return pending;
}

std::shared_ptr<Scene> finishScene(const PendingScene& pending, PictureCache& cache)
{
    auto scene = std::make_shared<Scene>(*pending.scene);
    if (pending.complete)
        return scene;
    const std::size_t count = pending.pictures.size();
    scene->levels.assign(count, nullptr);
    std::vector<std::string> problems(count);
    BudgetLeft left(pending.budget);
    // Pictures the cache still has count against the budget by their levels.
    std::vector<PictureCache::Key> keys(count);
    std::vector<bool> found(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        keys[i] = PictureCache::keyOf(pending.pictures[i].path, pending.pictures[i].transparent);
        if (auto levels = cache.find(keys[i]); levels && left.takeBytes(std::int64_t(levels->bytes()))) {
            scene->levels[i] = std::move(levels);
            found[i] = true;
        }
    }
    const std::vector<PictureFileJob> jobs = jobsOf(pending.pictures, found);
    parallelFor(jobs.size(), [&](std::size_t j, QImage& scratch) {
        makeLevels(jobs[j], left,
                   [&](std::size_t index, std::shared_ptr<const TextureLevels> levels) {
                       cache.insert(keys[index], levels);
                       scene->levels[index] = std::move(levels);
                   },
                   problems, scratch);
    });
    addPictureProblems(*scene, pending.pictures, problems);
    return scene;
}

}  // namespace morvel
