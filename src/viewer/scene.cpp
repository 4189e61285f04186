#include "viewer/scene.h"

#include "core/error.h"
#include "core/messages.h"
#include "core/wholefile.h"
#include "pictures/imageconvert.h"
#include "pictures/picture_format.h"
#include "pictures/picturefile.h"
#include "pictures/qtpicture.h"
#include "viewer/texturelevels.h"

#include <QBuffer>
#include <QByteArray>
#include <QFile>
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

// At most this many threads decode one scene's pictures, however many cores the machine has:
// each holds a decoded picture and its copies at a time, so the threads multiply the memory a
// load takes, and past eight the disk and the budget, not the cores, set the pace.
constexpr unsigned MaxPictureThreads = 8;

// Runs work(0) ... work(count - 1) on up to as many threads as there are pictures, cores and
// MaxPictureThreads allow. A thread the system refuses is no loss: this one does the rest.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work)
{
    std::atomic<std::size_t> next{0};
    const auto worker = [&]() noexcept {
        for (std::size_t i = next++; i < count; i = next++) {
            try {
                work(i);
            } catch (...) {
                // work records its own failures; one it could not record leaves its faces
                // untextured rather than end the program.
            }
        }
    };
    const std::size_t threads = std::min<std::size_t>(
        count, std::clamp(std::thread::hardware_concurrency(), 1u, MaxPictureThreads));
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(threads);
        for (std::size_t t = 1; t < threads; ++t)
            helpers.emplace_back(worker);
    } catch (const std::exception&) {
        // No thread (or no memory for one) to be had: this one does the rest.
    }
    worker();
    for (std::thread& helper : helpers)
        helper.join();
}

// What is left of one scene's budget, shared by the threads decoding its pictures. Bytes are
// taken before the memory they stand for is allocated and given back once it is freed, so the
// pictures' memory at any moment, not only at the end, stays within the budget.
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
    void giveBytes(std::int64_t n) { bytes_.fetch_add(n); }
    bool metafileTimeLeft() const { return metafileMs_.load() > 0; }
    void spendMetafileTime(std::int64_t ms) { metafileMs_.fetch_sub(ms); }
    const PictureBudget& budget() const { return budget_; }

private:
    PictureBudget budget_;
    std::atomic<std::int64_t> bytes_;
    std::atomic<std::int64_t> metafileMs_;
};

// Bytes of the budget held while their picture lives; given back when it goes.
class Held {
public:
    Held(BudgetLeft& budget, std::int64_t bytes) : budget_(&budget), bytes_(bytes) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    ~Held() { budget_->giveBytes(bytes_); }
    // The picture stays (in the scene): its bytes stay taken.
    void keep() { bytes_ = 0; }

private:
    BudgetLeft* budget_;
    std::int64_t bytes_;
};

// Why a picture of the scene did not load. Set where memory may have run out, so the kinds that
// mean that need no text: it is made once the pictures are done (and their memory given back).
struct PictureTrouble {
    enum class Kind { None, OutOfMemory, OverBudget, MetafileTime, Message };
    Kind kind = Kind::None;
    std::string message;  // Kind::Message: the decoder's or the file layer's
    std::string said;     // what the picture's decoders said, loaded or not; empty when nothing
};

// Records a failure from an exception without needing memory for it: an Error's text is kept
// when there is memory to copy it, and out of memory is a kind of its own.
void noteFailure(PictureTrouble& trouble, const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        try {
            trouble.message = e.what();
            trouble.kind = PictureTrouble::Kind::Message;
        } catch (const std::bad_alloc&) {
            trouble.kind = PictureTrouble::Kind::OutOfMemory;
        }
    } catch (const std::bad_alloc&) {
        trouble.kind = PictureTrouble::Kind::OutOfMemory;
    } catch (...) {
        trouble.kind = PictureTrouble::Kind::OutOfMemory;
    }
}

// One picture file of a scene and the transparent colours it is used with, each a picture of
// the scene (its index).
struct PictureFileJob {
    QString path;
    std::string name;
    std::vector<std::pair<std::size_t, std::optional<ObjectColor>>> variants;
};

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

struct OutOfPictureMemory {};  // thrown where a picture could not be had for want of memory
struct OutOfBudget {};         // thrown where the budget would not take a picture

// The picture decoded, ARGB32 or RGB32, by what the bytes hold. Its bytes, and those of every
// copy made on the way, are taken from budget (when given) before they are allocated; the
// decoded picture's stay taken, those of the copies are given back.
QImage decodeBytes(const std::string& bytes, std::string& said, BudgetLeft* budget)
{
    const auto take = [&](std::int64_t n) {
        if (budget && !budget->takeBytes(n))
            throw OutOfBudget{};
    };
    const auto give = [&](std::int64_t n) {
        if (budget)
            budget->giveBytes(n);
    };
    QImage decoded;
    const std::optional<PictureKind> kind = pictureKindOfContent(bytes);
    if (kind) {
        decoded = decodePicture(bytes, *kind);
        if (decoded.isNull())
            throw OutOfPictureMemory{};
        take(std::int64_t(decoded.sizeInBytes()));
    } else {
        const char* format = picture::qtFormatOfContent(bytes);
        if (!format)
            throw Error("The file is not a picture the viewer can read");
        // Taken once the helper has said how large the picture is, before it is allocated here
        // (again, when the helper failed and the picture is decoded here after all).
        std::int64_t taken = 0;
        try {
            decoded = picture::decodeQtPicture(bytes, format, said, [&](std::int64_t n) {
                give(std::exchange(taken, 0));
                take(n);
                taken = n;
                return true;
            });
        } catch (...) {
            give(taken);
            throw;
        }
        if (decoded.isNull()) {
            give(taken);
            throw OutOfPictureMemory{};
        }
    }
    if (decoded.format() == QImage::Format_RGB32 || decoded.format() == QImage::Format_ARGB32)
        return decoded;
    // Another format (a bitmap's 16-bit pixels, an icon's premultiplied ones): a copy in ARGB32,
    // which takes the budget's bytes while both are held.
    const std::int64_t before = std::int64_t(decoded.sizeInBytes());
    const std::int64_t after = std::int64_t(decoded.width()) * decoded.height() * 4;
    try {
        take(after);
    } catch (...) {
        give(before);
        throw;
    }
    QImage converted = picture::convertedImage(decoded, QImage::Format_ARGB32);
    decoded = QImage();
    give(before);
    if (converted.isNull()) {
        give(after);
        throw OutOfPictureMemory{};
    }
    return converted;
}

std::string cannotLoad(const std::string& name, const std::string& why)
{
    return "Cannot load the texture \"" + name + "\": " + why;
}

// The file decoded once (ARGB32 or RGB32), its bytes taken from the budget; null, with the
// reason in the trouble of each of its pictures, when it cannot be had.
QImage decodeOnce(const PictureFileJob& job, BudgetLeft& budget, std::vector<PictureTrouble>& troubles)
{
    const auto failAll = [&](PictureTrouble::Kind kind) {
        for (const auto& variant : job.variants)
            troubles[variant.first].kind = kind;
    };
    try {
        const std::string bytes = readPicture(job.path);
        std::string said;
        QImage decoded;
        if (pictureKindOfContent(bytes) == PictureKind::Metafile) {
            if (!budget.metafileTimeLeft()) {
                failAll(PictureTrouble::Kind::MetafileTime);
                return {};
            }
            const auto start = std::chrono::steady_clock::now();
            const auto spend = qScopeGuard([&] {
                budget.spendMetafileTime(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - start)
                                             .count());
            });
            decoded = decodeBytes(bytes, said, &budget);
        } else {
            // Other pictures have a time limit each, in the helper (qtpicture.h).
            decoded = decodeBytes(bytes, said, &budget);
        }
        if (!said.empty() && !job.variants.empty())
            troubles[job.variants.front().first].said = std::move(said);
        return decoded;
    } catch (const OutOfBudget&) {
        failAll(PictureTrouble::Kind::OverBudget);
    } catch (const OutOfPictureMemory&) {
        failAll(PictureTrouble::Kind::OutOfMemory);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        for (const auto& variant : job.variants)
            noteFailure(troubles[variant.first], failure);
    }
    return {};
}

// picture (ARGB32 or RGB32, as decodeOnce gives it) keyed and premultiplied in place.
void keyInPlace(QImage& picture, const std::optional<ObjectColor>& key)
{
    if (picture.format() == QImage::Format_RGB32)
        picture.reinterpretAsFormat(QImage::Format_ARGB32);  // its pixels are 0xffRRGGBB already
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
    picture::premultiplyInPlace(picture);
}

// Hands each picture made from the file its keyed copy, or the trouble that kept it out. The
// last keys the decoded picture itself; the others get a copy each, taken from the budget first.
void makeVariants(const PictureFileJob& job, BudgetLeft& budget,
                  const std::function<void(std::size_t index, QImage&& keyed)>& done,
                  std::vector<PictureTrouble>& troubles)
{
    QImage decoded = decodeOnce(job, budget, troubles);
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
            if (keyed.isNull()) {
                budget.giveBytes(pictureBytes);
                troubles[index].kind = PictureTrouble::Kind::OutOfMemory;
                continue;
            }
        } else {
            troubles[index].kind = PictureTrouble::Kind::OverBudget;
            continue;
        }
        keyInPlace(keyed, key);
        done(index, std::move(keyed));
    }
}

// The same for the window: each picture made from the file goes straight from the one decoded
// copy into its texture levels, keyed on the way. The levels are taken from the budget before
// they are made; the decoded picture's bytes are given back once it is gone.
void makeLevels(const PictureFileJob& job, BudgetLeft& budget,
                const std::function<void(std::size_t index, std::shared_ptr<const TextureLevels>)>& done,
                std::vector<PictureTrouble>& troubles)
{
    QImage decoded = decodeOnce(job, budget, troubles);
    if (decoded.isNull())
        return;
    // Freed first, then given back.
    const auto release = qScopeGuard([&] {
        const std::int64_t bytes = std::int64_t(decoded.sizeInBytes());
        decoded = QImage();
        budget.giveBytes(bytes);
    });
    const std::int64_t levelBytes = std::int64_t(TextureLevels::bytesFor(decoded.size()));
    for (const auto& [index, key] : job.variants) {
        if (!budget.takeBytes(levelBytes)) {
            troubles[index].kind = PictureTrouble::Kind::OverBudget;
            continue;
        }
        Held held(budget, levelBytes);
        try {
            std::optional<QRgb> keyRgb;
            if (key)
                keyRgb = qRgb(key->r, key->g, key->b);
            auto levels = std::make_shared<const TextureLevels>(decoded, keyRgb);
            if (levels->empty()) {
                troubles[index].kind = PictureTrouble::Kind::OutOfMemory;
                continue;
            }
            held.keep();
            done(index, std::move(levels));
        } catch (const std::bad_alloc&) {
            troubles[index].kind = PictureTrouble::Kind::OutOfMemory;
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
                        const std::vector<PictureTrouble>& troubles, const PictureBudget& budget)
{
    for (std::size_t i = 0; i < troubles.size(); ++i) {
        const PictureTrouble& t = troubles[i];
        const std::string& name = pictures[i].name;
        std::string why;
        switch (t.kind) {
        case PictureTrouble::Kind::None: break;
        case PictureTrouble::Kind::OutOfMemory: why = "There is not enough memory for the picture"; break;
        case PictureTrouble::Kind::OverBudget:
            why = "left out, the scene's pictures would take more than " + mebibytes(budget.bytes);
            break;
        case PictureTrouble::Kind::MetafileTime:
            why = "not drawn, the scene's metafiles have used their " +
                  std::to_string(budget.metafileTime.count() / 1000) + " s of drawing time";
            break;
        case PictureTrouble::Kind::Message: why = t.message; break;
        }
        if (!t.said.empty() && t.kind != PictureTrouble::Kind::None)
            why += " (its decoder said: " + t.said + ")";
        std::optional<ObjectProblem> problem;
        if (!why.empty())
            problem = ObjectProblem{pictures[i].line, cannotLoad(name, why)};
        else if (!t.said.empty())
            problem = ObjectProblem{pictures[i].line, "The texture \"" + name + "\" loaded, but its decoder said: " + t.said,
                                    ProblemSeverity::Warning};
        if (problem && pictures[i].file.isEmpty())
            scene.problems.push_back(std::move(*problem));
        else if (problem)
            scene.namedProblems.push_back({pictures[i].file, std::move(*problem)});
    }
    std::stable_sort(scene.problems.begin(), scene.problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
}

}  // namespace

QImage decodeTextureFile(const QString& path)
{
    const std::string bytes = readPicture(path);
    std::string said;
    try {
        return decodeBytes(bytes, said, nullptr);
    } catch (const OutOfPictureMemory&) {
        throw Error("There is not enough memory for the picture");
    }
}

bool keyTexture(QImage& picture, const std::optional<ObjectColor>& key)
{
    if (picture.format() != QImage::Format_ARGB32 && picture.format() != QImage::Format_RGB32)
        picture = picture::convertedImage(picture, QImage::Format_ARGB32);
    if (picture.isNull())
        return false;
    keyInPlace(picture, key);
    return true;
}

Scene buildScene(const ObjectFile& object, const PictureBudget& budget)
{
    std::vector<PendingScene::Picture> pictures;
    Scene scene = geometryOf(object, pictures);
    std::vector<PictureTrouble> troubles(pictures.size());
    BudgetLeft left(budget);
    const std::vector<PictureFileJob> jobs = jobsOf(pictures, {});
    parallelFor(jobs.size(), [&](std::size_t j) {
        makeVariants(jobs[j], left, [&](std::size_t index, QImage&& keyed) { scene.textures[index] = std::move(keyed); },
                     troubles);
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
    addPictureProblems(scene, pictures, troubles, budget);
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
    return startSceneOf(readObjectFile(fileName.toStdString()), cache, budget);
}

PendingScene startSceneOf(const ObjectFile& object, PictureCache& cache, const PictureBudget& budget)
{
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
        std::vector<PictureTrouble> none(pending.pictures.size());
        addPictureProblems(scene, pending.pictures, none, budget);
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
    std::vector<PictureTrouble> troubles(count);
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
    parallelFor(jobs.size(), [&](std::size_t j) {
        makeLevels(jobs[j], left,
                   [&](std::size_t index, std::shared_ptr<const TextureLevels> levels) {
                       cache.insert(keys[index], levels);
                       scene->levels[index] = std::move(levels);
                   },
                   troubles);
    });
    addPictureProblems(*scene, pending.pictures, troubles, pending.budget);
    return scene;
}

}  // namespace morvel
