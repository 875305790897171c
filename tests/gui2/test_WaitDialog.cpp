// The wait dialog: closes with its thread, not with the user.
#include "DialogTestSupport.h"
#include "WaitDialog.h"

#include <QApplication>
#include <QKeyEvent>
#include <QThread>

#include <atomic>
#include <memory>

using namespace Vorlen::Shared::Gui2;
using namespace DialogTest;

namespace {
// Adds nothing to QmlDialogTest; it only gives the tests below a shared fixture name.
class WaitDialogTest : public QmlDialogTest {};
} // namespace

TEST_F(WaitDialogTest, ThreadThatEndsAtOnceClosesTheDialogAndTheCursorIsBack)
{
    // The thread body is empty, so it finishes as soon as it starts, possibly before the dialog's
    // modal loop runs.
    std::unique_ptr<QThread> thread(QThread::create([] {}));
    WaitDialog dialog(QStringLiteral("Revuvidov Avuzu"), QStringLiteral("Идёт проверка…"), thread.get());
    ASSERT_NE(dialog.rootObject(), nullptr);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Revuvidov Avuzu"));
    EXPECT_EQ(dialog.rootObject()->property("messageText").toString(), QStringLiteral("Идёт проверка…"));

    // The thread is started by exec(); it may well end before the modal loop runs.
    EXPECT_EQ(execWith(dialog, [] {}), 0);
    // Waiting up to 5 seconds bounds the test: if the thread is still running after that, wait()
    // returns false and the test fails instead of hanging.
    EXPECT_TRUE(thread->wait(5000));
    EXPECT_TRUE(thread->isFinished());
    // After the thread has ended, the dialog must no longer show the wait cursor.
    EXPECT_EQ(dialog.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(WaitDialogTest, EscapeDoesNotEndTheDialogWhileTheThreadRuns)
{
    // The worker spins in 5 ms sleeps until this flag is set. This keeps the thread running during
    // every check in the callback.
    std::atomic<bool> release{false};
    std::unique_ptr<QThread> thread(QThread::create([&release] {
        while (!release)
            QThread::msleep(5);
    }));
    WaitDialog dialog(QStringLiteral("Revuvidov Avuzu"), QStringLiteral("…"), thread.get());
    Qt::CursorShape during = Qt::ArrowCursor;
    bool visibleAfterEscape = false;
    const int result = execWith(dialog, [&] {
        during = dialog.cursor().shape();
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key press synchronously, so the isVisible() read on the next line
        // already reflects how Escape was handled.
        QApplication::sendEvent(&dialog, &escape);
        visibleAfterEscape = dialog.isVisible();
        // The flag is set only after the checks. Ending the thread is then the only thing that can
        // close the dialog, and the test expects exec to return 0.
        release = true;
    });
    EXPECT_TRUE(thread->wait(5000));
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(visibleAfterEscape);
    EXPECT_EQ(during, Qt::WaitCursor);
}
