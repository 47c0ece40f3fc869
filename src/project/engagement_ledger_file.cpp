#include "project/engagement_ledger_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ledger/engagement_ledger.h"
#include "ledger/ledger_reading.h"
#include "platform/file_names.h"
#include "platform/json/json_text.h"
#include "platform/unicode.h"
#include "project/carried_ledger.h"
#include "project/engagement.h"
#include "project/engagement_file.h"
#include "project/import_acceptance.h"
#include "project/project_checks.h"
#include "project/project_history_detail.h"
#include "store/file_checks.h"
#include "store/member_scan.h"
#include "store/record_document_kind.h"
#include "store/store_lock.h"

namespace quarrow::project {

using records::EngagementLedger;
using records::ValidationIssue;

namespace {

constexpr std::string_view LEDGER_DECODE_PREFIX = "This file is not a readable engagement ledger: ";

std::unexpected<std::vector<ValidationIssue>> one_finding(ValidationIssue issue) {
    return std::unexpected(std::vector<ValidationIssue>{std::move(issue)});
}

// The calls that decide what the folder's files hold, and write on it, run inside a step that holds
// the folder (store::check_step_held).
std::expected<void, store::DocumentStoreError> ledger_step_held(std::string_view ledger_path) {
    return store::check_step_held(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL, ledger_path);
}
std::expected<void, store::DocumentStoreError> engagement_step_held(const std::filesystem::path& engagement_path) {
    return store::check_step_held(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, engagement_path.native());
}

store::DocumentStoreError sidecar_mismatch() {
    return store::DocumentStoreError::with_code("AUDIT_LEDGER_SIDECAR_MISMATCH", LEDGER_SIDECAR_MISMATCH_MESSAGE);
}

// The reference comes from a document the user may have edited: it may only name a ".json" file in
// the engagement's own folder, so that it cannot send the load (its stale-temporary removal and its
// recovery writes included) to any file elsewhere.
bool is_bare_json_file_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
    return ledger::is_json_file_name(name);
}

// The string at `outer`.`inner` of a JSON text, the first of each met, every value before them
// skipped and never built; nothing at a fault of the text, or when either is missing or another
// kind of value.
std::optional<std::string> nested_string(std::string_view text, std::string_view outer, std::string_view inner) {
    platform::JsonTextReader reader(text);
    const auto walk_to = [&reader](std::string_view wanted) {
        if (reader.peek_ws() != '{') return false;
        reader.eat();
        bool first = true;
        while (true) {
            std::string_view key;
            auto more = reader.map_next_key(first, key);
            if (!more || !*more) return false;
            const bool found = key == wanted;
            if (!reader.map_colon()) return false;
            if (found) return true;
            if (!reader.ignore_value()) return false;
        }
    };
    if (!walk_to(outer) || !walk_to(inner) || reader.peek_ws() != '"') return std::nullopt;
    reader.eat();
    auto value = reader.parse_string();
    if (!value) return std::nullopt;
    return std::string(*value);
}

// The "fullImportFingerprint" of the top-level "accepted" object of a stored ledger's text: the
// stored form sorts keys, so it stands ahead of the imported rows and is found without walking them.
std::optional<std::string> stored_import_fingerprint(std::string_view text) {
    return nested_string(text, "accepted", "fullImportFingerprint");
}

// The "sidecarFileName" of the top-level "ledger" object of an engagement file's text (nothing for a
// null ledger): the sections before it are skipped, never built.
std::optional<std::string> stored_sidecar_file_name(std::string_view text) {
    return nested_string(text, "ledger", "sidecarFileName");
}

// The "ledgerFingerprint" of the top-level "ledger" object of an engagement file's text: the version
// of the ledger that file records.
std::optional<std::string> stored_ledger_fingerprint(std::string_view text) {
    return nested_string(text, "ledger", "ledgerFingerprint");
}

// Whether the name is one a version of an engagement file takes in its folder: the file
// ("<name>.json", any letter case), its backup (".bak"), or a copy kept aside (".kept", ".kept.N",
// ".bak.kept", ".bak.kept.N").
bool names_an_engagement_version(std::string_view name) {
    const std::string lowered = platform::to_lower_ascii(name);
    std::string_view rest = lowered;
    // The copy's number, then ".kept", then ".bak": what is left is the file's own name.
    if (const auto dot = rest.rfind('.'); dot != std::string_view::npos && dot + 1 < rest.size()) {
        const std::string_view number = rest.substr(dot + 1);
        if (std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            rest.substr(0, dot).ends_with(".kept")) {
            rest = rest.substr(0, dot);
        }
    }
    if (rest.ends_with(".kept")) rest.remove_suffix(5);
    if (rest.ends_with(".bak")) rest.remove_suffix(4);
    return platform::has_json_extension(rest);
}

// What the folder check must know of a file beside an engagement file: whether it is an
// engagement file, and which ledger file and ledger version its reference names.
struct EngagementMarks {
    bool engagement = false;
    std::optional<std::string> sidecar;
    std::optional<std::string> fingerprint;
    // An engagement whose ledger reference is too long to be read within the bound.
    bool reference_unread = false;
};

// A JSON string's text as a reader reads it (escapes resolved); nothing for any other value.
std::optional<std::string> json_string(std::string_view text) {
    platform::JsonTextReader reader(text);
    if (reader.peek_ws() != '"') return std::nullopt;
    reader.eat();
    auto value = reader.parse_string();
    if (!value || reader.peek_ws() >= 0) return std::nullopt;
    return std::string(*value);
}

// The ledger file and version a stored ledger reference names, read by the reference's own reader
// (any member order, escapes resolved, its array form); a reference that reader refuses still
// names its ledger file where its "sidecarFileName" can be found.
void read_reference(std::string_view text, EngagementMarks& marks) {
    auto reference = records::EngagementLedgerRef::read_json(text);
    if (reference) {
        marks.sidecar = std::move(reference->sidecar_file_name);
        marks.fingerprint = std::move(reference->ledger_fingerprint);
        return;
    }
    const std::string wrapped = "{\"ledger\":" + std::string(text) + "}";
    marks.sidecar = stored_sidecar_file_name(wrapped);
    marks.fingerprint = stored_ledger_fingerprint(wrapped);
}

// The engagement's members in the order of its array form, which its reader takes as well.
constexpr std::string_view ENGAGEMENT_POSITIONS[] = {
    "schemaVersion", "engagementId", "revision", "details", "accounts", "ledger", "fingerprintVersion", "fingerprint"};

// The members that tell an engagement, each with the characters its value may begin with as the
// engagement's reader reads it: a value that begins otherwise ends the reading, the file no
// engagement. Of the reference only the text is kept, within a bound.
constexpr store::WantedMember ENGAGEMENT_MARKS[] = {{"engagementId", 4096, "\""},
                                                    {"fingerprintVersion", 256, "\""},
                                                    {"accounts", 0, "["},
                                                    {"details", 0, "{["},
                                                    {"ledger", 1 << 20, "{[n"}};

// What the file's members say, as the engagement's reader would take them: a file is an engagement
// when it is an object (or an array in the record's order) with an "engagementId" string,
// "details", "accounts" and the engagement's fingerprint version, each once, whatever their order,
// spelling of escapes or other members beside them. Of its "ledger" only the reference is kept.
EngagementMarks marks_of(const store::TopLevelMembers& members) {
    EngagementMarks marks;
    const auto& values = members.values;
    const auto id = values.find("engagementId");
    const auto version = values.find("fingerprintVersion");
    marks.engagement = (members.object || members.array) && !members.repeated && !members.mismatched &&
                       id != values.end() && id->second.starts_with('"') && version != values.end() &&
                       !members.cut.contains("fingerprintVersion") &&
                       json_string(version->second) == ENGAGEMENT_FINGERPRINT_VERSION && values.contains("accounts") &&
                       values.contains("details");
    if (!marks.engagement) return marks;
    const auto ledger = values.find("ledger");
    if (ledger == values.end() || ledger->second == "null") return marks;
    if (members.cut.contains("ledger")) {
        marks.reference_unread = true;
        return marks;
    }
    read_reference(ledger->second, marks);
    return marks;
}

using store::FileVersion;

// Files read by the folder checks of this thread's step (store::StepHold), by their version:
// within one step a file is read at most once, so the step's checks all answer from one reading.
// The memory goes with the step; a later step reads each file again, as it may have changed since.
using StepMarks = std::map<std::string, std::pair<FileVersion, EngagementMarks>>;

StepMarks* step_marks() {
    static const char key = 0;
    std::shared_ptr<void>* slot = store::StepHold::memory(&key);
    if (slot == nullptr) return nullptr;
    if (!*slot) *slot = std::make_shared<StepMarks>();
    return static_cast<StepMarks*>(slot->get());
}

// Whether the end of a JSON text proves it no engagement, read backward from its closing brace
// through its last top-level members: a top-level "fingerprintVersion" that is not the engagement's
// (a ledger file's, whose own stands a few members from its end) settles it, as the text holds that
// member once or is no JSON its reader takes. A quote is a string's own unless an odd run of
// backslashes stands before it. False where the window ends first, or the text has another shape:
// the forward reading then decides.
bool tail_proves_no_engagement(std::string_view t) {
    std::size_t i = t.size();
    const auto space = [](char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; };
    const auto skip_space = [&] {
        while (i > 0 && space(t[i - 1])) --i;
    };
    // At a closing quote (t[i - 1]); leaves i at the opening quote.
    const auto skip_string = [&] {
        for (std::size_t j = i - 1; j > 0; --j) {
            if (t[j - 1] != '"') continue;
            std::size_t k = j - 1;
            while (k > 0 && t[k - 1] == '\\') --k;
            if ((j - 1 - k) % 2 == 0) {
                i = j - 1;
                return true;
            }
        }
        return false;
    };
    const auto skip_value = [&] {
        if (i == 0) return false;
        const char last = t[i - 1];
        if (last == '"') return skip_string();
        if (last == '}' || last == ']') {
            std::size_t depth = 0;
            while (i > 0) {
                const char c = t[i - 1];
                if (c == '"') {
                    if (!skip_string()) return false;
                    continue;
                }
                --i;
                if (c == '}' || c == ']') ++depth;
                if (c == '{' || c == '[') {
                    if (--depth == 0) return true;
                }
            }
            return false;
        }
        const std::size_t end = i;
        while (i > 0 && !space(t[i - 1]) && t[i - 1] != ':' && t[i - 1] != ',' && t[i - 1] != '[' && t[i - 1] != '{')
            --i;
        return i < end;
    };
    skip_space();
    if (i == 0 || t[i - 1] != '}') return false;
    --i;
    while (true) {
        skip_space();
        const std::size_t value_end = i;
        if (!skip_value()) return false;
        const std::string_view value = t.substr(i, value_end - i);
        skip_space();
        if (i == 0 || t[i - 1] != ':') return false;
        --i;
        skip_space();
        if (i == 0 || t[i - 1] != '"') return false;
        const std::size_t key_end = i;
        if (!skip_string()) return false;
        const std::optional<std::string> key = json_string(t.substr(i, key_end - i));
        if (!key) return false;
        if (*key == "fingerprintVersion") return json_string(value) != ENGAGEMENT_FINGERPRINT_VERSION;
        skip_space();
        if (i == 0 || t[i - 1] != ',') return false;
        --i;
    }
}

// Reads the file's top-level members in one bounded pass, no further than what settles whether it
// is an engagement; a file this process wrote as a ledger file (or kept a second name of) is one
// it need not read. The system's text when the file could not be read.
std::expected<EngagementMarks, std::string> engagement_marks(const std::string& path, const struct stat& looked) {
    if (auto written = S_ISREG(looked.st_mode) ? store::written_here(looked) : std::nullopt) {
        if (written->kind_prefix == LEDGER_STORE_PREFIX) return EngagementMarks{};
        // An engagement file written here: its reference is known from the write, unread.
        if (written->kind_prefix == ENGAGEMENT_STORE_PREFIX && written->note) {
            EngagementMarks marks;
            marks.engagement = true;
            if (const auto split = written->note->find('\n'); split != std::string::npos) {
                marks.sidecar = written->note->substr(0, split);
                marks.fingerprint = written->note->substr(split + 1);
            }
            return marks;
        }
    }
    const FileVersion version = store::file_version_of(looked);
    StepMarks* const memory = step_marks();
    if (memory != nullptr) {
        if (const auto known = memory->find(path); known != memory->end() && known->second.first == version)
            return known->second.second;
    }
    // A large file (a ledger file above all, whose accepted import comes first) is first read from
    // its end, where a ledger's fingerprint version stands: that proves it no engagement unread.
    constexpr std::size_t kTail = 1 << 20;
    if (S_ISREG(looked.st_mode) && static_cast<std::size_t>(looked.st_size) > kTail) {
        if (const auto tail = store::read_file_tail(path, kTail); tail && tail_proves_no_engagement(*tail))
            return EngagementMarks{};
    }
    auto members = store::read_top_level_members(path, ENGAGEMENT_MARKS, ENGAGEMENT_POSITIONS);
    if (!members) return std::unexpected(std::move(members.error()));
    EngagementMarks marks = marks_of(*members);
    // Kept only when the file stands as it was looked at: a change while it was read is read again.
    if (memory != nullptr) {
        const auto after = store::look_at(path);
        if (after && *after && store::file_version_of(**after) == version)
            memory->insert_or_assign(path, std::pair{version, marks});
    }
    return marks;
}

// The string value of the top-level member `key` of a ledger file in the stored form, from the end
// of its text: each top-level member stands on a line of its own indented by two spaces (no deeper
// member is, and no string holds a line break), and the object closes the text.
std::optional<std::string> stored_tail_string(std::string_view tail, std::string_view key) {
    if (!tail.ends_with("\n}")) return std::nullopt;
    const std::string line = "\n  \"" + std::string(key) + "\": ";
    const auto at = tail.rfind(line);
    if (at == std::string_view::npos) return std::nullopt;
    platform::JsonTextReader reader(tail.substr(at + line.size()));
    if (reader.peek_ws() != '"') return std::nullopt;
    reader.eat();
    auto value = reader.parse_string();
    if (!value) return std::nullopt;
    return std::string(*value);
}

std::optional<std::string> stored_tail_engagement_id(std::string_view tail) {
    return stored_tail_string(tail, "engagementId");
}

constexpr std::size_t kLedgerHead = 65536;
constexpr std::size_t kLedgerTail = 1 << 20;

// Whose ledger and which version a ledger file holds, as its head and end tell, where both are
// those of a whole ledger in the stored form: the import fingerprint ahead of the rows, and at the
// end its engagement, its own fingerprint, the ledger fingerprint version and schema 1 closing the
// text. Nothing for any other text; the system's text when either could not be read.
std::expected<std::optional<store::StoredMarks>, std::string> ledger_file_marks(const std::string& path) {
    using Marks = std::optional<store::StoredMarks>;
    auto head = store::read_file_head(path, kLedgerHead);
    if (!head) return std::unexpected(std::move(head.error()));
    if (!head->starts_with(STORED_LEDGER_HEAD)) return Marks();
    auto tail = store::read_file_tail(path, kLedgerTail);
    if (!tail) return std::unexpected(std::move(tail.error()));
    std::optional<std::string> version = stored_import_fingerprint(*head);
    std::optional<std::string> id = stored_tail_engagement_id(*tail);
    const std::optional<std::string> own = stored_tail_string(*tail, "fingerprint");
    const bool whole = tail->ends_with("\n  \"schemaVersion\": 1\n}") && own && own->size() == 64 &&
                       stored_tail_string(*tail, "fingerprintVersion") ==
                           std::string_view(records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION);
    if (!whole || !version || !id) return Marks();
    return Marks(store::StoredMarks{std::move(*id), std::move(version)});
}

std::string counted_ledger_fingerprint(const EngagementLedger& ledger) {
    detail::count_ledger_fingerprint();
    return ledger::engagement_ledger_fingerprint(ledger);
}

// The recorded ledger when the file at `path` holds it; nothing for a missing, damaged or other
// ledger. A file that could not be read stops the load with that error: it may well hold the
// recorded ledger. `scan_first` skips decoding a file whose import fingerprint, read from the head
// of its text, is another. With an `engagement_id`, a ledger of another engagement holding the same
// import is none: a ledger is an engagement's own by its id and version, never by content alone.
std::expected<std::optional<EngagementLedger>, store::DocumentStoreError> recorded_at(
    const std::string& path, std::string_view ledger_fingerprint, bool scan_first,
    std::string_view engagement_id = {}) {
    const auto& kind = engagement_ledger_kind();
    using Found = std::optional<EngagementLedger>;
    // Only a regular file there can hold it; a look that failed may hide it, and stops the load.
    const auto looked = store::look_at(path);
    if (!looked) return std::unexpected(store::look_failed(kind.prefix, kind.label, path, looked.error()));
    if (!*looked || !S_ISREG((*looked)->st_mode)) return Found();
    const auto unreadable = [&](const std::string& why) {
        return std::unexpected(store::file_unreadable(kind.prefix, kind.label, path,
                                                      "Cannot read '" + store::display_file_name(path) + "': " + why));
    };
    // Only the file that holds it is read whole: another version, or another engagement's ledger,
    // is told by its head or its end.
    if (scan_first) {
        const auto head = store::read_file_head(path, kLedgerHead);
        if (!head) return unreadable(head.error());
        const std::optional<std::string> scanned = stored_import_fingerprint(*head);
        if (scanned && *scanned != ledger_fingerprint) return Found();
    }
    if (!engagement_id.empty()) {
        const auto tail = store::read_file_tail(path, kLedgerTail);
        if (!tail) return unreadable(tail.error());
        const std::optional<std::string> whose = stored_tail_engagement_id(*tail);
        if (whose && *whose != engagement_id) return Found();
    }
    auto text = store::read_document_text(kind.prefix, path);
    if (!text && !text.error().damaged) {
        return std::unexpected(store::file_unreadable(kind.prefix, kind.label, path, text.error().message));
    }
    if (!text) return Found();
    if (scan_first) {
        const std::optional<std::string> scanned = stored_import_fingerprint(*text);
        if (scanned && *scanned != ledger_fingerprint) return Found();
    }
    auto read = store::decode_document(kind, *text);
    if (!read || read->accepted.full_import_fingerprint != ledger_fingerprint) return Found();
    if (!engagement_id.empty() && read->engagement_id != engagement_id) return Found();
    return Found(std::move(*read));
}

// The recorded ledger, when the ledger file beside the engagement is another: from the ledger's
// backup, or else from a backup an import held aside ("<backup>.kept", …) and could not put back
// or let go, the process having stopped between its two saves. Read under the store lock, as
// every store read is; nothing is written. The ledger and the file name it was found under.
std::expected<std::optional<std::pair<EngagementLedger, std::string>>, store::DocumentStoreError> recorded_copy(
    const std::string& ledger_path, std::string_view ledger_fingerprint) {
    const auto& kind = engagement_ledger_kind();
    using Found = std::optional<std::pair<EngagementLedger, std::string>>;
    return store::read_under_store_lock<Found>(kind.prefix, [&]() -> std::expected<Found, store::DocumentStoreError> {
        // The load has passed this check already: what fails it now is a look, which may hide
        // the recorded copy.
        auto checked = store::check_document_path(kind.prefix, kind.label, ledger_path);
        if (!checked) return std::unexpected(std::move(checked.error()));
        const std::string backup = store::sibling_path(*checked, "bak");
        std::vector<std::string> candidates{backup};
        auto taken = store::taken_sibling_paths(kind.prefix, kind.label, backup, "kept");
        if (!taken) return std::unexpected(std::move(taken.error()));
        for (std::string& held : *taken) candidates.push_back(std::move(held));
        for (const std::string& path : candidates) {
            auto found = recorded_at(path, ledger_fingerprint, path != backup);
            if (!found) return std::unexpected(std::move(found.error()));
            if (*found) return Found(std::in_place, std::move(**found), store::display_file_name(path));
        }
        return Found();
    });
}

}  // namespace

std::string ledger_recovered_from_held_copy_notice(std::string_view file_name) {
    return "The ledger file next to this engagement is not the one the engagement recorded: an import was cut "
           "short. Zelvik opened the ledger that import kept aside as '" +
           std::string(file_name) + "', which the engagement recorded.";
}

std::expected<void, ValidationIssue> check_engagement_ledger(const EngagementLedger& ledger) {
    if (ledger.schema_version != 1) {
        return std::unexpected(ValidationIssue::with_message("AUDIT_LEDGER_SCHEMA_UNSUPPORTED",
                                                             "Engagement ledger schema version " +
                                                                 std::to_string(ledger.schema_version) +
                                                                 " is unsupported; expected 1.",
                                                             "schemaVersion"));
    }
    if (ledger.fingerprint_version != records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION) {
        return std::unexpected(ValidationIssue::with_message(
            "AUDIT_LEDGER_FINGERPRINT_VERSION_UNSUPPORTED",
            "Engagement ledger fingerprint version '" + ledger.fingerprint_version + "' is unsupported; expected '" +
                std::string(records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION) + "'.",
            "fingerprintVersion"));
    }
    if (counted_ledger_fingerprint(ledger) != ledger.fingerprint) {
        return std::unexpected(ValidationIssue::make(
            "AUDIT_LEDGER_FINGERPRINT_MISMATCH",
            "This engagement ledger no longer matches its fingerprint; it has been changed outside Zelvik.",
            "fingerprint"));
    }
    return validate_accepted_import_archive(ledger.accepted);
}

std::expected<std::string, std::vector<ValidationIssue>> write_engagement_ledger_pretty(
    const EngagementLedger& ledger) {
    if (auto checked = check_engagement_ledger(ledger); !checked) return one_finding(std::move(checked.error()));
    std::string out;
    ledger.write_json_pretty(out);
    return out;
}

const store::DocumentKind<EngagementLedger>& engagement_ledger_kind() {
    static const store::DocumentKind<EngagementLedger> kind = [] {
        auto made = store::record_document_kind<EngagementLedger>(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL,
                                                                  check_engagement_ledger, LEDGER_DECODE_PREFIX,
                                                                  "the ledger needs more memory than is available");
        // An engagement once saved under a ledger file's name (or copied there), at the active name
        // or the backup's, is kept aside whole by a save, as is a backup of another engagement's
        // ledger: the rotation only ever replaces this engagement's own earlier ledger.
        made.identity = [](const EngagementLedger& ledger) { return ledger.engagement_id; };
        made.stored_identity = [](std::string_view text) { return stored_ledger_engagement_id(text); };
        made.other_kind_document = [](const std::string& text) {
            return store::decode_document(engagement_document_kind(), text).has_value();
        };
        // The version an engagement's reference names (its "ledgerFingerprint").
        made.stored_version = stored_import_fingerprint;
        // A ledger file runs to gigabytes: a save tells its own prior version by its head and end,
        // and takes its bytes as the backup unread.
        made.stored_marks = ledger_file_marks;
        return made;
    }();
    return kind;
}

std::expected<EngagementLedger, std::vector<ValidationIssue>> build_engagement_ledger(
    std::string_view ledger_id, std::string_view engagement_id, records::ImportResult import,
    std::vector<std::string> read_disclosure, std::string_view actor, platform::Timestamp accepted_at) {
    const std::string_view trimmed_ledger_id = platform::trim_white_space(ledger_id);
    const std::string_view trimmed_engagement_id = platform::trim_white_space(engagement_id);
    if (trimmed_ledger_id.empty() || trimmed_engagement_id.empty()) {
        return one_finding(ValidationIssue::make("AUDIT_LEDGER_REQUIRED_VALUE_MISSING",
                                                 "A nonblank ledger id and engagement id are required.", "ledgerId"));
    }
    // The archive takes the actor as given; a blank one would make a ledger that its own check
    // (and so every save) refuses, so it is refused here with that check's finding.
    auto trimmed_actor = records::require_nonblank(actor, "accepted import actor");
    if (!trimmed_actor) return one_finding(std::move(trimmed_actor.error()));
    auto accepted = archive_accepted_import(std::move(import), std::move(*trimmed_actor), accepted_at);
    if (!accepted) return one_finding(std::move(accepted.error()));

    EngagementLedger ledger;
    ledger.schema_version = 1;
    ledger.ledger_id = std::string(trimmed_ledger_id);
    ledger.engagement_id = std::string(trimmed_engagement_id);
    ledger.read_disclosure = std::move(read_disclosure);
    ledger.accepted = std::move(*accepted);
    ledger.fingerprint_version = std::string(records::ENGAGEMENT_LEDGER_FINGERPRINT_VERSION);
    ledger.fingerprint = counted_ledger_fingerprint(ledger);
    return ledger;
}

bool account_pinned_to_other_workbook(std::string_view workbook_fingerprint,
                                      const records::EngagementAccount& account) {
    if (!account.project) return false;
    for (const records::FinalisedSelectionSnapshot& snapshot : account.project->finalised_snapshots) {
        if (snapshot.accepted_import->import_result.workbook_fingerprint != workbook_fingerprint) return true;
    }
    return false;
}

std::expected<void, std::vector<ValidationIssue>> replace_engagement_ledger(records::Engagement& engagement,
                                                                            records::EngagementLedgerRef reference) {
    bool pinned = false;
    std::string names;
    for (const records::EngagementAccount& account : engagement.accounts) {
        if (!account_pinned_to_other_workbook(reference.workbook_fingerprint, account)) continue;
        if (pinned) names += ", ";
        names += account.account_name;
        pinned = true;
    }
    if (pinned) {
        return one_finding(ValidationIssue::with_message(
            "ENGAGEMENT_LEDGER_PINNED_BY_EVIDENCE",
            "Finalised selection evidence on " + names +
                " was drawn from the current ledger's source workbook, and that evidence keeps it: a finalised run "
                "stays in its section's history even after a reopen, so only that workbook can be imported again.",
            "ledger"));
    }
    if (auto can_rise = engagement_revision_can_rise(engagement); !can_rise) {
        return one_finding(std::move(can_rise.error()));
    }
    engagement.ledger = std::move(reference);
    if (auto raised = raise_engagement_revision(engagement); !raised) return one_finding(std::move(raised.error()));
    return {};
}

std::expected<void, std::vector<ValidationIssue>> name_engagement_ledger_file(records::Engagement& engagement,
                                                                              std::string file_name) {
    if (!engagement.ledger) return {};
    engagement.ledger->sidecar_file_name = std::move(file_name);
    if (auto refreshed = refresh_engagement_fingerprint(engagement); !refreshed)
        return one_finding(std::move(refreshed.error()));
    return {};
}

std::expected<void, store::DocumentStoreError> check_ledger_file_unshared(const std::filesystem::path& engagement_path,
                                                                          LedgerStep step) {
    if (auto held = engagement_step_held(engagement_path); !held) return held;
    const ledger::LedgerSidecarName ledger_file = ledger::ledger_sidecar_file_name(engagement_path);
    const std::string own = store::display_file_name(engagement_path.string());
    const bool importing = step == LedgerStep::import;
    const std::string not_done = importing ? "nothing was imported" : "nothing was saved";
    const std::string then = importing ? "then import the GL again." : "then save the engagement again.";
    // Whether a file records the ledger file could not be told: it is named, with what to do.
    const auto cannot_tell = [&](const std::string& other, std::string_view why) {
        const std::string name = store::display_file_name(other);
        return std::unexpected(store::DocumentStoreError::make(
            "AUDIT_ENGAGEMENT_FILE_UNREADABLE",
            "The file '" + other + "' beside '" + own + "' could not be read (" + std::string(why) +
                "), so whether it is an engagement file that keeps its ledger in '" + ledger_file.file_name +
                "' too is unknown; " + not_done + ", and every file is as it was. Make '" + name +
                "' readable, or move it out of this folder if it is no engagement file, " + then));
    };
    // The engagement file's own look tells it apart under a second name or spelling; one that
    // failed leaves that unknown, and the step stops as every failed look stops it.
    const auto self = store::look_at(engagement_path.string(), true);
    if (!self) {
        return std::unexpected(store::look_failed(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL,
                                                  engagement_path.string(), self.error()));
    }
    const std::string folder = engagement_path.parent_path().string();
    auto names = store::names_in_folder(folder.empty() ? std::string(".") : folder);
    if (!names) {
        return std::unexpected(store::DocumentStoreError::make(
            "AUDIT_ENGAGEMENT_FILE_UNREADABLE",
            "The folder '" + folder + "' of '" + own + "' could not be listed (" + names.error() +
                "), so whether another engagement file there keeps its ledger in '" + ledger_file.file_name +
                "' too is unknown; " + not_done + ", and every file is as it was. Once the folder can be read, " +
                then));
    }
    for (const std::string& name : *names) {
        if (!ledger::is_json_file_name(name) || name == engagement_path.filename().native()) continue;
        const std::string other = (engagement_path.parent_path() / name).string();
        // Only "no such file" is absence; any other failed look leaves it unknown.
        const auto look = store::look_at(other);
        if (!look) return cannot_tell(other, std::error_code(look.error(), std::system_category()).message());
        if (!*look) continue;
        const struct stat& st = **look;
        // A link, a folder or a device is no engagement file: the store opens none through a link.
        if (!S_ISREG(st.st_mode)) continue;
        // The engagement file itself, under a second name or where the file system takes two
        // spellings for one name.
        if (*self && st.st_dev == (**self).st_dev && st.st_ino == (**self).st_ino) continue;
        // Of each file only what tells an engagement and its ledger reference is read, in one
        // bounded pass: a file that is no engagement stops nothing, whatever its size or members.
        auto marks = engagement_marks(other, st);
        if (!marks) return cannot_tell(other, marks.error());
        if (!marks->engagement) continue;
        if (marks->reference_unread) return cannot_tell(other, "its ledger reference is too long to read");
        if (marks->sidecar != ledger_file.file_name) continue;
        const std::string shared = store::display_file_name(other);
        // It names the ledger file: whether it records the ledger there is for its loader to say.
        // One the loader refuses records nothing it could open, but may be an engagement's damaged
        // file all the same: it is named, and the user decides.
        if (auto opened = read_engagement_document(other); !opened) {
            return std::unexpected(store::DocumentStoreError::make(
                "AUDIT_ENGAGEMENT_FILE_UNREADABLE",
                "The file '" + other + "' beside '" + own + "' names '" + ledger_file.file_name +
                    "' as its ledger file, but it cannot be read as an engagement (" + opened.error() + "); " +
                    not_done + ", and every file is as it was. If '" + shared +
                    "' is a damaged copy you no longer need, delete it or move it out of this folder; if it is an "
                    "engagement you need, open it, which restores it from its backup where it can, or move it into a "
                    "folder of its own. Then " +
                    (importing ? std::string("import the GL again.") : std::string("save the engagement again."))));
        }
        if (!importing) {
            // The save's refusal words this as its cause.
            return std::unexpected(store::DocumentStoreError::make(std::string(LEDGER_SIDECAR_SHARED_CODE),
                                                                   "the engagement file '" + shared +
                                                                       "' in that folder keeps its ledger in '" +
                                                                       ledger_file.file_name + "' already."));
        }
        return std::unexpected(store::DocumentStoreError::make(
            std::string(LEDGER_SIDECAR_SHARED_CODE),
            "The engagement files '" + own + "' and '" + shared + "' both keep their ledger in '" +
                ledger_file.file_name + "', and '" + shared +
                "' records the ledger that file holds. Importing through '" + own + "' would replace it and leave '" +
                shared + "' without its ledger, so nothing was imported; every file is as it was. If '" + shared +
                "' is a copy you no longer need, delete it or move it out of this folder; if you need it, move it "
                "into a folder of its own together with a copy of '" +
                ledger_file.file_name + "'. Then import the GL again."));
    }
    return {};
}

std::expected<bool, store::DocumentStoreError> engagement_file_saved(const std::filesystem::path& engagement_path) {
    if (engagement_path.empty()) return false;
    const auto looked = store::look_at(engagement_path.string(), true);
    if (!looked) {
        return std::unexpected(store::look_failed(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL,
                                                  engagement_path.string(), looked.error()));
    }
    return *looked && S_ISREG((*looked)->st_mode);
}

std::expected<void, store::DocumentStoreError> check_ledger_and_engagement_paths(
    const std::filesystem::path& engagement_path) {
    if (auto held = engagement_step_held(engagement_path); !held) return held;
    auto engagement =
        store::check_document_path(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, engagement_path.string());
    if (!engagement) return std::unexpected(std::move(engagement.error()));
    const ledger::LedgerSidecarName ledger_file = ledger::ledger_sidecar_file_name(engagement_path);
    auto ledger_checked =
        store::check_document_path(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL, ledger_file.path.string());
    if (!ledger_checked) return std::unexpected(std::move(ledger_checked.error()));
    return {};
}

bool ledger_copy_still_recorded(const std::filesystem::path& engagement_path, const std::string& held_ledger_path) {
    // The import fingerprint stands near the head of a stored ledger: its first member's first few.
    const auto head = store::read_file_head(held_ledger_path, 65536);
    if (!head) return true;
    const std::optional<std::string> version = stored_import_fingerprint(*head);
    if (!version) return true;
    // Every version of every engagement file of the folder: a plain copy's backup or a copy kept
    // aside beside another file may be the one that still records it.
    const std::string folder = engagement_path.parent_path().string();
    auto names = store::names_in_folder(folder.empty() ? std::string(".") : folder);
    if (!names) return true;
    for (const std::string& name : *names) {
        if (!names_an_engagement_version(name)) continue;
        const std::string path = (engagement_path.parent_path() / name).string();
        const auto look = store::look_at(path);
        if (!look) return true;
        if (!*look || !S_ISREG((**look).st_mode)) continue;
        auto marks = engagement_marks(path, **look);
        if (!marks) return true;
        if (marks->engagement && (marks->reference_unread || marks->fingerprint == *version)) return true;
    }
    return false;
}

namespace {

// The files that may hold the ledger an engagement records, in the order they are tried: the active
// file, its backup and the copies kept aside beside it. None where the folder is not there; an
// error where it, or a kept copy's name, cannot be looked at.
std::expected<std::optional<std::vector<std::string>>, store::DocumentStoreError> recorded_ledger_candidates(
    const std::filesystem::path& ledger_path) {
    using Candidates = std::optional<std::vector<std::string>>;
    const auto& kind = engagement_ledger_kind();
    // A folder that is not there holds no ledger; one that cannot be looked at may.
    const std::string folder = ledger_path.parent_path().string();
    const auto there = store::look_at(folder.empty() ? std::string(".") : folder, true);
    if (!there) return std::unexpected(store::folder_look_failed(kind.prefix, kind.label, folder, there.error()));
    if (!*there || !S_ISDIR((**there).st_mode)) return Candidates();
    const std::string active = ledger_path.string();
    std::vector<std::string> candidates{active, store::sibling_path(active, "bak")};
    auto taken = store::taken_sibling_paths(kind.prefix, kind.label, candidates.back(), "kept");
    if (!taken) return std::unexpected(std::move(taken.error()));
    for (std::string& held : *taken) candidates.push_back(std::move(held));
    return Candidates(std::move(candidates));
}

}  // namespace

std::expected<std::optional<RecordedLedger>, store::DocumentStoreError> find_recorded_ledger(
    const std::filesystem::path& ledger_path, const records::EngagementLedgerRef& reference,
    std::string_view engagement_id) {
    using Found = std::optional<RecordedLedger>;
    if (!is_bare_json_file_name(reference.sidecar_file_name)) return Found();
    const auto& kind = engagement_ledger_kind();
    return store::read_under_store_lock<Found>(kind.prefix, [&]() -> std::expected<Found, store::DocumentStoreError> {
        auto candidates = recorded_ledger_candidates(ledger_path);
        if (!candidates) return std::unexpected(std::move(candidates.error()));
        if (!*candidates) return Found();
        for (const std::string& path : **candidates) {
            auto found = recorded_at(path, reference.ledger_fingerprint, true, engagement_id);
            if (!found) return std::unexpected(std::move(found.error()));
            if (*found) return Found(RecordedLedger{std::move(**found), store::display_file_name(path)});
        }
        return Found();
    });
}

std::expected<RecordedLedgerFile, store::DocumentStoreError> find_recorded_ledger_file(
    const std::filesystem::path& ledger_path, const records::EngagementLedgerRef& reference,
    std::string_view engagement_id) {
    if (!is_bare_json_file_name(reference.sidecar_file_name)) return RecordedLedgerFile{};
    const auto& kind = engagement_ledger_kind();
    return store::read_under_store_lock<RecordedLedgerFile>(
        kind.prefix, [&]() -> std::expected<RecordedLedgerFile, store::DocumentStoreError> {
            // The files find_recorded_ledger looks at, in its order.
            auto candidates = recorded_ledger_candidates(ledger_path);
            if (!candidates) return std::unexpected(std::move(candidates.error()));
            if (!*candidates) return RecordedLedgerFile{};
            for (const std::string& path : **candidates) {
                const auto looked = store::look_at(path);
                if (!looked) return std::unexpected(store::look_failed(kind.prefix, kind.label, path, looked.error()));
                if (!*looked || !S_ISREG((**looked).st_mode)) continue;
                auto marks = ledger_file_marks(path);
                if (!marks) {
                    return std::unexpected(store::file_unreadable(
                        kind.prefix, kind.label, path,
                        "Cannot read '" + store::display_file_name(path) + "': " + marks.error()));
                }
                if (!*marks) return RecordedLedgerFile{std::nullopt, false};
                if ((*marks)->version == reference.ledger_fingerprint && (*marks)->identity == engagement_id)
                    return RecordedLedgerFile{path, true};
            }
            return RecordedLedgerFile{};
        });
}

std::expected<StoredLedgerMarks, store::DocumentStoreError> stored_ledger_marks(
    const std::filesystem::path& ledger_path) {
    const auto& kind = engagement_ledger_kind();
    const std::string path = ledger_path.string();
    const auto looked = store::look_at(path);
    if (!looked) return std::unexpected(store::look_failed(kind.prefix, kind.label, path, looked.error()));
    if (!*looked || !S_ISREG((**looked).st_mode)) return StoredLedgerMarks{};
    const auto head = store::read_file_head(path, kLedgerHead);
    const auto tail = head ? store::read_file_tail(path, kLedgerTail) : head;
    if (!tail) {
        return std::unexpected(store::file_unreadable(
            kind.prefix, kind.label, path, "Cannot read '" + store::display_file_name(path) + "': " + tail.error()));
    }
    if (!head->starts_with(STORED_LEDGER_HEAD)) return StoredLedgerMarks{};
    return StoredLedgerMarks{stored_import_fingerprint(*head), stored_tail_engagement_id(*tail)};
}

std::expected<bool, store::DocumentStoreError> ledger_files_coincide(const std::filesystem::path& a,
                                                                     const std::filesystem::path& b) {
    const auto same = [](const struct stat& x, const struct stat& y) {
        return x.st_dev == y.st_dev && x.st_ino == y.st_ino;
    };
    const auto at_a = store::look_at(a.string());
    if (!at_a)
        return std::unexpected(store::look_failed(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL, a.string(), at_a.error()));
    const auto at_b = store::look_at(b.string());
    if (!at_b)
        return std::unexpected(store::look_failed(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL, b.string(), at_b.error()));
    if (*at_a && *at_b) return same(**at_a, **at_b);
    // Where either is not there yet, the same name in the same folder (whatever its path's
    // spelling or links) is the same file.
    if (a.filename() != b.filename()) return false;
    const auto folder_a = store::look_at(a.parent_path().string(), true);
    if (!folder_a) {
        return std::unexpected(store::folder_look_failed(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL,
                                                         a.parent_path().string(), folder_a.error()));
    }
    const auto folder_b = store::look_at(b.parent_path().string(), true);
    if (!folder_b) {
        return std::unexpected(store::folder_look_failed(LEDGER_STORE_PREFIX, LEDGER_STORE_LABEL,
                                                         b.parent_path().string(), folder_b.error()));
    }
    return *folder_a && *folder_b && same(**folder_a, **folder_b);
}

std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_engagement_ledger_sidecar(
    std::string_view ledger_path, const EngagementLedger& ledger) {
    if (auto held = ledger_step_held(ledger_path); !held) return std::unexpected(std::move(held.error()));
    return store::save_document(engagement_ledger_kind(), ledger_path, ledger);
}

std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_built_engagement_ledger_sidecar(
    std::string_view ledger_path, const EngagementLedger& ledger) {
    if (auto held = ledger_step_held(ledger_path); !held) return std::unexpected(std::move(held.error()));
    return store::save_checked_document_holding_backup(engagement_ledger_kind(), ledger_path, ledger);
}

std::expected<std::optional<store::DocumentSaveResult>, store::DocumentStoreError>
save_carried_engagement_ledger_sidecar(std::string_view ledger_path, const std::string& source,
                                       const records::EngagementLedgerRef& reference, std::string_view engagement_id) {
    if (auto held = ledger_step_held(ledger_path); !held) return std::unexpected(std::move(held.error()));
    const auto& kind = engagement_ledger_kind();
    const auto unreadable = [&](const std::string& why) {
        return std::unexpected(store::file_unreadable(
            kind.prefix, kind.label, source, "Cannot read '" + store::display_file_name(source) + "': " + why));
    };
    store::CarriedDocument carried;
    carried.identity = std::string(engagement_id);
    carried.copy = [&](const std::string& checked) -> std::expected<bool, store::DocumentStoreError> {
        // One open file for both passes: the first learns the ledger's members and how long its rows'
        // compact text is, which the fingerprint frames ahead of them; the second copies the bytes
        // and proves them.
        auto file = store::ChunkedFile::open(source);
        if (!file) return unreadable(file.error());
        try {
            StoredLedgerScan survey;
            auto surveyed = file->pass([&](std::string_view bytes) { return survey.feed(bytes); });
            if (!surveyed) return unreadable(surveyed.error());
            LedgerProof proof(survey, LedgerToProve{reference.ledger_fingerprint, std::string(engagement_id)});
            if (!*surveyed || !proof.framed()) return false;
            StoredLedgerScan proving([&](std::string_view row) { return proof.add(row); });
            // A row too large for memory is caught inside the copy, so that the store closes and
            // drops its temporary as for any bytes that do not prove out.
            auto copied = store::copy_into_temp(checked, *file, [&](std::string_view bytes) {
                try {
                    return proving.feed(bytes);
                } catch (const std::bad_alloc&) {
                    return false;
                }
            });
            if (!copied && copied.error().reading) return unreadable(copied.error().text);
            if (!copied) {
                return std::unexpected(
                    store::DocumentStoreError::make(kind.prefix + "_ATOMIC_WRITE_FAILED",
                                                    "The project could not be written safely: " + copied.error().text));
            }
            // The same members both times, and every row read: the one file, proven.
            return *copied && proving.complete() && proving.frame() == survey.frame() && proof.proven();
        } catch (const std::bad_alloc&) {
            // The ledger's whole read says what it says of a ledger too large for memory.
            return false;
        }
    };
    return store::save_carried_document_holding_backup(kind, ledger_path, carried);
}

bool settle_engagement_ledger_sidecar_save(std::string_view ledger_path, const store::DocumentSaveResult& saved,
                                           const std::filesystem::path& engagement_path) {
    // Unheld, nothing is let go: a held backup that stays is named, never lost.
    if (!ledger_step_held(ledger_path)) return !saved.replaced_backup_held_as;
    if (saved.replaced_backup_held_as) {
        const std::string held =
            (std::filesystem::path(ledger_path).parent_path() / *saved.replaced_backup_held_as).string();
        if (ledger_copy_still_recorded(engagement_path, held)) return false;
    }
    return store::settle_document_save(engagement_ledger_kind(), ledger_path, saved);
}

std::expected<void, store::DocumentStoreError> undo_engagement_ledger_sidecar_save(
    std::string_view ledger_path, const store::DocumentSaveResult& saved, std::string_view engagement_path,
    const records::Engagement& saving) {
    if (auto held = ledger_step_held(ledger_path); !held) return held;
    // The engagement file that holds the very version this step saved (or cannot be told, so that
    // which one it is stays unknown) keeps the new ledger file: taking it back would leave that
    // engagement naming a ledger that exists nowhere. Told by identity, the engagement's id and
    // version, never by the ledger it names: another engagement's file may name a ledger of the same
    // content, and its own ledger must come back. The ledger's load finds an earlier recorded
    // ledger in the backup anyway.
    std::optional<std::string> unread;
    const auto still_prior = [&] {
        auto stored = stored_engagement_version(std::string(engagement_path));
        if (!stored) {
            unread = stored.error().message();
            return false;
        }
        // No engagement file there (a save under a new name that failed): none names the new ledger.
        if (!*stored) return true;
        const StoredEngagementVersion& version = **stored;
        if (!version.engagement_id || !version.fingerprint) {
            unread = "it holds no engagement id and version that can be read";
            return false;
        }
        return *version.engagement_id != saving.engagement_id || *version.fingerprint != saving.fingerprint;
    };
    auto undone = store::undo_document_save(engagement_ledger_kind(), ledger_path, saved, still_prior);
    if (!undone) return undone;
    // Kept on purpose, but not known to be right: the caller says the ledger file holds the new one.
    if (unread) {
        return std::unexpected(store::DocumentStoreError::make(
            "AUDIT_ENGAGEMENT_FILE_UNREADABLE",
            "the engagement file could not be read to tell which ledger it records: " + *unread));
    }
    return {};
}

std::expected<LoadedEngagementLedger, store::DocumentStoreError> load_engagement_ledger_sidecar(
    const std::filesystem::path& engagement_path, const records::EngagementLedgerRef& reference) {
    if (!is_bare_json_file_name(reference.sidecar_file_name)) return std::unexpected(sidecar_mismatch());
    std::filesystem::path ledger_path = engagement_path;
    ledger_path.replace_filename(reference.sidecar_file_name);
    const std::string path = ledger_path.string();

    auto loaded = store::load_document(engagement_ledger_kind(), path);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    if (loaded->document.accepted.full_import_fingerprint == reference.ledger_fingerprint) return std::move(*loaded);

    // The ledger is saved before the engagement: a newer ledger beside an engagement whose own save
    // then failed leaves the recorded ledger in the backup, where it must not be lost.
    auto recorded = recorded_copy(path, reference.ledger_fingerprint);
    if (!recorded) return std::unexpected(std::move(recorded.error()));
    if (!*recorded) return std::unexpected(sidecar_mismatch());
    auto& [ledger, file_name] = **recorded;
    std::string notice = file_name == store::display_file_name(store::sibling_path(path, "bak"))
                             ? std::string(LEDGER_RECOVERED_FROM_BACKUP_NOTICE)
                             : ledger_recovered_from_held_copy_notice(file_name);
    return LoadedEngagementLedger{std::move(ledger), std::move(notice), true,
                                  std::move(loaded->corrupt_evidence_file_name)};
}

std::expected<EngagementLedger, std::string> read_ledger_sidecar_file(const std::string& path) {
    return store::read_document(engagement_ledger_kind(), path);
}

std::expected<void, store::DocumentStoreError> write_ledger_sidecar_file(const std::string& path,
                                                                         const EngagementLedger& ledger) {
    return store::write_document(engagement_ledger_kind(), path, ledger);
}

}  // namespace quarrow::project
