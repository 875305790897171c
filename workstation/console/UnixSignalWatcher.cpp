#include "UnixSignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The self-pipe shared with the async-signal handler. -1 while no watcher is installed.
volatile sig_atomic_t g_writeFd = -1;
int g_readFd = -1;

extern "C" void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int fd = g_writeFd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signalNumber);
        // A full pipe drops the byte: enough of the same signals are already queued.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = savedErrno;
}

bool makePipe(int fds[2])
{
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    return true;
}

} // namespace

UnixSignalWatcher::UnixSignalWatcher(QObject *parent)
    : QObject(parent)
{
}

UnixSignalWatcher::~UnixSignalWatcher()
{
    uninstall();
}

bool UnixSignalWatcher::install(std::initializer_list<int> signalNumbers)
{
    if (notifier_ || g_readFd >= 0 || signalNumbers.size() > std::size(installed_))
        return false;

    int fds[2] = {-1, -1};
    if (!makePipe(fds))
        return false;
    g_readFd = fds[0];
    g_writeFd = fds[1];

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signalNumbers) {
        if (::sigaction(number, &action, nullptr) != 0) {
            uninstall();
            ::close(fds[0]);
            ::close(fds[1]);
            g_readFd = -1;
            g_writeFd = -1;
            return false;
        }
        installed_[installedCount_++] = number;
    }

    notifier_ = new QSocketNotifier(fds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPipe);
    return true;
}

void UnixSignalWatcher::uninstall()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < installedCount_; ++i)
        ::sigaction(installed_[i], &action, nullptr);
    installedCount_ = 0;

    if (notifier_) {
        delete notifier_;
        notifier_ = nullptr;
        const int writeFd = g_writeFd;
        g_writeFd = -1;
        ::close(writeFd);
        ::close(g_readFd);
        g_readFd = -1;
    }
}

void UnixSignalWatcher::readPipe()
{
    unsigned char buffer[32];
    for (;;) {
        const ssize_t n = ::read(g_readFd, buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i)
                emit signalReceived(buffer[i]);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: drained
    }
}
