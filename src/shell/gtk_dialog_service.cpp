#include "shell/gtk_dialog_service.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include "commands/command_dispatcher.h"
#include "shell/main_thread.h"

namespace quarrow::shell {
namespace {

// GTK's patterns are case-sensitive; Windows users name files "LEDGER.XLSX" too.
std::string case_blind_pattern(std::string_view extension) {
    std::string pattern = "*.";
    for (char c : extension) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower || upper) {
            const char l = upper ? static_cast<char>(c - 'A' + 'a') : c;
            const char u = static_cast<char>(l - 'a' + 'A');
            pattern += '[';
            pattern += l;
            pattern += u;
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

struct OpenDialog {
    GtkFileChooserNative* dialog;
    std::shared_ptr<std::promise<std::optional<commands::FileDialogChoice>>> answer;
    std::function<void(const std::shared_ptr<std::promise<std::optional<commands::FileDialogChoice>>>&)> forget;
    std::function<void()> answered;  // tells the watcher, if any
};

void on_response(GtkNativeDialog* native, gint response, gpointer data) {
    std::unique_ptr<OpenDialog> open(static_cast<OpenDialog*>(data));
    std::optional<commands::FileDialogChoice> choice;
    if (response == GTK_RESPONSE_ACCEPT) {
        choice.emplace();
        GFile* file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(native));
        if (file != nullptr) {
            if (char* path = g_file_get_path(file)) {
                choice->local_path = std::filesystem::path(path);
                g_free(path);
            }
            g_object_unref(file);
        }
    }
    open->forget(open->answer);
    if (open->answered) open->answered();
    try {
        open->answer->set_value(std::move(choice));
    } catch (const std::future_error&) {
        // Already answered as cancelled by close_all.
    }
    g_object_unref(native);
}

}  // namespace

GtkDialogService::GtkDialogService(GtkWindow* (*parent)(), Watcher watcher)
    : parent_(parent), watcher_(std::move(watcher)) {}

std::optional<commands::FileDialogChoice> GtkDialogService::show(const commands::FileDialogRequest& request) {
    // The main thread must not wait for its own loop.
    if (on_main_thread()) return std::nullopt;
    auto answer = std::make_shared<Answer>();
    auto future = answer->get_future();
    {
        std::lock_guard lock(mutex_);
        if (closed_) return std::nullopt;
        waiting_.push_back(answer);
    }
    post_to_main([this, request, answer, command = std::string(commands::command_on_this_thread())] {
        const bool save = request.kind == commands::FileDialogRequest::Kind::save;
        GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
            request.title.c_str(), parent_ ? parent_() : nullptr,
            save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN, save ? "_Save" : "_Open", "_Cancel");
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
        for (const commands::FileDialogFilter& filter : request.filters) {
            GtkFileFilter* f = gtk_file_filter_new();
            gtk_file_filter_set_name(f, filter.name.c_str());
            for (const std::string& extension : filter.extensions) {
                gtk_file_filter_add_pattern(f, case_blind_pattern(extension).c_str());
            }
            gtk_file_chooser_add_filter(chooser, f);  // takes the floating reference
        }
        if (request.start_folder) gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
        if (save) {
            gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
            if (request.default_name) gtk_file_chooser_set_current_name(chooser, request.default_name->c_str());
        }
        std::function<void()> answered;
        if (watcher_) answered = [this, command] { watcher_(command, false); };
        auto* open = new OpenDialog{dialog, answer,
                                    [this](const std::shared_ptr<Answer>& done) {
                                        std::lock_guard lock(mutex_);
                                        waiting_.remove(done);
                                    },
                                    std::move(answered)};
        g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
        if (watcher_) watcher_(command, true);
    });
    return future.get();
}

void GtkDialogService::close_all() {
    std::list<std::shared_ptr<Answer>> waiting;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        waiting.swap(waiting_);
    }
    for (const auto& answer : waiting) {
        try {
            answer->set_value(std::nullopt);
        } catch (const std::future_error&) {}
    }
}

}  // namespace quarrow::shell
