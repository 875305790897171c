// Worker that registers with this computer's server a device already registered
// elsewhere, by its registration code.
#pragma once

#include "CodeProofThread.h"

class ReregistrationThread : public CodeProofThread {
    Q_OBJECT
public:
    ReregistrationThread(QObject *parent, std::shared_ptr<Manager> manager, const Parameters &parameters,
                         WorkerEnvironment environment = WorkerEnvironment::standard());
};
