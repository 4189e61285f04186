#include "viewer/viewerwindow.h"

#include "core/error.h"
#include "desktop/filedrop.h"
#include "desktop/guard.h"
#include "desktop/programicon.h"
#include "desktop/responsivewait.h"
#include "formats/registry.h"
#include "pictures/metafile_process.h"
#include "viewer/animatedscene.h"
#include "viewer/scene.h"
#include "viewer/scenemerge.h"
#include "viewer/statepanel.h"
#include "viewer/viewwidget.h"

#include <QAction>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QLabel>
#include <QFutureWatcher>
#include <QHash>
#include <QCoreApplication>
#include <QPromise>
#include <QListWidget>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTime>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace morvel {

namespace {

// A file of thousands of bad lines (not an object at all) still lists quickly.
constexpr std::size_t MaxListedProblems = 1000;

QString counted(std::size_t n, const QString& one, const QString& many)
{
    return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// Several local files dragged together (the window's single-file drop takes one): they open
// together, as when named together on the command line. A train's folder (one holding a
// train.dat) dragged alone opens its train. Anything else passes on.
class SeveralFilesDrop final : public QObject {
public:
    SeveralFilesDrop(QWidget& window, std::function<void(const QStringList&)> onDrop)
        : QObject(&window), onDrop_(std::move(onDrop))
    {
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
            return false;
        auto* drop = static_cast<QDropEvent*>(event);
        if (drop->mimeData() == nullptr || drop->mimeData()->urls().isEmpty())
            return false;
        const QList<QUrl> urls = drop->mimeData()->urls();
        QStringList files;
        for (const QUrl& url : urls) {
            const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
            const bool trainFolder = urls.size() == 1 && !path.isEmpty() && QFileInfo(path).isDir() &&
                                     isAnimatedOrTrain(path);
            if (path.isEmpty() || (QFileInfo(path).isDir() && !trainFolder))
                return false;
            files << path;
        }
        if (files.size() == 1 && !QFileInfo(files.front()).isDir())
            return false;
        // Copy or link, never move: a move would let the source delete the files.
        if (drop->possibleActions() & Qt::CopyAction)
            drop->setDropAction(Qt::CopyAction);
        else if (drop->possibleActions() & Qt::LinkAction)
            drop->setDropAction(Qt::LinkAction);
        else
            return false;
        drop->accept();
        if (type == QEvent::Drop)
            onDrop_(files);
        return true;
    }

private:
    std::function<void(const QStringList&)> onDrop_;
};

// The first step of reading an object off the GUI thread, or what it threw.
struct ObjectRead {
    PendingScene pending;
    std::exception_ptr failure;
};

// Work off the GUI thread, each piece on a thread of its own started when it is needed (one per
// file being read and one per scene's pictures: a few, whatever the cores), or here on the GUI
// thread when the system refuses a thread, so that it is done either way. The threads are
// counted, so that a quitting program can wait a moment for them.
std::mutex asideMutex;
std::condition_variable asideDone;
int asideRunning = 0;

template <typename T>
QFuture<T> runAside(std::function<T()> work)
{
    auto promise = std::make_shared<QPromise<T>>();
    QFuture<T> future = promise->future();
    promise->start();
    const auto run = [promise, work = std::move(work)] {
        promise->addResult(work());
        promise->finish();
    };
    {
        const std::lock_guard lock(asideMutex);
        ++asideRunning;
    }
    const auto finished = [] {
        const std::lock_guard lock(asideMutex);
        --asideRunning;
        asideDone.notify_all();
    };
    try {
        std::thread([run, finished] {
            run();
            finished();
        }).detach();
    } catch (const std::system_error&) {
        run();
        finished();
    }
    return future;
}

// At quit: the pictures still being decoded are given up (their helpers killed), and the work
// still under way gets a moment to end before the program does.
void endWorkAside()
{
    picture::abandonHelpers();
    std::unique_lock lock(asideMutex);
    asideDone.wait_for(lock, std::chrono::seconds(2), [] { return asideRunning == 0; });
}

QStringList objectFileFilters()
{
    return {ViewerWindow::tr("%1 objects (%2)")
                .arg(QString::fromStdString(objectFormatNames(" and ")), QString::fromStdString(objectFilePatterns())),
            ViewerWindow::tr("Animated objects (*.animated)"),
            ViewerWindow::tr("Trains (train.dat extensions.cfg train.xml)"), ViewerWindow::tr("All files (*)")};
}

}  // namespace

struct ViewerWindow::Shown {
    QString fileName;  // absolute, so that a file dialog moving the current folder changes nothing
    FileWatch watch;
    std::shared_ptr<const Scene> scene;  // the last good model of the file; null when none
    QString error;                       // why the file could not be read just now; empty when it was
    QString reloadedAt;                  // when it was last reloaded; empty when not
    int generation = 0;                  // of the last load, so that late pictures of an older one are dropped
    std::unique_ptr<QFutureWatcher<std::shared_ptr<Scene>>> finishing;  // its pictures on their way
    bool stream = false;  // a pipe or a device: read off the GUI thread, and never watched
    std::unique_ptr<QFutureWatcher<ObjectRead>> reading;  // the read of such a file under way
};

// Objects being read from pipes and devices, by file name. A second load of a file whose read is
// still waiting takes that read's answer: a second reader would split the pipe's bytes with it.
struct ViewerWindow::Reads {
    QHash<QString, QFuture<ObjectRead>> waiting;
};

ViewerWindow::ViewerWindow(QWidget* parent)
    : QMainWindow(parent), openDialog_(FileDialogKind::Open, objectFileFilters()), reads_(std::make_unique<Reads>())
{
    static const bool endsWorkAtQuit = [] {
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { endWorkAside(); });
        return true;
    }();
    (void)endsWorkAtQuit;
    setWindowTitle(tr("Morvel Viewer"));
    setWindowIcon(programIcon());
    auto* splitter = new QSplitter(Qt::Vertical, this);
    view_ = new ViewWidget(splitter);
    problems_ = new QListWidget(splitter);
    problems_->hide();
    splitter->setStretchFactor(0, 4);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    panel_ = new StatePanel(this);
    addDockWidget(Qt::RightDockWidgetArea, panel_);
    panel_->hide();
    connect(panel_, &StatePanel::changed, this, [this](double elapsed) { guarded([&] { animate(elapsed); }); });
    connect(panel_, &StatePanel::wentToRest, this, [this] {
        guarded([&] {
            if (animator_) {
                animator_->reset(panel_->state());
                view_->sceneMoved();
            }
        });
    });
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
    acceptFileDrops(*this, [this](const QString& fileName) {
        guarded([&] {
            openDialog_.Confirm(fileName);
            openFile(fileName);
            view_->setFocus(Qt::OtherFocusReason);
        });
    });
    new SeveralFilesDrop(*this, [this](const QStringList& fileNames) { guarded([&] { openFiles(fileNames); }); });
}

ViewerWindow::~ViewerWindow() = default;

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
    nightAction_ = viewMenu->addAction(tr("&Night"));
    nightAction_->setCheckable(true);
    nightAction_->setShortcut(Qt::Key_N);
    connect(nightAction_, &QAction::toggled, this, [this](bool on) { guarded([&] { view_->setNight(on); }); });
    QAction* stateAction = panel_->toggleViewAction();
    stateAction->setText(tr("&Train and route state"));
    stateAction->setShortcut(Qt::Key_T);
    viewMenu->addAction(stateAction);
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

void ViewerWindow::openFile(const QString& fileName) { openFiles({fileName}); }

void ViewerWindow::openFiles(const QStringList& fileNames)
{
    shown_.clear();
    animator_.reset();
    // What is opened is first shown at rest.
    panel_->resetToRest();
    QStringList titles;
    for (const QString& name : fileNames) {
        const QString absolute = QFileInfo(name).absoluteFilePath();
        if (std::any_of(shown_.begin(), shown_.end(), [&](const auto& s) { return s->fileName == absolute; }))
            continue;
        auto shown = std::make_unique<Shown>();
        shown->fileName = absolute;
        Shown* raw = shown.get();
        connect(&shown->watch, &FileWatch::changed, this, [this, raw] { guarded([&] { load(*raw, true); }); });
        shown_.push_back(std::move(shown));
        titles << QFileInfo(absolute).fileName();
    }
    setWindowTitle(titles.isEmpty() ? tr("Morvel Viewer") : tr("%1 - Morvel Viewer").arg(titles.join(", ")));
    for (const auto& shown : shown_) {
        // A pipe or a device changes only while it is being read: watching it would read it again
        // after every read, waiting for a writer that has gone.
        if (!mayKeepWaiting(shown->fileName.toStdString()))
            shown->watch.setFile(shown->fileName);
        load(*shown, false);
    }
    if (shown_.empty())
        showScene(false);
}

void ViewerWindow::reload()
{
    for (const auto& shown : shown_)
        load(*shown, true);
}

QString ViewerWindow::fileName() const { return shown_.empty() ? QString() : shown_.front()->fileName; }

QStringList ViewerWindow::fileNames() const
{
    QStringList names;
    for (const auto& shown : shown_)
        names << shown->fileName;
    return names;
}

bool ViewerWindow::picturesPending() const
{
    return std::any_of(shown_.begin(), shown_.end(), [](const auto& s) { return s->finishing != nullptr; });
}

bool ViewerWindow::readsPending() const
{
    return std::any_of(shown_.begin(), shown_.end(), [](const auto& s) { return s->reading != nullptr; });
}

const FileWatch& ViewerWindow::watch() const { return shown_.empty() ? noWatch_ : shown_.front()->watch; }

void ViewerWindow::showProblems(const Scene* shown)
{
    problems_->clear();
    std::size_t count = 0;
    if (shown) {
        for (const ObjectProblem& p : shown->problems) {
            if (count++ < MaxListedProblems)
                problems_->addItem(tr("Line %1: %2").arg(p.line).arg(QString::fromStdString(p.message)));
        }
        for (const NamedProblem& p : shown->namedProblems) {
            if (count++ < MaxListedProblems)
                problems_->addItem(tr("%1, line %2: %3")
                                       .arg(p.file)
                                       .arg(p.problem.line)
                                       .arg(QString::fromStdString(p.problem.message)));
        }
    }
    if (count > MaxListedProblems)
        problems_->addItem(tr("... and %1 more").arg(count - MaxListedProblems));
    problems_->setVisible(count > 0);
}

QString ViewerWindow::composeStatus() const
{
    QStringList names;
    std::size_t faces = 0;
    std::size_t problems = 0;
    QString reloadedAt;
    for (const auto& shown : shown_) {
        const QString name = QFileInfo(shown->fileName).fileName();
        if (shown->reading)
            return tr("Reading %1...").arg(name);
        if (!shown->error.isEmpty()) {
            QString text = tr("Cannot read %1: %2").arg(name, shown->error);
            if (shown->scene)
                text += tr(" (showing the last good view)");
            return text;
        }
        names << name;
        faces += shown->scene ? shown->scene->faces.size() : 0;
        problems += shown->scene ? shown->scene->problems.size() + shown->scene->namedProblems.size() : 0;
        reloadedAt = std::max(reloadedAt, shown->reloadedAt);
    }
    if (names.isEmpty())
        return tr("No file open");
    QString text = tr("%1: %2").arg(names.join(", "), counted(faces, tr("face"), tr("faces")));
    if (problems > 0)
        text += tr(", %1 (listed below)").arg(counted(problems, tr("problem"), tr("problems")));
    if (!reloadedAt.isEmpty())
        text += tr(", reloaded %1").arg(reloadedAt);
    return text;
}

// The models of every file shown, in one scene.
void ViewerWindow::showScene(bool keepCamera)
{
    std::vector<NamedScene> scenes;
    QStringList names;
    for (const auto& shown : shown_) {
        names << QFileInfo(shown->fileName).fileName();
        scenes.push_back({names.back(), shown->scene});
    }
    std::shared_ptr<const Scene> combined = mergeScenes(scenes);
    // What moves gets a scene of its own to move, started as the panel stands.
    animator_.reset();
    if (combined && !combined->instances.empty()) {
        auto moving = std::make_shared<Scene>(*combined);
        animator_ = std::make_unique<SceneAnimator>(moving);
        animator_->update(panel_->state(), 0);
        combined = std::move(moving);
        if (!keepCamera)
            panel_->show();
    }
    panel_->setCars(combined ? QStringList(combined->cars.begin(), combined->cars.end()) : QStringList());
    showProblems(combined.get());
    showStatus(composeStatus());
    const auto failedOrWaiting = std::find_if(shown_.begin(), shown_.end(),
                                              [](const auto& s) { return !s->error.isEmpty() || s->reading; });
    if (!combined && failedOrWaiting != shown_.end())
        view_->setPlaceholder(composeStatus());
    else if (!names.isEmpty())
        view_->setPlaceholder(names.size() == 1 ? tr("%1 holds no faces").arg(names.front())
                                                : tr("%1 hold no faces").arg(names.join(", ")));
    view_->setScene(std::move(combined), keepCamera);
}

void ViewerWindow::load(Shown& shown, bool keepCamera)
{
    ++shown.generation;
    shown.finishing.reset();
    shown.reading.reset();
    shown.stream = mayKeepWaiting(shown.fileName.toStdString());
    // Every file is read off the GUI thread: a large object, or one naming many pictures in a
    // large folder, takes its time, and the window stays live meanwhile.
    readAside(shown, keepCamera);
}

// The object is read on a thread of its own while the window goes on, and shown when it comes. A
// pipe or a device may give its content slowly or not at all until the file layer's deadline; a
// second load of one whose read is still waiting takes that read's answer. A file is read anew.
void ViewerWindow::readAside(Shown& shown, bool keepCamera)
{
    QFuture<ObjectRead>& read = reads_->waiting[shown.fileName];
    if (read.isFinished() || !shown.stream) {  // a new entry too: an empty future counts as finished
        const std::shared_ptr<PictureCache> cache = cache_;
        read = runAside<ObjectRead>([fileName = shown.fileName, cache] {
            ObjectRead result;
            try {
                result.pending = isAnimatedOrTrain(fileName) ? startAnimatedScene(fileName, *cache)
                                                             : startScene(fileName, *cache);
            } catch (...) {
                // Nothing may leave a worker thread; the window hears of it as of a read of its own.
                result.failure = std::current_exception();
            }
            return result;
        });
    }
    const int generation = shown.generation;
    shown.reading = std::make_unique<QFutureWatcher<ObjectRead>>();
    auto* watcher = shown.reading.get();
    connect(watcher, &QFutureWatcherBase::finished, this, [this, &shown, generation, keepCamera, watcher] {
        guarded([&] {
            if (generation != shown.generation)
                return;
            const ObjectRead read = watcher->result();
            // Called from the watcher's own signal: it goes once the signal is done.
            shown.reading.release()->deleteLater();
            if (const auto done = reads_->waiting.constFind(shown.fileName);
                done != reads_->waiting.cend() && done->isFinished())
                reads_->waiting.erase(done);
            try {
                if (read.failure)
                    std::rethrow_exception(read.failure);
            } catch (const Error& e) {
                showUnreadable(shown, keepCamera, e);
                return;
            }
            showRead(shown, keepCamera, read.pending);
        });
    });
    watcher->setFuture(read);
    showScene(keepCamera);
}

void ViewerWindow::showUnreadable(Shown& shown, bool keepCamera, const Error& error)
{
    shown.error = QString::fromStdString(error.what());
    if (!keepCamera || !shown.scene) {
        // Nothing of this file to show; a file caught between versions keeps its last good
        // view, and the watch on its pictures.
        shown.scene.reset();
    }
    showScene(keepCamera);
}

void ViewerWindow::showRead(Shown& shown, bool keepCamera, const PendingScene& pending)
{
    shown.error.clear();
    shown.reloadedAt = keepCamera ? QTime::currentTime().toString("HH:mm:ss") : QString();
    shown.scene = pending.scene;
    QStringList watched;
    if (!shown.stream && !QFileInfo(shown.fileName).isDir())
        watched << shown.fileName;
    for (const QString& named : pending.scene->namedFiles)
        if (!watched.contains(named))
            watched << named;
    for (const QString& picture : pending.scene->texturePaths)
        watched << picture;
    // Pictures not found are looked for again when they appear, relative to the object's folder.
    std::vector<FileWatch::Awaited> awaited;
    const QString folder = QFileInfo(shown.fileName).absolutePath();
    for (const std::string& name : pending.scene->missingPictures)
        awaited.push_back({folder, name});
    shown.watch.setFiles(watched, awaited);

    if (!pending.complete) {
        const int generation = shown.generation;
        shown.finishing = std::make_unique<QFutureWatcher<std::shared_ptr<Scene>>>();
        auto* watcher = shown.finishing.get();
        connect(watcher, &QFutureWatcherBase::finished, this, [this, &shown, generation, watcher] {
            guarded([&] { picturesArrived(shown, generation, watcher->result()); });
        });
        const std::shared_ptr<PictureCache> cache = cache_;
        watcher->setFuture(runAside<std::shared_ptr<Scene>>([pending, cache]() -> std::shared_ptr<Scene> {
            try {
                return finishScene(pending, *cache);
            } catch (const std::exception& e) {
                // Nothing may leave a worker thread: the faces stay untextured, and say why.
                auto scene = std::make_shared<Scene>(*pending.scene);
                scene->problems.push_back({0, std::string("The pictures could not be loaded: ") + e.what()});
                return scene;
            }
        }));
    }
    showScene(keepCamera);
}

void ViewerWindow::animate(double elapsed)
{
    if (!animator_)
        return;
    animator_->update(panel_->state(), elapsed);
    view_->sceneMoved();
}

void ViewerWindow::picturesArrived(Shown& shown, int generation, std::shared_ptr<Scene> scene)
{
    if (generation != shown.generation)
        return;
    // Called from the watcher's own signal: it goes once the signal is done.
    shown.finishing.release()->deleteLater();
    if (scene)
        shown.scene = std::move(scene);
    showScene(true);
}

}  // namespace morvel
