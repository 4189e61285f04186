// The texture window under the offscreen platform: showing, loading, the selection by mouse,
// the typed outline, "Ok" and "Cancel", scrolling a big picture, dropped files and the names
// assistive technology reads. Pictures are files made in each test; dialogs and error boxes
// are answered and recorded by RecordingHost.

#include "support/dragdrop.h"
#include "support/recordinghost.h"
#include "support/testsupport.h"

#include "core/bodygenerator.h"
#include "core/sidetextures.h"
#include "core/textfile.h"
#include "desktop/designedcontrols.h"
#include "ui/imagearea.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QAccessible>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtTest/qtestspontaneevent.h>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Readable failures: texts and entries as text.
void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

void PrintTo(const tkep& t, std::ostream* os)
{
    *os << '{' << '"' << t.PictureName << "\" " << t.PictureWidth << 'x' << t.PictureHeight << ' ' << t.X1 << ','
        << t.Y1 << ' ' << t.X2 << ',' << t.Y2 << ' ' << t.X3 << ',' << t.Y3 << ' ' << t.X4 << ',' << t.Y4 << '}';
}

namespace {

constexpr QRgb Red = 0xffff0000;
constexpr QRgb Blue = 0xff2040c0;
constexpr QRgb Green = 0xff30a050;
constexpr QRgb White = 0xffffffff;

// A picture of one colour with a marker pixel at its top-left corner.
QImage plainImage(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    image.setPixel(0, 0, 0xff000000);
    return image;
}

// The first pixel where image differs from the picture of colour with the outline of the
// inclusive pixel box drawn in red (an empty box: no outline); "" when none.
std::string outlineMismatch(const QImage& image, QRgb colour, QRect box)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const bool onOutline = !box.isEmpty() && box.contains(x, y) &&
                                   (x == box.left() || x == box.right() || y == box.top() || y == box.bottom());
            const QRgb expected = onOutline ? Red : (x == 0 && y == 0) ? 0xff000000 : colour;
            if (image.pixel(x, y) != expected)
                return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
                       QString::number(image.pixel(x, y), 16).toStdString() + ", expected " +
                       QString::number(expected, 16).toStdString();
        }
    }
    return "";
}

class TextureWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir::setCurrent(dir.path());
        SideTextures = {};
        CurrentSide = 0;
        Selecting = false;
        StartX = 0;
        StartY = 0;
    }

    void TearDown() override
    {
        Form1 = nullptr;
        Form2 = nullptr;
        SideTextures = {};
        Selecting = false;
        QDir::setCurrent(startFolder);
    }

    void open(TForm2& form)
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    QString picture(const QString& name, const QImage& image, const char* format = "BMP")
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(image.save(path, format)) << name.toStdString();
        return path;
    }

    static QStringList corners(const TForm2& form)
    {
        return {form.Edit2->text(), form.Edit3->text(), form.Edit4->text(), form.Edit5->text(),
                form.Edit6->text(), form.Edit7->text(), form.Edit8->text(), form.Edit9->text()};
    }

    static void setCorners(TForm2& form, const QStringList& texts)
    {
        QLineEdit* const fields[] = {form.Edit2, form.Edit3, form.Edit4, form.Edit5,
                                     form.Edit6, form.Edit7, form.Edit8, form.Edit9};
        for (int i = 0; i < 8; ++i)
            fields[i]->setText(texts[i]);
    }

    static void click(TForm2& form, QPoint at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(form.Image1, button, {}, at);
        QTest::mouseRelease(form.Image1, button, {}, at);
    }

    // A move with no button held, delivered through the window to the control under the pointer.
    static void moveTo(TForm2& form, QPoint at)
    {
        QTest::mouseMove(form.windowHandle(), form.Image1->mapTo(&form, at));
    }

    // Loads the picture through the window as the user would; the event loop then lays out the
    // picture area for it.
    static void load(TForm2& form, const QString& name)
    {
        form.Edit1->setText(name);
        QTest::mouseClick(form.Button3, Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // What the screen shows of the picture area, after pending repaints.
    static QImage onScreen(TForm2& form)
    {
        QCoreApplication::processEvents();
        const QPoint origin = form.Image1->mapTo(&form, QPoint(0, 0));
        return form.screen()->grabWindow(form.winId(), origin.x(), origin.y(), 641, 441).toImage();
    }

    const QString startFolder = QDir::currentPath();
    QTemporaryDir dir;
    RecordingHost host;
};

TEST_F(TextureWindowTest, StripPathCutsAtTheLastSeparator)
{
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\tex\\car.bmp", "car.bmp"}, {"car.bmp", "car.bmp"},       {"C:\\tex\\", ""},
        {"C:car.bmp", "C:car.bmp"},      {"tex/car.bmp", "car.bmp"},   {"/home/u/tex/car.bmp", "car.bmp"},
        {"a/b\\c.bmp", "c.bmp"},         {"a\\b/c.bmp", "c.bmp"},      {"", ""},
        {"/", ""}};
    for (const auto& [path, name] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(StripPath(path), name);
    }
}

TEST_F(TextureWindowTest, HasItsDesignedLayout)
{
    TForm2 form;
    open(form);
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("texturázás"));
    EXPECT_EQ(form.objectName(), "Form2");
    // The offscreen platform draws no frame, so the client area is the whole outer size. Its
    // usual screen (800 pixels wide) cannot hold the window: there it moves just onto the screen,
    // and the designed place is checked where the screen holds it (texturewindow_scaled_*).
    // (Windows also narrows a window wider than the screen to it.)
    const QRect designed(17, 110, 930, 509);
    if (form.screen()->availableGeometry().contains(designed))
        EXPECT_EQ(form.frameGeometry(), designed);
    else
        EXPECT_EQ(form.frameGeometry().topLeft(), morvel::onScreen(designed.topLeft(), designed.size()));
    EXPECT_TRUE(form.screen()->availableGeometry().contains(form.frameGeometry().topLeft()));
    EXPECT_EQ(form.font().family(), morvel::designedFontFace());
    EXPECT_EQ(form.font().pixelSize(), 11);

    // The picture area: 641 x 441 pixels in a panel 8 pixels wider on each side and below it.
    EXPECT_EQ(form.Panel1->geometry(), QRect(8, 16, 657, 449));
    EXPECT_EQ(form.ImageView->parentWidget(), form.Panel1);
    EXPECT_EQ(form.ImageView->geometry(), QRect(8, 0, 641, 441));
    // With no picture it is all picture area: no frame, no scroll bars.
    EXPECT_EQ(form.Image1->mapTo(form.Panel1, QPoint(0, 0)), QPoint(8, 0));
    EXPECT_EQ(form.Image1->size(), QSize(641, 441));

    // The heading to the right of the panel, in a large font.
    EXPECT_EQ(form.Label5->pos(), QPoint(680, 56));
    EXPECT_EQ(form.Label5->font().pixelSize(), 23);

    // The name field, with "Kép betöltése" above its right end and "Tallozás" below it.
    EXPECT_EQ(form.Edit1->geometry(), QRect(672, 144, 121, 21));
    EXPECT_EQ(form.Button3->text(), QString::fromUtf8("Kép betöltése"));
    EXPECT_EQ(form.Button3->geometry(), QRect(824, 128, 75, 25));
    EXPECT_EQ(form.Button1->text(), QString::fromUtf8("Tallozás"));
    EXPECT_EQ(form.Button1->geometry(), QRect(824, 168, 75, 25));

    // The corners: four rows 32 pixels apart, the X field left of the Y field, 41 x 21 each, and
    // the row's label to their right, 8 pixels lower.
    struct CornerRow {
        QLineEdit* x;
        QLineEdit* y;
        QLabel* label;
        const char* caption;
    };
    const CornerRow rows[] = {{form.Edit2, form.Edit3, form.Label1, "bal fölső sarok"},
                              {form.Edit4, form.Edit5, form.Label2, "jobb fölső sarok"},
                              {form.Edit6, form.Edit7, form.Label3, "jobb alsó sarok"},
                              {form.Edit8, form.Edit9, form.Label4, "bal alsó sarok"}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(rows[i].caption);
        const int top = 224 + 32 * i;
        EXPECT_EQ(rows[i].x->geometry(), QRect(704, top, 41, 21));
        EXPECT_EQ(rows[i].y->geometry(), QRect(760, top, 41, 21));
        EXPECT_EQ(rows[i].label->text(), QString::fromUtf8(rows[i].caption));
        EXPECT_EQ(rows[i].label->pos(), QPoint(824, top + 8));
    }

    // Below them the outline button, then "Ok" and "Cancel" side by side; none is a default.
    EXPECT_EQ(form.Button4->text(), QString::fromUtf8("Kijelölt terület mutatása"));
    EXPECT_EQ(form.Button4->geometry(), QRect(736, 360, 129, 25));
    EXPECT_EQ(form.Button2->text(), "Ok");
    EXPECT_EQ(form.Button2->geometry(), QRect(720, 408, 75, 25));
    EXPECT_EQ(form.Button5->text(), "Cancel");
    EXPECT_EQ(form.Button5->geometry(), QRect(808, 408, 75, 25));
    for (QPushButton* b : {form.Button1, form.Button2, form.Button3, form.Button4, form.Button5}) {
        EXPECT_FALSE(b->isDefault());
        EXPECT_FALSE(b->autoDefault());
    }

    // Tab visits Edit1, the corner fields, then Button4, Ok, Cancel, Tallozás, Kép betöltése; the
    // picture area is no stop.
    QWidget* const order[] = {form.Edit1,   form.Edit2,   form.Edit3,   form.Edit4,   form.Edit5,
                              form.Edit6,   form.Edit7,   form.Edit8,   form.Edit9,   form.Button4,
                              form.Button2, form.Button5, form.Button1, form.Button3, form.Edit1};
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    for (QWidget* expected : order) {
        SCOPED_TRACE(expected->objectName().toStdString());
        EXPECT_EQ(QApplication::focusWidget(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
}

TEST_F(TextureWindowTest, AssistiveTechnologyNamesThePictureAndEveryField)
{
    TForm2 form;
    open(form);
    for (QWidget* picture : {static_cast<QWidget*>(form.ImageView), static_cast<QWidget*>(form.Image1)}) {
        QAccessibleInterface* area = QAccessible::queryAccessibleInterface(picture);
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->text(QAccessible::Name), "Picture");
    }
    struct Named {
        QLineEdit* field;
        const char* name;
        QLabel* label;  // the label it is labelled by, if any
    };
    const Named fields[] = {
        {form.Edit1, "Picture file name", nullptr},
        {form.Edit2, "bal fölső sarok X", form.Label1},  {form.Edit3, "bal fölső sarok Y", nullptr},
        {form.Edit4, "jobb fölső sarok X", form.Label2}, {form.Edit5, "jobb fölső sarok Y", nullptr},
        {form.Edit6, "jobb alsó sarok X", form.Label3},  {form.Edit7, "jobb alsó sarok Y", nullptr},
        {form.Edit8, "bal alsó sarok X", form.Label4},   {form.Edit9, "bal alsó sarok Y", nullptr},
    };
    for (const Named& n : fields) {
        SCOPED_TRACE(n.name);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(n.field);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->role(), QAccessible::EditableText);
        EXPECT_EQ(field->text(QAccessible::Name), QString::fromUtf8(n.name));
        const auto labels = field->relations(QAccessible::Label);
        if (n.label == nullptr) {
            EXPECT_TRUE(labels.isEmpty());
            continue;
        }
        ASSERT_EQ(labels.size(), 1);
        EXPECT_EQ(labels[0].first->object(), n.label);
        EXPECT_EQ(labels[0].first->text(QAccessible::Name), n.label->text());
    }
}

TEST_F(TextureWindowTest, BalOldalFirstOpensEmptyForTheLeftSide)
{
    TForm1 main;
    TForm2 texture(&main);
    Form1 = &main;
    Form2 = &texture;
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    bool looked = false;
    QTimer::singleShot(0, &texture, [&] {
        looked = true;
        EXPECT_TRUE(texture.isVisible());
        EXPECT_TRUE(texture.isModal());
        EXPECT_EQ(texture.Label5->text(), "Left Side");
        EXPECT_EQ(texture.Edit1->text(), "");
        EXPECT_EQ(corners(texture), QStringList(8, "0"));
        EXPECT_TRUE(texture.Image1->surface().Empty());
        QTest::mouseClick(texture.Button5, Qt::LeftButton);
    });
    QTest::mouseClick(main.Button4, Qt::LeftButton);
    EXPECT_TRUE(looked);
    EXPECT_FALSE(texture.isVisible());
    EXPECT_EQ(CurrentSide, 0);
    EXPECT_EQ(SideTextures[0], tkep{});
}

TEST_F(TextureWindowTest, ShowingFillsTheFieldsFromTheEntryAndLoadsItsPicture)
{
    picture("car.bmp", plainImage(60, 30, Blue));
    CurrentSide = 5;
    SideTextures[5] = tkep{"car.bmp", 1, 2, 3, -4, 5, 6, 7, 8, 9, 10};
    TForm2 form;
    open(form);
    EXPECT_EQ(form.Label5->text(), "Back WindScreen");
    EXPECT_EQ(form.Edit1->text(), "car.bmp");
    EXPECT_EQ(corners(form), QStringList({"3", "-4", "5", "6", "7", "8", "9", "10"}));
    EXPECT_EQ(form.Image1->surface().Width(), 60);
    EXPECT_EQ(form.Image1->surface().Height(), 30);
    EXPECT_TRUE(host.errors.isEmpty());
    // Unscaled from the top-left corner; the rest of the area is left to the panel.
    const QImage shown = onScreen(form);
    EXPECT_EQ(shown.pixel(0, 0), 0xff000000);
    EXPECT_EQ(shown.pixel(59, 29), Blue);
    EXPECT_NE(shown.pixel(60, 29), Blue);
}

TEST_F(TextureWindowTest, AFailedLoadOnShowingIsReportedAndTheWindowOpensFilled)
{
    SideTextures[0] = tkep{"gone.bmp", 0, 0, 11, 12, 13, 14, 15, 16, 17, 18};
    TForm2 form;
    open(form);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(host.errors, QStringList{"Cannot open file gone.bmp."});
    EXPECT_EQ(corners(form), QStringList({"11", "12", "13", "14", "15", "16", "17", "18"}));
    EXPECT_TRUE(form.Image1->surface().Empty());
}

TEST_F(TextureWindowTest, APanelWithoutNameKeepsThePictureShownWithItsDrawing)
{
    SideTextures[1] = tkep{"car.bmp", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    picture("car.bmp", plainImage(300, 200, Blue));
    TForm2 form;
    CurrentSide = 1;
    open(form);
    click(form, {10, 10});
    moveTo(form, {50, 40});
    click(form, {50, 40});
    const QImage drawn = form.Image1->surface().Composed();
    QTest::mouseClick(form.Button5, Qt::LeftButton);

    CurrentSide = 2;
    open(form);
    EXPECT_EQ(form.Edit1->text(), "");
    EXPECT_EQ(form.Image1->surface().Composed(), drawn);
}

// A selection made with the mouse: two clicks with a move between them.
struct SelectionCase {
    const char* name;
    QPoint start;
    QPoint end;
    Qt::MouseButton button;
    QStringList fields;
    QRect outline;  // inclusive pixels
};

void PrintTo(const SelectionCase& c, std::ostream* os)
{
    *os << c.name;
}

class SelectionTest : public TextureWindowTest, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(SelectionTest, FieldsFollowThePointerAndTheOutlineIsRed)
{
    const SelectionCase& c = GetParam();
    picture("car.bmp", plainImage(320, 240, Blue));
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    click(form, c.start, c.button);
    EXPECT_TRUE(Selecting);
    moveTo(form, {100, 100});
    moveTo(form, c.end);
    EXPECT_EQ(corners(form), c.fields);
    EXPECT_EQ(outlineMismatch(form.Image1->surface().Composed(), Blue, c.outline), "");
    // Only the pixels of the old and new outlines were repainted, and the screen agrees.
    EXPECT_EQ(outlineMismatch(onScreen(form).copy(0, 0, 320, 240), Blue, c.outline), "");

    // The second click ends the selection; later moves change nothing.
    click(form, c.end, c.button);
    EXPECT_FALSE(Selecting);
    const QImage ended = form.Image1->surface().Composed();
    moveTo(form, {5, 6});
    EXPECT_EQ(corners(form), c.fields);
    EXPECT_EQ(form.Image1->surface().Composed(), ended);
    EXPECT_TRUE(host.errors.isEmpty());
}

// A rectangle leaves out its right and bottom edges, whichever way it was drawn.
INSTANTIATE_TEST_SUITE_P(
    Directions, SelectionTest,
    ::testing::Values(
        SelectionCase{"RightDown", {30, 40}, {200, 150}, Qt::LeftButton,
                      {"30", "40", "200", "40", "200", "150", "30", "150"}, QRect(QPoint(30, 40), QPoint(199, 149))},
        SelectionCase{"LeftUp", {200, 150}, {30, 40}, Qt::LeftButton,
                      {"200", "150", "30", "150", "30", "40", "200", "40"}, QRect(QPoint(30, 40), QPoint(199, 149))},
        SelectionCase{"RightButton", {30, 40}, {200, 150}, Qt::RightButton,
                      {"30", "40", "200", "40", "200", "150", "30", "150"}, QRect(QPoint(30, 40), QPoint(199, 149))},
        SelectionCase{"OnePixelWide", {70, 20}, {71, 60}, Qt::LeftButton,
                      {"70", "20", "71", "20", "71", "60", "70", "60"}, QRect(QPoint(70, 20), QPoint(70, 59))},
        SelectionCase{"NoWidth", {70, 20}, {70, 60}, Qt::LeftButton,
                      {"70", "20", "70", "20", "70", "60", "70", "60"}, QRect()}),
    [](const auto& info) { return std::string(info.param.name); });

// --- On a scaled screen -----------------------------------------------------------------
// The same test program runs again under QT_SCALE_FACTOR 1.25, 1.5 and 2 (tests/ui/CMakeLists.txt).
// There a logical pixel covers a fraction of device pixels, and a red line painted into the
// backing store may touch device pixels beyond the logical ones repainted for it.

// The first device pixel where what the screen shows of the picture area differs from the area
// painted afresh at the same scale; "" when none.
std::string staleOrMissing(TForm2& form, QSize pictureSize)
{
    QCoreApplication::processEvents();
    const QPoint origin = form.Image1->mapTo(&form, QPoint(0, 0));
    const QImage shown = form.screen()
                             ->grabWindow(form.winId(), origin.x(), origin.y(), pictureSize.width(), pictureSize.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    const QImage fresh = form.Image1->grab(QRect(QPoint(0, 0), pictureSize)).toImage().convertToFormat(QImage::Format_RGB32);
    if (shown.size() != fresh.size())
        return "the screen shows " + std::to_string(shown.width()) + "x" + std::to_string(shown.height()) +
               " device pixels, the area paints " + std::to_string(fresh.width()) + "x" + std::to_string(fresh.height());
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != fresh.pixel(x, y))
                return "device pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") shows " +
                       QString::number(shown.pixel(x, y), 16).toStdString() + ", freshly painted " +
                       QString::number(fresh.pixel(x, y), 16).toStdString();
    return "";
}

TEST_F(TextureWindowTest, AtTheScreensScaleASelectionLeavesNoStaleLineAndMissesNoEdge)
{
    // Small enough that its device pixels lie inside the window's logical size, to which the
    // offscreen platform's grab cuts the window's device pixels.
    const QSize size(320, 200);
    picture("car.bmp", plainImage(size.width(), size.height(), Blue));
    TForm2 form;
    open(form);
    // The scale asked for is the one the window is shown at (the screen's own otherwise: Wine's at
    // 144 dots per inch, 1.5).
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        EXPECT_DOUBLE_EQ(form.devicePixelRatioF(), qEnvironmentVariable("QT_SCALE_FACTOR").toDouble());
    SCOPED_TRACE(testing::Message() << "at scale " << form.devicePixelRatioF());
    load(form, "car.bmp");
    ASSERT_EQ(staleOrMissing(form, size), "");

    // Growing and shrinking, with odd and even corners, each edge crossing where another was.
    click(form, {31, 41});
    const QPoint moves[] = {{100, 100}, {61, 47}, {203, 151}, {37, 43}, {150, 90}, {32, 42}, {10, 10}, {299, 189}, {33, 43}};
    for (const QPoint& at : moves) {
        SCOPED_TRACE(testing::Message() << "move to " << at.x() << ", " << at.y());
        moveTo(form, at);
        EXPECT_EQ(staleOrMissing(form, size), "");
    }
    click(form, {33, 43});

    // The typed outline over the last rectangle: a fresh picture, its four lines.
    setCorners(form, {"7", "9", "251", "13", "240", "181", "15", "170"});
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    EXPECT_EQ(staleOrMissing(form, size), "");
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    setCorners(form, {"8", "10", "250", "12", "241", "180", "16", "171"});
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    EXPECT_EQ(staleOrMissing(form, size), "");
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(TextureWindowTest, MovesOutsideTheAreaWhileHeldGoIntoTheFieldsAsTheyAre)
{
    picture("car.bmp", plainImage(100, 100, Blue));
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    QTest::mousePress(form.Image1, Qt::LeftButton, {}, {20, 30});
    QTest::mouseMove(form.Image1, {-15, 700});
    EXPECT_EQ(corners(form), QStringList({"20", "30", "-15", "30", "-15", "700", "20", "700"}));
    EXPECT_EQ(outlineMismatch(form.Image1->surface().Composed(), Blue, QRect(QPoint(-15, 30), QPoint(19, 699))), "");
    QTest::mouseRelease(form.Image1, Qt::LeftButton, {}, {-15, 700});
}

TEST_F(TextureWindowTest, AClickWithoutPictureGivesABlankBitmapOfTheAreasSize)
{
    TForm2 form;
    open(form);
    click(form, {5, 5});
    EXPECT_TRUE(Selecting);
    const QImage blank = form.Image1->surface().Composed();
    ASSERT_EQ(blank.size(), QSize(641, 441));
    EXPECT_EQ(blank.pixel(640, 440), White);
    EXPECT_EQ(blank.pixel(5, 5), White);

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SideTextures[0].PictureWidth, 641);
    EXPECT_EQ(SideTextures[0].PictureHeight, 441);
}

TEST_F(TextureWindowTest, WithoutPictureEveryMoveOfASelectionReportsTheLoad)
{
    TForm2 form;
    open(form);
    click(form, {5, 5});
    moveTo(form, {20, 20});
    moveTo(form, {30, 30});
    EXPECT_EQ(host.errors, QStringList({"Unknown picture file extension (.)", "Unknown picture file extension (.)"}));
    // The fields are set before the load fails.
    EXPECT_EQ(corners(form), QStringList({"5", "5", "30", "5", "30", "30", "5", "30"}));
}

TEST_F(TextureWindowTest, OkWithoutPictureStoresNoSize)
{
    SideTextures[0].PictureWidth = 99;
    SideTextures[0].PictureHeight = 98;
    TForm2 form;
    open(form);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(SideTextures[0].PictureWidth, 0);
    EXPECT_EQ(SideTextures[0].PictureHeight, 0);
}

TEST_F(TextureWindowTest, OnAnIconNoSelectionStarts)
{
    QImage icon(32, 32, QImage::Format_ARGB32);
    icon.fill(Green);
    picture("car.ico", icon, "ICO");
    TForm2 form;
    open(form);
    load(form, "car.ico");
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
    ASSERT_EQ(form.Image1->surface().Kind(), morvel::PictureKind::Icon);
    click(form, {3, 4});
    EXPECT_EQ(host.errors, QStringList{"Can only modify an image if it contains a bitmap."});
    EXPECT_FALSE(Selecting);
    EXPECT_EQ(StartX, 0);
    EXPECT_EQ(StartY, 0);
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(SideTextures[0].PictureWidth, 32);
}

TEST_F(TextureWindowTest, AnUnknownExtensionKeepsThePictureAndUpperCaseLoads)
{
    picture("first.bmp", plainImage(40, 20, Blue));
    picture("CAR.BMP", plainImage(50, 25, Green));
    picture("car.jpg", plainImage(10, 10, Green), "JPG");
    TForm2 form;
    open(form);
    load(form, "first.bmp");
    load(form, "car.jpg");
    EXPECT_EQ(host.errors, QStringList{"Unknown picture file extension (.jpg)"});
    EXPECT_EQ(form.Image1->surface().Width(), 40);

    load(form, "CAR.BMP");
    EXPECT_EQ(host.errors.size(), 1);
    EXPECT_EQ(form.Image1->surface().Kind(), morvel::PictureKind::Bitmap);
    EXPECT_EQ(form.Image1->surface().Width(), 50);
    EXPECT_EQ(form.Image1->surface().CleanImage().pixel(10, 10), Green);
}

TEST_F(TextureWindowTest, OkStoresTheBareNameTheShownSizeAndTheCorners)
{
    const QString path = picture("car.bmp", plainImage(100, 50, Blue));
    picture("other.bmp", plainImage(7, 7, Blue));
    CurrentSide = 3;
    TForm2 form;
    open(form);
    load(form, path);
    // A new name typed but not loaded: the size is that of the picture shown.
    form.Edit1->setText(dir.filePath("other.bmp"));
    setCorners(form, {"1", "2", " 3", "$10", "-5", "6", "7", "8"});
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SideTextures[3], (tkep{"other.bmp", 100, 50, 1, 2, 3, 16, -5, 6, 7, 8}));
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(TextureWindowTest, OkWithABadCornerStoresNothingAndNamesTheFirstBadField)
{
    struct Case {
        int field;  // 0 = Edit2 ... 7 = Edit9
        const char* text;
        const char* message;
    };
    const Case cases[] = {{2, "12a", "'12a' is not a valid integer value."},
                          {7, "", "'' is not a valid integer value."},
                          {0, "3000000000", "'3000000000' is not a valid integer value."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        SideTextures[0] = tkep{"old.bmp", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
        host.errors.clear();
        TForm2 form;
        open(form);
        host.errors.clear();  // old.bmp is not there to load
        Selecting = true;
        form.Edit1->setText("new.bmp");
        QStringList texts(8, "9");
        texts[c.field] = c.text;
        if (c.field != 7)
            texts[7] = "y";  // a later bad field is not the one named
        setCorners(form, texts);
        QTest::mouseClick(form.Button2, Qt::LeftButton);
        EXPECT_EQ(host.errors, QStringList{c.message});
        EXPECT_EQ(SideTextures[0], (tkep{"old.bmp", 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(Selecting);
    }
}

TEST_F(TextureWindowTest, CancelAfterTypingLeavesTheEntryAndTheNextShowingShowsIt)
{
    SideTextures[0] = tkep{"car.bmp", 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    picture("car.bmp", plainImage(10, 10, Blue));
    TForm2 form;
    open(form);
    form.Edit1->setText("typed.bmp");
    setCorners(form, QStringList(8, "77"));
    QTest::mouseClick(form.Button5, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SideTextures[0], (tkep{"car.bmp", 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
    open(form);
    EXPECT_EQ(form.Edit1->text(), "car.bmp");
    EXPECT_EQ(corners(form), QStringList({"1", "2", "3", "4", "5", "6", "7", "8"}));
}

TEST_F(TextureWindowTest, ASelectionLeftByCancelGoesOnAtTheNextShowing)
{
    picture("car.bmp", plainImage(300, 200, Blue));
    SideTextures[4].PictureName = "car.bmp";
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    click(form, {30, 40});
    form.close();  // the close box
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(Selecting);

    CurrentSide = 4;
    open(form);
    moveTo(form, {90, 60});
    EXPECT_EQ(corners(form), QStringList({"30", "40", "90", "40", "90", "60", "30", "60"}));
    EXPECT_EQ(outlineMismatch(form.Image1->surface().Composed(), Blue, QRect(QPoint(30, 40), QPoint(89, 59))), "");
}

TEST_F(TextureWindowTest, EnterAndEscapeInAFieldCloseNothing)
{
    TForm2 form;
    open(form);
    QApplication::setActiveWindow(&form);
    for (QWidget* target : {static_cast<QWidget*>(form.Edit4), static_cast<QWidget*>(&form)}) {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(target->objectName().toStdString() + " " + std::to_string(key));
            target->setFocus();
            QTest::keyClick(target, key);
            EXPECT_TRUE(form.isVisible());
        }
    }
    // Escape on a button presses nothing either: "Cancel" is no cancel button.
    form.Button2->setFocus();
    QTest::keyClick(form.Button2, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(SideTextures[0], tkep{});
    for (const QPushButton* b : form.findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
}

TEST_F(TextureWindowTest, EnterPressesTheFocusedButtonAsSpaceDoes)
{
    TForm2 form;
    open(form);
    QApplication::setActiveWindow(&form);
    // "Tallozás" opens the file dialog once for each key.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto& [key, modifiers] : keys) {
        SCOPED_TRACE(key);
        const std::size_t before = host.fileRequests.size();
        form.Button1->setFocus();
        QTest::keyClick(form.Button1, key, modifiers);
        EXPECT_EQ(host.fileRequests.size(), before + 1);
        EXPECT_TRUE(form.isVisible());
    }
    // "Ok" keeps the corners and closes the window.
    form.Edit2->setText(QStringLiteral("7"));
    form.Button2->setFocus();
    QTest::keyClick(form.Button2, Qt::Key_Return);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(SideTextures[0].X1, 7);
    EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
}

TEST_F(TextureWindowTest, ShowSelectedAreaOutlinesTheTypedCornersOnAFreshPicture)
{
    picture("car.bmp", plainImage(300, 200, Blue));
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    click(form, {150, 120});
    moveTo(form, {250, 180});
    click(form, {250, 180});

    setCorners(form, {"10", "20", "110", "20", "110", "80", "10", "80"});
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    EXPECT_TRUE(host.errors.isEmpty());
    // The earlier rectangle is gone; the closed outline has every corner pixel.
    EXPECT_EQ(outlineMismatch(form.Image1->surface().Composed(), Blue, QRect(QPoint(10, 20), QPoint(110, 80))), "");
    EXPECT_EQ(outlineMismatch(onScreen(form).copy(0, 0, 300, 200), Blue, QRect(QPoint(10, 20), QPoint(110, 80))), "");
}

TEST_F(TextureWindowTest, ShowSelectedAreaStopsAtTheFirstBadCornerKeepingItsLines)
{
    picture("car.bmp", plainImage(300, 200, Blue));
    TForm2 form;
    open(form);
    // Corner 3 is read Y first: its bad Y is named, the lines to corner 2 stay.
    setCorners(form, {"10", "20", "110", "20", "bad x", "bad y", "10", "80"});
    load(form, "car.bmp");
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    EXPECT_EQ(host.errors, QStringList{"'bad y' is not a valid integer value."});
    const QImage drawn = form.Image1->surface().Composed();
    EXPECT_EQ(drawn.pixel(10, 20), Red);
    EXPECT_EQ(drawn.pixel(109, 20), Red);
    EXPECT_EQ(drawn.pixel(10, 21), Blue);
}

TEST_F(TextureWindowTest, ASelectionFollowsTheFileAndTheNameAsTheyAreNow)
{
    const QString path = picture("car.bmp", plainImage(200, 100, Blue));
    picture("next.bmp", plainImage(150, 120, Green));
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    click(form, {10, 10});
    moveTo(form, {40, 30});

    // Replaced on disk between two moves.
    ASSERT_TRUE(QFile::remove(path));
    picture("car.bmp", plainImage(120, 90, Green));
    moveTo(form, {50, 40});
    EXPECT_EQ(form.Image1->surface().Width(), 120);
    EXPECT_EQ(outlineMismatch(form.Image1->surface().Composed(), Green, QRect(QPoint(10, 10), QPoint(49, 39))), "");
    EXPECT_EQ(outlineMismatch(onScreen(form).copy(0, 0, 120, 90), Green, QRect(QPoint(10, 10), QPoint(49, 39))), "");

    // Removed: every move reports it and the picture stays with its last rectangle.
    ASSERT_TRUE(QFile::remove(path));
    moveTo(form, {60, 50});
    moveTo(form, {61, 51});
    EXPECT_EQ(host.errors, QStringList({"Cannot open file car.bmp.", "Cannot open file car.bmp."}));
    EXPECT_EQ(corners(form), QStringList({"10", "10", "61", "10", "61", "51", "10", "51"}));
    EXPECT_EQ(outlineMismatch(form.Image1->surface().Composed(), Green, QRect(QPoint(10, 10), QPoint(49, 39))), "");

    // A name typed during the selection is taken at the next move.
    form.Edit1->setText("next.bmp");
    moveTo(form, {70, 60});
    EXPECT_EQ(host.errors.size(), 2);
    EXPECT_EQ(form.Image1->surface().Height(), 120);
}

TEST_F(TextureWindowTest, BrowsePutsTheDialogsNameInTheFieldWithoutLoading)
{
    TForm2 form;
    open(form);
    form.Edit1->setText("typed.bmp");
    QTest::mouseClick(form.Button1, Qt::LeftButton);  // cancelled, nothing confirmed yet
    EXPECT_EQ(form.Edit1->text(), "");

    const QString chosen = picture("car.bmp", plainImage(10, 10, Blue));
    host.fileAnswers.push_back(chosen);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    EXPECT_EQ(form.Edit1->text(), QDir::toNativeSeparators(chosen));  // as the system writes names
    EXPECT_TRUE(form.Image1->surface().Empty());

    form.Edit1->setText("typed.bmp");
    QTest::mouseClick(form.Button1, Qt::LeftButton);  // cancelled: the last confirmed name comes back
    EXPECT_EQ(form.Edit1->text(), QDir::toNativeSeparators(chosen));
    ASSERT_EQ(host.fileRequests.size(), 3u);
    EXPECT_EQ(host.fileRequests[2].kind, morvel::FileDialogKind::Open);
    EXPECT_EQ(host.fileRequests[2].initial, QDir::toNativeSeparators(chosen));
    EXPECT_EQ(host.fileRequests[2].filters,
              QStringList({"Pictures (*.bmp *.ico *.emf *.wmf)", "All files (*)"}));

    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(SideTextures[0].PictureName, "car.bmp");
}

TEST_F(TextureWindowTest, AGenerationAfterwardsCarriesTheStoredRegion)
{
    picture("car.bmp", plainImage(100, 50, Blue));
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    click(form, {30, 40});
    moveTo(form, {80, 10});
    QTest::mouseClick(form.Button2, Qt::LeftButton);

    morvel::StringOutput out;
    morvel::WriteBody(out, morvel::test::exampleCarFields("out.b3d"), SideTextures);
    const std::string block = "[Texture]\r\n\r\nLoad car.bmp\r\n"
                              "Coordinates 1,0.30,0.80\r\nCoordinates 2,0.80,0.80\r\n"
                              "Coordinates 3,0.80,0.20\r\nCoordinates 0,0.30,0.20\r\n"
                              "Transparent 0,0,255\r\n";
    const std::string& text = out.text();
    const std::size_t first = text.find(block);
    ASSERT_NE(first, std::string::npos) << text;
    // Side 0 is written with both side walls.
    EXPECT_NE(text.find(block, first + 1), std::string::npos);
}

// --- A picture bigger than the area ------------------------------------------------------

// What the screen shows inside the picture area's viewport, after pending repaints.
QImage viewOnScreen(TForm2& form)
{
    QCoreApplication::processEvents();
    QWidget* viewport = form.ImageView->viewport();
    const QPoint origin = viewport->mapTo(&form, QPoint(0, 0));
    return form.screen()
        ->grabWindow(form.winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// A point of the viewport in the window's coordinates, where the window system reports it.
QPoint viewportPoint(const TForm2& form, QPoint at)
{
    return form.ImageView->viewport()->mapTo(&form, at);
}

// A picture with a different colour in every 16 x 16 block, so that a shifted view shows.
QImage blockImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x / 16) * 7 % 200, (y / 16) * 11 % 200, 60));
    return image;
}

TEST_F(TextureWindowTest, APictureThatFitsShowsWithoutScrollBarsOnThePanelsColour)
{
    for (const QSize size : {QSize(60, 30), QSize(641, 441)}) {
        SCOPED_TRACE(size.width());
        picture("fits.bmp", plainImage(size.width(), size.height(), Blue));
        TForm2 form;
        open(form);
        load(form, "fits.bmp");
        EXPECT_FALSE(form.ImageView->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(form.ImageView->verticalScrollBar()->isVisible());
        EXPECT_EQ(form.ImageView->viewport()->geometry(), QRect(0, 0, 641, 441));
        EXPECT_EQ(form.Image1->geometry(), QRect(0, 0, 641, 441));
        // The picture at the area's top-left corner, unscaled; the rest shows the panel.
        const QImage shown = viewOnScreen(form);
        const QImage panel = form.Panel1->grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown.pixel(0, 0), 0xff000000);
        EXPECT_EQ(shown.pixel(size.width() - 1, size.height() - 1), Blue);
        if (size.width() < 641) {
            EXPECT_EQ(shown.pixel(640, 440), panel.pixel(4, 445));  // below the area, inside the panel
        }
    }
}

TEST_F(TextureWindowTest, ABiggerPictureScrollsAndTheMouseMarksPicturePixels)
{
    const QImage big = blockImage(1500, 1000);
    picture("big.bmp", big);
    TForm2 form;
    open(form);
    load(form, "big.bmp");
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
    QScrollBar* across = form.ImageView->horizontalScrollBar();
    QScrollBar* down = form.ImageView->verticalScrollBar();
    EXPECT_TRUE(across->isVisible());
    EXPECT_TRUE(down->isVisible());
    EXPECT_EQ(form.ImageView->geometry(), QRect(8, 0, 641, 441));  // the area keeps its size
    EXPECT_EQ(form.Image1->size(), QSize(1500, 1000));
    const QSize view = form.ImageView->viewport()->size();
    EXPECT_EQ(across->maximum(), 1500 - view.width());
    EXPECT_EQ(down->maximum(), 1000 - view.height());

    across->setValue(700);
    down->setValue(500);
    // Two clicks with a move between them, where the window system reports them.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, viewportPoint(form, {20, 30}));
    QTest::mouseMove(form.windowHandle(), viewportPoint(form, {120, 90}));
    EXPECT_EQ(corners(form), QStringList({"720", "530", "820", "530", "820", "590", "720", "590"}));
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, viewportPoint(form, {120, 90}));
    EXPECT_FALSE(Selecting);
    const QImage composed = form.Image1->surface().Composed();
    EXPECT_EQ(composed.pixel(720, 530), Red);
    EXPECT_EQ(composed.pixel(819, 589), Red);
    EXPECT_EQ(composed.pixel(721, 531), big.pixel(721, 531));
    // The screen shows that part of the picture, outline and all.
    EXPECT_EQ(viewOnScreen(form), composed.copy(700, 500, view.width(), view.height()));

    // "Kijelölt terület mutatása" outlines typed corners anywhere in the picture.
    setCorners(form, {"1400", "900", "1490", "900", "1490", "990", "1400", "990"});
    QTest::mouseClick(form.Button4, Qt::LeftButton);
    across->setValue(across->maximum());
    down->setValue(down->maximum());
    const QImage outlined = form.Image1->surface().Composed();
    EXPECT_EQ(outlined.pixel(1490, 990), Red);
    EXPECT_EQ(viewOnScreen(form),
              outlined.copy(1500 - view.width(), 1000 - view.height(), view.width(), view.height()));
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(TextureWindowTest, TheWheelScrollsABiggerPicture)
{
    picture("big.bmp", blockImage(1500, 1000));
    TForm2 form;
    open(form);
    load(form, "big.bmp");
    QScrollBar* down = form.ImageView->verticalScrollBar();
    ASSERT_EQ(down->value(), 0);

    // One notch down, over the picture, as the window system delivers it.
    const QPoint at = viewportPoint(form, {200, 200});
    QWheelEvent wheel(at, form.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);  // from the window system, so it goes up to the area
    QApplication::instance()->notify(form.windowHandle(), &wheel);
    const int scrolled = down->value();
    EXPECT_GT(scrolled, 0);

    // A click there is then at the scrolled picture pixel.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, at);
    QTest::mouseMove(form.windowHandle(), viewportPoint(form, {250, 260}));
    EXPECT_EQ(corners(form).mid(0, 2), QStringList({"200", QString::number(200 + scrolled)}));
    EXPECT_EQ(corners(form).mid(4, 2), QStringList({"250", QString::number(260 + scrolled)}));
}

TEST_F(TextureWindowTest, AfterABigPictureASmallOneShowsWithoutScrollBarsAgain)
{
    picture("big.bmp", blockImage(1500, 1000));
    picture("small.bmp", plainImage(100, 80, Green));
    TForm2 form;
    open(form);
    load(form, "big.bmp");
    form.ImageView->horizontalScrollBar()->setValue(300);
    load(form, "small.bmp");
    QCoreApplication::processEvents();
    EXPECT_FALSE(form.ImageView->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(form.ImageView->verticalScrollBar()->isVisible());
    EXPECT_EQ(form.Image1->geometry(), QRect(0, 0, 641, 441));
    EXPECT_EQ(viewOnScreen(form).pixel(99, 79), Green);
}

// --- Busy cursor ---------------------------------------------------------------------------

// Records the override cursor whenever the watched widget paints.
class PaintWatch : public QObject {
public:
    QList<Qt::CursorShape> shapes;

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            const QCursor* cursor = QApplication::overrideCursor();
            shapes << (cursor == nullptr ? Qt::ArrowCursor : cursor->shape());
        }
        return false;
    }
};

TEST_F(TextureWindowTest, ADecodingLoadShowsTheBusyCursorAndPaintsFirstEvenWhenItFails)
{
    picture("car.bmp", plainImage(60, 40, Blue));
    morvel::test::writeBytes(dir.filePath("broken.bmp").toStdString(), "BM not a bitmap");
    TForm2 form;
    open(form);
    PaintWatch watch;
    form.Button4->installEventFilter(&watch);
    QCoreApplication::processEvents();

    struct Case {
        const char* name;
        const char* error;  // empty: loads
    };
    const Case cases[] = {
        {"car.bmp", ""}, {"gone.bmp", "Cannot open file gone.bmp."}, {"broken.bmp", "Stream read error."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.errors.clear();
        watch.shapes.clear();
        form.Edit1->setText(c.name);
        form.Button4->update();  // something waits to be painted
        // The handler itself: pressing the button would paint everything waiting at once.
        form.Button3Click();
        // Painted during the load, under the busy cursor; afterwards the cursor is back.
        EXPECT_EQ(watch.shapes, QList<Qt::CursorShape>{Qt::WaitCursor});
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(host.errors, *c.error ? QStringList{c.error} : QStringList());
    }
}

TEST_F(TextureWindowTest, TakingAnUnchangedPictureAgainShowsNoBusyCursor)
{
    picture("car.bmp", plainImage(60, 40, Blue));
    TForm2 form;
    open(form);
    load(form, "car.bmp");
    PaintWatch watch;
    form.Button4->installEventFilter(&watch);
    QCoreApplication::processEvents();
    form.Button4->update();
    form.Button3Click();  // as every move of a selection does
    EXPECT_TRUE(watch.shapes.isEmpty());  // nothing was painted meanwhile: no decoding, no wait
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// --- Dropped files -------------------------------------------------------------------------

TEST_F(TextureWindowTest, APictureDroppedOnTheWindowFillsTheNameAndLoads)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("pics"));
    const QString path = dir.filePath("pics/car ő.bmp");
    ASSERT_TRUE(plainImage(70, 50, Green).save(path, "BMP"));
    picture("other.bmp", plainImage(30, 30, Blue));
    TForm2 form;
    open(form);
    // On the name field, on the picture, on a corner field's label.
    const QPoint places[] = {inWindow(form.Edit1), inWindow(form.Image1, {300, 200}), inWindow(form.Label3)};
    for (const QPoint at : places) {
        SCOPED_TRACE(at.x());
        load(form, dir.filePath("other.bmp"));
        ASSERT_EQ(form.Image1->surface().Width(), 30);
        const DropOutcome outcome = dragAndDrop(form, at, *fileUrls({path}));
        EXPECT_TRUE(outcome.dropped);
        EXPECT_EQ(form.Edit1->text(), QDir::toNativeSeparators(path));  // the name, not a URL typed into the field
        EXPECT_EQ(form.Image1->surface().Width(), 70);
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
    }
    // As if confirmed in "Tallozás": its folder is the current one, and the dialog opens with it.
    EXPECT_EQ(QDir::currentPath(), dir.filePath("pics"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    ASSERT_EQ(host.fileRequests.size(), 1u);
    EXPECT_EQ(host.fileRequests[0].initial, QDir::toNativeSeparators(path));
    QTest::mouseClick(form.Button2, Qt::LeftButton);
    EXPECT_EQ(SideTextures[0].PictureName, "car ő.bmp");
    EXPECT_EQ(SideTextures[0].PictureWidth, 70);
}

TEST_F(TextureWindowTest, ADroppedFileThatDoesNotLoadIsReportedAsTheLoadReportsIt)
{
    picture("first.bmp", plainImage(40, 20, Blue));
    const QString jpeg = picture("car.jpg", plainImage(10, 10, Green), "JPG");
    const QString broken = dir.filePath("broken.bmp");
    morvel::test::writeBytes(broken.toStdString(), "BM not a bitmap");
    TForm2 form;
    open(form);
    load(form, "first.bmp");
    const std::pair<QString, const char*> cases[] = {
        {jpeg, "Unknown picture file extension (.jpg)"},
        {broken, "Stream read error."},
    };
    for (const auto& [file, error] : cases) {
        SCOPED_TRACE(error);
        host.errors.clear();
        dragAndDrop(form, inWindow(form.Edit1), *fileUrls({file}));
        EXPECT_EQ(host.errors, QStringList{error});
        EXPECT_EQ(form.Edit1->text(), QDir::toNativeSeparators(file));
        EXPECT_EQ(form.Image1->surface().Width(), 40);  // the picture shown stays
    }
}

}  // namespace
