// The choice of the texts' language from the user's languages.

#include "desktop/translation.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace {

TEST(Translation, TheFirstOfTheUsersLanguagesThatTheProgramHasDecides)
{
    struct Case {
        QStringList uiLanguages;
        bool english;
    };
    // Order decides: {"hu-HU", "en-US"} stops at Hungarian and gives false, while {"de-DE",
    // "en-GB"} passes over German and reaches English. Case, region and encoding do not count, but
    // the language code must match whole, so "eng" is not English.
    const Case cases[] = {
        {{"en-US"}, true},
        {{"en"}, true},
        {{"en_GB.UTF-8"}, true},
        {{"EN-au"}, true},
        {{"hu-HU", "en-US"}, false},
        {{"de-DE", "en-GB"}, true},  // a language the program has no texts in is passed over
        {{"de-DE", "hu-HU", "en-US"}, false},
        {{"de-DE", "fr-FR"}, false},  // the designed texts
        {{"C"}, false},
        {{}, false},
        {{"eng"}, false},  // not English's code
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiLanguages.join(QLatin1Char(',')).toStdString());
        EXPECT_EQ(morvel::prefersEnglish(c.uiLanguages), c.english);
    }
}

// The lists come from QLocale here instead of being written by hand, so the spellings Qt really
// produces are covered too.
TEST(Translation, LocalesGiveTheirLanguages)
{
    EXPECT_TRUE(morvel::prefersEnglish(QLocale(QStringLiteral("en_GB")).uiLanguages()));
    EXPECT_TRUE(morvel::prefersEnglish(QLocale(QLocale::English, QLocale::UnitedStates).uiLanguages()));
    EXPECT_FALSE(morvel::prefersEnglish(QLocale(QStringLiteral("hu_HU")).uiLanguages()));
    EXPECT_FALSE(morvel::prefersEnglish(QLocale(QStringLiteral("de_AT")).uiLanguages()));
    EXPECT_FALSE(morvel::prefersEnglish(QLocale::c().uiLanguages()));
}

TEST(Translation, AMissingTranslationLeavesTheDesignedTexts)
{
    // An English user needs the file, which does not exist; the Hungarian one below wants no
    // English. Both calls return false.
    EXPECT_FALSE(morvel::useLanguageOf(QStringLiteral(":/no/such.qm"), QLocale(QStringLiteral("en_US"))));
    EXPECT_FALSE(morvel::useLanguageOf(QStringLiteral(":/no/such.qm"), QLocale(QStringLiteral("hu_HU"))));
}

}  // namespace
