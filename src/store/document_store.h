#pragma once
// The document store: the one reader and writer of the program's data files. It is generic over
// a document kind, which the caller supplies (the store knows records, not what they mean): the
// kind's code prefix and label, its checks, its writer of the stored form and its reader.
//
// Every save and load holds the process-wide store lock and a lock on the document's folder,
// checks the path, removes a temporary file left by an earlier failed write and then works on the
// document's sibling files: the active file, its backup of the last valid version, the copies of
// damaged versions and the temporary files of the atomic writes.

#include <expected>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/trust_check.h"
#include "records/record_forms.h"
#include "records/validation_issue.h"
#include "store/document_store_detail.h"
#include "store/document_store_error.h"
#include "store/file_checks.h"
#include "store/store_lock.h"

namespace quarrow::store {

// The rule of a step (StepHold): a call that decides from what the folder of `path` holds, or
// writes on such a decision, runs inside a step this thread holds on that folder, so that no other
// window's or program's save comes between the decision and the write. Outside one the call is its
// caller's fault: a debug build stops there, and otherwise it is refused with
// `_STORAGE_LOCK_UNAVAILABLE` before anything is looked at or written. A path the store refuses
// whatever is held is refused in its path check's words, as the call itself would refuse it.
std::expected<void, DocumentStoreError> check_step_held(std::string_view prefix, std::string_view label,
                                                        std::string_view path);

// Whose document a stored text names, as far as its top-level members can be read, and the words
// for it in a message: "Acme Ltd (engagement Acme-2025-02-28)".
struct NamedDocument {
    std::string identity;
    std::string words;
};

// The kind (its code prefix) of the document this process wrote into the file a look found, and the
// kind's note of that document where it was known, while that file still stands as written (the
// same device, inode, size and time of its last change), a second name of it included; nothing
// otherwise. A reader that only needs to know what a file is may take this for a reading.
struct WrittenHere {
    std::string kind_prefix;
    std::optional<std::string> note;
};
std::optional<WrittenHere> written_here(const struct stat& looked);

// Whose document a stored file holds and which version of it, as its head and end tell.
struct StoredMarks {
    std::string identity;
    std::optional<std::string> version;
};

template <class Doc>
struct DocumentKind {
    std::string prefix;  // of every code: "AUDIT_ENGAGEMENT"
    std::string label;   // in messages: "engagement"
    // The kind's checks, run before a document is written and after one is read (the writer's
    // checks and the checks after reading are the same for every kind): no findings, or the
    // findings in their order.
    std::function<std::vector<records::ValidationIssue>(const Doc&)> check;
    // The document in the stored form: two-space pretty JSON with the members of every object in
    // byte order of their keys and no final line break (`write_saved_form` for a record). A
    // failure is the writer's error text. `size_hint` is about the size the text will take (that of
    // the file it replaces, or 0), to be reserved at once: a text of a gigabyte is then neither
    // copied as it grows nor spread over fresh pages twice.
    std::function<std::expected<std::string, std::string>(const Doc&, std::size_t size_hint)> write_stored;
    // Decodes a file's whole text; a failure is the kind's decode finding (its code, the reader's
    // text in its message, no field). Like every reader of untrusted bytes it catches
    // std::bad_alloc itself: an exception reaching the store abandons the operation and leaves
    // the store lock unusable. The string's spare capacity, which the store makes room for, lets
    // a fast reader read the text in place.
    std::function<std::expected<Doc, records::ValidationIssue>(const std::string&)> read;
    // Whose document a document is (an engagement's id), and whose a stored text holds: nothing for
    // a text that is not one whole document naming it, told without building the document, as a
    // save reads its backup for this alone. A kind that names both has its saves keep aside, whole,
    // a backup that is not a prior version of the document being saved; without them the backup is
    // only ever the store's rotation.
    std::function<std::string(const Doc&)> identity = {};
    std::function<std::optional<std::string>(std::string_view text)> stored_identity = {};
    // Whether a stored text that is no document of this kind is a whole, valid document of another
    // kind (an engagement found at a ledger file's name). A save keeps such a file aside whole,
    // under a name of its own, rather than copying it aside as damaged.
    std::function<bool(const std::string& text)> other_kind_document = {};
    // Whose document a damaged stored text still names (read up to its first fault), and the words
    // for a whole document in a notice ("Acme Ltd (engagement Acme-2025-02-28, revision 4)"). With
    // both and `identity`, a load never restores a backup of another document over a damaged file
    // that names its own, and names what it restored when the damaged file names none.
    std::function<std::optional<NamedDocument>(std::string_view text)> named_in_text = {};
    std::function<std::string(const Doc&)> described = {};
    // Which version of its document a valid stored text holds (a ledger's import fingerprint),
    // told without building the document: a save reports it of the prior version it made the
    // backup, so that its caller can tell whether that backup is the version it expected.
    std::function<std::optional<std::string>(std::string_view text)> stored_version = {};
    // What a later reader of a file this process writes may want of its document without reading
    // it again (an engagement's ledger reference), remembered with the file (written_here).
    std::function<std::string(const Doc&)> written_note = {};
    // Whose document and which version the file at a path holds, told from its head and end alone
    // (read through the store's seam), where those are a whole stored document's of the kind;
    // nothing where they are not; the system's text where they could not be read. With it and
    // `identity`, a save takes a prior file so told to be the saved document's own as its backup
    // by its bytes, never reading it whole: a kind whose documents run to gigabytes is only read
    // whole where it is loaded. Whether the bytes between still match is for the load that reads
    // them to say, which never takes a damaged backup.
    std::function<std::expected<std::optional<StoredMarks>, std::string>(const std::string& path)> stored_marks = {};
};

namespace detail {
template <class Doc>
std::optional<std::string> note_of(const DocumentKind<Doc>& kind, const Doc& document) {
    if (!kind.written_note) return std::nullopt;
    return kind.written_note(document);
}
}  // namespace detail

// The stored form of a record: its saved-form writer needs no second pass over the text.
template <class T>
std::expected<std::string, std::string> write_saved_form(const T& document, std::size_t size_hint = 0) {
    std::string out;
    // A little beyond the hint, so that a text slightly larger than the file it replaces does not
    // double its buffer at the very end.
    if (size_hint > 0) out.reserve(size_hint + size_hint / 32 + 4096);
    document.write_json_saved(out);
    return out;
}

struct DocumentSaveResult {
    bool prior_valid_backup_written = false;
    // The file name (not the path) of the copy made of a damaged active file.
    std::optional<std::string> corrupt_active_preserved_as;
    // The file name under which a backup that was not a prior version of the saved document (alone
    // beside no file, unreadable, or another document's) was kept aside before the save.
    std::optional<std::string> backup_preserved_as = std::nullopt;
    // The file name under which a whole document of another kind found at the target was kept
    // aside before the save took its name.
    std::optional<std::string> active_preserved_as = std::nullopt;
    // The system's text when the folder could not be flushed after a rename of this save: its
    // files are in place, but a power cut might still take a new name back.
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;
    // The file name under which a save that holds what it replaces keeps the backup its rotation
    // replaced, until the save is settled or taken back.
    std::optional<std::string> replaced_backup_held_as = std::nullopt;
    // The kind's stored_version of the prior version this save wrote as the backup.
    std::optional<std::string> backup_version = std::nullopt;
    bool operator==(const DocumentSaveResult&) const = default;
};

template <class Doc>
struct DocumentLoadResult {
    Doc document;
    std::optional<std::string> recovery_notice;
    bool recovered_from_backup = false;
    // The file name of the corrupt copy made during this load.
    std::optional<std::string> corrupt_evidence_file_name;
    // As in DocumentSaveResult, for the restore's write.
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;
};

// A document carried to a save's target as the bytes of a stored file: whose it is (the kind's
// identity of it), and the copy of those bytes to the temporary file of the checked target path it
// is given, which answers whether they proved to be that document (false: no temporary is left), or
// why the copy could not be made.
struct CarriedDocument {
    std::string identity;
    std::function<std::expected<bool, DocumentStoreError>(const std::string& checked)> copy;
};

namespace detail {

// Writes a document that has passed the kind's checks in this operation, without checking it
// again: the store checks and serialises each document at most once per operation. The file
// takes the permission bits of the file at `mode_from`.
template <class Doc>
std::expected<Landed, DocumentStoreError> write_checked_document(const DocumentKind<Doc>& kind, const std::string& path,
                                                                 const Doc& document, const std::string& mode_from,
                                                                 std::size_t size_hint = 0) {
    auto text = kind.write_stored(document, size_hint);
    if (!text) return std::unexpected(serialisation_failed(kind.prefix, text.error()));
    return write_stored_text(kind.prefix, path, *text, mode_from, note_of(kind, document));
}

// Runs one store operation under the process-wide lock. An exception escaping the operation
// abandons it and leaves the lock unusable; none crosses this floor.
template <class T, class Steps>
std::expected<T, DocumentStoreError> under_store_lock(std::string_view prefix, std::string_view lock_label,
                                                      Steps&& steps) {
    auto hold = StoreLockHold::acquire();
    if (!hold) return std::unexpected(lock_unavailable(prefix, lock_label));
    try {
        return steps();
    } catch (...) {
        hold->abandon();
    }
    return std::unexpected(lock_unavailable(prefix, lock_label));
}

std::expected<void, DocumentStoreError> undo_save_steps(std::string_view prefix, std::string_view label,
                                                        std::string_view path, const DocumentSaveResult& saved,
                                                        const std::function<bool()>& still_wanted);

template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_steps(const DocumentKind<Doc>& kind, std::string_view path,
                                                                 const Doc& document, bool checked_by_caller,
                                                                 bool hold_replaced_backup = false);
bool settle_save_steps(std::string_view prefix, std::string_view label, std::string_view path,
                       const DocumentSaveResult& saved);
template <class Doc>
std::expected<std::optional<DocumentSaveResult>, DocumentStoreError> save_carried_steps(const DocumentKind<Doc>& kind,
                                                                                        std::string_view path,
                                                                                        const CarriedDocument& carried);
template <class Doc>
std::expected<DocumentLoadResult<Doc>, DocumentStoreError> load_steps(const DocumentKind<Doc>& kind,
                                                                      std::string_view path);

}  // namespace detail

namespace detail {

// Decodes and checks a file's text; a failure is the message text of `read_document`.
template <class Doc>
std::expected<Doc, std::string> document_from_text(const DocumentKind<Doc>& kind, const std::string& text) {
    auto document = kind.read(text);
    if (!document) return std::unexpected(findings_text({document.error()}));
    if (auto findings = kind.check(*document); !findings.empty()) return std::unexpected(findings_text(findings));
    return std::move(*document);
}

// Reads, decodes and checks a document, telling a file that could not be read from a damaged one.
template <class Doc>
std::expected<Doc, TextReadFailure> read_document_or_why(const DocumentKind<Doc>& kind, const std::string& path) {
    auto text = read_document_text(kind.prefix, path);
    if (!text) return std::unexpected(std::move(text.error()));
    auto document = document_from_text(kind, *text);
    if (!document) return std::unexpected(TextReadFailure{std::move(document.error()), true});
    return std::move(*document);
}

}  // namespace detail

// For a floor above that reads a document's file to decide from more than one decoded document
// (which of several versions holds what): the same steps the store's own reads take, behind its
// fault seam, so every fault a test injects reaches them too.

// The file check and the whole UTF-8 text, or why not: damage, or a read that failed and so says
// nothing of what the file holds.
using TextReadFailure = detail::TextReadFailure;
inline std::expected<std::string, TextReadFailure> read_document_text(std::string_view prefix,
                                                                      const std::string& path) {
    return detail::read_document_text(prefix, path);
}
// Decodes and checks a text as a document of the kind; a failure is the message text of
// `read_document`.
template <class Doc>
std::expected<Doc, std::string> decode_document(const DocumentKind<Doc>& kind, const std::string& text) {
    return detail::document_from_text(kind, text);
}
// The step stops at a file that could not be read (`read_message`), which is not taken for damage.
inline DocumentStoreError file_unreadable(std::string_view prefix, std::string_view label, std::string_view path,
                                          std::string_view read_message) {
    return detail::file_unreadable(prefix, label, path, read_message);
}
// Reads that must see the documents as no save leaves them half-way, under the store's process
// lock as a load takes it (joined inside this thread's step); nothing is written.
template <class T, class Steps>
std::expected<T, DocumentStoreError> read_under_store_lock(std::string_view prefix, Steps&& steps) {
    return detail::under_store_lock<T>(prefix, detail::load_lock_label, std::forward<Steps>(steps));
}

// Reads, decodes and checks a document; a failure is a message text only, which the save and the
// load embed in their own messages or discard.
template <class Doc>
std::expected<Doc, std::string> read_document(const DocumentKind<Doc>& kind, const std::string& path) {
    auto document = detail::read_document_or_why(kind, path);
    if (!document) return std::unexpected(std::move(document.error().message));
    return std::move(*document);
}

// Checks a document and writes it atomically in the stored form.
template <class Doc>
std::expected<void, DocumentStoreError> write_document(const DocumentKind<Doc>& kind, const std::string& path,
                                                       const Doc& document) {
    if (auto findings = kind.check(document); !findings.empty()) {
        return std::unexpected(detail::validation_failed(kind.prefix, findings));
    }
    auto written = detail::write_checked_document(kind, path, document, path);
    if (!written) return std::unexpected(std::move(written.error()));
    return {};
}

// Saves a document: it is checked before anything on disk changes; a valid prior version becomes
// the backup (decoded and written anew, never a byte copy), a damaged one is copied aside; the
// new text replaces the active file in one rename.
template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_document(const DocumentKind<Doc>& kind,
                                                                    std::string_view path, const Doc& document) {
    return detail::under_store_lock<DocumentSaveResult>(
        kind.prefix, kind.label, [&] { return detail::save_steps(kind, path, document, false); });
}

// The same save of a document that the caller made and checked with the kind's checks in its own
// operation: its checks are not run again (a build with the trust checks on runs them, and stops
// at a document that fails them).
template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_checked_document(const DocumentKind<Doc>& kind,
                                                                            std::string_view path,
                                                                            const Doc& document) {
    return detail::under_store_lock<DocumentSaveResult>(kind.prefix, kind.label,
                                                        [&] { return detail::save_steps(kind, path, document, true); });
}

// The same saves when a step of the caller's (before or after) may still take them back: the
// backup the rotation replaces is held under a name of its own ("<backup>.kept", …), which
// `undo_document_save` puts back, as does a save that fails after its rotation, and which
// `settle_document_save` lets go once the caller's steps are done. A save that fails or is taken
// back so leaves every file as it was, the backup included.
template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_document_holding_backup(const DocumentKind<Doc>& kind,
                                                                                   std::string_view path,
                                                                                   const Doc& document) {
    return detail::under_store_lock<DocumentSaveResult>(
        kind.prefix, kind.label, [&] { return detail::save_steps(kind, path, document, false, true); });
}

template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_checked_document_holding_backup(
    const DocumentKind<Doc>& kind, std::string_view path, const Doc& document) {
    return detail::under_store_lock<DocumentSaveResult>(
        kind.prefix, kind.label, [&] { return detail::save_steps(kind, path, document, true, true); });
}

// The holding save of a document that is not held in memory but carried, byte for byte, from a
// stored file of the kind, which can run to gigabytes: `copy` copies those bytes to the temporary
// file of the checked path it is given, proving them on the way, before anything on disk changes.
// Nothing when they were not proven (no file written, no temporary left); otherwise the save goes
// on as save_checked_document_holding_backup with the copy as the new file.
template <class Doc>
std::expected<std::optional<DocumentSaveResult>, DocumentStoreError> save_carried_document_holding_backup(
    const DocumentKind<Doc>& kind, std::string_view path, const CarriedDocument& carried) {
    return detail::under_store_lock<std::optional<DocumentSaveResult>>(
        kind.prefix, kind.label, [&] { return detail::save_carried_steps(kind, path, carried); });
}

// Lets go of the backup a holding save replaced, once the step that had to follow it is done.
// Whether it is gone (true when nothing was held): a name left behind (its removal, the folder's
// lock or a look at the path failed) still holds an earlier version, which the caller must not
// take for gone, nor anything that version names.
template <class Doc>
bool settle_document_save(const DocumentKind<Doc>& kind, std::string_view path, const DocumentSaveResult& saved) {
    if (!saved.replaced_backup_held_as) return true;
    auto settled =
        detail::under_store_lock<bool>(kind.prefix, kind.label, [&]() -> std::expected<bool, DocumentStoreError> {
            return detail::settle_save_steps(kind.prefix, kind.label, path, saved);
        });
    return settled && *settled;
}

// Takes back a save whose result was `saved` when the step that had to follow it failed: the
// prior valid version, kept by the save as the backup, is renamed back over the active file; a
// file that was not there before the save is removed (another kind's document kept aside taking
// its name again); the folder is flushed after either. A damaged prior file stays copied aside and
// the saved file stays in its place. `still_wanted`, when given, is asked under the store's locks
// first: when it says no, nothing is taken back. The caller answers its own failure whatever this
// gives.
template <class Doc>
std::expected<void, DocumentStoreError> undo_document_save(const DocumentKind<Doc>& kind, std::string_view path,
                                                           const DocumentSaveResult& saved,
                                                           const std::function<bool()>& still_wanted = {}) {
    return detail::under_store_lock<void>(kind.prefix, kind.label, [&] {
        return detail::undo_save_steps(kind.prefix, kind.label, path, saved, still_wanted);
    });
}

// Loads a document, restoring a missing or damaged active file from a valid backup (a damaged
// one copied aside first) and saying so in the result's notice.
template <class Doc>
std::expected<DocumentLoadResult<Doc>, DocumentStoreError> load_document(const DocumentKind<Doc>& kind,
                                                                         std::string_view path) {
    return detail::under_store_lock<DocumentLoadResult<Doc>>(kind.prefix, detail::load_lock_label,
                                                             [&] { return detail::load_steps(kind, path); });
}

namespace detail {

// Whether `text` is the stored form of a valid document: it decodes, passes the kind's checks and
// is written again to the same bytes.
template <class Doc>
bool is_valid_stored_form(const DocumentKind<Doc>& kind, const std::string& text) {
    auto document = document_from_text(kind, text);
    if (!document) return false;
    auto again = kind.write_stored(*document, text.size());
    return again && *again == text;
}

// Writes the backup beside `checked` with `write`, once the backup it replaces is held (`held`,
// hold_backup) unless `backup_kept` says it already has a name of its own, and its temporary name
// is free for the write; a failure is `_BACKUP_WRITE_FAILED`.
template <class Doc, class Write>
std::expected<Landed, DocumentStoreError> rotate_backup(const DocumentKind<Doc>& kind, const std::string& checked,
                                                        bool backup_kept, std::optional<std::string>& held,
                                                        Write&& write) {
    const std::string backup = sibling_path(checked, "bak");
    if (!backup_kept) {
        auto backup_there = is_there(kind.prefix, kind.label, backup);
        if (!backup_there) return std::unexpected(std::move(backup_there.error()));
        if (*backup_there) {
            auto holding = hold_backup(kind.prefix, checked);
            if (!holding) return std::unexpected(std::move(holding.error()));
            held = std::move(*holding);
        }
    }
    std::expected<Landed, DocumentStoreError> written = Landed{};
    if (auto temp = check_backup_temp(kind.prefix, backup); !temp) written = std::unexpected(std::move(temp.error()));
    if (written) written = write(backup);
    if (!written) return std::unexpected(backup_write_failed(kind.prefix, written.error().message()));
    return written;
}

// Makes the backup of a save's prior active file, which exists: a valid one is written anew as the
// backup, a damaged one copied aside. `identity` is the saved document's (the kind's identity of
// it) and `new_text` its stored form, where the save holds it in memory.
// The backup a rotation replaces is held first (`held`, hold_backup) unless `backup_kept` says it
// already has a name of its own: a save that fails after the rotation gives it its place again.
template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> back_up_prior(
    const DocumentKind<Doc>& kind, const std::string& checked, const std::string& identity, const std::string* new_text,
    bool backup_kept, std::optional<std::string>& held, const std::optional<std::string>& new_note) {
    DocumentSaveResult result;
    // The document's own prior version, told by its marks: its bytes become the backup unread.
    if (kind.stored_marks && kind.identity) {
        auto marks = kind.stored_marks(checked);
        if (!marks) return std::unexpected(file_unreadable(kind.prefix, kind.label, checked, marks.error()));
        if (*marks && (*marks)->identity == identity) {
            result.backup_version = std::move((*marks)->version);
            auto written = rotate_backup(kind, checked, backup_kept, held, [&](const std::string& backup) {
                auto carried = carry_file_atomically(backup, checked);
                if (!carried) {
                    return std::expected<Landed, DocumentStoreError>(std::unexpected(
                        DocumentStoreError::make(kind.prefix + "_ATOMIC_WRITE_FAILED",
                                                 "The project could not be written safely: " + carried.error())));
                }
                return std::expected<Landed, DocumentStoreError>(std::move(*carried));
            });
            if (!written) return std::unexpected(std::move(written.error()));
            result.prior_valid_backup_written = true;
            result.not_confirmed_on_disk = std::move(written->not_confirmed_on_disk);
            return result;
        }
    }
    // What the kind noted of the prior file when this process wrote it, carried to its backup.
    std::optional<std::string> prior_note;
    if (struct stat st{}; kind.written_note && ::lstat(checked.c_str(), &st) == 0) {
        if (auto written = written_here(st); written && written->kind_prefix == kind.prefix)
            prior_note = std::move(written->note);
    }
    auto prior_text = read_document_text(kind.prefix, checked);
    // A prior file that could not be read may well be valid: neither a backup nor damage.
    if (!prior_text && !prior_text.error().damaged) {
        return std::unexpected(file_unreadable(kind.prefix, kind.label, checked, prior_text.error().message));
    }
    // A prior file that holds the very text being saved (a save of an unchanged document) is the
    // stored form of a document checked in this operation: valid, and written anew it is these
    // bytes. So is one that holds the text this process last saved there, a document checked when
    // it was saved. Neither is decoded nor checked again.
    const bool unchanged = prior_text && new_text != nullptr && *prior_text == *new_text;
    const bool saved_here = prior_text && !unchanged && holds_text_saved_here(checked, kind.prefix, *prior_text);
    if (unchanged || saved_here) {
        QUARROW_CHECK_TRUSTED(is_valid_stored_form(kind, *prior_text), "a prior file this process saved");
    }
    std::optional<Doc> prior;
    const std::size_t prior_size = prior_text ? prior_text->size() : 0;
    if (prior_text && !unchanged && !saved_here) {
        if (auto read = document_from_text(kind, *prior_text)) prior = std::move(*read);
    }
    const bool other_kind = prior_text && !unchanged && !saved_here && !prior && kind.other_kind_document &&
                            kind.other_kind_document(*prior_text);
    if ((unchanged || saved_here || prior) && kind.stored_version)
        result.backup_version = kind.stored_version(*prior_text);
    // Its memory goes before the writes, unless it is itself what the backup takes.
    if (!saved_here) prior_text = std::unexpected(TextReadFailure{});
    if (unchanged || saved_here || prior) {
        // The backup holds the prior active file's content, so it keeps that file's mode.
        auto written = rotate_backup(kind, checked, backup_kept, held, [&](const std::string& backup) {
            return unchanged    ? write_stored_text(kind.prefix, backup, *new_text, checked, new_note)
                   : saved_here ? write_stored_text(kind.prefix, backup, *prior_text, checked, prior_note)
                                : write_checked_document(kind, backup, *prior, checked, prior_size);
        });
        if (!written) return std::unexpected(std::move(written.error()));
        result.prior_valid_backup_written = true;
        result.not_confirmed_on_disk = std::move(written->not_confirmed_on_disk);
    } else if (other_kind) {
        // Another kind's whole document is no damage of this one: it keeps its bytes under a name
        // of its own, which the new file's rename leaves alone.
        auto kept = keep_active_aside(kind.prefix, checked);
        if (!kept) return std::unexpected(std::move(kept.error()));
        result.active_preserved_as = display_file_name(*kept);
    } else {
        auto copy = preserve_corrupt_file(kind.prefix, checked);
        if (!copy) return std::unexpected(std::move(copy.error()));
        result.corrupt_active_preserved_as = display_file_name(*copy);
    }
    return result;
}

// The backup beside `checked` when it is not a prior version of `document`: alone (with no file
// beside it, the file written now would replace it at the next save), not a whole document of the
// kind, or another document's. It is kept, whole, under a name of its own before anything is
// written, and stays where it is until the new active file is on disk; the kept path. Nothing for
// a kind without an identity, no backup, or the document's own backup, which the ordinary rotation
// replaces. The backup's text is read but its document not built nor checked: a save of a large
// document would otherwise pay that twice.
template <class Doc>
std::expected<std::optional<std::string>, DocumentStoreError> keep_foreign_backup_aside(const DocumentKind<Doc>& kind,
                                                                                        const std::string& checked,
                                                                                        const std::string& identity) {
    if (!kind.identity || !kind.stored_identity) return std::nullopt;
    const std::string backup = sibling_path(checked, "bak");
    auto backup_there = is_there(kind.prefix, kind.label, backup);
    if (!backup_there) return std::unexpected(std::move(backup_there.error()));
    if (!*backup_there) return std::nullopt;
    auto active_there = is_there(kind.prefix, kind.label, checked);
    if (!active_there) return std::unexpected(std::move(active_there.error()));
    std::optional<TextReadFailure> unread;
    // Whose it is, told by its marks where they tell it: a backup is then never read whole.
    bool told = false;
    if (*active_there && kind.stored_marks) {
        auto marks = kind.stored_marks(backup);
        if (!marks) unread = TextReadFailure{"Cannot read '" + display_file_name(backup) + "': " + marks.error()};
        if (marks && *marks && (*marks)->identity == identity) return std::nullopt;
        told = !marks || marks->has_value();
    }
    if (*active_there && !told) {
        auto text = read_document_text(kind.prefix, backup);
        // Whose a backup that could not be read holds is unknown, and so is whether the rotation
        // may replace it: it is kept aside whole, unread, through a second name.
        if (!text && !text.error().damaged) unread = std::move(text.error());
        const std::optional<std::string> held = text ? kind.stored_identity(*text) : std::nullopt;
        if (held && *held == identity) return std::nullopt;
    }
    auto kept = keep_backup_aside(kind.prefix, checked);
    // Neither read nor kept whole: the save stops at the file it could not read.
    if (!kept && unread) return std::unexpected(file_unreadable(kind.prefix, kind.label, backup, unread->message));
    if (!kept) return std::unexpected(std::move(kept.error()));
    return std::move(*kept);
}

// What a save puts in the active file's place: whose document it is, its stored text where the save
// holds it, what the kind notes of it, and the write that puts it there once the prior files are
// seen to.
struct NewVersion {
    std::string identity;
    const std::string* text = nullptr;
    std::optional<std::string> note;
    std::function<std::expected<Landed, DocumentStoreError>(const std::string& checked)> write;
};

// The save's steps from the prior files on, at the checked path of a document opened for it.
template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_version_steps(const DocumentKind<Doc>& kind,
                                                                         const std::string& checked,
                                                                         const NewVersion& version,
                                                                         bool hold_replaced_backup) {
    const std::string backup = sibling_path(checked, "bak");
    auto active_there = is_there(kind.prefix, kind.label, checked);
    if (!active_there) return std::unexpected(std::move(active_there.error()));
    auto kept = keep_foreign_backup_aside(kind, checked, version.identity);
    if (!kept) return std::unexpected(std::move(kept.error()));
    // A save that goes no further drops the kept names of files that still stand in their places,
    // gives a kept or held backup its name again, and leaves no temporary file.
    std::optional<std::string> held;
    DocumentSaveResult result;
    const auto failed = [&](DocumentStoreError error) -> std::expected<DocumentSaveResult, DocumentStoreError> {
        remove_own_temps(checked);
        // What could not be put back is told in the failure, so that it never claims every file
        // is as it was when one is not, and names where each version stands.
        std::string left;
        const auto tell = [&left](std::string sentence) {
            if (!left.empty()) left += ' ';
            left += sentence;
        };
        // A backup the rotation wrote where none stood goes again.
        if (result.prior_valid_backup_written && !held && !*kept && !let_go_of_backup(backup))
            tell("'" + display_file_name(backup) + "' stays, a copy of the file as it stands.");
        // Whether the rotation replaced the backup is the save's own record.
        const bool replaced = result.prior_valid_backup_written;
        if (*kept && !put_held_backup_back(**kept, backup, replaced))
            tell(left_after_put_back(**kept, backup, replaced));
        if (result.active_preserved_as) {
            const std::string active_kept = beside(checked, *result.active_preserved_as);
            if (!drop_kept_backup(active_kept, checked))
                tell("'" + *result.active_preserved_as + "' stays as a second name of '" + display_file_name(checked) +
                     "'.");
        }
        if (held && !put_held_backup_back(*held, backup, replaced)) tell(left_after_put_back(*held, backup, replaced));
        return std::unexpected(error.with_files_left(left));
    };
    // Until the rotation writes a new one, the backup is still the one kept aside. The document's
    // own backup that the rotation replaces is held until the new file has landed (and for a
    // caller's undo, until it settles).
    bool backup_replaced = false;
    if (*active_there) {
        auto backed =
            back_up_prior(kind, checked, version.identity, version.text, kept->has_value(), held, version.note);
        if (!backed) return failed(std::move(backed.error()));
        result = std::move(*backed);
        backup_replaced = result.prior_valid_backup_written;
    }
    auto written = version.write(checked);
    if (!written) return failed(std::move(written.error()));
    // Renamed, the new file is saved. A flush that failed before it, in the same folder, is not
    // made good by one that succeeds after: the first failure is the one told.
    if (!result.not_confirmed_on_disk) result.not_confirmed_on_disk = std::move(written->not_confirmed_on_disk);
    if (*kept) {
        // The new active file is on disk: only now may the backup's own name go, its bytes kept.
        if (!backup_replaced) let_go_of_backup(backup);
        result.backup_preserved_as = display_file_name(**kept);
    }
    if (held && hold_replaced_backup) {
        result.replaced_backup_held_as = display_file_name(*held);
    } else if (held) {
        // The save has landed and no step of a caller's may take it back: the replaced backup goes.
        let_go_of_backup(*held);
    }
    return result;
}

template <class Doc>
std::expected<DocumentSaveResult, DocumentStoreError> save_steps(const DocumentKind<Doc>& kind, std::string_view path,
                                                                 const Doc& document, bool checked_by_caller,
                                                                 bool hold_replaced_backup) {
    auto opened = open_document(kind.prefix, kind.label, kind.label, path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const std::string& checked = opened->checked_path;

    // Validation, and the text that will be written: nothing on disk has changed yet.
    if (checked_by_caller) {
        QUARROW_CHECK_TRUSTED(kind.check(document).empty(), "a document checked by the caller of its save");
    } else if (auto findings = kind.check(document); !findings.empty()) {
        return std::unexpected(validation_failed(kind.prefix, findings));
    }
    auto text = kind.write_stored(document, file_size_hint(checked));
    if (!text) return std::unexpected(serialisation_failed(kind.prefix, text.error()));
    NewVersion version;
    if (kind.identity) version.identity = kind.identity(document);
    version.text = &*text;
    version.note = note_of(kind, document);
    version.write = [&](const std::string& at) {
        auto written = write_stored_text(kind.prefix, at, *text, at, version.note);
        if (written) remember_text_saved_here(at, kind.prefix, *text);
        return written;
    };
    return save_version_steps(kind, checked, version, hold_replaced_backup);
}

template <class Doc>
std::expected<std::optional<DocumentSaveResult>, DocumentStoreError> save_carried_steps(
    const DocumentKind<Doc>& kind, std::string_view path, const CarriedDocument& carried) {
    auto opened = open_document(kind.prefix, kind.label, kind.label, path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const std::string& checked = opened->checked_path;
    // The copy is made and proven before anything on disk changes: only a temporary file is new.
    auto proven = carried.copy(checked);
    if (!proven) {
        remove_own_temps(checked);
        return std::unexpected(std::move(proven.error()));
    }
    if (!*proven) {
        remove_own_temps(checked);
        return std::nullopt;
    }
    NewVersion version;
    version.identity = carried.identity;
    version.write = [&](const std::string& at) -> std::expected<Landed, DocumentStoreError> {
        auto landed = land_temp(at);
        if (!landed) {
            return std::unexpected(DocumentStoreError::make(
                kind.prefix + "_ATOMIC_WRITE_FAILED", "The project could not be written safely: " + landed.error()));
        }
        // Its bytes were never in memory: what this process knows of the file is its kind.
        if (struct stat st{}; ::lstat(at.c_str(), &st) == 0)
            remember_file_written_here(at, kind.prefix, static_cast<std::size_t>(st.st_size), std::nullopt);
        forget_text_saved_here(at);
        return std::move(*landed);
    };
    auto saved = save_version_steps(kind, checked, version, true);
    if (!saved) {
        // The proven copy already stands as this save's temporary: a save stopped before it moves
        // on to land it (the target not looked at, a foreign backup not set aside) leaves none.
        remove_own_temps(checked);
        return std::unexpected(std::move(saved.error()));
    }
    return std::move(*saved);
}

template <class Doc>
std::expected<DocumentLoadResult<Doc>, DocumentStoreError> load_steps(const DocumentKind<Doc>& kind,
                                                                      std::string_view path) {
    auto opened = open_document(kind.prefix, kind.label, load_lock_label, path);
    if (!opened) return std::unexpected(std::move(opened.error()));
    const std::string& checked = opened->checked_path;
    const std::string backup = sibling_path(checked, "bak");

    auto active_there = is_there(kind.prefix, kind.label, checked);
    if (!active_there) return std::unexpected(std::move(active_there.error()));
    if (!*active_there) {
        auto backup_there = is_there(kind.prefix, kind.label, backup);
        if (!backup_there) return std::unexpected(std::move(backup_there.error()));
        if (!*backup_there) return std::unexpected(file_not_found(kind.prefix));
        auto restored = read_document_or_why(kind, backup);
        if (!restored && !restored.error().damaged) {
            return std::unexpected(file_unreadable(kind.prefix, kind.label, backup, restored.error().message));
        }
        if (!restored) return std::unexpected(backup_invalid(kind.prefix, restored.error().message));
        // The restored file carries the backup's content, so it takes the backup's mode.
        auto written = write_checked_document(kind, checked, *restored, backup);
        if (!written) return std::unexpected(std::move(written.error()));
        return DocumentLoadResult<Doc>{std::move(*restored), missing_active_notice(), true, std::nullopt,
                                       std::move(written->not_confirmed_on_disk)};
    }
    auto active_text = read_document_text(kind.prefix, checked);
    // Only bytes read whole can be damaged: a file that could not be read stops the load as it is.
    if (!active_text && !active_text.error().damaged) {
        return std::unexpected(file_unreadable(kind.prefix, kind.label, checked, active_text.error().message));
    }
    auto active = active_text ? document_from_text(kind, *active_text)
                              : std::expected<Doc, std::string>(std::unexpect, active_text.error().message);
    if (active) return DocumentLoadResult<Doc>{std::move(*active), std::nullopt, false, std::nullopt};

    auto backup_there = is_there(kind.prefix, kind.label, backup);
    if (!backup_there) return std::unexpected(std::move(backup_there.error()));
    if (!*backup_there) return std::unexpected(active_invalid_no_backup(kind.prefix, active.error()));
    auto restored = read_document_or_why(kind, backup);
    if (!restored && !restored.error().damaged) {
        return std::unexpected(file_unreadable(kind.prefix, kind.label, backup, restored.error().message));
    }
    if (!restored) {
        return std::unexpected(active_and_backup_invalid(kind.prefix, active.error(), restored.error().message));
    }
    // The backup is only this file's last version when the damaged file names no other document.
    // Bytes that are no UTF-8 text still name one up to their first fault.
    const bool tells_whose = kind.identity && kind.named_in_text && kind.described;
    std::optional<NamedDocument> named;
    if (tells_whose) named = kind.named_in_text(active_text ? *active_text : active_text.error().bytes);
    active_text = std::unexpected(TextReadFailure{});
    if (named && named->identity != kind.identity(*restored)) {
        return std::unexpected(backup_of_another_document(kind.prefix, kind.label, checked, named->words, backup,
                                                          kind.described(*restored), active.error()));
    }
    auto copy = preserve_corrupt_file(kind.prefix, checked);
    if (!copy) return std::unexpected(std::move(copy.error()));
    auto written = write_checked_document(kind, checked, *restored, checked);
    if (!written) return std::unexpected(std::move(written.error()));
    std::string copy_name = display_file_name(*copy);
    std::string notice = damaged_active_notice(copy_name);
    if (tells_whose && !named) notice += " " + restored_unnamed_notice(kind.described(*restored));
    return DocumentLoadResult<Doc>{std::move(*restored), std::move(notice), true, std::move(copy_name),
                                   std::move(written->not_confirmed_on_disk)};
}

}  // namespace detail

}  // namespace quarrow::store
