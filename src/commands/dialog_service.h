#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarrow::commands {

struct FileDialogFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct FileDialogRequest {
    enum class Kind { open, save };
    Kind kind = Kind::open;
    std::string title;
    std::vector<FileDialogFilter> filters;  // the first one is selected at first
    std::optional<std::filesystem::path> start_folder;
    std::optional<std::string> default_name;  // save dialogs only
};

// What the user chose. A choice that is not a local file (a remote location) has no path.
struct FileDialogChoice {
    std::optional<std::filesystem::path> local_path;
};

// Native open and save dialogs. A command body calls `show` from a runtime worker and waits
// there; the dialog itself runs on the window's event loop. Nothing (nullopt) means cancelled.
class DialogService {
public:
    virtual ~DialogService() = default;
    virtual std::optional<FileDialogChoice> show(const FileDialogRequest& request) = 0;
};

}  // namespace quarrow::commands
