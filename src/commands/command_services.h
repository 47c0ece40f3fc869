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
    TaskRuntime& runtime;
    DialogService& dialogs;
    const Clock& clock;
    const Environment& environment;
    DocumentStoreService& documents;
    // The engagement file the page last stored, kept for a page loaded again after it stopped.
    PageRecovery& recovery;
};

}  // namespace quarrow::commands
