#pragma once
// The language of the window texts. The designed texts are Hungarian and stay the source: a
// program's English texts are a Qt translation (.qm) taken when the user's language is English.

#include <QLocale>
#include <QString>
#include <QStringList>

namespace morvel {

// Whether the texts are to be English for a user whose languages are uiLanguages, most wanted
// first (QLocale::uiLanguages: "en-GB", "hu-HU", "C", ...): the first that the program has
// texts in (Hungarian or English) decides; with neither, the designed Hungarian texts stay.
//   {"en-US"} -> true   {"de-DE", "en-GB"} -> true   {"hu-HU", "en-US"} -> false   {"C"} -> false
bool prefersEnglish(const QStringList& uiLanguages);

// Installs the English translation in qmFile (a resource name) for the whole application when
// prefersEnglish(locale.uiLanguages()) and locale is not the C locale (whose LANGUAGE list, as
// for gettext, does not count), or takes an English one installed before away; true when
// English is in use. Made before the windows, whose texts are taken when they are made.
bool useLanguageOf(const QString& qmFile, const QLocale& locale = QLocale());

}  // namespace morvel
