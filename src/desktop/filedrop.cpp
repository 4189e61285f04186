#include "desktop/filedrop.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include <optional>
#include <utility>

namespace morvel {

namespace {

// The one local file a drag carries, if that is all it carries.
std::optional<QString> droppedFile(const QMimeData* data)
{
    const QList<QUrl> urls = data->urls();
    if (urls.size() != 1 || !urls.constFirst().isLocalFile())
        return std::nullopt;
    const QString path = urls.constFirst().toLocalFile();
    if (path.isEmpty() || QFileInfo(path).isDir())
        return std::nullopt;
    return path;
}

// Copy when the source allows it, else link; a move would let the source delete its file.
std::optional<Qt::DropAction> harmlessAction(const QDropEvent* event)
{
    if (event->possibleActions() & Qt::CopyAction)
        return Qt::CopyAction;
    if (event->possibleActions() & Qt::LinkAction)
        return Qt::LinkAction;
    return std::nullopt;
}

// Watches the window and every control of it that takes drops of its own (the fields).
class FileDropFilter final : public QObject {
public:
    FileDropFilter(QWidget& window, std::function<void(const QString&)> onDrop)
        : QObject(&window), onDrop_(std::move(onDrop))
    {
        window.setAcceptDrops(true);
        window.installEventFilter(this);
        for (QWidget* child : window.findChildren<QWidget*>())
            if (child->acceptDrops())
                child->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() == nullptr || !drop->mimeData()->hasUrls())
            return false;  // plain text and the like: the control handles it as ever
        // Anything naming files or addresses is the window's, and is taken only as one file.
        const std::optional<QString> file = droppedFile(drop->mimeData());
        const std::optional<Qt::DropAction> action = harmlessAction(drop);
        if (!file || !action) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(*action);
        drop->accept();
        if (type == QEvent::Drop)
            onDrop_(*file);
        return true;
    }

private:
    std::function<void(const QString&)> onDrop_;
};

}  // namespace

void acceptFileDrops(QWidget& window, std::function<void(const QString& fileName)> onDrop)
{
    new FileDropFilter(window, std::move(onDrop));
}

}  // namespace morvel
