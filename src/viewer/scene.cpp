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

QImage loadTexture(const QString& path, const std::optional<B3dColor>& key)
{
    QImage image;
    const QString kind = QFileInfo(path).suffix().toLower();
    if (kind == "bmp" || kind == "ico" || kind == "emf" || kind == "wmf") {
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

Scene buildScene(const B3dObject& object)
{
    Scene scene;
    scene.problems = object.problems;
    std::map<std::pair<std::string, std::optional<std::array<int, 3>>>, int> loaded;
    bool anyCorner = false;

    for (const B3dMesh& mesh : object.meshes) {
        int texture = -1;
        if (!mesh.texturePath.empty()) {
            std::optional<std::array<int, 3>> keyValue;
            if (mesh.transparent)
                keyValue = std::array<int, 3>{mesh.transparent->r, mesh.transparent->g, mesh.transparent->b};
            const auto cacheKey = std::make_pair(mesh.texturePath, keyValue);
            if (const auto it = loaded.find(cacheKey); it != loaded.end()) {
                texture = it->second;
            } else {
                try {
                    scene.textures.push_back(loadTexture(QFile::decodeName(mesh.texturePath.c_str()), mesh.transparent));
                    texture = int(scene.textures.size()) - 1;
                } catch (const Error& e) {
                    scene.problems.push_back(
                        {mesh.textureLine, "Cannot load the texture \"" + mesh.textureName + "\": " + e.what()});
                }
                loaded[cacheKey] = texture;
            }
        }
        const QImage* picture = texture >= 0 ? &scene.textures[std::size_t(texture)] : nullptr;

        for (const B3dFace& face : mesh.faces) {
            SceneFace out;
            bool mapped = picture != nullptr;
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
                const auto& coord = mesh.texCoords[std::size_t(index)];
                if (mapped && coord)
                    out.textureCorners.append(QPointF(coord->u * picture->width(), coord->v * picture->height()));
                else
                    mapped = false;
            }
            out.normal = newellNormal(out.corners);
            out.center = centerOf(out.corners);
            if (mapped)
                out.texture = texture;
            else
                out.textureCorners.clear();
            scene.faces.push_back(std::move(out));
        }
    }
    std::stable_sort(scene.problems.begin(), scene.problems.end(),
                     [](const B3dProblem& a, const B3dProblem& b) { return a.line < b.line; });
    return scene;
}

Scene loadScene(const QString& fileName)
{
    return buildScene(readB3dFile(QFile::encodeName(fileName).toStdString()));
}

}  // namespace morvel
