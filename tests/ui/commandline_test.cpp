// The program itself run from the command line, as a user's script runs it: `morvel --generate`
// with and without --output, its failures, --help and --version. Each run is a real process with
// no display at all (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).

#include "core/utf8path.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {

using morvel::test::readBytes;
using morvel::test::writeBytes;

// What one run leaves behind: the exit code and both output streams as text. An exitCode of -1
// stands for a run that did not end normally, so it cannot match the 0 or 1 the tests expect.
struct Outcome {
    int exitCode = -1;
    QString out;
    QString err;
};

// Gives each test its own scratch folder, which is also the current folder of the program it
// starts. A project in projects/ and a relative --output therefore lead to two different places,
// and the tests can tell which folder a name was resolved against.
class CommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("projects")));
        // A copy, because generating writes beside the project and must not touch the example
        // itself. QFile::copy makes no folders, so projects/ has to exist first.
        ASSERT_TRUE(QFile::copy(QStringLiteral(MORVEL_EXAMPLE_PROJECT), path("projects/example-car.mrv")));
    }

    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    std::string file(const char* name) const { return path(name).toStdString(); }

    // morvel ARGUMENTS, started in the scratch folder.
    Outcome morvel(const QStringList& arguments) const
    {
        QProcess process;
        // Starts from the inherited environment, so that whatever else the program needs to run,
        // such as library paths, stays; only the three display variables are taken out.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(dir.path());
        // The arguments go over as a list without a shell, so a name with a space such as "wagon
        // ő.b3d" arrives as one argument.
        process.start(QStringLiteral(MORVEL_PROGRAM), arguments);
        // Waits at most 30 seconds. This has to be EXPECT, as a fatal ASSERT cannot be used in a
        // function that returns a value.
        EXPECT_TRUE(process.waitForFinished(30000));
        Outcome run;
        run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // Windows' console ends lines with CR LF; the texts compared are the same.
        run.out = QString::fromUtf8(process.readAllStandardOutput()).remove('\r');
        run.err = QString::fromUtf8(process.readAllStandardError()).remove('\r');
        return run;
    }

    QTemporaryDir dir;
};

std::string golden() { return readBytes(MORVEL_GOLDEN_DIR "/worked_example.b3d"); }

TEST_F(CommandLineTest, GenerateWritesTheExampleProjectsFileBesideTheProject)
{
    // The run's current folder is the parent of projects/, so resolving car.b3d against the wrong
    // folder would put it at the path checked last.
    const Outcome run = morvel({QStringLiteral("--generate"), QStringLiteral("projects/example-car.mrv")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(run.err, QString());
    // The project names car.b3d: taken from the project's folder, not the current one.
    EXPECT_EQ(readBytes(file("projects/car.b3d")), golden());
    EXPECT_FALSE(QFile::exists(path("car.b3d")));
}

TEST_F(CommandLineTest, GenerateWithOutputWritesThatFileInstead)
{
    const Outcome run = morvel({QStringLiteral("--generate"), path("projects/example-car.mrv"), QStringLiteral("--output"),
                            QStringLiteral("wagon ő.b3d")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(readBytes(file("wagon ő.b3d")), golden());  // relative to the current folder
    // --output replaces the name held in the project; the usual file is not written as well.
    EXPECT_FALSE(QFile::exists(path("projects/car.b3d")));
}

TEST_F(CommandLineTest, AFailedGenerationPrintsTheErrorBoxsTextExitsWithOneAndKeepsTheEarlierFile)
{
    std::string badMeasure = readBytes(file("projects/example-car.mrv"));
    // Three bytes for three bytes, so the line end and the lines after it stay in place. The
    // expected message quotes just 'abc', which means the example's first line is three characters
    // long.
    badMeasure.replace(0, 3, "abc");  // Edit1, the width
    writeBytes(file("projects/bad"), badMeasure);
    writeBytes(file("earlier.b3d"), "earlier\r\n");
    writeBytes(file("locked.b3d"), "locked\r\n");
    QFile::setPermissions(path("locked.b3d"), QFile::ReadOwner);

    struct Case {
        const char* what;
        QStringList arguments;
        const char* printed;
        const char* kept;
    };
    std::vector<Case> cases = {
        {"missing project", {"--generate", "projects/missing", "--output", "earlier.b3d"}, "File not found.\n",
         "earlier.b3d"},
        {"bad measure", {"--generate", "projects/bad", "--output", "earlier.b3d"},
         "'abc' is not a valid floating point value.\n", "earlier.b3d"},
        {"output in a missing folder", {"--generate", "projects/example-car.mrv", "--output", "nofolder/car.b3d"},
         "Invalid filename.\n", "earlier.b3d"},
    };
    // Root may write to a read-only file, so under root this case would generate successfully
    // instead of failing.
    if (!morvel::test::runningAsRoot())
        cases.push_back({"read-only output", {"--generate", "projects/example-car.mrv", "--output", "locked.b3d"},
                         "File access denied.\n", "locked.b3d"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read anew for each case, since the kept file differs: locked.b3d holds other bytes than
        // earlier.b3d.
        const std::string before = readBytes(file(c.kept));
        const Outcome run = morvel(c.arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, QString::fromUtf8(c.printed));
        EXPECT_EQ(run.out, QString());
        EXPECT_EQ(readBytes(file(c.kept)), before);
    }
    // Each case names an --output, and a failure must not fall back to the project's own file
    // name.
    EXPECT_FALSE(QFile::exists(path("projects/car.b3d")));
}

// A NUL byte in a field is part of the message about it, shown as "␀", and what follows it is
// printed too.
TEST_F(CommandLineTest, AMessageQuotingANulByteIsPrintedWhole)
{
    std::string project = readBytes(file("projects/example-car.mrv"));
    project.replace(0, 3, std::string("1.") + '\0' + "x");  // Edit1, the width
    // Not "nul.mrv": on Windows that names the NUL device, which reads empty.
    writeBytes(file("projects/nul-byte.mrv"), project);
    const Outcome run = morvel({QStringLiteral("--generate"), QStringLiteral("projects/nul-byte.mrv")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("'1.␀x' is not a valid floating point value.\n"));
    EXPECT_FALSE(QFile::exists(path("projects/car.b3d")));
}

// --output /dev/stdout into a pipe (here the test's) writes the file into the pipe.
TEST_F(CommandLineTest, OutputIntoStandardOutputThatIsAPipe)
{
    // Windows has no file name for standard output. (Under Wine /dev/stdout reaches the Unix one
    // through the drive of the Unix root, which is not the standard output the program was given.)
    if (morvel::test::onWindows() || !QFile::exists(QStringLiteral("/dev/stdout")))
        GTEST_SKIP() << "no /dev/stdout on " << morvel::test::kSystemName;
    const Outcome run = morvel({QStringLiteral("--generate"), QStringLiteral("projects/example-car.mrv"),
                                QStringLiteral("--output"), QStringLiteral("/dev/stdout")});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(run.out, QString::fromStdString(golden()).remove('\r'));
}

// Names that are not UTF-8 are bytes like any other on POSIX: the project of such a name is read
// and the output of such a name is written, under exactly that name.
TEST_F(CommandLineTest, NamesThatAreNotUtf8AreKeptByteForByte)
{
    if (morvel::test::onWindows())
        GTEST_SKIP() << "names are UTF-16 on Windows";
    const std::string folder = dir.path().toStdString();
    writeBytes(folder + "/proj\xF6.mrv", readBytes(file("projects/example-car.mrv")));
    std::string out, err;
    const int exitCode = morvel::test::runProgram(folder, MORVEL_PROGRAM,
                                                  "--generate 'proj\xF6.mrv' --output 'wide \xE9t\xE9.b3d'", out, err);
    EXPECT_EQ(exitCode, 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(readBytes(folder + "/wide \xE9t\xE9.b3d"), golden());
    // The project and the output, nothing else. Qt cannot name these files, so std::filesystem
    // lists them, and removes them before the scratch folder goes.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            names.insert(morvel::utf8FromPath(entry.path().filename()));
    EXPECT_EQ(names, (std::set<std::string>{"proj\xF6.mrv", "wide \xE9t\xE9.b3d"}));
    for (const std::string& name : names)
        std::filesystem::remove(folder + "/" + name);
}

TEST_F(CommandLineTest, HelpAndVersionNeedNoDisplay)
{
    const Outcome version = morvel({QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QStringLiteral("Morvel " MORVEL_VERSION "\n"));

    // A toolkit option beside it is the application object's, and no application object is made.
    const Outcome withToolkitOption = morvel({QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("-v")});
    EXPECT_EQ(withToolkitOption.exitCode, 0);
    EXPECT_EQ(withToolkitOption.out, version.out);

    for (const char* option : {"--help", "-h", "--help-all"}) {
        SCOPED_TRACE(option);
        const Outcome help = morvel({QString::fromUtf8(option)});
        EXPECT_EQ(help.exitCode, 0);
        EXPECT_EQ(help.err, QString());
        for (const char* part : {"Usage: ", "--generate", "--output <FILE>", "PROJECT's folder", "--version"})
            EXPECT_TRUE(help.out.contains(QString::fromUtf8(part))) << part << "\n" << help.out.toStdString();
    }
}

// Every wrong use is answered before a display is looked for, with exit code 2 and nothing
// written.
TEST_F(CommandLineTest, AWrongUseExitsWithTwoWithoutADisplay)
{
    const struct {
        QStringList arguments;
        const char* printed;  // part of the error output
    } cases[] = {
        {{"--generate"}, "--generate needs one PROJECT"},
        {{"--generate", "a", "b"}, "--generate needs one PROJECT"},
        {{"--generate", "projects/example-car.mrv", "--colour"}, "Unknown option 'colour'"},
        {{"--bogus"}, "Unknown option 'bogus'"},
        {{"a", "b"}, "one PROJECT at most"},
        {{"projects/example-car.mrv", "--output", "x.b3d"}, "--output only with --generate"},
        {{"-style", "fusion", "--bogus"}, "Unknown option 'bogus'"},  // the toolkit's option is set aside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const Outcome run = morvel(c.arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(c.printed))) << run.err.toStdString();
        EXPECT_FALSE(run.err.contains(QStringLiteral("display"))) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
    }
    EXPECT_FALSE(QFile::exists(path("projects/car.b3d")));
    EXPECT_FALSE(QFile::exists(path("x.b3d")));
}

}  // namespace
