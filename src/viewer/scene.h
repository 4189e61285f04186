#pragma once
// What the viewer draws: the faces of a B3D or CSV object with their pictures loaded, ready for
// the renderer. Built from the core reader's result; picture loading happens here, on the Qt side.

#include "core/filestamp.h"
#include "formats/objectfiles.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QString>
#include <QVector2D>
#include <QVector3D>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace morvel {

struct SceneFace {
    QList<QVector3D> corners;
    // Points to the side from which the corners run clockwise, the side the face is seen
    // from; zero for a face without area.
    QVector3D normal;
    // The mean of the corners, summed in a fixed order of the points, so that the two faces of
    // a panel written once for each facing get exactly the same one.
    QVector3D center;
    int texture = -1;          // into Scene::textures; -1 draws the flat colour
    QPolygonF textureCorners;  // in picture pixels, one per corner, when textured

    // Per corner, for a renderer with depth and lighting (same order as corners): the vertex
    // normal (the face normal where the file gives none) and the texture coordinate, 0..1
    // across the picture, (0, 0) at its top-left.
    QList<QVector3D> cornerNormals;
    QList<QVector2D> cornerTexCoords;
    QColor color = QColor(255, 255, 255);  // the face's colour (Color) with its alpha
    QColor emissive = QColor(0, 0, 0);     // added to the lit colour; black adds nothing
    bool additive = false;                 // blend mode Additive: added onto what lies behind
    bool twoSided = false;                 // Face2: seen and lit from both sides
    int nightTexture = -1;                 // into Scene::textures; -1 when none
    int line = 0;                          // of the face's command in the file
    // Beyond 0..1, texture coordinates repeat the picture or hold its edge; Auto repeats along
    // an axis where some corner of the face lies beyond 0..1 on it.
    WrapMode wrap = WrapMode::Auto;
    // The glow fades as the camera comes closer than this many metres (0: never fades), by the
    // distance to the first corner, as the simulator measures it.
    int glowHalfDistance = 0;
    GlowAttenuation glowAttenuation = GlowAttenuation::DivideExponent4;
    // A face of an animated object's state that is not shown just now: not drawn.
    bool hidden = false;
};

// Where an object stands in the scene: moved by offset, and first turned round (x and z
// negated, as a reversed car) when reversed.
struct Placement {
    QVector3D offset;
    bool reversed = false;
    QVector3D point(QVector3D p) const { return turned(p) + offset; }
    QVector3D turned(QVector3D v) const { return reversed ? QVector3D(-v.x(), v.y(), -v.z()) : v; }
};

struct AnimatedObjectFile;

// An animated object shown in the scene, with the car whose state its scripts read.
struct SceneInstance {
    std::shared_ptr<const AnimatedObjectFile> file;
    int car = 0;
    Placement placement;
};

// A face of one state of one part of an instance, with where it rests in its state object's own
// coordinates: each frame its world corners are made again from these by the part's pose.
struct AnimatedSceneFace {
    std::size_t face = 0;  // into Scene::faces
    int instance = 0;      // into Scene::instances
    int part = 0;
    int state = 0;
    QList<QVector3D> restCorners;
    // The same by position: summed in this order for the centre, so that two faces over the same
    // corners (a panel written once for each side) get exactly the same one.
    QList<QVector3D> sortedRestCorners;
    QList<QVector3D> restNormals;
    QList<QVector2D> restTexCoords;
};

// A problem of a file the shown one names (a state object, a car's object, extensions.cfg).
struct NamedProblem {
    QString file;  // as the list names it
    ObjectProblem problem;
};

class TextureLevels;

struct Scene {
    std::vector<SceneFace> faces;
    // ARGB32 premultiplied, the mesh's transparent colour already made see-through. A null
    // picture draws its faces untextured.
    std::vector<QImage> textures;
    // Pictures already made ready for the renderer, by the same index; where one is set the
    // renderer uses it and textures[i] may be null (the viewer window's loading keeps only these).
    std::vector<std::shared_ptr<const TextureLevels>> levels;
    QVector3D boundsMin;
    QVector3D boundsMax;
    // The reader's problems and the pictures that failed to load, in line order.
    std::vector<ObjectProblem> problems;
    // Every picture file the object uses that was found on disk (day and night), each once:
    // the viewer watches them and reloads when one changes.
    std::vector<QString> texturePaths;
    // Every picture the object names that was not found (day and night), as written, each once:
    // the viewer watches for them to appear and reloads when one does.
    std::vector<std::string> missingPictures;
    // The meshes of the object (sections of the file), with or without faces.
    std::size_t meshes = 0;
    // Animated objects and trains: what moves, the problems of the files named, those files
    // (watched as the pictures are), and one line per car of a train, from the front.
    std::vector<SceneInstance> instances;
    std::vector<AnimatedSceneFace> animatedFaces;
    std::vector<NamedProblem> namedProblems;
    std::vector<QString> namedFiles;
    std::vector<QString> cars;

    QVector3D center() const { return (boundsMin + boundsMax) / 2; }
    // Half the diagonal of the bounds: a sphere around center() holding every corner.
    float radius() const { return (boundsMax - boundsMin).length() / 2; }
};

// What one scene's pictures may take: decoded bytes (each picture file decoded once, plus a
// copy for each further transparent colour it is used with) and time drawing metafiles. Beyond
// either, the remaining pictures are left out, their faces drawn untextured, and a problem says
// which picture and why. 384 MiB holds the largest picture allowed (256 MiB) with room to
// spare, and keeps a scene well under half a gigabyte.
struct PictureBudget {
    std::int64_t bytes = std::int64_t{384} << 20;
    std::chrono::milliseconds metafileTime{10000};
};

// The picture in the file at path, as ARGB32, decoded by what the file holds whatever its name:
// bitmaps, icons and metafiles by the program's own decoder, anything else (PNG, JPEG, GIF, TGA
// ...) by Qt's readers. Fails (morvel::Error) with the decoder's message; a picture that comes
// out empty (no memory for it) fails too.
QImage decodeTextureFile(const QString& path);

// picture with every pixel of colour key made fully transparent, premultiplied; in place.
// False when there was no memory for the conversion (picture is then null).
bool keyTexture(QImage& picture, const std::optional<ObjectColor>& key);

// Loads every picture the object names, each file decoded once whatever its transparent
// colours, several files at once. A face is textured when its mesh's daytime picture loaded; a
// corner whose vertex has no texture coordinates takes (0, 0), as in the simulator. A picture
// that does not load, or is left out by the budget, is a problem of its "Load" line.
Scene buildScene(const ObjectFile& object, const PictureBudget& budget = {});

// Reads the object file (B3D, or CSV by its extension) and builds its scene, pictures and all.
// A file that cannot be read fails with the file error's message. Safe on any thread, without
// a GUI application.
Scene loadScene(const QString& fileName, const PictureBudget& budget = {});

// Pictures made ready for the renderer, kept while their file, its size and time stamp and the
// transparent colour stay the same, so that a reload prepares only what changed. An entry lives
// as long as some scene holds its levels. Safe on any thread.
class PictureCache {
public:
    struct Key {
        QString path;
        FileStamp stamp;
        std::optional<ObjectColor> transparent;
        bool operator==(const Key&) const = default;
    };
    // The file's key now; size -1 when it cannot be found.
    static Key keyOf(const QString& path, const std::optional<ObjectColor>& transparent);

    std::shared_ptr<const TextureLevels> find(const Key& key) const;
    void insert(const Key& key, const std::shared_ptr<const TextureLevels>& levels);
    std::size_t size() const;

private:
    struct Entry {
        Key key;
        std::weak_ptr<const TextureLevels> levels;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// A scene read for the window in two steps: the object at once, with the pictures the cache
// already has, then the rest of the pictures, decoded and prepared in parallel off the GUI
// thread. Until then the faces of pictures still to come are drawn untextured.
struct PendingScene {
    std::shared_ptr<Scene> scene;  // all faces; levels of the pictures found in the cache
    // Per picture of scene: where it comes from (empty for none) and its transparent colour.
    struct Picture {
        QString path;
        std::string name;
        int line = 0;
        std::optional<ObjectColor> transparent;
        // The file whose Load line names it, when not the file shown (a state object of an
        // animated object, a car's object): its problems are listed under that name.
        QString file;
    };
    std::vector<Picture> pictures;
    bool complete = false;  // every picture is in the scene already
    PictureBudget budget;
};

// Step one (fast: reads the object, looks pictures up): fails as loadScene fails.
PendingScene startScene(const QString& fileName, PictureCache& cache, const PictureBudget& budget = {});

// Step one for an object already read (the merged states of an animated object or a train).
PendingScene startSceneOf(const ObjectFile& object, PictureCache& cache, const PictureBudget& budget = {});

// Step two, on any thread: the scene with every picture made ready (from the cache or decoded
// and prepared, several at once) and every picture that failed among its problems.
std::shared_ptr<Scene> finishScene(const PendingScene& pending, PictureCache& cache);

}  // namespace morvel
