#pragma once
// What the viewer draws: the faces of a B3D or CSV object with their pictures loaded, ready for
// the renderer. Built from the core reader's result; picture loading happens here, on the Qt side.

#include "objects/objectreader.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QString>
#include <QVector2D>
#include <QVector3D>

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
};

struct Scene {
    std::vector<SceneFace> faces;
    // ARGB32 premultiplied, the mesh's transparent colour already made see-through.
    std::vector<QImage> textures;
    QVector3D boundsMin;
    QVector3D boundsMax;
    // The reader's problems and the pictures that failed to load, in line order.
    std::vector<ObjectProblem> problems;
    // Every picture file the object uses that was found on disk (day and night), each once:
    // the viewer watches them and reloads when one changes.
    std::vector<QString> texturePaths;
    // The meshes of the object (sections of the file), with or without faces.
    std::size_t meshes = 0;

    QVector3D center() const { return (boundsMin + boundsMax) / 2; }
    // Half the diagonal of the bounds: a sphere around center() holding every corner.
    float radius() const { return (boundsMax - boundsMin).length() / 2; }
};

// The picture at path with every pixel of colour key made fully transparent. Bitmaps, icons and
// metafiles go through the program's own decoder, other kinds through Qt's readers. Fails
// (morvel::Error) with the decoder's message.
QImage loadTexture(const QString& path, const std::optional<ObjectColor>& key);

// Loads every picture the object names (each file once per transparent colour). A face is
// textured when its mesh's daytime picture loaded; a corner whose vertex has no texture
// coordinates takes (0, 0), as in the simulator. A picture that does not load is a problem of its
// "Load" line.
Scene buildScene(const ObjectFile& object);

// Reads the object file (B3D, or CSV by its extension) and builds its scene. A file that cannot
// be read fails with the file error's message.
Scene loadScene(const QString& fileName);

}  // namespace morvel
