#include "UnixSignalWatcher.h"

#include "SystemCallLog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <string>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the installed watcher's self-pipe, for the async-signal handler; -1
// while no watcher is installed. The watcher owns the descriptor.
volatile sig_atomic_t g_writeFd = -1;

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
    if (notifier_ || g_writeFd >= 0 || signalNumbers.size() > std::size(installed_))
        return false;

    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        logCallFailure("pipe2", "signal self-pipe", errno);
        return false;
    }
    readEnd_.reset(fds[0]);
    writeEnd_.reset(fds[1]);
    g_writeFd = writeEnd_.get();

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : signalNumbers) {
        if (::sigaction(number, &action, nullptr) != 0) {
            logCallFailure("sigaction", "signal " + std::to_string(number), errno);
            uninstall();
            return false;
        }
        installed_[installedCount_++] = number;
    }

    notifier_ = new QSocketNotifier(readEnd_.get(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPipe);
    return true;
}

void UnixSignalWatcher::restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < installedCount_; ++i)
        if (::sigaction(installed_[i], &action, nullptr) != 0)
            logCallFailure("sigaction", "signal " + std::to_string(installed_[i]), errno);
    installedCount_ = 0;
}

void UnixSignalWatcher::uninstall()
{
    // Handlers first, then the handler's descriptor, then the pipe: a late signal finds
    // either the default action or no descriptor, never a closed one.
    restoreDefaults();
    delete notifier_;
    notifier_ = nullptr;
    if (writeEnd_.valid() && g_writeFd == writeEnd_.get())
        g_writeFd = -1;
    writeEnd_.reset();
    readEnd_.reset();
}

void UnixSignalWatcher::readPipe()
{
    unsigned char buffer[32];
    for (;;) {
        const ssize_t n = ::read(readEnd_.get(), buffer, sizeof buffer);
        if (n > 0) {
            for (ssize_t i = 0; i < n; ++i)
                emit signalReceived(buffer[i]);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            logCallFailure("read", "signal self-pipe", errno);
        break; // EAGAIN: drained
    }
}
