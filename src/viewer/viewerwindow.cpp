#include "viewer/viewerwindow.h"

#include "core/error.h"
#include "desktop/filedrop.h"
#include "desktop/guard.h"
#include "desktop/programicon.h"
#include "viewer/scene.h"
#include "viewer/viewwidget.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>

#include <memory>

namespace morvel {

namespace {

// A file of thousands of bad lines (not an object at all) still lists quickly.
constexpr std::size_t MaxListedProblems = 1000;

QString counted(std::size_t n, const QString& one, const QString& many)
{
    return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

QStringList objectFileFilters()
{
    return {ViewerWindow::tr("B3D and CSV objects (*.b3d *.csv)"), ViewerWindow::tr("All files (*)")};
}

}  // namespace

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent), openDialog_(FileDialogKind::Open, objectFileFilters())
{
    setWindowTitle(tr("Morvel Viewer"));
    setWindowIcon(programIcon());
    auto* splitter = new QSplitter(Qt::Vertical, this);
    view_ = new ViewWidget(splitter);
    problems_ = new QListWidget(splitter);
    problems_->hide();
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    createActions();
    // A widget, not a message: menus clear the status bar's message when their hints go.
    status_ = new QLabel(this);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);  // a long path must not widen the window
    statusBar()->addWidget(status_, 1);
    walkHint_ = new QLabel(walkAction_->statusTip(), this);
    walkHint_->hide();
    statusBar()->addPermanentWidget(walkHint_);
    showStatus(tr("No file open"));
    // The keys work from the start, before anyone clicks into the view.
    view_->setFocus();
    connect(&watch_, &FileWatch::changed, this, [this] { guarded([&] { reload(); }); });
    acceptFileDrops(*this, [this](const QString& fileName) {
        guarded([&] {
            openDialog_.Confirm(fileName);
            openFile(fileName);
            view_->setFocus(Qt::OtherFocusReason);
        });
    });
}

void ViewerWindow::createActions()
{
    QMenu* file = menuBar()->addMenu(tr("&File"));
    openAction_ = file->addAction(tr("&Open..."), this, [this] {
        guarded([&] {
            if (openDialog_.Execute(this))
                openFile(openDialog_.FileName());
        });
    });
    openAction_->setShortcut(QKeySequence::Open);
    file->addSeparator();
    QAction* exit = file->addAction(tr("E&xit"), this, [this] { guarded([&] { close(); }); });
    exit->setShortcut(QKeySequence::Quit);

    QMenu* viewMenu = menuBar()->addMenu(tr("&View"));
    backFacesAction_ = viewMenu->addAction(tr("Show &back faces"));
    backFacesAction_->setCheckable(true);
    backFacesAction_->setShortcut(Qt::Key_B);
    connect(backFacesAction_, &QAction::toggled, this,
            [this](bool on) { guarded([&] { view_->setShowBackFaces(on); }); });
    createNavigationActions(viewMenu);
}

void ViewerWindow::createNavigationActions(QMenu* menu)
{
    menu->addSeparator();
    QAction* reset = menu->addAction(tr("&Reset view"), this, [this] { guarded([&] { view_->resetView(); }); });
    reset->setShortcut(Qt::Key_Home);
    reset->setStatusTip(tr("Frame the whole object again from the front, left and above"));
    walkAction_ = menu->addAction(tr("&Walk"));
    walkAction_->setCheckable(true);
    walkAction_->setShortcut(Qt::Key_F);
    walkAction_->setStatusTip(tr("W A S D: move, Q E: down, up, Shift: faster, drag: look around, Esc: stop walking"));
    connect(walkAction_, &QAction::toggled, this, [this](bool on) { guarded([&] { view_->setWalking(on); }); });
    connect(view_, &ViewWidget::walkingChanged, this, [this](bool on) {
        guarded([&] {
            walkAction_->setChecked(on);
            walkHint_->setVisible(on);
        });
    });
}

QString ViewerWindow::statusText() const { return status_->text(); }

void ViewerWindow::showStatus(const QString& text)
{
    status_->setText(text);
    status_->setToolTip(text);  // the whole of it where the line is too short
}

void ViewerWindow::openFile(const QString& fileName)
{
    // Absolute, so that a file dialog moving the current folder cannot change what is reloaded.
    fileName_ = QFileInfo(fileName).absoluteFilePath();
    setWindowTitle(tr("%1 - Morvel Viewer").arg(QFileInfo(fileName_).fileName()));
    watch_.setFile(fileName_);
    load(false);
}

void ViewerWindow::reload()
{
    if (!fileName_.isEmpty())
        load(true);
}

void ViewerWindow::showProblems(const Scene* scene)
{
    problems_->clear();
    const std::size_t count = scene ? scene->problems.size() : 0;
    for (std::size_t i = 0; i < count && i < MaxListedProblems; ++i) {
        const ObjectProblem& p = scene->problems[i];
        problems_->addItem(tr("Line %1: %2").arg(p.line).arg(QString::fromStdString(p.message)));
    }
    if (count > MaxListedProblems)
        problems_->addItem(tr("... and %1 more").arg(count - MaxListedProblems));
    problems_->setVisible(count > 0);
}

void ViewerWindow::load(bool keepCamera)
{
    const QString shown = QFileInfo(fileName_).fileName();
    std::shared_ptr<Scene> scene;
    try {
        scene = std::make_shared<Scene>(loadScene(fileName_));
    } catch (const Error& e) {
        QString text = tr("Cannot read %1: %2").arg(shown, QString::fromStdString(e.what()));
        if (keepCamera && view_->scene()) {
            // The same file, caught between versions: its last good view stays, and so does
            // the watch on its pictures.
            text += tr(" (showing the last good view)");
        } else {
            view_->setScene(nullptr, false);
            view_->setPlaceholder(text);
            showProblems(nullptr);
        }
        showStatus(text);
        return;
    }

    showProblems(scene.get());
    QString text = tr("%1: %2").arg(shown, counted(scene->faces.size(), tr("face"), tr("faces")));
    if (!scene->problems.empty())
        text += tr(", %1 (listed below)").arg(counted(scene->problems.size(), tr("problem"), tr("problems")));
    if (keepCamera)
        text += tr(", reloaded %1").arg(QTime::currentTime().toString("HH:mm:ss"));
    showStatus(text);

    QStringList watched{fileName_};
    for (const QString& picture : scene->texturePaths)
        watched << picture;
    watch_.setFiles(watched);
    view_->setPlaceholder(tr("%1 holds no faces").arg(shown));
    view_->setScene(std::move(scene), keepCamera);
}

}  // namespace morvel
