#pragma once
// The viewer's main window: the 3D area, the list of problems the reader met, the status line,
// and the watch that reloads the object whenever its file or one of its pictures changes. An
// object file dropped on the window opens as File > Open would open it.
//
// What it shows is always the truth: the title names the file whose model is shown, and the
// problem list is shown whenever that model has problems, also when it has no faces.

#include "desktop/dialogs.h"
#include "viewer/filewatch.h"

#include <QMainWindow>
#include <QString>

class QAction;
class QLabel;
class QListWidget;
class QMenu;

namespace morvel {

struct Scene;
class ViewWidget;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);

    // Shows fileName, framed afresh, and watches it and its pictures from now on. A file that
    // cannot be read leaves the view empty and says why.
    void openFile(const QString& fileName);
    // Reads the watched file again keeping the camera. A file that cannot be read at all (gone,
    // or being replaced) leaves the last good view of it and says why in the status bar.
    void reload();

    const QString& fileName() const { return fileName_; }
    ViewWidget* view() const { return view_; }
    QListWidget* problemList() const { return problems_; }
    QAction* openAction() const { return openAction_; }
    QAction* backFacesAction() const { return backFacesAction_; }
    QAction* walkAction() const { return walkAction_; }
    // What the status line says about the file shown. A menu's hints cover it only while the
    // mouse is on them.
    QString statusText() const;
    const FileWatch& watch() const { return watch_; }

private:
    void createActions();
    void createNavigationActions(QMenu* menu);
    void showStatus(const QString& text);
    void load(bool keepCamera);
    void showProblems(const Scene* scene);

    ViewWidget* view_ = nullptr;
    QListWidget* problems_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* backFacesAction_ = nullptr;
    QAction* walkAction_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* walkHint_ = nullptr;
    FileWatch watch_;
    FileDialog openDialog_{FileDialogKind::Open};
    QString fileName_;
};

}  // namespace morvel
