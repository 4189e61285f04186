#include "desktop/translation.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace morvel {

namespace {

// The language part of a name such as "en-GB", "en_US.UTF-8" or "hu".
QString languageOf(const QString& name)
{
    qsizetype end = 0;
    while (end < name.size() && name.at(end).isLetter())
        ++end;
    return name.left(end).toLower();
}

// The translation installed, for the application's run.
std::unique_ptr<QTranslator>& installed()
{
    static std::unique_ptr<QTranslator> translator;
    return translator;
}

}  // namespace

bool prefersEnglish(const QStringList& uiLanguages)
{
    for (const QString& name : uiLanguages) {
        const QString language = languageOf(name);
        if (language == QLatin1String("hu"))
            return false;
        if (language == QLatin1String("en"))
            return true;
    }
    return false;
}

bool useLanguageOf(const QString& qmFile, const QLocale& locale)
{
    if (std::unique_ptr<QTranslator>& previous = installed()) {
        QCoreApplication::removeTranslator(previous.get());
        previous.reset();
    }
    // In the C locale the languages listed beside it (LANGUAGE) do not count, as for gettext.
    if (locale.language() == QLocale::C || !prefersEnglish(locale.uiLanguages()))
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(qmFile) || !QCoreApplication::installTranslator(translator.get()))
        return false;  // without the file the designed texts stay
    installed() = std::move(translator);
    return true;
}

}  // namespace morvel
