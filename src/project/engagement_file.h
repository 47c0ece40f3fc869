#pragma once
// The engagement file: the store's engagement kind (its checks before every write and after every
// read), saving and opening the document, and the guard that refuses the client paper the program
// shares with the maker's other tools, which sits in the same folder and must never be taken for
// (or overwritten by) an engagement.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "records/engagement_records.h"
#include "store/document_store.h"
#include "store/document_store_error.h"

namespace quarrow::project {

inline constexpr std::string_view ENGAGEMENT_STORE_PREFIX = "AUDIT_ENGAGEMENT";
inline constexpr std::string_view ENGAGEMENT_STORE_LABEL = "engagement";
inline constexpr std::string_view SHARED_CLIENT_FILE_CODE = "AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE";
inline constexpr std::string_view SHARED_CLIENT_FILE_MESSAGE =
    "That file is the shared client paper \u2014 the name, year end and materiality. The Quarrow keeps its own work "
    "in audit-engagement.json in the same folder. Open or create that file, then import "
    "cleaned-gl.interchange.json.";

// The store's kind for engagement files: prefix AUDIT_ENGAGEMENT, label "engagement", the
// engagement check before every write and after every read, AUDIT_ENGAGEMENT_DECODE_FAILED for a
// text that does not read as an engagement.
const store::DocumentKind<records::Engagement>& engagement_document_kind();

// An opened engagement: the path exactly as the caller gave it, and what the load found.
struct EngagementOpenResult {
    std::string path;
    records::Engagement engagement;
    std::optional<std::string> recovery_notice;
    bool recovered_from_backup = false;
    std::optional<std::string> corrupt_evidence_file_name;
    // The system's text when a restore's file is in place but its folder could not be flushed.
    std::optional<std::string> not_confirmed_on_disk = std::nullopt;
};

// The store's save for this kind: checked and serialised once, the prior valid file kept as the
// backup, a damaged one copied aside.
std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_engagement_document(
    std::string_view path, const records::Engagement& engagement);

// The same save within a step that saved the ledger file first (a GL import): the engagement's
// backup that the save replaces is held aside, put back should the save fail after its rotation,
// and let go by the settle below once the step is done. A failed step so leaves the engagement's
// backup as it was.
std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_engagement_document_holding_backup(
    std::string_view path, const records::Engagement& engagement);
// Whether the held backup is gone (store::settle_document_save).
bool settle_engagement_document_save(std::string_view path, const store::DocumentSaveResult& saved);

// Refuses the shared client paper before the store lock is taken, then loads with recovery.
std::expected<EngagementOpenResult, store::DocumentStoreError> open_engagement_with_recovery(std::string_view path);

// Reads, decodes and checks one file; a failure is the message the store embeds in its own.
std::expected<records::Engagement, std::string> read_engagement_document(const std::string& path);

// Checks, serialises and writes one file atomically, without the store's lock, backup or recovery.
std::expected<void, store::DocumentStoreError> write_engagement_document(const std::string& path,
                                                                         const records::Engagement& engagement);

// What the store remembers of an engagement file it writes: the ledger file's name and the ledger
// version its reference records, a line each; empty for no ledger.
std::string engagement_ledger_note(const std::optional<records::EngagementLedgerRef>& ledger);

// Whether the text is the shared client paper: a JSON object without "schemaVersion" whose
// "clientName" is a non-blank string and whose "yearEnd" is a string. Never an error.
bool is_shared_client_paper(std::string_view text);

// Fails with AUDIT_ENGAGEMENT_SHARED_CLIENT_FILE when the path names a regular file holding the
// shared client paper; anything that cannot be read as one (missing, not a regular file,
// unreadable, not UTF-8, not JSON) passes.
std::expected<void, store::DocumentStoreError> reject_shared_client_paper(std::string_view path);

// The top-level "engagementId" of a stored engagement's text when that is a string (the last such
// member met, its siblings skipped unbuilt); nothing for a text that holds none or is damaged
// before it.
std::optional<std::string> stored_engagement_id(std::string_view text);

// The same member of a whole stored ledger file's text (one naming "schemaVersion" and "ledgerId"
// at its top level): the engagement the ledger belongs to. Nothing for any other text.
std::optional<std::string> stored_ledger_engagement_id(std::string_view text);

// The guard above for a file about to be written, and from the same one read of it the top-level
// "engagementId" of what is stored there when that is a string (the last such member met, its
// siblings skipped unbuilt). Nothing when the file cannot be read, is not UTF-8, holds no such
// member or is a ledger file (its top level names a "ledgerId"): the store keeps a damaged file, or
// a ledger, aside before it writes.
std::expected<std::optional<std::string>, store::DocumentStoreError> guard_engagement_target(std::string_view path);

// Which version of which engagement a file holds: its id, revision (as written), fingerprint (one
// per version) and ledger reference, each where it could be told.
struct StoredEngagementVersion {
    std::optional<std::string> engagement_id;
    std::string revision;
    std::optional<std::string> fingerprint;
    std::optional<records::EngagementLedgerRef> ledger;
};
// The version the engagement file at `path` holds, read from the end of the stored form (where
// those members stand), and only from a file in another form by reading its top-level members,
// streaming; nothing when no regular file is there. A file that could not be looked at or read is
// the store's failure, naming it.
std::expected<std::optional<StoredEngagementVersion>, store::DocumentStoreError> stored_engagement_version(
    const std::string& path);

inline constexpr std::string_view ENGAGEMENT_CHANGED_CODE = "AUDIT_ENGAGEMENT_CHANGED_SINCE_OPENED";

// Refuses a save to the engagement file at `path` when the file there is no longer the version
// whose fingerprint `opened_fingerprint` is, the one the window saving `engagement` opened or last
// saved: another window or program saved it since, or another file was put in its place. The
// refusal (ENGAGEMENT_CHANGED_CODE) names the file, what it holds now and how to keep both. A
// file no longer there passes: nothing of it can be lost. The version is told as
// stored_engagement_version tells it; a file that could not be looked at or read stops the save.
std::expected<void, store::DocumentStoreError> check_engagement_file_unchanged(std::string_view path,
                                                                               std::string_view opened_fingerprint,
                                                                               const records::Engagement& engagement);

}  // namespace quarrow::project
