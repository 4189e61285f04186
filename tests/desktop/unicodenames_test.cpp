// The programs as a Hungarian user runs them: installed in a folder whose name holds "á", "ő" and
// a Cyrillic letter (outside every ANSI code page), given a project and an objects folder named
// the same way on the command line. Each run is the real program started from its copy in that
// folder, with the metafile helper beside it, so that nothing is found through the build tree.

#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

namespace {

using morvel::test::readBytes;
using morvel::test::writeBytes;

const QString kAccents = QStringLiteral("á ő Ж");

struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Little-endian words of a metafile.
struct Words {
    std::string bytes;
    Words& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += char((v >> (8 * i)) & 0xff);
        return *this;
    }
    Words& u16(std::uint16_t v)
    {
        bytes += char(v & 0xff);
        bytes += char(v >> 8);
        return *this;
    }
};

std::string emfRecord(std::uint32_t type, const std::string& payload)
{
    return Words().u32(type).u32(8 + std::uint32_t(payload.size())).bytes + payload;
}

// 100 x 50 pixels with a red rectangle: drawn only by the helper program.
std::string redRectangleEmf()
{
    const std::string records = emfRecord(39, Words().u32(1).u32(0).u32(0x000000ff).u32(0).bytes)  // red brush
                                + emfRecord(37, Words().u32(1).bytes)
                                + emfRecord(43, Words().u32(10).u32(10).u32(60).u32(40).bytes)  // rectangle
                                + emfRecord(14, Words().u32(0).u32(16).u32(20).bytes);        // end
    Words header;
    header.u32(1).u32(88).u32(0).u32(0).u32(99).u32(49).u32(0).u32(0).u32(2645).u32(1322);
    header.u32(0x464D4520).u32(0x10000).u32(88 + std::uint32_t(records.size())).u32(4);
    header.u16(1).u16(0).u32(0).u32(0).u32(0);
    header.u32(960).u32(960).u32(254).u32(254);
    return header.bytes + records;
}

class UnicodeNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        programs = dir.filePath(QStringLiteral("Programok ") + kAccents);
        ASSERT_TRUE(QDir().mkpath(programs));
        for (const char* built : {MORVEL_PROGRAM, MORVEL_VIEW, MORVEL_DECODER})
            copyInto(QFileInfo(QString::fromUtf8(built)), programs);
        if (morvel::test::onWindows()) {
            // Qt's and the compiler's DLLs and Qt's plugins, as the installer puts them beside.
            const QDir built = QFileInfo(QString::fromUtf8(MORVEL_VIEW)).dir();
            for (const QFileInfo& dll : built.entryInfoList({QStringLiteral("*.dll")}, QDir::Files))
                copyInto(dll, programs);
            for (const char* folder : {"platforms", "imageformats", "styles"}) {
                const QString to = programs + '/' + QLatin1String(folder);
                QDir().mkpath(to);
                for (const QFileInfo& plugin : QDir(built.filePath(QLatin1String(folder))).entryInfoList(QDir::Files))
                    copyInto(plugin, to);
            }
        }
    }

    static void copyInto(const QFileInfo& file, const QString& folder)
    {
        const QString to = folder + '/' + file.fileName();
        ASSERT_TRUE(QFile::copy(file.filePath(), to)) << file.filePath().toStdString();
        QFile::setPermissions(to, file.permissions());
    }

    // PROGRAM (its copy in the accented folder) with arguments, started in the scratch folder.
    Outcome run(const char* program, const QStringList& arguments) const
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        process.start(programs + '/' + QFileInfo(QString::fromUtf8(program)).fileName(), arguments);
        EXPECT_TRUE(process.waitForFinished(60000));
        Outcome outcome;
        outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        outcome.out = QString::fromUtf8(process.readAllStandardOutput()).remove('\r');
        outcome.err = QString::fromUtf8(process.readAllStandardError()).remove('\r');
        return outcome;
    }

    std::string utf8(const QString& path) const { return path.toStdString(); }

    QTemporaryDir dir;
    QString programs;
};

TEST_F(UnicodeNamesTest, GenerateWritesTheProjectsFileInAnAccentedFolder)
{
    const QString projects = dir.filePath(QStringLiteral("Járművek ") + kAccents);
    ASSERT_TRUE(QDir().mkpath(projects));
    ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEL_EXAMPLE_PROJECT), projects + QStringLiteral("/autó ő Ж.mrv")));

    const Outcome outcome =
        run(MORVEL_PROGRAM, {QStringLiteral("--generate"), QDir::toNativeSeparators(projects + QStringLiteral("/autó ő Ж.mrv"))});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err.toStdString();
    EXPECT_EQ(outcome.err.toStdString(), "");
    // The project names car.b3d: beside the project.
    EXPECT_EQ(readBytes(utf8(projects + QStringLiteral("/car.b3d"))),
              readBytes(std::string(MORVEL_GOLDEN_DIR) + "/worked_example.b3d"));

    const Outcome given = run(MORVEL_PROGRAM, {QStringLiteral("--generate"), projects + QStringLiteral("/autó ő Ж.mrv"),
                                               QStringLiteral("--output"), QStringLiteral("kocsi ő Ж.b3d")});
    EXPECT_EQ(given.exitCode, 0) << given.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("kocsi ő Ж.b3d"))));
}

TEST_F(UnicodeNamesTest, CheckDrawsAMetafileFromAnAccentedFolderWithTheHelperBesideTheProgram)
{
    const QString objects = dir.filePath(QStringLiteral("Objektumok ") + kAccents);
    ASSERT_TRUE(QDir().mkpath(objects));
    writeBytes(utf8(objects + QStringLiteral("/kép ő Ж.emf")), redRectangleEmf());
    writeBytes(utf8(objects + QStringLiteral("/négyzet.b3d")),
               "[MeshBuilder]\r\nVertex 0,0,0\r\nVertex 1,0,0\r\nVertex 1,1,0\r\nVertex 0,1,0\r\nFace 0,1,2,3\r\n"
               "[Texture]\r\nLoad kép ő Ж.emf\r\nCoordinates 0,0,1\r\nCoordinates 1,1,1\r\nCoordinates 2,1,0\r\n"
               "Coordinates 3,0,0\r\n");

    const Outcome outcome = run(MORVEL_VIEW, {QStringLiteral("--check"), QStringLiteral("--verbose"), QDir::toNativeSeparators(objects)});
    EXPECT_EQ(outcome.exitCode, 0) << outcome.out.toStdString();
    // The file found in the folder, named as the system writes names.
    const QString file = QDir::toNativeSeparators(objects + QStringLiteral("/négyzet.b3d"));
    EXPECT_EQ(outcome.out.toStdString(), (file + QStringLiteral(": 1 mesh, 1 face, 0 errors, 0 warnings\n"
                                                                "1 file checked, 0 files with errors, 0 errors, 0 warnings\n"))
                                             .toStdString());
}

}  // namespace
