#include "project/engagement_file.h"

#include <sys/stat.h>

#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include "platform/json/json_text.h"
#include "platform/regular_file.h"
#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/engagement_ledger_file.h"
#include "store/file_checks.h"
#include "store/member_scan.h"
#include "store/record_document_kind.h"

namespace quarrow::project {

using records::Engagement;
using records::ValidationIssue;

namespace {

// What a walk over an object's top-level members finds before the end or the first fault of the
// text: whether one is "schemaVersion" or "ledgerId" (which only a ledger file has), the last
// "engagementId" that is a string, and the last "entityName" string of a "details" object. Every
// other value is skipped, never built.
struct TopLevelMembers {
    bool names_schema_version = false;
    bool names_ledger_id = false;
    std::optional<std::string> engagement_id;
    std::optional<std::string> entity_name;
    bool whole = false;  // the object closes, and nothing but white space follows it
};

// The "entityName" string of the "details" object at the reader, which stands after the colon;
// false at a fault of the text, `entity` then holding what was read before it.
bool scan_details(platform::JsonTextReader& reader, std::optional<std::string>& entity) {
    if (reader.peek_ws() != '{') return static_cast<bool>(reader.ignore_value());
    reader.eat();
    bool first = true;
    while (true) {
        std::string_view key;
        auto more = reader.map_next_key(first, key);
        if (!more) return false;
        if (!*more) {
            reader.eat();
            return true;
        }
        const bool is_entity = key == "entityName";
        if (!reader.map_colon()) return false;
        if (is_entity && reader.peek_ws() == '"') {
            reader.eat();
            auto name = reader.parse_string();
            if (!name) return false;
            entity = std::string(*name);
        } else if (!reader.ignore_value()) {
            return false;
        }
    }
}

// `want_id`: walk on past "schemaVersion" to every "engagementId"; otherwise stop at the former.
TopLevelMembers scan_top_level(std::string_view text, bool want_id) {
    TopLevelMembers found;
    platform::JsonTextReader reader(text);
    if (reader.peek_ws() != '{') return found;
    reader.eat();
    bool first = true;
    while (true) {
        std::string_view key;
        auto more = reader.map_next_key(first, key);
        if (!more) return found;
        if (!*more) {
            reader.eat();
            found.whole = reader.peek_ws() < 0;
            return found;
        }
        if (key == "schemaVersion") {
            found.names_schema_version = true;
            if (!want_id) return found;
        }
        if (key == "ledgerId") found.names_ledger_id = true;
        const bool is_id = want_id && key == "engagementId";
        const bool is_details = want_id && key == "details";
        if (!reader.map_colon()) return found;
        if (is_details) {
            if (!scan_details(reader, found.entity_name)) return found;
        } else if (is_id && reader.peek_ws() == '"') {
            reader.eat();
            auto id = reader.parse_string();
            if (!id) return found;
            found.engagement_id = std::string(*id);
        } else if (is_id) {
            found.engagement_id.reset();
            if (!reader.ignore_value()) return found;
        } else if (!reader.ignore_value()) {
            return found;
        }
    }
}

// The paper's shape, for a text known not to name a schema version.
bool has_paper_shape(std::string_view text) {
    auto value = platform::parse_json(text);
    if (!value || value->kind() != platform::JsonValue::Kind::Object) return false;
    if (value->find("schemaVersion") != nullptr) return false;
    const platform::JsonValue* client = value->find("clientName");
    const platform::JsonValue* year_end = value->find("yearEnd");
    if (client == nullptr || client->kind() != platform::JsonValue::Kind::String) return false;
    if (platform::is_blank(client->as_string())) return false;
    return year_end != nullptr && year_end->kind() == platform::JsonValue::Kind::String;
}

// The words for an engagement in the store's messages.
std::string engagement_words(std::optional<std::string_view> entity, std::string_view id) {
    if (!entity) return "engagement " + std::string(id) + " (its entity cannot be read)";
    return std::string(*entity) + " (engagement " + std::string(id) + ")";
}

store::DocumentStoreError shared_client_file_error() {
    return store::DocumentStoreError::with_code(SHARED_CLIENT_FILE_CODE, SHARED_CLIENT_FILE_MESSAGE);
}

}  // namespace

const store::DocumentKind<Engagement>& engagement_document_kind() {
    static const store::DocumentKind<Engagement> kind = [] {
        auto made =
            store::record_document_kind<Engagement>(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, check_engagement,
                                                    "", "the engagement needs more memory than is available");
        // A backup holding another engagement, or no whole engagement text (a ledger's among them),
        // is kept aside by a save.
        made.identity = [](const Engagement& engagement) { return engagement.engagement_id; };
        made.stored_identity = [](std::string_view text) -> std::optional<std::string> {
            TopLevelMembers found = scan_top_level(text, true);
            if (!found.whole || !found.names_schema_version || found.names_ledger_id) return std::nullopt;
            return std::move(found.engagement_id);
        };
        // A whole ledger file found at an engagement's name (one saved there before ledger names
        // were refused, whose engagement's ledger then took the name) is no damaged engagement.
        made.other_kind_document = [](const std::string& text) {
            return stored_ledger_engagement_id(text).has_value() &&
                   store::decode_document(engagement_ledger_kind(), text).has_value();
        };
        // An open does not restore another engagement's backup over a damaged file that still names
        // its own, and names the engagement it restored when the damaged file names none.
        made.named_in_text = [](std::string_view text) -> std::optional<store::NamedDocument> {
            // A byte that is no UTF-8 is a fault like any other: the id before it still counts.
            TopLevelMembers found = scan_top_level(platform::valid_utf8_prefix(text), true);
            if (!found.engagement_id) return std::nullopt;
            std::string words = engagement_words(found.entity_name, *found.engagement_id);
            return store::NamedDocument{std::move(*found.engagement_id), std::move(words)};
        };
        // The ledger reference a file written here records, for the folder checks that ask it of
        // every engagement file beside: its ledger file's name and version, or nothing.
        made.written_note = [](const Engagement& engagement) { return engagement_ledger_note(engagement.ledger); };
        made.described = [](const Engagement& engagement) {
            return engagement.details.entity_name + " (engagement " + engagement.engagement_id + ", revision " +
                   std::to_string(engagement.revision) + ")";
        };
        return made;
    }();
    return kind;
}

std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_engagement_document(
    std::string_view path, const Engagement& engagement) {
    return store::save_document(engagement_document_kind(), path, engagement);
}

std::expected<store::DocumentSaveResult, store::DocumentStoreError> save_engagement_document_holding_backup(
    std::string_view path, const Engagement& engagement) {
    // Held backups belong to the two-file step of a ledger and its engagement, under its hold.
    if (auto held = store::check_step_held(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, path); !held)
        return std::unexpected(std::move(held.error()));
    return store::save_document_holding_backup(engagement_document_kind(), path, engagement);
}

bool settle_engagement_document_save(std::string_view path, const store::DocumentSaveResult& saved) {
    // Unheld, nothing is let go: a held backup that stays is named, never lost.
    if (!store::check_step_held(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, path))
        return !saved.replaced_backup_held_as;
    return store::settle_document_save(engagement_document_kind(), path, saved);
}

std::expected<EngagementOpenResult, store::DocumentStoreError> open_engagement_with_recovery(std::string_view path) {
    if (auto guarded = reject_shared_client_paper(path); !guarded) return std::unexpected(std::move(guarded.error()));
    auto loaded = store::load_document(engagement_document_kind(), path);
    if (!loaded) return std::unexpected(std::move(loaded.error()));
    return EngagementOpenResult{std::string(path),
                                std::move(loaded->document),
                                std::move(loaded->recovery_notice),
                                loaded->recovered_from_backup,
                                std::move(loaded->corrupt_evidence_file_name),
                                std::move(loaded->not_confirmed_on_disk)};
}

std::expected<Engagement, std::string> read_engagement_document(const std::string& path) {
    return store::read_document(engagement_document_kind(), path);
}

std::expected<void, store::DocumentStoreError> write_engagement_document(const std::string& path,
                                                                         const Engagement& engagement) {
    return store::write_document(engagement_document_kind(), path, engagement);
}

std::string engagement_ledger_note(const std::optional<records::EngagementLedgerRef>& ledger) {
    if (!ledger) return {};
    return ledger->sidecar_file_name + "\n" + ledger->ledger_fingerprint;
}

bool is_shared_client_paper(std::string_view text) {
    // An engagement file, which may hold gigabytes, names its schema version: finding that key
    // among the top-level members settles it without building the document. Only a text without
    // it (in practice the small paper) is parsed whole.
    if (scan_top_level(text, false).names_schema_version) return false;
    return has_paper_shape(text);
}

std::expected<void, store::DocumentStoreError> reject_shared_client_paper(std::string_view path) {
    // Only a regular file is read: a FIFO or device at the path would otherwise block the open.
    // A link is not followed: nothing is read through it, and the store's path check then refuses
    // it as a link.
    auto text = platform::read_regular_file(std::string(path), false);
    if (!text || !platform::is_valid_utf8(*text)) return {};
    if (!is_shared_client_paper(*text)) return {};
    return std::unexpected(shared_client_file_error());
}

std::optional<std::string> stored_ledger_engagement_id(std::string_view text) {
    TopLevelMembers found = scan_top_level(text, true);
    if (!found.whole || !found.names_schema_version || !found.names_ledger_id) return std::nullopt;
    return std::move(found.engagement_id);
}

std::optional<std::string> stored_engagement_id(std::string_view text) {
    if (!platform::is_valid_utf8(text)) return std::nullopt;
    return scan_top_level(text, true).engagement_id;
}

std::expected<std::optional<std::string>, store::DocumentStoreError> guard_engagement_target(std::string_view path) {
    // Read as the guard reads: a regular file, not through a link.
    auto text = platform::read_regular_file(std::string(path), false);
    if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
    TopLevelMembers found = scan_top_level(*text, true);
    if (!found.names_schema_version && has_paper_shape(*text)) return std::unexpected(shared_client_file_error());
    // A ledger file names its engagement too, but holds none.
    if (found.names_ledger_id) return std::nullopt;
    return std::move(found.engagement_id);
}

namespace {

// The text of the value of the top-level member `key` of a stored engagement's end: in the stored
// form each top-level member stands on a line of its own indented by two spaces, which no deeper
// member is and no string holds (a line break in a string is escaped).
std::optional<std::string_view> stored_member(std::string_view tail, std::string_view key) {
    const std::string line = "\n  \"" + std::string(key) + "\": ";
    const auto at = tail.rfind(line);
    if (at == std::string_view::npos) return std::nullopt;
    platform::JsonTextReader reader(tail.substr(at + line.size()));
    if (!reader.ignore_value()) return std::nullopt;
    return tail.substr(at + line.size(), reader.position());
}

constexpr std::string_view VERSION_KEYS[] = {"engagementId", "revision", "fingerprint", "ledger"};
constexpr store::WantedMember VERSION_MEMBERS[] = {
    {"engagementId", 4096}, {"revision", 64}, {"fingerprint", 256}, {"ledger", 1 << 16}};

std::optional<std::string> string_value(std::string_view text) {
    platform::JsonTextReader reader(text);
    if (reader.peek_ws() != '"') return std::nullopt;
    reader.eat();
    auto value = reader.parse_string();
    if (!value) return std::nullopt;
    return std::string(*value);
}

// The version from the members' texts, by key.
template <class Texts>
StoredEngagementVersion version_of(const Texts& texts) {
    StoredEngagementVersion version;
    const auto text = [&](std::string_view key) -> std::optional<std::string_view> {
        const auto at = texts.find(key);
        if (at == texts.end()) return std::nullopt;
        return std::string_view(at->second);
    };
    if (const auto id = text("engagementId")) version.engagement_id = string_value(*id);
    if (const auto fingerprint = text("fingerprint")) version.fingerprint = string_value(*fingerprint);
    if (const auto revision = text("revision")) version.revision = std::string(*revision);
    const auto ledger = text("ledger");
    if (ledger && *ledger != "null") {
        if (auto read = records::EngagementLedgerRef::read_json(*ledger)) version.ledger = std::move(*read);
    }
    return version;
}

// What changed, in words, between the engagement being saved and the version the file holds now.
std::string changed_words(const StoredEngagementVersion& stored, const Engagement& engagement) {
    if (!stored.engagement_id || !stored.fingerprint) return "it no longer holds an engagement this program can tell";
    if (*stored.engagement_id != engagement.engagement_id)
        return "it now holds another engagement (" + *stored.engagement_id + ")";
    std::string words = "it now holds revision " + stored.revision + " of this engagement";
    if (stored.ledger != engagement.ledger) words += ", which records another general ledger than this window holds";
    return words;
}

}  // namespace

std::expected<std::optional<StoredEngagementVersion>, store::DocumentStoreError> stored_engagement_version(
    const std::string& path) {
    using Found = std::optional<StoredEngagementVersion>;
    const auto looked = store::look_at(path, true);
    if (!looked)
        return std::unexpected(
            store::look_failed(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, path, looked.error()));
    if (!*looked || !S_ISREG((**looked).st_mode)) return Found();
    const auto unreadable = [&](const std::string& why) {
        return std::unexpected(store::file_unreadable(ENGAGEMENT_STORE_PREFIX, ENGAGEMENT_STORE_LABEL, path,
                                                      "Cannot read '" + store::display_file_name(path) + "': " + why));
    };
    // The end of the stored form holds every member a version is told by: the rest is not read.
    auto tail = store::read_file_tail(path, 1 << 16);
    if (!tail) return unreadable(tail.error());
    if (tail->ends_with("\n}")) {
        std::map<std::string_view, std::string, std::less<>> texts;
        for (const std::string_view key : VERSION_KEYS) {
            if (const auto value = stored_member(*tail, key)) texts.emplace(key, std::string(*value));
        }
        if (texts.size() == std::size(VERSION_KEYS)) return Found(version_of(texts));
    }
    auto members = store::read_top_level_members(path, VERSION_MEMBERS);
    if (!members) return unreadable(members.error());
    return Found(version_of(members->values));
}

std::expected<void, store::DocumentStoreError> check_engagement_file_unchanged(std::string_view path,
                                                                               std::string_view opened_fingerprint,
                                                                               const Engagement& engagement) {
    const std::string file(path);
    auto stored = stored_engagement_version(file);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // A file no longer there loses nothing by the save.
    if (!*stored || (*stored)->fingerprint == opened_fingerprint) return {};
    const std::string name = store::display_file_name(file);
    return std::unexpected(store::DocumentStoreError::make(
        std::string(ENGAGEMENT_CHANGED_CODE),
        "The engagement file '" + name +
            "' is no longer the version this window opened or last saved: " + changed_words(**stored, engagement) +
            ", saved since by another window or program, or put in its place. Nothing was saved; every file is as it "
            "was, and this window still holds its own changes. To keep both, save this engagement under another "
            "name (the next save asks for one), or open '" +
            name + "' again to take up what it holds now."));
}

}  // namespace quarrow::project
