/*
 * Checks the three sources of a train's layout, given as text in memory: train.dat, extensions.cfg
 * and train.xml. readTrainDat builds the TrainFile with its cars, and the other two readers change
 * that same object, so train.dat has to be read first and its values stay where the later file
 * gives none. Each source has its own problem list in the TrainFile. The files a train names come
 * from small in-memory classes that map a name to a path under /train/.
 */
#include "formats/train/trainreader.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace morvel {
namespace {

// Knows file names without contents: find accepts a listed name exactly as spelled, with no
// folding of case or slashes, and read gives an empty string. A backslash in a name therefore
// survives into the path.
class Files : public ReferencedFiles {
public:
    std::set<std::string> names;
    std::optional<std::string> find(std::string_view name) const override
    {
        if (names.contains(std::string(name)))
            return "/train/" + std::string(name);
        return std::nullopt;
    }
    std::string read(const std::string&) const override { return {}; }
};

std::string motors(const TrainFile& train)
{
    std::string out;
    for (const TrainCar& car : train.cars)
        out += car.motorCar ? 'M' : 'T';
    return out;
}

// One line per problem, in list order, with line number, severity and message; comparing the whole
// text also catches an extra problem or a changed order.
std::string problems(const std::vector<ObjectProblem>& list)
{
    std::string out;
    for (const ObjectProblem& p : list)
        out += std::to_string(p.line) + (p.severity == ProblemSeverity::Error ? " error: " : " warning: ") + p.message +
               "\n";
    return out;
}

TEST(TrainDat, TheCarSectionGivesTheCarsTheirLengthsAndMotors)
{
    const TrainFile train = readTrainDat("OPENBVE\r\n#ACCELERATION\r\n0.77,0.39,7,7,1\r\n#CAR\r\n42\r\n4\r\n36\r\n2\r\n"
                                         "20\r\n0\r\n2.3\r\n3.4\r\n2.6\r\n7.5\r\n1.8\r\n#CAB\r\n-900\r\n2750\r\n-1000\r\n"
                                         "2 ; the driver sits in the third car\r\n");
    EXPECT_EQ(problems(train.trainDatProblems), "");
    ASSERT_EQ(train.cars.size(), 6u);
    EXPECT_EQ(motors(train), "TMTMMM");
    EXPECT_EQ(train.driverCar, 2);
    EXPECT_DOUBLE_EQ(train.cars[0].centre, 0);
    // Centres run backwards from car 0, with a gap of 0.3 where no coupler is given: 20 + 0.3 =
    // 20.3 per car.
    EXPECT_DOUBLE_EQ(train.cars[1].centre, -20.3);
    EXPECT_DOUBLE_EQ(train.cars[5].centre, -5 * 20.3);
    EXPECT_DOUBLE_EQ(train.cars[3].frontAxle, 8);
}

TEST(TrainDat, MotorCarsAreSpreadAsTheSimulatorSpreadsThem)
{
    const struct {
        int motors, trailers, frontIsMotor;
        const char* expected;
    } cases[] = {
        {1, 0, 1, "M"},   {1, 3, 0, "TTTM"}, {1, 3, 1, "MTTT"},     {2, 0, 1, "MM"},
        {2, 1, 0, "TMM"}, {2, 1, 1, "MTM"},  {2, 4, 0, "TTMMTT"}, {3, 3, 1, "MTTMTM"},
    };
    for (const auto& c : cases) {
        // The second, fourth and sixth values after #CAR are the motor count, the trailer count
        // and the flag for a leading motor car; the fifth is the car length.
        const std::string dat = "BVE2000000\n#CAR\n40\n" + std::to_string(c.motors) + "\n30\n" +
                                std::to_string(c.trailers) + "\n20\n" + std::to_string(c.frontIsMotor) + "\n";
        SCOPED_TRACE(dat);
        EXPECT_EQ(motors(readTrainDat(dat)), c.expected);
    }
}

TEST(TrainDat, WrongValuesAreProblemsAndTakeTheSimulatorsDefaults)
{
    const TrainFile train = readTrainDat("BVE9\n#CAR\n40\n0\n30\n-2\n-5\n\n#CAB\n0\n0\n0\n7\n");
    EXPECT_EQ(problems(train.trainDatProblems),
              "1 warning: The train.dat format BVE9 is not supported: version 2.0 is assumed\n"
              "4 error: NumberOfMotorCars is expected to be at least 1: the simulator takes 1\n"
              "6 error: NumberOfTrailerCars is expected to be non-negative: the simulator takes 0\n"
              "7 error: LengthOfACar is expected to be positive\n"
              "13 error: DriverCar must point to an existing car: the simulator takes car 0\n");
    ASSERT_EQ(train.cars.size(), 1u);
    EXPECT_DOUBLE_EQ(train.cars[0].length, 20);
    // A count in the millions must not create that many cars: the list is cut at 1000 and a
    // problem says so.
    const TrainFile huge = readTrainDat("OPENBVE\n#CAR\n1\n2000000\n");
    EXPECT_EQ(huge.cars.size(), 1000u);
    EXPECT_NE(problems(huge.trainDatProblems).find("only the first 1000 are shown"), std::string::npos);
}

TEST(ExtensionsCfg, CarsTakeTheirObjectsLengthsAxlesAndCouplers)
{
    TrainFile train = readTrainDat("OPENBVE\n#CAR\n40\n2\n30\n1\n20\n1\n");
    Files files;
    files.names = {"loco.b3d", "cars\\coach.animated", "bogie.csv"};
    readExtensionsCfg("[Car0]\nObject = loco.b3d\nLength = 16\nAxles = -5, 7\nReversed = True\n"
                      "[Car1]\nObject = cars\\coach.animated\n"
                      "[Car 2]\nObject = missing.b3d\nAxles = 6, -6\n"
                      "[Car9]\nObject = loco.b3d\n"
                      "[Coupler0]\nDistances = 0.5, 0.6\n"
                      "[Bogie1]\nObject = bogie.csv\nWheels = 4\n"
                      "[Roof]\nObject = x\n",
                      files, train);
    EXPECT_EQ(problems(train.extensionsProblems),
              "0 warning: An incomplete set of bogie objects was provided: 1 of 6 bogies have one\n"
              "9 error: The object missing.b3d of car 2 is not found\n"
              "10 error: Rear is expected to be less than Front for Car 2\n"
              "11 error: [Car9] does not reference an existing car (the train has 3)\n"
              "17 error: Unknown key Wheels in [Bogie1]\n"
              "18 error: Unknown section [Roof]\n");
    const TrainCar& loco = train.cars[0];
    EXPECT_EQ(loco.object.path, "/train/loco.b3d");
    EXPECT_EQ(loco.object.line, 2);
    EXPECT_TRUE(loco.reversed);
    // Reversing turns the car round, so the axles swap places and signs: rear -5 becomes front 5,
    // and front 7 becomes rear -7.
    EXPECT_DOUBLE_EQ(loco.frontAxle, 5);
    EXPECT_DOUBLE_EQ(loco.rearAxle, -7);
    // Bogies are numbered two per car, so [Bogie1] is the rear one of car 0.
    EXPECT_EQ(loco.rearBogie.path, "/train/bogie.csv");
    EXPECT_EQ(train.cars[1].object.path, "/train/cars\\coach.animated");
    // Half of car 0 (16 / 2), the mean of the coupler's 0.5 and 0.6, then half of car 1 (20 / 2).
    EXPECT_DOUBLE_EQ(train.cars[1].centre, -(8 + 0.55 + 10));
    EXPECT_DOUBLE_EQ(train.cars[2].centre, -(8 + 0.55 + 20 + 0.3 + 10));
}

TEST(ExtensionsCfg, TheOldExteriorSectionNamesObjectsByCarNumber)
{
    TrainFile train = readTrainDat("OPENBVE\n#CAR\n40\n1\n30\n1\n");
    Files files;
    files.names = {"a.x", "b.x"};
    readExtensionsCfg("[Exterior]\n0 = a.x\n1 = b.x\n2 = a.x\n", files, train);
    EXPECT_EQ(problems(train.extensionsProblems),
              "4 error: [Exterior] 2 does not name an existing car (the train has 2)\n");
    EXPECT_EQ(train.cars[1].object.path, "/train/b.x");
}

}  // namespace
}  // namespace morvel

namespace morvel {
namespace {

// Like Files but with contents: the map key is the name, and read cuts the 7 characters of
// "/train/" off again to find it. For a path whose name is not in the map, at() throws.
class XmlFiles : public ReferencedFiles {
public:
    std::map<std::string, std::string> files;
    std::optional<std::string> find(std::string_view name) const override
    {
        if (files.contains(std::string(name)))
            return "/train/" + std::string(name);
        return std::nullopt;
    }
    std::string read(const std::string& path) const override { return files.at(path.substr(7)); }
};

TEST(TrainXml, CarsAndCouplersComeInTrainOrderAndChildFilesAreFollowed)
{
    TrainFile train = readTrainDat("OPENBVE\n#CAR\n40\n2\n30\n1\n20\n1\n");
    XmlFiles files;
    files.files = {{"loco.b3d", ""}, {"coach.animated", ""}, {"cars/third.xml", ""}, {"cars/third.csv", ""},
                   {"bogie.b3d", ""}};
    // The nested file names its object relative to its own folder, so third.csv has to come out as
    // cars/third.csv.
    files.files["cars/third.xml"] = "<?xml version=\"1.0\"?>\n<openBVE>\n<Car>\n<Object>third.csv</Object>\n"
                                    "<Length>15</Length>\n</Car>\n</openBVE>\n";
    const bool read = readTrainXml("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                   "<openBVE xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">\n"
                                   "<Train>\n<DriverCar>1</DriverCar>\n"
                                   "<Car>\n<Length>18</Length>\n<Object> loco.b3d </Object>\n<Reversed>true</Reversed>\n"
                                   "<FrontAxle>7</FrontAxle><RearAxle>-5</RearAxle>\n"
                                   "<FrontBogie><Object>bogie.b3d</Object></FrontBogie>\n</Car>\n"
                                   "<Coupler><Minimum>0.4</Minimum><Maximum>0.6</Maximum></Coupler>\n"
                                   "<Car><Object>coach.animated</Object><Length>x</Length><!-- a comment --></Car>\n"
                                   "<Car>cars/third.xml</Car>\n"
                                   "</Train>\n</openBVE>\n",
                                   files, train);
    EXPECT_TRUE(read);
    EXPECT_EQ(problems(train.trainXmlProblems), "13 warning: Invalid length defined for Car 1\n");
    EXPECT_EQ(train.driverCar, 1);
    EXPECT_EQ(train.cars[0].object.path, "/train/loco.b3d");
    EXPECT_TRUE(train.cars[0].reversed);
    EXPECT_DOUBLE_EQ(train.cars[0].frontAxle, 5);
    EXPECT_EQ(train.cars[0].frontBogie.path, "/train/bogie.b3d");
    EXPECT_EQ(train.cars[1].object.path, "/train/coach.animated");
    // The length "x" is refused, so the 20 from train.dat stays.
    EXPECT_DOUBLE_EQ(train.cars[1].length, 20);
    EXPECT_EQ(train.cars[2].object.path, "/train/cars/third.csv");
    EXPECT_DOUBLE_EQ(train.cars[2].length, 15);
    EXPECT_DOUBLE_EQ(train.cars[1].centre, -(9 + 0.5 + 10));
}

TEST(TrainXml, AFileTheSimulatorCannotUseLeavesItToExtensionsCfg)
{
    const struct {
        const char* xml;
        const char* problem;
    } cases[] = {
        {"<openBVE><Train><Car></Train></openBVE>", "1 error: train.xml is not well-formed XML (</Train> closes <Car>)"},
        {"<openBVE><Train></Train></openBVE>", "1 error: train.xml defines no car"},
        {"<other/>", "1 error: train.xml has no <openBVE><Train>"},
        {"", "1 error: train.xml is not well-formed XML (The file holds no XML element)"},
        {"<openBVE>&bogus;</openBVE>", "1 error: train.xml is not well-formed XML (Unknown entity &bogus;)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        TrainFile train = readTrainDat("OPENBVE\n");
        XmlFiles files;
        // False tells the caller that the train was not taken from train.xml, and the problem list
        // says why.
        EXPECT_FALSE(readTrainXml(c.xml, files, train));
        EXPECT_EQ(problems(train.trainXmlProblems).substr(0, std::string(c.problem).size()), c.problem);
    }
    // Ten thousand open elements without an end: the reader has to stop at a depth limit and
    // report that, not the closing tags that are absent.
    std::string deep;
    for (int i = 0; i < 10000; ++i)
        deep += "<a>";
    TrainFile train = readTrainDat("OPENBVE\n");
    XmlFiles files;
    EXPECT_FALSE(readTrainXml(deep, files, train));
    EXPECT_NE(problems(train.trainXmlProblems).find("nested too deeply"), std::string::npos);
}

}  // namespace
}  // namespace morvel
