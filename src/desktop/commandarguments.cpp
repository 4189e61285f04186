/*
 * Filters and answers the command line in two independent steps, neither of which keeps state
 * between calls. One step copies an argument list while dropping what matches a fixed table of
 * toolkit options, together with their values. The other looks at a parser that has already run
 * and turns its outcome into text for the user and an optional exit code. An empty result tells
 * the caller to carry on, while 0 is a real result that ends the run, so callers must test for
 * presence and not for a nonzero value.
 */
#include "desktop/commandarguments.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLatin1StringView>

#include <array>

namespace morvel {

namespace {

struct ToolkitOption {
    QLatin1StringView name;  // without its leading "-"
    // When true, the value is either the next argument or follows "=" in the same one; when false,
    // a form with "=" does not match and stays in the list.
    bool takesValue;
};

// The options QGuiApplication, QApplication and the platform plugins (xcb) take out of argv,
// with one dash or two, as Qt 6 does.
constexpr std::array kToolkitOptions{
    ToolkitOption{QLatin1StringView("platform"), true},     ToolkitOption{QLatin1StringView("platformpluginpath"), true},
    ToolkitOption{QLatin1StringView("platformtheme"), true}, ToolkitOption{QLatin1StringView("plugin"), true},
    ToolkitOption{QLatin1StringView("qwindowgeometry"), true}, ToolkitOption{QLatin1StringView("geometry"), true},
    ToolkitOption{QLatin1StringView("qwindowtitle"), true},  ToolkitOption{QLatin1StringView("title"), true},
    ToolkitOption{QLatin1StringView("qwindowicon"), true},   ToolkitOption{QLatin1StringView("icon"), true},
    ToolkitOption{QLatin1StringView("session"), true},       ToolkitOption{QLatin1StringView("style"), true},
    ToolkitOption{QLatin1StringView("stylesheet"), true},    ToolkitOption{QLatin1StringView("display"), true},
    ToolkitOption{QLatin1StringView("name"), true},          ToolkitOption{QLatin1StringView("visual"), true},
    ToolkitOption{QLatin1StringView("qmljsdebugger"), true}, ToolkitOption{QLatin1StringView("reverse"), false},
    ToolkitOption{QLatin1StringView("testability"), false},  ToolkitOption{QLatin1StringView("widgetcount"), false},
    ToolkitOption{QLatin1StringView("qdevel"), false},       ToolkitOption{QLatin1StringView("qdebug"), false},
    ToolkitOption{QLatin1StringView("nograb"), false},       ToolkitOption{QLatin1StringView("dograb"), false},
};

}  // namespace

QStringList withoutToolkitOptions(const QStringList& arguments)
{
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // The program's name stays first whatever it looks like, since parsers skip the first
        // entry.
        if (i == 0 || !argument.startsWith(u'-')) {
            kept << argument;
            continue;
        }
        QStringView name = QStringView(argument).mid(argument.startsWith(QLatin1StringView("--")) ? 2 : 1);
        bool toolkit = false;
        for (const ToolkitOption& option : kToolkitOptions) {
            if (name == option.name) {
                toolkit = true;
                // The value goes too, even if it starts with a dash: "-style fusion a.b3d" leaves
                // "a.b3d". As the last argument, the option is dropped alone.
                if (option.takesValue && i + 1 < arguments.size())
                    ++i;
                break;
            }
            // -style=NAME, -stylesheet=FILE, -qmljsdebugger=...
            if (option.takesValue && name.startsWith(option.name) && name.size() > option.name.size() &&
                name[option.name.size()] == u'=') {
                toolkit = true;
                break;
            }
        }
        if (!toolkit)
            kept << argument;
    }
    return kept;
}

std::optional<int> answerStandardOptions(QCommandLineParser& parser, bool parsed)
{
    // Errors come first, so a wrong option beside --help still ends with code 2; --version in turn
    // wins over --help.
    if (!parsed) {
        showCommandLineText(QCoreApplication::applicationName() + QStringLiteral(": ") + parser.errorText() + u'\n',
                            CommandLineText::Error);
        return kWrongUseExitCode;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        showCommandLineText(QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() + u'\n',
                            CommandLineText::Usage);
        return 0;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        showCommandLineText(parser.helpText(), CommandLineText::Usage);
        return 0;
    }
    if (parser.isSet(QStringLiteral("help-all"))) {
        // The toolkit's own options are known to Qt's parser alone: it shows them and exits.
        parser.process(QCoreApplication::arguments());
        return 0;
    }
    return std::nullopt;
}

}  // namespace morvel
