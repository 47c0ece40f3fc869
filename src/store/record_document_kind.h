#pragma once
// The document kind of a record stored whole, for the units that store one: it reads on the
// record-forms machinery's fast path, which the store's other users need not see.
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "records/record_forms_machinery.h"
#include "records/validation_issue.h"
#include "store/document_store.h"

namespace quarrow::store {

// A record's whole text read first on the fast path, straight into the record, and where that path
// is not sure of the text, by the record's own reader, which words any refusal: the same record or
// the same refusal as that reader alone. The record's reader must be its declared one
// (QUARROW_DEFINE_RECORD_FORMS), which the fast path follows.
template <class Doc>
records::ReadResult<Doc> read_record_document(const std::string& text) {
    // The SIMD reader indexes the whole text first: on a stored form of a few hundred MB that is
    // quicker than the exact reader, on one of a GB (an engagement of 100 000 lines) its index
    // in fresh memory makes it more than twice as slow, so the largest go straight to the exact
    // reader.
    constexpr std::size_t kLargestFastRead = std::size_t{256} << 20;
    if (text.size() > kLargestFastRead) return Doc::read_json(text);
    if (std::optional<Doc> fast = records::read_json_document_fast<Doc>(text, text.capacity())) {
        return std::move(*fast);
    }
    return Doc::read_json(text);
}

// The kind of a record stored whole: its one check before every write and after every read, its
// saved form, and its own reader (fast path first). A text the reader refuses is
// "<prefix>_DECODE_FAILED" with `decode_lead` before the reader's text; memory running out is the
// same finding with `decode_lead` and `out_of_memory`.
template <class Doc>
DocumentKind<Doc> record_document_kind(std::string_view prefix, std::string_view label,
                                       std::expected<void, records::ValidationIssue> (*check)(const Doc&),
                                       std::string_view decode_lead, std::string_view out_of_memory) {
    DocumentKind<Doc> kind;
    kind.prefix = std::string(prefix);
    kind.label = std::string(label);
    kind.check = [check](const Doc& document) -> std::vector<records::ValidationIssue> {
        if (auto checked = check(document); !checked) return {std::move(checked.error())};
        return {};
    };
    // The check has run once in the operation; the stored form is written straight away rather
    // than a checked pretty text read back and written again.
    kind.write_stored = [](const Doc& document, std::size_t size_hint) {
        return write_saved_form(document, size_hint);
    };
    kind.read = [code = std::string(prefix) + "_DECODE_FAILED", lead = std::string(decode_lead),
                 out_of_memory = std::string(out_of_memory)](
                    const std::string& text) -> std::expected<Doc, records::ValidationIssue> {
        try {
            auto document = read_record_document<Doc>(text);
            if (!document) {
                return std::unexpected(
                    records::ValidationIssue::with_message(code, lead + document.error().message(), std::nullopt));
            }
            return std::move(*document);
        } catch (const std::bad_alloc&) {
            return std::unexpected(records::ValidationIssue::with_message(code, lead + out_of_memory, std::nullopt));
        }
    };
    return kind;
}

}  // namespace quarrow::store
