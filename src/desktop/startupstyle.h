#pragma once
// The application's own style with one cost of start-up put off. A menu bar, made with its window,
// asks the style for the icon of its extension button, which shows only when the bar is too
// narrow for its menus; Qt reads that icon from a file whose format it detects by loading every
// picture plugin installed. This style hands the button a stand-in that asks the real style for
// the icon when the button is first drawn. Everything else is the style's own, so the windows
// look exactly as under it.

#include <QProxyStyle>

namespace morvel {

class StartUpStyle final : public QProxyStyle {
public:
    // The style the application would take by default.
    StartUpStyle() = default;

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace morvel
