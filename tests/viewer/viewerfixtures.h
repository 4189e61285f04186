#pragma once
// Small objects and pictures for the viewer tests, made in a scratch folder.

#include "support/testsupport.h"
#include "viewer/scene.h"
#include "viewer/scenerenderer.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTest>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace morvel::test {

// A face of 2 x 2 units at z, seen from the front (lower z): its corners run clockwise from
// there, in the order the writer gives the front face.
inline std::string frontQuad(double z, const std::string& texture = "")
{
    const std::string zs = std::to_string(z);
    std::string text = "[Meshbuilder]\n"
                       "Vertex -1.00, -1.00, " + zs + "\n"
                       "Vertex -1.00, 1.00, " + zs + "\n"
                       "Vertex 1.00, 1.00, " + zs + "\n"
                       "Vertex 1.00, -1.00, " + zs + "\n"
                       "Face 0,1,2,3\n";
    if (!texture.empty())
        text += "[Texture]\n"
                "Load " + texture + "\n"
                "Coordinates 1,0.00,0.00\n"
                "Coordinates 2,1.00,0.00\n"
                "Coordinates 3,1.00,1.00\n"
                "Coordinates 0,0.00,1.00\n"
                "Transparent 0,0,255\n";
    return text;
}

// The same face seen from behind: its corners in the opposite order.
inline std::string backQuad(double z)
{
    const std::string zs = std::to_string(z);
    return "[Meshbuilder]\n"
           "Vertex 1.00, -1.00, " + zs + "\n"
           "Vertex 1.00, 1.00, " + zs + "\n"
           "Vertex -1.00, 1.00, " + zs + "\n"
           "Vertex -1.00, -1.00, " + zs + "\n"
           "Face 0,1,2,3\n";
}

// A face made by hand, as the scene builder makes it: Newell's normal (the side from which the
// corners run clockwise) and the mean of the corners.
inline SceneFace face(const QList<QVector3D>& corners)
{
    SceneFace f;
    f.corners = corners;
    QVector3D n;
    QVector3D sum;
    for (qsizetype i = 0; i < corners.size(); ++i) {
        n += QVector3D::crossProduct(corners[i], corners[(i + 1) % corners.size()]);
        sum += corners[i];
    }
    f.normal = n.normalized();
    f.center = sum / float(corners.size());
    return f;
}

// A square of 2 x 2 units across x and y at z, seen from the front (lower z), or from behind
// when front is false; corners from the bottom-left as frontQuad() writes them. Its corners'
// normals are turned to the light, so that its colour shows as given.
inline SceneFace square(float z, QColor color = Qt::white, bool front = true)
{
    SceneFace f = front ? face({{-1, -1, z}, {-1, 1, z}, {1, 1, z}, {1, -1, z}})
                        : face({{1, -1, z}, {1, 1, z}, {-1, 1, z}, {-1, -1, z}});
    f.color = color;
    f.cornerNormals = {LightDirection, LightDirection, LightDirection, LightDirection};
    return f;
}

// colour as the simulator's light shows it on a corner with this normal.
inline QColor litBy(const QColor& colour, const QVector3D& normal)
{
    const float share =
        std::min(1.0f, AmbientLight + DiffuseLight * std::max(0.0f, QVector3D::dotProduct(normal.normalized(), LightDirection)));
    return QColor(qRound(colour.red() * share), qRound(colour.green() * share), qRound(colour.blue() * share));
}

// The same square with picture texture laid on it upright, its top-left at the top-left corner.
inline SceneFace texturedSquare(float z, int texture, float repeats = 1)
{
    SceneFace f = square(z);
    f.texture = texture;
    f.cornerTexCoords = {{0, repeats}, {0, 0}, {repeats, 0}, {repeats, repeats}};
    return f;
}

// A scene of these faces and pictures (made see-through where they are), with its bounds.
inline Scene sceneOf(std::vector<SceneFace> faces, std::vector<QImage> textures = {})
{
    Scene scene;
    scene.faces = std::move(faces);
    for (QImage& t : textures)
        scene.textures.push_back(t.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    bool first = true;
    for (const SceneFace& f : scene.faces) {
        for (const QVector3D& c : f.corners) {
            if (first)
                scene.boundsMin = scene.boundsMax = c;
            first = false;
            scene.boundsMin = QVector3D(std::min(scene.boundsMin.x(), c.x()), std::min(scene.boundsMin.y(), c.y()),
                                        std::min(scene.boundsMin.z(), c.z()));
            scene.boundsMax = QVector3D(std::max(scene.boundsMax.x(), c.x()), std::max(scene.boundsMax.y(), c.y()),
                                        std::max(scene.boundsMax.z(), c.z()));
        }
    }
    return scene;
}

// A picture of four quarters, size x size: top-left, top-right, bottom-left, bottom-right.
inline QImage quarters(int size, QColor tl, QColor tr, QColor bl, QColor br)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int half = size / 2;
    painter.fillRect(0, 0, half, half, tl);
    painter.fillRect(half, 0, size - half, half, tr);
    painter.fillRect(0, half, half, size - half, bl);
    painter.fillRect(half, half, size - half, size - half, br);
    painter.end();
    return image;
}

// A picture of four quarters: top-left, top-right, bottom-left, bottom-right.
inline void writePicture(const std::string& path, QColor tl, QColor tr, QColor bl, QColor br)
{
    QImage image(64, 64, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 32, 32, tl);
    painter.fillRect(32, 0, 32, 32, tr);
    painter.fillRect(0, 32, 32, 32, bl);
    painter.fillRect(32, 32, 32, 32, br);
    painter.end();
    if (!image.save(QString::fromStdString(path)))
        throw std::runtime_error("cannot write " + path);
}

inline void writePicture(const std::string& path, QColor colour) { writePicture(path, colour, colour, colour, colour); }

// Runs the event loop until done() holds; false when it did not within the time.
template <typename Done>
bool waitUntil(Done done, int timeoutMs = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

}  // namespace morvel::test
