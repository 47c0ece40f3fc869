#pragma once
// What the store's tests share: a fresh folder per test, small file helpers, a tiny document kind
// and a way to make one file step fail.

#include <grp.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/record_forms_machinery.h"
#include "records/validation_issue.h"
#include "store/document_store.h"
#include "store/file_steps_detail.h"

namespace quarrow::store::testing {

// A new empty folder under the test temp folder, removed with everything in it afterwards. Its
// path is canonical, as the store's checked paths are.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::path(::testing::TempDir()) / "quarrow-store-XXXXXX").string();
        const char* made = ::mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = std::filesystem::canonical(pattern).string();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

// The hold a command's step takes of its folder (StepHold) before it decides and writes: a test that
// calls a step's deciding store calls directly takes it first, as the step does.
inline StepHold step_on(const std::string& folder) {
    auto hold = StepHold::acquire(folder);
    if (!hold) throw std::runtime_error("the folder could not be held: " + hold.error().text);
    return std::move(*hold);
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::optional<std::string> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Whether anything (a dangling link included) has that name.
inline bool name_taken(const std::string& path) {
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0;
}

// The files in a folder, by name, with their bytes ("<link>" or "<folder>" for the others).
inline std::vector<std::pair<std::string, std::string>> folder_listing(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            files.emplace_back(name, "<link>");
        } else if (entry.is_directory()) {
            files.emplace_back(name, "<folder>");
        } else {
            files.emplace_back(name, read_bytes(entry.path().string()).value_or("<unreadable>"));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Runs `step` as a user that file permissions apply to, and gives what it returns. Unprivileged
// tests run it in their own process; as root it runs in a child that hands `dir` and everything in
// it to nobody and drops to that user first. Nothing when the child could not drop its privileges.
inline std::optional<std::string> run_unprivileged(const ScratchFolder& dir, const std::function<std::string()>& step) {
    if (::geteuid() != 0) return step();
    constexpr uid_t kNobody = 65534;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) return std::nullopt;
    }
    if (::lchown(dir.path().c_str(), kNobody, kNobody) != 0) return std::nullopt;
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::close(pipe_ends[0]);
        // A leading zero byte, which no reply starts with, says the drop failed.
        std::string reply(1, '\0');
        if (::setgroups(0, nullptr) == 0 && ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0) reply = step();
        (void)!::write(pipe_ends[1], reply.data(), reply.size());
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string reply;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (reply.starts_with('\0')) return std::nullopt;
    return reply;
}

// A small document: its members are declared out of key order, so that the stored form's sorting
// shows, and an optional member is written as null.
struct Note {
    std::string text;
    std::uint32_t schema_version = 1;
    std::optional<std::string> remark;

    bool operator==(const Note&) const = default;
    static constexpr std::string_view json_name = "Note";
    template <class = void>
    static auto json_fields() {
        using R = Note;
        return records::fields(records::field<&R::text>("text"), records::field<&R::schema_version>("schemaVersion"),
                               records::field<&R::remark>("remark"));
    }
    QUARROW_RECORD_FORMS_INLINE(Note)
};

// The note's checks: schema version 1; the text "forbidden" is refused too, so that a note can
// fail with two findings.
inline std::vector<records::ValidationIssue> check_note(const Note& note) {
    std::vector<records::ValidationIssue> findings;
    if (note.schema_version != 1) {
        findings.push_back(
            {"NOTE_SCHEMA_UNSUPPORTED",
             "Note schema version " + std::to_string(note.schema_version) + " is unsupported; expected 1.",
             "schemaVersion"});
    }
    if (note.text == "forbidden") findings.push_back({"NOTE_TEXT_FORBIDDEN", "This text is not allowed.", "text"});
    return findings;
}

inline DocumentKind<Note> note_kind() {
    DocumentKind<Note> kind;
    kind.prefix = "AUDIT_NOTE";
    kind.label = "note";
    kind.check = check_note;
    kind.write_stored = [](const Note& note, std::size_t size_hint) { return write_saved_form(note, size_hint); };
    kind.read = [](std::string_view text) -> std::expected<Note, records::ValidationIssue> {
        auto note = Note::read_json(text);
        if (!note)
            return std::unexpected(records::ValidationIssue{"AUDIT_NOTE_DECODE_FAILED", note.error().message(), {}});
        return std::move(*note);
    };
    return kind;
}

// The stored form of a note, as the store writes it.
inline std::string stored_note(const Note& note) {
    std::string out;
    note.write_json_saved(out);
    return out;
}

// Makes the `occurrence`-th call (from 1) of `step` fail with `error` while in scope.
class InjectedFault {
public:
    InjectedFault(detail::FileStep step, int error, int occurrence = 1) {
        detail::set_fault_injector(
            [step, error, occurrence, seen = 0](detail::FileStep at, const std::string&) mutable {
                if (at != step) return 0;
                return ++seen == occurrence ? error : 0;
            });
    }
    ~InjectedFault() { detail::set_fault_injector({}); }
    InjectedFault(const InjectedFault&) = delete;
    InjectedFault& operator=(const InjectedFault&) = delete;
};

// Stands for a process killed after its first `steps` file steps: every later step fails, so
// nothing is put back, let go or written after that point. `struck` tells whether it came to that.
// A look changes nothing on disk, so a kill there is the kill at the step after it: looks are not
// counted, and never fail.
class KilledAfter {
public:
    explicit KilledAfter(int steps) : struck_(std::make_shared<bool>(false)) {
        detail::set_fault_injector(
            [steps, seen = 0, struck = struck_](detail::FileStep step, const std::string&) mutable {
                if (step == detail::FileStep::look) return 0;
                if (++seen <= steps) return 0;
                *struck = true;
                return EIO;
            });
    }
    ~KilledAfter() { detail::set_fault_injector({}); }
    KilledAfter(const KilledAfter&) = delete;
    KilledAfter& operator=(const KilledAfter&) = delete;
    bool struck() const { return *struck_; }

private:
    std::shared_ptr<bool> struck_;
};

// Makes the first read of the file at `path` fail with `error` while in scope.
class FailedFirstRead {
public:
    FailedFirstRead(std::string path, int error) {
        detail::set_fault_injector(
            [path = std::move(path), error, failed = false](detail::FileStep step, const std::string& at) mutable {
                if (step != detail::FileStep::read_file || at != path || failed) return 0;
                failed = true;
                return error;
            });
    }
    ~FailedFirstRead() { detail::set_fault_injector({}); }
    FailedFirstRead(const FailedFirstRead&) = delete;
    FailedFirstRead& operator=(const FailedFirstRead&) = delete;
};

// Makes the `occurrence`-th look (from 1) at the name `path` fail with `error` while in scope;
// `struck` tells whether a look came to it.
class FailedLook {
public:
    FailedLook(std::string path, int error, int occurrence = 1) : struck_(std::make_shared<bool>(false)) {
        detail::set_fault_injector([path = std::move(path), error, occurrence, seen = 0, struck = struck_](
                                       detail::FileStep step, const std::string& at) mutable {
            if (step != detail::FileStep::look || at != path || ++seen != occurrence) return 0;
            *struck = true;
            return error;
        });
    }
    ~FailedLook() { detail::set_fault_injector({}); }
    FailedLook(const FailedLook&) = delete;
    FailedLook& operator=(const FailedLook&) = delete;
    bool struck() const { return *struck_; }

private:
    std::shared_ptr<bool> struck_;
};

// Makes every look fail with `error` from the `from`-th (from 1) on, at the name `path` alone when
// one is given, as a share that has gone bad answers; `struck` tells whether a look came to it.
class FailingLooks {
public:
    FailingLooks(int from, int error, std::optional<std::string> path = std::nullopt)
        : struck_(std::make_shared<bool>(false)) {
        detail::set_fault_injector([from, error, path = std::move(path), seen = 0, struck = struck_](
                                       detail::FileStep step, const std::string& at) mutable {
            if (step != detail::FileStep::look || (path && at != *path) || ++seen < from) return 0;
            *struck = true;
            return error;
        });
    }
    ~FailingLooks() { detail::set_fault_injector({}); }
    FailingLooks(const FailingLooks&) = delete;
    FailingLooks& operator=(const FailingLooks&) = delete;
    bool struck() const { return *struck_; }

private:
    std::shared_ptr<bool> struck_;
};

}  // namespace quarrow::store::testing
