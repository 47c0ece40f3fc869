#pragma once
#include <functional>
#include <future>
#include <list>
#include <mutex>
#include <string>

#include "commands/dialog_service.h"

typedef struct _GtkWindow GtkWindow;

namespace quarrow::shell {

// Native file dialogs of GTK, opened on the main thread at a worker's request; the worker waits
// for the answer while the event loop keeps running.
class GtkDialogService final : public commands::DialogService {
public:
    // Told on the window's thread when a dialog opens for a command and when it is answered.
    using Watcher = std::function<void(const std::string& command, bool open)>;
    // The dialogs are made transient for the window that `parent` returns at the time.
    explicit GtkDialogService(GtkWindow* (*parent)(), Watcher watcher = {});
    std::optional<commands::FileDialogChoice> show(const commands::FileDialogRequest& request) override;
    // Answers every dialog still open as cancelled and every later one at once, so that no
    // worker waits on a window that is gone.
    void close_all();

private:
    using Answer = std::promise<std::optional<commands::FileDialogChoice>>;
    GtkWindow* (*parent_)();
    Watcher watcher_;
    std::mutex mutex_;
    bool closed_ = false;
    std::list<std::shared_ptr<Answer>> waiting_;
};

}  // namespace quarrow::shell
