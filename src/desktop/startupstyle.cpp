/*
 * Puts off loading one icon by handing out a QIcon whose engine holds a function instead of the
 * picture. The first request to paint or measure it calls that function, and the engine keeps the
 * result for later requests. Other icon requests go straight to QProxyStyle.
 */
#include "desktop/startupstyle.h"

#include <QIconEngine>
#include <QPainter>

#include <functional>
#include <optional>

namespace morvel {

namespace {

// An icon known to be there, asked for only when it is drawn or measured.
class DeferredIconEngine final : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> load)
        : load_(std::move(load))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    // Whether the icon is there is all a button asks while it is laid out.
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("morvel-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        // load_ runs on first use and its result is kept; a clone made before then copies the
        // empty icon_ and loads for itself.
        if (!icon_)
            icon_ = load_();
        return *icon_;
    }

    std::function<QIcon()> load_;
    std::optional<QIcon> icon_;
};

}  // namespace

QIcon StartUpStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // The function captures this, so the style has to outlive the icon. It asks the base style
    // without option or widget, so a request that brings an option is passed on at once.
    if (standardIcon == SP_ToolBarHorizontalExtensionButton && option == nullptr)
        return QIcon(new DeferredIconEngine([this, standardIcon] { return QProxyStyle::standardIcon(standardIcon); }));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}

}  // namespace morvel
