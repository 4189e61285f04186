#pragma once
// The viewer's main window: the 3D area, the list of problems the reader met, the status bar,
// and the watch that reloads the file whenever it changes.

#include "desktop/dialogs.h"
#include "viewer/filewatch.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QListWidget;

namespace morvel {

class ViewWidget;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);

    // Shows fileName, framed afresh, and watches it from now on.
    void openFile(const QString& fileName);
    // Reads the watched file again keeping the camera; a file that cannot be read leaves the
    // view as it was and says why in the status bar.
    void reload();

    const QString& fileName() const { return fileName_; }
    ViewWidget* view() const { return view_; }
    QListWidget* problemList() const { return problems_; }
    QAction* openAction() const { return openAction_; }
    QAction* backFacesAction() const { return backFacesAction_; }

private:
    void createActions();
    void load(bool keepCamera);

    ViewWidget* view_ = nullptr;
    QListWidget* problems_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* backFacesAction_ = nullptr;
    FileWatch watch_;
    FileDialog openDialog_{FileDialogKind::Open};
    QString fileName_;
};

}  // namespace morvel
