#pragma once
// Drags and drops as the window system delivers them: through the window, which hands the drag
// to the control under the point that takes drops (or to its nearest parent that does).

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QPoint>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <memory>

struct DropOutcome {
    bool entered = false;  // the drag was accepted on entering
    bool dropped = false;  // the drop was accepted
    Qt::DropAction action = Qt::IgnoreAction;
};

// Drags data onto window at `at` (window coordinates) and, when the drag is taken, drops it there.
inline DropOutcome dragAndDrop(QWidget& window, QPoint at, const QMimeData& data,
                               Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction)
{
    QWindow* handle = window.windowHandle();
    DropOutcome outcome;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    outcome.entered = enter.isAccepted();
    if (!outcome.entered) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(handle, &leave);
        return outcome;
    }
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    outcome.dropped = drop.isAccepted();
    outcome.action = drop.dropAction();
    return outcome;
}

// What a file manager drags for files: their URLs, and the same as plain text, which a field
// would insert as it is.
inline std::unique_ptr<QMimeData> fileUrls(const QStringList& paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    QStringList texts;
    for (const QString& path : paths) {
        urls << QUrl::fromLocalFile(path);
        texts << urls.constLast().toString();
    }
    data->setUrls(urls);
    data->setText(texts.join(QLatin1Char('\n')));
    return data;
}

// The point of widget `at` (its own coordinates) in its window's coordinates.
inline QPoint inWindow(const QWidget* widget, QPoint at = QPoint(5, 5))
{
    return widget->mapTo(widget->window(), at);
}
