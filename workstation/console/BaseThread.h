// Common base of the workers that run a protocol of AuthServerManager on their own thread.
#pragma once

#include <QThread>

class BaseThread : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
};
