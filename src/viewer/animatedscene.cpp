/*
 * Builds one scene from an animated object file or from a train's folder, then moves its animated
 * faces as the train state changes. All objects are first merged into a single mesh list, with a
 * tag per mesh that says which instance, part and state it came from. The scene built from that
 * list keeps its face order, so the tags can be carried over to faces together with a copy of
 * their rest geometry. Each later pose is computed from those rest copies, never from the previous
 * pose. SceneAnimator holds the changing state of the instances and writes the results into the
 * shared scene.
 */
#include "viewer/animatedscene.h"

#include "core/error.h"
#include "formats/filelookup.h"
#include "formats/objectlibrary.h"
#include "formats/train/trainreader.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <tuple>

namespace morvel {

namespace {

bool isTrainFileName(const QString& name)
{
    // Lower-casing first makes the match ignore case, so "Train.DAT" is accepted too.
    const QString lower = name.toLower();
    return lower == "train.dat" || lower == "extensions.cfg" || lower == "train.xml";
}

QVector3D toVector(const Point3& p) { return QVector3D(float(p.x), float(p.y), float(p.z)); }

// The merged object of everything shown, and for each of its meshes the instance, part and
// state it belongs to (instance -1: placed once, never moves).
struct Merged {
    struct Tag {
        int instance = -1;
        int part = 0;
        int state = 0;
    };
    // The meshes here, tags and sources grow together, one push to each per mesh, so index m means
    // the same mesh in all three. A push to one alone would attribute later faces to the wrong
    // part or file.
    ObjectFile object;
    std::vector<Tag> tags;
    std::vector<std::string> sources;  // per mesh: the file it comes from
    // A tag's instance number is an index into this list, which later becomes the scene's own list
    // in the same order.
    std::vector<SceneInstance> instances;

    // The placement is baked into the vertices here, because these meshes are not touched again
    // when the scene is posed. Normals are turned but not moved, as they are directions.
    void addStatic(const ObjectFile& file, const std::string& source, const Placement& placement)
    {
        // Taken by value: the loaded object stays unplaced, so it can be added again elsewhere, as
        // when two cars use the same file.
        for (ObjectMesh mesh : file.meshes) {
            for (Point3& v : mesh.vertices) {
                const QVector3D p = placement.point(toVector(v));
                v = {p.x(), p.y(), p.z()};
            }
            for (ObjectFace& face : mesh.faces) {
                for (Point3& n : face.normals) {
                    const QVector3D t = placement.turned(toVector(n));
                    n = {t.x(), t.y(), t.z()};
                }
            }
            object.meshes.push_back(std::move(mesh));
            tags.push_back({});
            sources.push_back(source);
        }
    }

    // Meshes of every state are added in their own coordinates, and the placement is only stored,
    // since poseAnimatedFaces applies it after the part's movement. A part with two states of one
    // mesh each gives tags (i, p, 0) and (i, p, 1), of which a pose shows at most one.
    void addAnimated(const std::shared_ptr<const AnimatedObjectFile>& file, int car, const Placement& placement)
    {
        const int instance = int(instances.size());
        instances.push_back({file, car, placement});
        for (std::size_t p = 0; p < file->parts.size(); ++p) {
            const AnimatedPart& part = file->parts[p];
            for (std::size_t s = 0; s < part.states.size(); ++s) {
                // A state without an object adds no mesh but keeps its number, so the tags still
                // agree with the state a pose reports. While that state is chosen, the part shows
                // nothing.
                if (!part.states[s].object)
                    continue;
                for (const ObjectMesh& mesh : part.states[s].object->meshes) {
                    object.meshes.push_back(mesh);
                    tags.push_back({instance, int(p), int(s)});
                    sources.push_back(part.states[s].path);
                }
            }
        }
    }

    // A load that gave neither kind of object adds nothing here; its error is reported from the
    // library's entries by nameLibraryProblems.
    void add(const LoadedObject& loaded, const std::string& source, int car, const Placement& placement)
    {
        if (loaded.animated)
            addAnimated(loaded.animated, car, placement);
        else if (loaded.object)
            addStatic(*loaded.object, source, placement);
    }
};

// The problems of every file read through the library, each under its name relative to folder.
void nameLibraryProblems(const ObjectLibrary& library, const QDir& folder, Scene& scene)
{
    // Covers what the library has read so far, so this has to run after all objects have been
    // loaded.
    for (const ObjectLibrary::Entry& entry : library.entries()) {
        const QString path = QString::fromStdString(entry.path);
        scene.namedFiles.push_back(path);
        const QString name = folder.relativeFilePath(path);
        const std::vector<ObjectProblem>* problems = entry.loaded.animated ? &entry.loaded.animated->problems
                                                     : entry.loaded.object ? &entry.loaded.object->problems
                                                                           : nullptr;
        if (problems) {
            for (const ObjectProblem& p : *problems)
                scene.namedProblems.push_back({name, p});
        } else if (!entry.loaded.error.empty()) {
            scene.namedProblems.push_back({name, {0, "Cannot read the file: " + entry.loaded.error}});
        }
    }
}

std::string readWhole(const FolderFiles& files, const std::optional<std::string>& path)
{
    return path ? files.read(*path) : std::string();
}

// The train in folder, its cars' objects added to merged.
void addTrain(const QString& folderPath, ObjectLibrary& library, Merged& merged, Scene& named)
{
    // Only train.dat is required. A usable train.xml takes the place of extensions.cfg, which is
    // read only when the XML is absent or was not accepted.
    const std::string folder = folderPath.toStdString();
    const QDir dir(folderPath);
    const FolderFiles files(folder);
    const std::optional<std::string> datPath = files.find("train.dat");
    if (!datPath)
        throw Error("The train's folder holds no train.dat");
    TrainFile train = readTrainDat(files.read(*datPath));
    named.namedFiles.push_back(QString::fromStdString(*datPath));
    bool fromXml = false;
    if (const std::optional<std::string> xmlPath = files.find("train.xml")) {
        named.namedFiles.push_back(QString::fromStdString(*xmlPath));
        // The XML is read into a copy, so a refused file leaves the train from train.dat as it
        // was. In that case only the problems found are taken from the copy.
        TrainFile withXml = train;
        fromXml = readTrainXml(files.read(*xmlPath), files, withXml);
        if (fromXml)
            train = std::move(withXml);
        else
            train.trainXmlProblems = std::move(withXml.trainXmlProblems);
    }
    if (!fromXml) {
        if (const std::optional<std::string> cfgPath = files.find("extensions.cfg")) {
            named.namedFiles.push_back(QString::fromStdString(*cfgPath));
            readExtensionsCfg(readWhole(files, cfgPath), files, train);
        }
    }
    for (const auto& [name, problems] : {std::pair{"train.dat", &train.trainDatProblems},
                                         std::pair{"extensions.cfg", &train.extensionsProblems},
                                         std::pair{"train.xml", &train.trainXmlProblems}}) {
        for (const ObjectProblem& p : *problems)
            named.namedProblems.push_back({QString::fromLatin1(name), p});
    }
    // Loads one referenced object and puts it at z along the train. A reference without a path is
    // skipped, so a car may lack a body or a bogie.
    const auto place = [&](const TrainObjectReference& ref, int car, double z, bool reversed) {
        if (ref.path.empty())
            return;
        merged.add(library.load(ref.path), ref.path, car, Placement{QVector3D(0, 0, float(z)), reversed});
    };
    for (std::size_t i = 0; i < train.cars.size(); ++i) {
        const TrainCar& car = train.cars[i];
        const int number = int(i);
        place(car.object, number, car.centre, car.reversed);
        // The axle positions are relative to the car's centre: with the centre at -30 and the
        // front axle at 8, the front bogie stands at -22.
        place(car.frontBogie, number, car.centre + car.frontAxle, car.frontBogieReversed);
        place(car.rearBogie, number, car.centre + car.rearAxle, car.rearBogieReversed);
        const QString object = car.object.name.empty() ? QObject::tr("no object")
                                                       : dir.relativeFilePath(QString::fromStdString(
                                                             car.object.path.empty() ? car.object.name : car.object.path));
        named.cars.push_back(QObject::tr("Car %1: %2, %3 m, %4%5")
                                 .arg(number)
                                 .arg(car.motorCar ? QObject::tr("motor car") : QObject::tr("trailer"))
                                 .arg(car.length)
                                 .arg(object)
                                 .arg(number == train.driverCar ? QObject::tr(" (driver's car)") : QString()));
    }
    // Coupler i joins cars i and i + 1, so the last car has none behind it. Its object is given
    // the number of the car in front.
    for (std::size_t i = 0; i < train.couplers.size() && i + 1 < train.cars.size(); ++i) {
        const TrainCar& front = train.cars[i];
        const TrainCar& rear = train.cars[i + 1];
        // Midway between the rear end of the front car and the front end of the next. With 20 m
        // cars centred at 0 and -20.5, the ends are at -10 and -10.5 and the coupler stands at
        // -10.25.
        const double z = 0.5 * ((front.centre - 0.5 * front.length) + (rear.centre + 0.5 * rear.length));
        place(train.couplers[i].object, int(i), z, false);
    }
}

// A face's corners by position (AnimatedSceneFace::sortedRestCorners).
QList<QVector3D> sortedCopy(QList<QVector3D> corners)
{
    // Orders by x, then y, then z. Floating-point sums depend on the order of adding, so faces
    // with the same corners listed differently get exactly the same centre when summed in this
    // order.
    std::sort(corners.begin(), corners.end(), [](const QVector3D& a, const QVector3D& b) {
        return std::make_tuple(a.x(), a.y(), a.z()) < std::make_tuple(b.x(), b.y(), b.z());
    });
    return corners;
}

}  // namespace

bool isAnimatedOrTrain(const QString& path)
{
    const QFileInfo info(path);
    // A folder counts when it holds a train.dat; a file is judged by its name alone and is not
    // opened.
    if (info.isDir())
        return FolderFiles(path.toStdString()).find("train.dat").has_value();
    return info.suffix().compare("animated", Qt::CaseInsensitive) == 0 || isTrainFileName(info.fileName());
}

PendingScene startAnimatedScene(const QString& path, PictureCache& cache, const PictureBudget& budget)
{
    const QFileInfo info(path);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    ObjectLibrary library;
    Merged merged;
    Scene named;
    if (!info.isDir() && info.suffix().compare("animated", Qt::CaseInsensitive) == 0) {
        auto animated = std::make_shared<AnimatedObjectFile>(readAnimatedObjectFile(path.toStdString(), library));
        // This file is read directly and not through library.load, so its problems travel with the
        // merged object.
        merged.object.problems = animated->problems;
        merged.addAnimated(animated, 0, {});
    } else {
        addTrain(folder, library, merged, named);
    }
    nameLibraryProblems(library, QDir(folder), named);

    PendingScene pending = startSceneOf(merged.object, cache, budget);
    // Each picture's problems go under the file whose Load line names it.
    const QDir dir(folder);
    for (PendingScene::Picture& picture : pending.pictures) {
        const std::string path = picture.path.toStdString();
        for (std::size_t m = 0; m < merged.object.meshes.size(); ++m) {
            const ObjectMesh& mesh = merged.object.meshes[m];
            // Either the day or the night texture may match. The first mesh that uses the picture
            // decides, so a picture shared by several files is reported under one of them.
            if (!merged.sources[m].empty() && (mesh.texturePath == path || mesh.nightTexturePath == path)) {
                picture.file = dir.relativeFilePath(QString::fromStdString(merged.sources[m]));
                break;
            }
        }
    }
    Scene& scene = *pending.scene;
    scene.instances = std::move(merged.instances);
    // Pictures the cache held already may have added theirs.
    named.namedProblems.insert(named.namedProblems.end(), scene.namedProblems.begin(), scene.namedProblems.end());
    // The list now holds the problems of the files first and those of the pictures after them.
    scene.namedProblems = std::move(named.namedProblems);
    scene.namedFiles = std::move(named.namedFiles);
    scene.cars = std::move(named.cars);
    // Faces come in the order of the meshes, every face of each.
    std::size_t face = 0;
    // The variable face is the index of the mesh's first face in the scene. With meshes of 3 and 2
    // faces, the second starts at 3, so it must advance past static meshes as well.
    for (std::size_t m = 0; m < merged.object.meshes.size(); ++m) {
        const Merged::Tag& tag = merged.tags[m];
        const std::size_t count = merged.object.meshes[m].faces.size();
        if (tag.instance >= 0) {
            for (std::size_t f = face; f < face + count; ++f) {
                SceneFace& built = scene.faces[f];
                // The rest copies are taken before the first pose below, which overwrites the
                // corners, normals and texture coordinates of the built face.
                scene.animatedFaces.push_back({f, tag.instance, tag.part, tag.state, built.corners,
                                               sortedCopy(built.corners), built.cornerNormals, built.cornerTexCoords});
            }
        }
        face += count;
    }

    // At rest, as first shown: every variable 0.
    std::vector<AnimatedInstance> instances;
    instances.reserve(scene.instances.size());
    TrainState rest;
    // An animated file shown alone has no car list and counts as a train of one car.
    rest.cars = std::max<int>(1, int(scene.cars.size()));
    for (const SceneInstance& i : scene.instances) {
        instances.emplace_back(i.file);
        rest.carNumber = i.car;
        instances.back().update(rest, 0);
    }
    poseAnimatedFaces(scene, instances);

    // The bounds are taken after posing, so they enclose the faces where they first appear, and
    // states not shown at rest do not widen them. The first visible corner sets both limits, which
    // keeps the origin out unless something is there.
    bool bounded = false;
    for (const SceneFace& f : scene.faces) {
        if (f.hidden)
            continue;
        for (const QVector3D& c : f.corners) {
            if (!bounded) {
                scene.boundsMin = scene.boundsMax = c;
                bounded = true;
            }
            scene.boundsMin = QVector3D(std::min(scene.boundsMin.x(), c.x()), std::min(scene.boundsMin.y(), c.y()),
                                        std::min(scene.boundsMin.z(), c.z()));
            scene.boundsMax = QVector3D(std::max(scene.boundsMax.x(), c.x()), std::max(scene.boundsMax.y(), c.y()),
                                        std::max(scene.boundsMax.z(), c.z()));
        }
    }
    return pending;
}

// Expects instances in the order of scene.instances, since one index from the tag is used for
// both.
void poseAnimatedFaces(Scene& scene, const std::vector<AnimatedInstance>& instances)
{
    for (const AnimatedSceneFace& animated : scene.animatedFaces) {
        const PartPose& pose = instances[std::size_t(animated.instance)].poses()[std::size_t(animated.part)];
        SceneFace& face = scene.faces[animated.face];
        // A face is visible only while its part is in the state it belongs to. A hidden face keeps
        // its old geometry, which is computed anew once it is shown.
        face.hidden = pose.state != animated.state;
        if (face.hidden)
            continue;
        const Placement& placement = scene.instances[std::size_t(animated.instance)].placement;
        const qsizetype n = face.corners.size();
        const QVector3D* rest = animated.restCorners.constData();
        const QVector3D* sorted = animated.sortedRestCorners.constData();
        // The part's own movement comes first, in the object's coordinates, and the placement in
        // the train second. The other order would turn a part about the wrong point in a displaced
        // or reversed car.
        const auto place = [&](const QVector3D& p) {
            const Point3 moved = pose.apply({p.x(), p.y(), p.z()});
            return placement.point(toVector(moved));
        };
        QVector3D newell;
        for (qsizetype k = 0; k < n; ++k)
            face.corners[k] = place(rest[k]);
        // Summing the cross products around the outline gives the normal without relying on three
        // chosen corners, which might lie on one line. The unit square (0,0), (1,0), (1,1), (0,1)
        // in the xy plane sums to (0,0,2), normalized to (0,0,1). A face without area gets a zero
        // normal.
        for (qsizetype k = 0; k < n; ++k)
            newell += QVector3D::crossProduct(face.corners[k], face.corners[(k + 1) % n]);
        face.normal = newell.lengthSquared() > 0 ? newell.normalized() : QVector3D();
        QVector3D sum;
        for (qsizetype k = 0; k < n; ++k)
            sum += place(sorted[k]);
        face.center = sum / float(n);
        const auto& r = pose.rotation;
        // Normals take the rotation but no translation. The second bound covers faces that have
        // fewer normals than corners.
        for (qsizetype k = 0; k < n && k < animated.restNormals.size(); ++k) {
            const QVector3D& v = animated.restNormals[k];
            const QVector3D turned(float(r[0][0] * v.x() + r[0][1] * v.y() + r[0][2] * v.z()),
                                   float(r[1][0] * v.x() + r[1][1] * v.y() + r[1][2] * v.z()),
                                   float(r[2][0] * v.x() + r[2][1] * v.y() + r[2][2] * v.z()));
            face.cornerNormals[k] = placement.turned(turned).normalized();
        }
        // The shift is added to the rest coordinates, so it is the total shift of the pose and
        // does not build up from call to call.
        const QVector2D shift(float(pose.textureShift[0]), float(pose.textureShift[1]));
        for (qsizetype k = 0; k < n && k < animated.restTexCoords.size(); ++k)
            face.cornerTexCoords[k] = animated.restTexCoords[k] + shift;
    }
}

SceneAnimator::SceneAnimator(std::shared_ptr<Scene> scene) : scene_(std::move(scene))
{
    // One running instance per scene instance, in the same order, as poseAnimatedFaces and update
    // rely on matching indices.
    instances_.reserve(scene_->instances.size());
    for (const SceneInstance& i : scene_->instances)
        instances_.emplace_back(i.file);
}

void SceneAnimator::reset(const TrainState& state)
{
    for (AnimatedInstance& instance : instances_)
        instance.reset();
    // Updating with no elapsed time poses the scene at once, so the faces do not keep their look
    // from before the reset.
    update(state, 0);
}

void SceneAnimator::update(TrainState state, double elapsed)
{
    // The state is this call's own copy: the car count given by the caller is replaced by the
    // scene's, and the car number is set anew for each instance.
    state.cars = std::max<int>(1, int(scene_->cars.size()));
    for (std::size_t i = 0; i < instances_.size(); ++i) {
        state.carNumber = scene_->instances[i].car;
        instances_[i].update(state, elapsed);
    }
    // Posing waits until all instances are updated, so every face shows the same moment.
    poseAnimatedFaces(*scene_, instances_);
}

}  // namespace morvel
