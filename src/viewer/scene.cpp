#include "viewer/scene.h"

#include "core/error.h"
#include "pictures/picturefile.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <map>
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

}  // namespace

QImage loadTexture(const QString& path, const std::optional<ObjectColor>& key)
{
    QImage image;
    const QString kind = QFileInfo(path).suffix().toLower();
    if (pictureKindOfExtension(kind.toStdString())) {
        image = decodePictureFile(QFile::encodeName(path).toStdString()).image;
    } else {
        // Kinds Morvel's texture window does not offer, but an object file may name (png, jpg).
        QImageReader reader(path);
        if (!reader.read(&image))
            throw Error(reader.errorString().toStdString());
    }
    image.convertTo(QImage::Format_ARGB32);
    if (key) {
        const QRgb keyRgb = qRgb(key->r, key->g, key->b);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                if (line[x] == keyRgb)
                    line[x] = 0;
            }
        }
    }
    image.convertTo(QImage::Format_ARGB32_Premultiplied);
    return image;
}

Scene buildScene(const ObjectFile& object)
{
    Scene scene;
    scene.problems = object.problems;
    scene.meshes = object.meshes.size();
    std::map<std::pair<std::string, std::optional<std::array<int, 3>>>, int> loaded;

    // The index of the picture at path keyed with the mesh's transparent colour, loading it the
    // first time; -1 (and a problem on line) when it does not load.
    const auto textureOf = [&](const std::string& path, const std::string& name, int line,
                               const std::optional<ObjectColor>& key) {
        const QString qpath = QFile::decodeName(path.c_str());
        if (std::find(scene.texturePaths.begin(), scene.texturePaths.end(), qpath) == scene.texturePaths.end())
            scene.texturePaths.push_back(qpath);
        std::optional<std::array<int, 3>> keyValue;
        if (key)
            keyValue = std::array<int, 3>{key->r, key->g, key->b};
        const auto cacheKey = std::make_pair(path, keyValue);
        if (const auto it = loaded.find(cacheKey); it != loaded.end())
            return it->second;
        int index = -1;
        try {
            scene.textures.push_back(loadTexture(qpath, key));
            index = int(scene.textures.size()) - 1;
        } catch (const Error& e) {
            scene.problems.push_back({line, "Cannot load the texture \"" + name + "\": " + e.what()});
        }
        loaded[cacheKey] = index;
        return index;
    };

    bool anyCorner = false;
    for (const ObjectMesh& mesh : object.meshes) {
        const int day = mesh.texturePath.empty()
                            ? -1
                            : textureOf(mesh.texturePath, mesh.textureName, mesh.textureLine, mesh.transparent);
        const int night = mesh.nightTexturePath.empty() ? -1
                                                        : textureOf(mesh.nightTexturePath, mesh.nightTextureName,
                                                                    mesh.textureLine, mesh.transparent);
        const QImage* picture = day >= 0 ? &scene.textures[std::size_t(day)] : nullptr;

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
                const QVector2D uv = coord ? QVector2D(float(coord->u), float(coord->v)) : QVector2D(0, 0);
                out.cornerTexCoords.append(uv);
                if (picture)
                    out.textureCorners.append(QPointF(qreal(uv.x()) * picture->width(), qreal(uv.y()) * picture->height()));
            }
            out.texture = day;
            out.nightTexture = night;
            out.color = QColor(face.color.r, face.color.g, face.color.b, face.color.a);
            out.emissive = QColor(face.emissive.r, face.emissive.g, face.emissive.b);
            out.additive = mesh.blendMode == BlendMode::Additive;
            out.twoSided = face.twoSided;
            out.line = face.line;
            scene.faces.push_back(std::move(out));
        }
    }
    std::stable_sort(scene.problems.begin(), scene.problems.end(),
                     [](const ObjectProblem& a, const ObjectProblem& b) { return a.line < b.line; });
    return scene;
}

Scene loadScene(const QString& fileName)
{
    return buildScene(readObjectFile(QFile::encodeName(fileName).toStdString()));
}

}  // namespace morvel
