// The program's run from start-up to shutdown, with the event loop really running.

#include "support/recordinghost.h"
#include "support/testsupport.h"

#include "core/error.h"
#include "core/projectfile.h"
#include "core/sidetextures.h"
#include "desktop/translation.h"
#include "ui/application.h"
#include "ui/tform1.h"
#include "ui/tform2.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QAction>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Application, StartsWithTheMainWindowAndEndsWithCodeZeroOnClose)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QFile file(locked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner));
    const QString startFolder = QDir::currentPath();

    RecordingHost host;
    // First close: Yes, and a save that fails, so the program runs on; second close: No.
    host.confirmAnswers = {true, false};
    host.fileAnswers = {locked};

    QApplication::setApplicationName(QStringLiteral("not yet"));
    bool checked = false;
    bool stillOpen = false;
    QTimer::singleShot(0, [&] {
        checked = true;
        // The texts in the language of the system, whichever it is.
        EXPECT_EQ(Form1->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                  morvel::prefersEnglish(QLocale::system().uiLanguages()) ? QStringLiteral("Width:")
                                                                          : QStringLiteral("Szélesség:"));
        // The title, which the message boxes and the error box take as their caption.
        EXPECT_EQ(QApplication::applicationDisplayName(), QStringLiteral("Morvel"));
        ASSERT_NE(Form1, nullptr);
        EXPECT_TRUE(Form1->isVisible());
        EXPECT_EQ(Form1->windowTitle(), QStringLiteral("Morvel"));
        // The texture window is made when a panel button first opens it, and then kept.
        EXPECT_EQ(Form2, nullptr);
        QTimer::singleShot(0, [] { Form2->reject(); });
        Form1->findChild<QPushButton*>(QStringLiteral("Button3"))->click();
        ASSERT_NE(Form2, nullptr);
        EXPECT_FALSE(Form2->isVisible());
        EXPECT_EQ(Form2->parentWidget(), Form1);
        // The program's icon on every window and dialog, none setting one of its own.
        EXPECT_FALSE(QApplication::windowIcon().isNull());
        EXPECT_EQ(Form1->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        EXPECT_EQ(Form2->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        QDialog dialog;
        EXPECT_EQ(dialog.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        Form1->close();
        stillOpen = Form1->isVisible();
        QTimer::singleShot(0, [] { Form1->close(); });
    });
    // Only there so that a fault here cannot hang the test run.
    QTimer::singleShot(10000, [] { QApplication::quit(); });

    EXPECT_EQ(morvel::runMorvel(), 0);
    morvel::useMorvelLanguage(QLocale(QLocale::Hungarian));  // whatever the system's language was

    EXPECT_TRUE(checked);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(host.questions.size(), 2);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("File access denied.")});
    EXPECT_EQ(Form1, nullptr);
    EXPECT_EQ(Form2, nullptr);
    QDir::setCurrent(startFolder);
}

// `morvel PROJECT`: the window opens with the project loaded, as "Betöltés" loads it.
TEST(Application, StartsWithTheNamedProjectLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("projects")));
    const QString project = dir.filePath(QStringLiteral("projects/kocsi ő"));
    // A folder holding a letter outside every ANSI code page too.
    const QString accented = dir.filePath(QStringLiteral("Járművek ő Ж/autó Ж"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(accented).path()));
    morvel::Project saved;
    saved.fields = morvel::test::exampleCarFields("kocsi.b3d");
    saved.sides[4] = {"szelvedo.bmp", 64, 32, 1, 2, 60, 2, 60, 30, 1, 30};
    morvel::SaveProject(project.toStdString(), saved);
    morvel::SaveProject(accented.toStdString(), saved);
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());

    struct Case {
        const char* what;
        QString named;  // as typed after "morvel"
        const char* error;
    };
    const Case cases[] = {
        {"relative name", QStringLiteral("projects/kocsi ő"), nullptr},
        {"accented folder", QDir::toNativeSeparators(accented), nullptr},
        {"missing file", QStringLiteral("missing"), "File not found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir::setCurrent(dir.path());
        SideTextures = {};
        RecordingHost host;
        host.fileAnswers = {std::nullopt};  // "Betöltés" opened and cancelled
        bool checked = false;
        QTimer::singleShot(0, [&] {
            checked = true;
            ASSERT_NE(Form1, nullptr);
            EXPECT_TRUE(Form1->isVisible());
            morvel::FieldTexts shown;
            for (const morvel::Field f : morvel::AllFields)
                shown[f] = Form1->field(f)->text().toStdString();
            if (c.error == nullptr) {
                EXPECT_EQ(shown, saved.fields);
                EXPECT_EQ(SideTextures, saved.sides);
                EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
                // Its folder is the current one, as after confirming it in the dialog.
                EXPECT_EQ(QDir::currentPath(), QFileInfo(QDir(dir.path()).absoluteFilePath(c.named)).absolutePath());
            } else {
                EXPECT_EQ(shown[morvel::Field::Edit1], "0");  // the window as designed
                EXPECT_EQ(host.errors, QStringList{QString::fromUtf8(c.error)});
                EXPECT_TRUE(host.applicationErrors.isEmpty());
            }
            // The load dialog opens with the name, as if it had been confirmed there.
            Form1->Betlts1->trigger();
            ASSERT_EQ(host.fileRequests.size(), 1u);
            EXPECT_EQ(host.fileRequests[0].initial, QDir::toNativeSeparators(QDir(dir.path()).absoluteFilePath(c.named)));
            Form1->close();
        });
        QTimer::singleShot(10000, [] { QApplication::quit(); });
        EXPECT_EQ(morvel::runMorvel(c.named), 0);
        EXPECT_TRUE(checked);
    }
    morvel::useMorvelLanguage(QLocale(QLocale::Hungarian));  // whatever the system's language was
    SideTextures = {};
    QDir::setCurrent(startFolder);
}

// --- The language of the texts ----------------------------------------------------------

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QStringLiteral("<unreadable>");
}

// The windows made after the language is chosen from the default locale (as start-up chooses it
// from the system's), in English for an English-speaking user and as designed for every other.
TEST(Application, TheWindowsSpeakEnglishWhereTheUserDoesAndHungarianElsewhere)
{
    struct Texts {
        const char* label1;
        const char* label4;
        const char* button3;
        const char* button11;
        const char* browse;
        const char* save;
        const char* load;
        const char* done;
        const char* textureTitle;
        const char* topLeft;
        const char* showArea;
    };
    const Texts hungarian{"Szélesség:", "Fájl név:", "Jobb oldal", "Csomagtartó", "Tallozás", "Mentés",
                          "Betöltés", "Kész!", "texturázás", "bal fölső sarok", "Kijelölt terület mutatása"};
    const Texts english{"Width:", "File name:", "Right side", "Boot", "Browse...", "Save",
                        "Load", "Done!", "texturing", "top-left corner", "Show selected area"};
    struct Case {
        const char* locale;
        const Texts& texts;
    };
    const Case cases[] = {{"en_US", english}, {"en_GB", english}, {"hu_HU", hungarian},
                          {"de_DE", hungarian}, {"C", hungarian}};

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    const QLocale startLocale;
    QStringList written;  // per case: the B3D file and the project file, as bytes
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        QLocale::setDefault(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(morvel::useMorvelLanguage(), &c.texts == &english);
        SideTextures = {};
        RecordingHost host;
        auto form = std::make_unique<TForm1>();
        Form1 = form.get();
        const auto text = [&](const char* name) {
            if (const auto* label = form->findChild<QLabel*>(QLatin1String(name)))
                return label->text();
            return form->findChild<QPushButton*>(QLatin1String(name))->text();
        };
        EXPECT_EQ(text("Label1"), QString::fromUtf8(c.texts.label1));
        EXPECT_EQ(text("Label4"), QString::fromUtf8(c.texts.label4));
        EXPECT_EQ(text("Button3"), QString::fromUtf8(c.texts.button3));
        EXPECT_EQ(text("Button11"), QString::fromUtf8(c.texts.button11));
        EXPECT_EQ(text("Button2"), QString::fromUtf8(c.texts.browse));
        EXPECT_EQ(form->Mentes1->text(), QString::fromUtf8(c.texts.save));
        EXPECT_EQ(form->Betlts1->text(), QString::fromUtf8(c.texts.load));
        // Texts designed in English are English in every language.
        EXPECT_EQ(form->Fila1->title(), QStringLiteral("File"));
        EXPECT_EQ(text("Button1"), QStringLiteral("Generate b3d file"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Morvel"));
        // The panel's name in the button's accessible name is the caption shown.
        EXPECT_EQ(form->Button3->accessibleName(), QString::fromUtf8(c.texts.button3) + QStringLiteral(": texture of the Right Side"));

        // Every caption still fits where it was designed to stand.
        if (!QFontInfo(form->font()).family().isEmpty()) {
            for (const auto* b : form->findChildren<QPushButton*>())
                EXPECT_LT(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << b->objectName().toStdString();
            for (const auto* label : form->findChildren<QLabel*>()) {
                const QWidget* field = label->buddy();
                ASSERT_NE(field, nullptr) << label->objectName().toStdString();
                EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()), field->x())
                    << label->objectName().toStdString();
            }
        }

        // What the program writes does not change with the language.
        for (const morvel::Field f : morvel::AllFields)
            form->field(f)->setText(QString::fromStdString(morvel::test::exampleCarFields("car.b3d")[f]));
        form->Button1->click();
        EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(c.texts.done)});
        host.fileAnswers = {dir.filePath(QStringLiteral("car.mrv"))};
        form->Mentes1->trigger();
        EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join('|').toStdString();
        written << readAll(dir.filePath(QStringLiteral("car.b3d"))) + QLatin1Char('|') + readAll(dir.filePath(QStringLiteral("car.mrv")));

        // The texture window, made after the choice too.
        TForm2 texture(form.get());
        EXPECT_EQ(texture.windowTitle(), QString::fromUtf8(c.texts.textureTitle));
        EXPECT_EQ(texture.Label1->text(), QString::fromUtf8(c.texts.topLeft));
        EXPECT_EQ(texture.Button4->text(), QString::fromUtf8(c.texts.showArea));
        EXPECT_EQ(texture.Button5->text(), QStringLiteral("Cancel"));
        if (!QFontInfo(texture.font()).family().isEmpty()) {
            // Each caption fits inside the part of its button the style draws captions in.
            for (auto* b : texture.findChildren<QPushButton*>()) {
                QStyleOptionButton option;
                option.initFrom(b);
                option.text = b->text();
                const QRect contents = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
                EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()), contents.width()) << b->objectName().toStdString();
            }
            // The corner labels end inside the window's designed client width (930 less its frame).
            for (const QLabel* label : {texture.Label1, texture.Label2, texture.Label3, texture.Label4})
                EXPECT_LE(label->x() + label->fontMetrics().horizontalAdvance(label->text()), 920)
                    << label->objectName().toStdString();
        }
        Form1 = nullptr;
    }
    written.removeDuplicates();
    EXPECT_EQ(written.size(), 1);
    EXPECT_TRUE(readAll(dir.filePath(QStringLiteral("car.b3d"))).contains(QString::fromLatin1(QByteArray("; jobb oldal").toHex())));

    QLocale::setDefault(startLocale);
    morvel::useMorvelLanguage(QLocale(QLocale::Hungarian));
    SideTextures = {};
    QDir::setCurrent(startFolder);
}

TEST(Application, AFailedStartUpShowsTheApplicationErrorBoxAndEndsWithCodeOne)
{
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* shown;
    };
    const Case cases[] = {
        {"an error of the program", [] { throw morvel::Error("Invalid filename"); }, "Invalid filename."},
        {"something that is no exception", [] { throw 7; }, "Unknown error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        bool loopRan = false;
        QTimer::singleShot(0, [&] { loopRan = true; });
        // Start-up gets as far as the main window, then fails.
        const int code = morvel::runApplication([&] {
            Form1 = new TForm1;
            Form1->show();
            c.fail();
        });
        EXPECT_EQ(code, 1);
        EXPECT_EQ(host.applicationErrors, QStringList{QString::fromUtf8(c.shown)});
        EXPECT_TRUE(host.errors.isEmpty());
        EXPECT_FALSE(loopRan);  // the event loop never started
        EXPECT_EQ(Form1, nullptr);  // what start-up made is gone again
        EXPECT_EQ(Form2, nullptr);
        QCoreApplication::processEvents();  // the timer's turn, outside the run
    }
}

}  // namespace
