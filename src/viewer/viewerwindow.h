#pragma once
// The viewer's main window: the 3D area, the list of problems the reader met, the status bar,
// and the watch that reloads an object whenever its file or one of its pictures changes. An
// object file dropped on the window opens as File > Open would open it. Several objects opened
// together are shown in one scene, each reloading on its own.
//
// What it shows is always the truth: the title names the files whose models are shown, and the
// problem list is shown whenever those models have problems, also when they have no faces.
// Pictures are decoded and prepared off the GUI thread; until they arrive their faces are drawn
// untextured. An object file that is a pipe or a device is read off the GUI thread too, since it
// may keep the read waiting until the file layer's deadline: the window goes on meanwhile.
//
// An animated object, or a train (its folder, train.dat, extensions.cfg or train.xml), is shown
// at rest first; the state panel's clock and values then move it, every animated face placed
// again at each change.

#include "desktop/dialogs.h"
#include "viewer/filewatch.h"
#include "viewer/scene.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAction;
class QLabel;
class QListWidget;
class QMenu;

namespace morvel {

struct Scene;
class SceneAnimator;
class StatePanel;
class ViewWidget;
class Error;

class ViewerWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override;

    // Shows fileName, framed afresh, and watches it and its pictures from now on. A file that
    // cannot be read leaves the view empty and says why.
    void openFile(const QString& fileName);
    // Shows these files together in one scene, framed afresh; each is watched and reloaded on
    // its own.
    void openFiles(const QStringList& fileNames);
    // Reads every watched file again keeping the camera. A file that cannot be read at all
    // (gone, or being replaced) leaves the last good view of it and says why in the status bar.
    void reload();

    // The first file shown; empty when none.
    QString fileName() const;
    QStringList fileNames() const;
    // Some pictures are still being decoded; their faces are drawn untextured until they come.
    bool picturesPending() const;
    // Some file is still being read (every file is read off the GUI thread); what it holds is
    // shown when it comes.
    bool readsPending() const;
    QAction* nightAction() const { return nightAction_; }
    const PictureCache& pictureCache() const { return *cache_; }
    ViewWidget* view() const { return view_; }
    QListWidget* problemList() const { return problems_; }
    QAction* openAction() const { return openAction_; }
    QAction* backFacesAction() const { return backFacesAction_; }
    QAction* walkAction() const { return walkAction_; }
    StatePanel* statePanel() const { return panel_; }
    // What moves the animated objects shown; null when nothing shown moves.
    const SceneAnimator* animator() const { return animator_.get(); }
    // What the status line says about the file shown. A menu's hints cover it only while the
    // mouse is on them.
    QString statusText() const;
    // The watch of the first file shown.
    const FileWatch& watch() const;

private:
    struct Shown;
    struct Reads;
    void createActions();
    void createNavigationActions(QMenu* menu);
    void showStatus(const QString& text);
    void load(Shown& shown, bool keepCamera);
    void readAside(Shown& shown, bool keepCamera);
    void showRead(Shown& shown, bool keepCamera, const PendingScene& pending);
    void showUnreadable(Shown& shown, bool keepCamera, const Error& error);
    void picturesArrived(Shown& shown, int generation, std::shared_ptr<Scene> scene);
    void showScene(bool keepCamera);
    // The problems of the scene shown, each file's under its name when several are shown.
    void showProblems(const Scene* shown);
    QString composeStatus() const;
    void animate(double elapsed);

    ViewWidget* view_ = nullptr;
    QListWidget* problems_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* backFacesAction_ = nullptr;
    QAction* walkAction_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* walkHint_ = nullptr;
    StatePanel* panel_ = nullptr;
    std::unique_ptr<SceneAnimator> animator_;
    QAction* nightAction_ = nullptr;
    FileDialog openDialog_{FileDialogKind::Open};
    std::shared_ptr<PictureCache> cache_ = std::make_shared<PictureCache>();
    std::unique_ptr<Reads> reads_;
    std::vector<std::unique_ptr<Shown>> shown_;
    FileWatch noWatch_;
};

}  // namespace morvel
