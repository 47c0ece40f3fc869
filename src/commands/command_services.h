#pragma once
#include "commands/clock.h"
#include "commands/dialog_service.h"
#include "commands/document_store_service.h"
#include "commands/environment.h"
#include "commands/page_recovery.h"
#include "commands/task_runtime.h"

namespace quarrow::commands {

// What a command body may use beyond its own arguments, and the only way it reaches the world
// outside them: the program wires the real services in, a test build its stand-ins (stand_ins.h).
// Commands keep no state of their own beyond what the window keeps across a reload of its page
// (the recovery), and open no file but through the document store.
struct CommandServices {
    // Wires the document store to the recovery record, so that every engagement file a command
    // opens or writes through it is told there once.
    CommandServices(TaskRuntime& runtime_, DialogService& dialogs_, const Clock& clock_,
                    const Environment& environment_, DocumentStoreService& documents_, PageRecovery& recovery_)
        : runtime(runtime_),
          dialogs(dialogs_),
          clock(clock_),
          environment(environment_),
          documents(documents_),
          recovery(recovery_) {
        documents.report_stored_to(recovery, clock);
    }

    TaskRuntime& runtime;
    DialogService& dialogs;
    const Clock& clock;
    const Environment& environment;
    DocumentStoreService& documents;
    // The engagement file the page last stored, kept for a page loaded again after it stopped.
    PageRecovery& recovery;
};

}  // namespace quarrow::commands
