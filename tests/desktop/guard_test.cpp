// The failure display: whatever leaves a guarded handler ends in the error box and the program
// goes on; the application object shows what escapes an event that has no guard of its own.

#include "support/recordinghost.h"

#include "core/error.h"
#include "desktop/guard.h"
#include "desktop/guardedapplication.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#if defined(__SANITIZE_ADDRESS__)
#define MORVEL_HAS_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
#define MORVEL_HAS_LSAN 1
#endif
#endif
#ifndef MORVEL_HAS_LSAN
#define MORVEL_HAS_LSAN 0
#endif
#if MORVEL_HAS_LSAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

TEST(Guard, ShowsWhatLeavesTheHandlerInTheErrorBox)
{
    struct Case {
        const char* what;
        std::function<void()> handler;
        const char* shown;
    };
    const Case cases[] = {
        {"an error of the program", [] { throw morvel::Error("File not found"); }, "File not found."},
        {"a message ending in a bracket", [] { throw morvel::Error("Unknown picture file extension (.jpg)"); },
         "Unknown picture file extension (.jpg)"},
        {"another standard exception", [] { throw std::length_error("vector too long"); }, "vector too long."},
        {"something that is no exception", [] { throw 42; }, "Unknown error."},
        {"a text thrown as it is", [] { throw "bare text"; }, "Unknown error."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingHost host;
        bool after = false;
        EXPECT_FALSE(morvel::guarded([&] {
            c.handler();
            after = true;
        }));
        EXPECT_FALSE(after);
        EXPECT_EQ(host.errors, QStringList{QString::fromUtf8(c.shown)});
    }
}

TEST(Guard, AHandlerThatSucceedsShowsNothing)
{
    RecordingHost host;
    int runs = 0;
    EXPECT_TRUE(morvel::guarded([&] { ++runs; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(host.errors.isEmpty());
}

TEST(Guard, LetsTheMouseGoBeforeTheBox)
{
    QWidget widget;
    widget.resize(50, 50);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
    widget.grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), &widget);

    RecordingHost host;
    QWidget* grabberWhileShown = &widget;
    host.whileShowing = [&] { grabberWhileShown = QWidget::mouseGrabber(); };
    morvel::guarded([] { throw morvel::Error("Stream read error"); });
    EXPECT_EQ(grabberWhileShown, nullptr);
    EXPECT_EQ(host.errors, QStringList{QStringLiteral("Stream read error.")});
}

// An object whose event handler throws, as a handler without a guard would.
class Throwing : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User)
            throw morvel::Error("Range check error");
        return QObject::event(event);
    }
};

class ThrowingWidget : public QWidget {
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        ++presses;
        throw std::runtime_error("pressed");
    }
};

TEST(ApplicationBackstop, RunsTheseTests)
{
    // The tests below need the programs' own application object.
    EXPECT_NE(qobject_cast<morvel::GuardedApplication*>(QCoreApplication::instance()), nullptr);
}

TEST(ApplicationBackstop, AnExceptionEscapingAPostedEventIsShownAndTheLoopGoesOn)
{
    RecordingHost host;
    Throwing failing;
    QObject other;
    bool laterEventDelivered = false;
    QObject::connect(&other, &QObject::objectNameChanged, [&] { laterEventDelivered = true; });
    QCoreApplication::postEvent(&failing, new QEvent(QEvent::User));
    QMetaObject::invokeMethod(&other, [&] { other.setObjectName(QStringLiteral("later")); }, Qt::QueuedConnection);

    QCoreApplication::processEvents();

    EXPECT_EQ(host.errors, QStringList{QStringLiteral("Range check error.")});
    EXPECT_TRUE(laterEventDelivered);
}

// Allocations made while one of these lives are not reported as leaks by LeakSanitizer.
struct LeaksNotCounted {
#if MORVEL_HAS_LSAN
    LeaksNotCounted() { __lsan_disable(); }
    ~LeaksNotCounted() { __lsan_enable(); }
#endif
};

TEST(ApplicationBackstop, AnExceptionEscapingAWidgetsHandlerIsShownEveryTime)
{
    RecordingHost host;
    ThrowingWidget widget;
    widget.resize(40, 40);
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

    {
        // Unwinding through Qt's mouse delivery skips its clean-up of the event's point data;
        // that is what the backstop is for, and the few bytes are not this program's to free.
        LeaksNotCounted qtsOwnState;
        QTest::mouseClick(&widget, Qt::LeftButton);
        QTest::mouseClick(&widget, Qt::LeftButton);
    }

    EXPECT_EQ(widget.presses, 2);
    EXPECT_EQ(host.errors, QStringList({QStringLiteral("pressed."), QStringLiteral("pressed.")}));
    // The event that failed counts as not handled.
    Throwing failing;
    QEvent user(QEvent::User);
    EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &user));
}

}  // namespace
