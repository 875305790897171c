// Where dialogs open under a real window manager: an X server (Xvfb) with openbox, the
// geometry read back from the server with xwininfo. Skipped when those programs are missing.
#include "DialogTestSupport.h"
#include "MsgBox.h"
#include "VorlenAgentDialog.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace Vorlen::Shared::Gui2;

namespace {

std::string g_skipReason;

pid_t spawn(const std::vector<std::string> &argv)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    return pid;
}

// Starts Xvfb on a free display and returns its number, -1 on failure.
int startXvfb(pid_t &pid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
    close(fds[1]);
    char buffer[16] = {};
    const ssize_t n = pid > 0 ? read(fds[0], buffer, sizeof buffer - 1) : -1;
    close(fds[0]);
    return n > 0 ? std::atoi(buffer) : -1;
}

// The window's place on the X screen as the server sees it.
QRect serverGeometry(const QWidget &window)
{
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window.winId())});
    xwininfo.waitForFinished(5000);
    const QString out = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    auto value = [&](const char *label) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(out).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

QRect settledGeometry(QWidget &window)
{
    QRect server;
    for (int i = 0; i < 40 && (server = serverGeometry(window)) != window.geometry(); ++i)
        QTest::qWait(50);
    EXPECT_EQ(server, window.geometry());
    return server;
}

// Shows the dialog and waits until the window manager has mapped and placed it and the
// dialog has put itself where it belongs, as by the time a person acts on it.
QRect showAndRead(BaseDialog &window)
{
    QSignalSpy settled(&window, &BaseDialog::placementSettled);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 5000));
    EXPECT_TRUE(settled.wait(5000));
    return settledGeometry(window);
}

std::string describe(const QRect &r)
{
    return QStringLiteral("%1x%2%3%4%5%6").arg(r.width()).arg(r.height()).arg(r.x() < 0 ? "" : "+").arg(r.x())
        .arg(r.y() < 0 ? "" : "+").arg(r.y()).toStdString();
}

void expectCentredOver(const QRect &window, const QRect &anchor)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const std::string where = describe(window) + " over " + describe(anchor);
    EXPECT_TRUE(screen.contains(window)) << where;
    EXPECT_NEAR(window.center().x(), anchor.center().x(), 4) << where;
    EXPECT_NEAR(window.center().y(), anchor.center().y(), 4) << where;
}

class DialogPlacementTest : public DialogTest::QmlDialogTest {
protected:
    void SetUp() override
    {
        if (!g_skipReason.empty())
            GTEST_SKIP() << g_skipReason;
        QmlDialogTest::SetUp();
    }
    QWidget hiddenMainWindow_; // the agent's main window, never shown
};

TEST_F(DialogPlacementTest, ManagerOnTheScreenOperationOverManagerBoxOverOperation)
{
    VorlenAgentDialog manager(&hiddenMainWindow_);
    const QRect managerRect = showAndRead(manager);
    expectCentredOver(managerRect, QGuiApplication::primaryScreen()->geometry());

    // The user drags the manager aside; what it leads to still opens over it.
    manager.moveTo(-250, -150);
    // Until the window manager has carried out the move and told the program so.
    const QRect moved = settledGeometry(manager);
    MsgBoxQuestion operation(QStringLiteral("Доступ"), QStringLiteral("Продолжить?"), &hiddenMainWindow_);
    expectCentredOver(showAndRead(operation), moved);

    MsgBoxWarning box(QStringLiteral("Доступ"), QStringLiteral("Неверный PIN-код"), &operation);
    expectCentredOver(showAndRead(box), serverGeometry(operation));

    box.hide();
    operation.hide();
    manager.hide();
    // Shown again, the manager keeps the place the user gave it.
    EXPECT_EQ(showAndRead(manager).topLeft(), moved.topLeft());
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    pid_t xvfb = -1;
    pid_t wm = -1;
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("xwininfo")).isEmpty()) {
        g_skipReason = "Xvfb, openbox or xwininfo missing (packages xvfb, openbox, x11-utils)";
    } else if (const int display = startXvfb(xvfb); display < 0) {
        g_skipReason = "Xvfb did not start";
    } else {
        setenv("DISPLAY", (":" + std::to_string(display)).c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        wm = spawn({"openbox", "--sm-disable"});
        // Wait until the window manager announces itself on the root window.
        for (int i = 0; i < 50; ++i) {
            QProcess xprop;
            xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
            xprop.waitForFinished(2000);
            if (xprop.readAllStandardOutput().contains("window id"))
                break;
            QThread::msleep(100);
        }
    }
    if (!g_skipReason.empty()) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::fprintf(stderr, "dialog placement: skipped: %s\n", g_skipReason.c_str());
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    for (pid_t pid : {wm, xvfb}) {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
    return result;
}
