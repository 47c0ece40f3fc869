#include "project/engagement_file.h"

#include <utility>
#include <vector>

#include "platform/json/json_text.h"
#include "platform/regular_file.h"
#include "platform/unicode.h"
#include "project/engagement.h"
#include "project/engagement_ledger_file.h"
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
                   store::detail::document_from_text(engagement_ledger_kind(), text).has_value();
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
    return store::save_document_holding_backup(engagement_document_kind(), path, engagement);
}

bool settle_engagement_document_save(std::string_view path, const store::DocumentSaveResult& saved) {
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

}  // namespace quarrow::project
