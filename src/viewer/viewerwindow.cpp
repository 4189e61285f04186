#include "viewer/viewerwindow.h"

#include "core/error.h"
#include "desktop/guard.h"
#include "viewer/scene.h"
#include "viewer/viewwidget.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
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

}  // namespace

ViewerWindow::ViewerWindow(QWidget* parent) : QMainWindow(parent)
{
    setWindowTitle(tr("Morvel Viewer"));
    auto* splitter = new QSplitter(Qt::Vertical, this);
    view_ = new ViewWidget(splitter);
    problems_ = new QListWidget(splitter);
    problems_->hide();
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    createActions();
    statusBar()->showMessage(tr("No file open"));
    connect(&watch_, &FileWatch::changed, this, [this] { guarded([&] { reload(); }); });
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
    QAction* reset = viewMenu->addAction(tr("&Reset view"), this, [this] { guarded([&] { view_->resetView(); }); });
    reset->setShortcut(Qt::Key_Home);
}

void ViewerWindow::openFile(const QString& fileName)
{
    // Absolute, so that a file dialog moving the current folder cannot change what is reloaded.
    fileName_ = QFileInfo(fileName).absoluteFilePath();
    setWindowTitle(tr("%1 - Morvel Viewer").arg(QFileInfo(fileName).fileName()));
    watch_.setFile(fileName);
    load(false);
}

void ViewerWindow::reload()
{
    if (!fileName_.isEmpty())
        load(true);
}

void ViewerWindow::load(bool keepCamera)
{
    const QString shown = QFileInfo(fileName_).fileName();
    std::shared_ptr<Scene> scene;
    try {
        scene = std::make_shared<Scene>(loadScene(fileName_));
        if (scene->faces.empty())
            throw Error("it holds no faces");
    } catch (const Error& e) {
        QString text = tr("Cannot read %1: %2").arg(shown, QString::fromStdString(e.what()));
        if (view_->scene())
            text += tr(" (showing the last good view)");
        statusBar()->showMessage(text);
        return;
    }

    problems_->clear();
    for (std::size_t i = 0; i < scene->problems.size() && i < MaxListedProblems; ++i) {
        const B3dProblem& p = scene->problems[i];
        problems_->addItem(tr("Line %1: %2").arg(p.line).arg(QString::fromStdString(p.message)));
    }
    if (scene->problems.size() > MaxListedProblems)
        problems_->addItem(tr("... and %1 more").arg(scene->problems.size() - MaxListedProblems));
    problems_->setVisible(!scene->problems.empty());

    QString text = tr("%1: %2").arg(shown, counted(scene->faces.size(), tr("face"), tr("faces")));
    if (!scene->problems.empty())
        text += tr(", %1 (listed below)").arg(counted(scene->problems.size(), tr("problem"), tr("problems")));
    if (keepCamera)
        text += tr(", reloaded %1").arg(QTime::currentTime().toString("HH:mm:ss"));
    statusBar()->showMessage(text);
    view_->setScene(std::move(scene), keepCamera && view_->scene());
}

}  // namespace morvel
