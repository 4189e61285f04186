#pragma once
// Small objects and pictures for the viewer tests, made in a scratch folder.

#include "support/testsupport.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QTest>

#include <stdexcept>
#include <string>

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
