#include "ui/tform2.h"

#include "core/numconv.h"
#include "core/sidetextures.h"
#include "desktop/busycursor.h"
#include "desktop/designedcontrols.h"
#include "desktop/filedrop.h"
#include "desktop/guard.h"
#include "pictures/picturefile.h"
#include "ui/imagearea.h"

#include <QFile>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>

#include <optional>

TForm2* Form2 = nullptr;

bool Selecting = false;
std::int32_t StartX = 0;
std::int32_t StartY = 0;

namespace {

// The window's designed place and size on the screen, frame and caption included.
constexpr QPoint OuterPosition{17, 110};
constexpr QSize OuterSize{930, 509};

QString fieldText(std::int32_t value)
{
    return QString::fromStdString(morvel::integerText(value));
}

std::int32_t fieldValue(const QLineEdit* field)
{
    return morvel::parseInteger(field->text().toStdString());
}

}  // namespace

QStringList morvel::pictureFileFilters()
{
    QStringList extensions;
    for (const std::string_view extension : pictureExtensions())
        extensions << QString::fromLatin1(extension.data(), qsizetype(extension.size()));
    return fileFilters(QStringLiteral("Pictures"), extensions);
}

std::string StripPath(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

TForm2::TForm2(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(tr("texturázás"));
    setFont(morvel::designedFont(11));
    createControls();
    chainTabOrder();
    nameForAssistiveTechnology();
    morvel::acceptFileDrops(*this, [this](const QString& fileName) { FormDropFile(fileName); });
    morvel::placeDesignedWindow(*this, OuterPosition, OuterSize);
}

TForm2::~TForm2()
{
    if (Form2 == this)
        Form2 = nullptr;
}

void TForm2::createControls()
{
    // Controls stand at fixed client positions; no layout, so resizing moves and stretches nothing.
    using morvel::designedButton;
    using morvel::designedEdit;
    using morvel::designedLabel;

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setGeometry(8, 16, 657, 449);
    // The area shows the picture unscaled from its top-left corner. A picture that fits shows as
    // on the bare panel: no frame, no scroll bars, the panel's colour around it. A bigger one
    // gets scroll bars (and the wheel) inside the same 641 x 441 pixels.
    ImageView = new QScrollArea(Panel1);
    ImageView->setObjectName(QStringLiteral("ImageView"));
    ImageView->setFrameShape(QFrame::NoFrame);
    ImageView->setFocusPolicy(Qt::NoFocus);  // the designed tab order has no stop here
    ImageView->setGeometry(8, 0, 641, 441);
    ImageView->setWidgetResizable(true);  // never smaller than the area, so clicks anywhere count
    Image1 = new ImageArea;
    Image1->setObjectName(QStringLiteral("Image1"));
    ImageView->setWidget(Image1);
    Image1->setAutoFillBackground(false);

    Label5 = designedLabel(this, "Label5", QStringLiteral("Label5"), 680, 56);
    Label5->setFont(morvel::designedFont(23));
    Label5->adjustSize();
    Button3 = designedButton(this, "Button3", tr("Kép betöltése"), 824, 128, 75);
    Edit1 = designedEdit(this, "Edit1", QString(), 672, 144, 121);
    Button1 = designedButton(this, "Button1", tr("Tallozás"), 824, 168, 75);
    Edit2 = designedEdit(this, "Edit2", QStringLiteral("10"), 704, 224, 41);
    Edit3 = designedEdit(this, "Edit3", QStringLiteral("10"), 760, 224, 41);
    Label1 = designedLabel(this, "Label1", tr("bal fölső sarok"), 824, 232);
    Edit4 = designedEdit(this, "Edit4", QStringLiteral("220"), 704, 256, 41);
    Edit5 = designedEdit(this, "Edit5", QStringLiteral("10"), 760, 256, 41);
    Label2 = designedLabel(this, "Label2", tr("jobb fölső sarok"), 824, 264);
    Edit6 = designedEdit(this, "Edit6", QStringLiteral("220"), 704, 288, 41);
    Edit7 = designedEdit(this, "Edit7", QStringLiteral("150"), 760, 288, 41);
    Label3 = designedLabel(this, "Label3", tr("jobb alsó sarok"), 824, 296);
    Edit8 = designedEdit(this, "Edit8", QStringLiteral("10"), 704, 320, 41);
    Edit9 = designedEdit(this, "Edit9", QStringLiteral("150"), 760, 320, 41);
    Label4 = designedLabel(this, "Label4", tr("bal alsó sarok"), 824, 328);
    Button4 = designedButton(this, "Button4", tr("Kijelölt terület mutatása"), 736, 360, 129);
    Button2 = designedButton(this, "Button2", QStringLiteral("Ok"), 720, 408, 75);
    Button5 = designedButton(this, "Button5", QStringLiteral("Cancel"), 808, 408, 75);

    connect(Button1, &QPushButton::clicked, this, &TForm2::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TForm2::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TForm2::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TForm2::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TForm2::Button5Click);
    connect(Image1, &ImageArea::mouseDown, this, &TForm2::Image1MouseDown);
    connect(Image1, &ImageArea::mouseMove, this, &TForm2::Image1MouseMove);
    connect(Image1, &ImageArea::pictureSizeChanged, this, &TForm2::fitImageToPicture);
}

void TForm2::fitImageToPicture(QSize pictureSize)
{
    // The scroll area widens the picture's widget to the area and scrolls whatever exceeds it.
    Image1->setMinimumSize(pictureSize);
    Image1->resize(pictureSize);
}

void TForm2::nameForAssistiveTechnology()
{
    ImageView->setAccessibleName(QStringLiteral("Picture"));
    Image1->setAccessibleName(QStringLiteral("Picture"));
    // The name field has no label of its own; each row of corner fields has one, to its right.
    Edit1->setAccessibleName(QStringLiteral("Picture file name"));
    morvel::nameByLabel(Edit2, Edit3, Label1);
    morvel::nameByLabel(Edit4, Edit5, Label2);
    morvel::nameByLabel(Edit6, Edit7, Label3);
    morvel::nameByLabel(Edit8, Edit9, Label4);
}

void TForm2::chainTabOrder()
{
    // Tab order 0..14: Edit1, the corner fields, Button4, Button2, Button5, Button1, Button3, Panel1.
    QWidget* const order[] = {Edit1, Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8,
                              Edit9, Button4, Button2, Button5, Button1, Button3, Panel1};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
}

std::array<QLineEdit*, 8> TForm2::cornerFields() const
{
    return {Edit2, Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9};
}

std::string TForm2::pictureName() const
{
    return Edit1->text().toStdString();
}

void TForm2::loadPicture()
{
    // Decoding a big picture takes seconds: the busy cursor shows meanwhile. Taking an unchanged
    // file again decodes nothing and leaves the cursor alone.
    std::optional<morvel::BusyCursor> busy;
    Image1->surface().LoadFromFile(pictureName(), [&busy] { busy.emplace(); });
}

void TForm2::showEvent(QShowEvent* event)
{
    // A showing asked for by the program (not the window system's restore): the fields are
    // filled before the window becomes visible.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TForm2::keyPressEvent(QKeyEvent* event)
{
    // QDialog closes itself on Esc, but "Cancel" is not the window's cancel button: Esc is
    // swallowed here. Enter in a field finds no default button in QDialog's own handling and does
    // nothing; on a button it presses that button (designedButton).
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm2::FormShow()
{
    morvel::guarded([this] {
        const tkep& entry = SideTextures.at(CurrentSide);
        Label5->setText(QString::fromUtf8(SideNames.at(CurrentSide)));
        Label5->adjustSize();
        Edit1->setText(QString::fromStdString(entry.PictureName));
        const std::array<std::int32_t, 8> corners = {entry.X1, entry.Y1, entry.X2, entry.Y2,
                                                     entry.X3, entry.Y3, entry.X4, entry.Y4};
        const std::array<QLineEdit*, 8> fields = cornerFields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i]->setText(fieldText(corners[i]));
        // With no name the area keeps whatever it showed before, drawings included.
        if (!Edit1->text().isEmpty())
            loadPicture();
    });
}

void TForm2::Button1Click()
{
    morvel::guarded([this] {
        // Cancelled or not, the field gets the name confirmed last in this dialog.
        OpenDialog1.Execute(this);
        Edit1->setText(OpenDialog1.FileName());
    });
}

void TForm2::Button3Click()
{
    morvel::guarded([this] { loadPicture(); });
}

void TForm2::Button4Click()
{
    morvel::guarded([this] {
        loadPicture();
        morvel::DrawingSurface& surface = Image1->surface();
        surface.RequireBitmap();  // the pen is red already; this step fails unless there is a bitmap
        // Each corner is read just before it is used, its Y field before its X field, so a bad
        // field leaves the lines before it drawn.
        const auto corner = [](const QLineEdit* xField, const QLineEdit* yField) {
            const std::int32_t y = fieldValue(yField);
            const std::int32_t x = fieldValue(xField);
            return QPoint(x, y);
        };
        QPoint p = corner(Edit2, Edit3);
        surface.MoveTo(p.x(), p.y());
        p = corner(Edit4, Edit5);
        surface.LineTo(p.x(), p.y());
        p = corner(Edit6, Edit7);
        surface.LineTo(p.x(), p.y());
        p = corner(Edit8, Edit9);
        surface.LineTo(p.x(), p.y());
        p = corner(Edit2, Edit3);
        surface.LineTo(p.x(), p.y());
    });
}

void TForm2::Image1MouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int x, int y)
{
    morvel::guarded([this, x, y] {
        // Any button starts or ends a selection. Starting sets the red pen, which needs a
        // drawable picture: on an icon or a metafile it fails and no selection starts.
        if (!Selecting) {
            Image1->surface().RequireBitmap();
            StartX = x;
            StartY = y;
        }
        Selecting = !Selecting;
    });
}

void TForm2::Image1MouseMove(Qt::KeyboardModifiers, int x, int y)
{
    morvel::guarded([this, x, y] {
        if (!Selecting)
            return;
        // Corner 1 is the start point, corner 3 the pointer, unsorted. A field that already
        // shows its value is left alone: the start point's four fields repaint only once.
        const auto set = [](QLineEdit* field, std::int32_t value) {
            const QString text = fieldText(value);
            if (field->text() != text)
                field->setText(text);
        };
        set(Edit2, StartX);
        set(Edit3, StartY);
        set(Edit5, StartY);
        set(Edit8, StartX);
        set(Edit4, x);
        set(Edit6, x);
        set(Edit7, y);
        set(Edit9, y);
        // The picture is taken afresh from the file and the name field as they are now (an
        // unchanged file is not decoded again), which also takes the last rectangle away.
        loadPicture();
        morvel::DrawingSurface& surface = Image1->surface();
        surface.RequireBitmap();  // the pen is red already; this step fails unless there is a bitmap
        surface.Rectangle(StartX, StartY, x, y);
    });
}

void TForm2::Button2Click()
{
    morvel::guarded([this] {
        Selecting = false;
        // All eight corners convert before anything is stored, so a bad field (the first one in
        // the order X1, Y1, ... Y4 is named) leaves the entry whole and the window open.
        std::array<std::int32_t, 8> corners{};
        const std::array<QLineEdit*, 8> fields = cornerFields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            corners[i] = fieldValue(fields[i]);

        tkep& entry = SideTextures.at(CurrentSide);
        entry.PictureName = StripPath(pictureName());
        // The size of the picture shown now; the file named in Edit1 is not looked at.
        entry.PictureWidth = Image1->surface().Width();
        entry.PictureHeight = Image1->surface().Height();
        entry.X1 = corners[0];
        entry.Y1 = corners[1];
        entry.X2 = corners[2];
        entry.Y2 = corners[3];
        entry.X3 = corners[4];
        entry.Y3 = corners[5];
        entry.X4 = corners[6];
        entry.Y4 = corners[7];
        accept();
    });
}

void TForm2::Button5Click()
{
    morvel::guarded([this] { reject(); });
}

void TForm2::FormDropFile(const QString& fileName)
{
    morvel::guarded([this, &fileName] {
        OpenDialog1.Confirm(fileName);
        Edit1->setText(OpenDialog1.FileName());
        loadPicture();
    });
}
