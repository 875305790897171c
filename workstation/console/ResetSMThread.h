// Worker that cancels a device's registration with this computer's server, by its
// registration code.
#pragma once

#include "CodeProofThread.h"

class ResetSMThread : public CodeProofThread {
    Q_OBJECT
public:
    ResetSMThread(QObject *parent, std::shared_ptr<Manager> manager, const Parameters &parameters,
                  WorkerEnvironment environment = WorkerEnvironment::standard());
};
