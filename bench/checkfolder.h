#pragma once
// What the check benchmarks share: route objects written in B3D and CSV into a folder, and the
// check of that folder, which must come out clean.
#include "lint/objectcheck.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <stdexcept>
#include <string>

namespace morvel::bench {

// One mesh of `quads` quads in a strip at height 0..2 and depth m; with a picture, the strip is
// textured with it and blue is its transparent colour.
inline void appendStripMesh(std::string& text, bool csv, int m, int quads, const std::string& picture)
{
    const std::string sep = csv ? "," : " ";
    text += csv ? "CreateMeshBuilder\n" : "[MeshBuilder]\n";
    for (int q = 0; q <= quads; ++q) {
        text += (csv ? "AddVertex" : "Vertex") + sep + std::to_string(q * 0.5) + ",0," + std::to_string(m) + "\n";
        text += (csv ? "AddVertex" : "Vertex") + sep + std::to_string(q * 0.5) + ",2," + std::to_string(m) + "\n";
    }
    for (int q = 0; q < quads; ++q)
        text += (csv ? "AddFace" : "Face") + sep + std::to_string(2 * q) + "," + std::to_string(2 * q + 1) + "," +
                std::to_string(2 * q + 3) + "," + std::to_string(2 * q + 2) + "\n";
    if (picture.empty())
        return;
    text += (csv ? "LoadTexture" : "Load") + sep + picture + "\n";
    text += (csv ? "SetDecalTransparentColor" : "Transparent") + sep + "0,0,255\n";
    for (int v = 0; v < 2 * (quads + 1); ++v)
        text += (csv ? "SetTextureCoordinates" : "Coordinates") + sep + std::to_string(v) + "," +
                std::to_string((v / 2) % 2) + "," + std::to_string(v % 2) + "\n";
}

// Objects/o<i>.csv for even i, Objects/o<i>.b3d for odd, each of text(i, csv).
template <typename Text>
void writeObjects(const QDir& folder, int count, Text text)
{
    for (int i = 0; i < count; ++i) {
        const bool csv = i % 2 == 0;
        QFile file(folder.filePath(QStringLiteral("Objects/o%1.%2").arg(i).arg(csv ? "csv" : "b3d")));
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the objects");
        file.write(QByteArray::fromStdString(text(i, csv)));
    }
}

// The check of the folder on that many threads; the length of its report.
inline std::size_t checkClean(const QString& folder, unsigned threads)
{
    std::size_t chars = 0;
    const int code = runObjectCheck({folder.toStdString()}, threads, [&](std::string_view text) { chars += text.size(); });
    if (code != 0)
        throw std::runtime_error("the objects did not check clean");
    return chars;
}

}  // namespace morvel::bench
