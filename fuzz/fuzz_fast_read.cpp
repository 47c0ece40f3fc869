// The two reading paths on the same text: whatever the fast path takes, the exact reader takes to
// the same compact bytes, and so does the reader of parsed values that command arguments go
// through (with an engagement's skipped projects read as null on both). Where the fast path is not
// sure, the exact reader alone answers, so the refusals keep its words. The store reads its
// documents (the engagement file, the ledger file) fast path first from a text with room beyond
// its end: the same record as the exact reader, or its refusal in the same words, in the kind's
// decode finding.
//
// Files sent as bytes (arrays of numbers 0 to 255 as command arguments) are read on both paths too:
// the arguments of a call with two of them, from its text and from its parsed value, give the same
// bytes or the same refusal.
//
// The first byte picks the record type, or the byte arrays. With the second byte odd, the rest
// edits the written form of a record of that type (a project, an engagement, a ledger, a
// snapshot, a call with long byte arrays), so that the inputs stay close to the documents the
// program reads; otherwise the rest is the text itself.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "commands/argument_table.h"
#include "commands/command_dispatcher.h"
#include "platform/json/json_fast_reader.h"
#include "platform/json/json_text.h"
#include "project/engagement_file.h"
#include "project/engagement_ledger_file.h"
#include "records/engagement_records.h"
#include "records/ledger_records.h"
#include "records/project_records.h"
#include "store/document_store.h"

#include "fuzz_support.h"

using namespace quarrow::records;
using quarrow::fuzzing::check;
using quarrow::fuzzing::compact_of;
using quarrow::platform::JsonFastReader;

namespace {

constexpr std::string_view kProjectsSkipped[] = {"accounts[].project"};

// Stands for the byte arrays among the record types.
struct ByteArrays {};

// A call with two files sent as bytes, long enough to be read straight from the text, and a key of
// the same name deeper down, where it is no argument.
std::string byte_arrays_sample() {
    std::string text = "{\"jsonBytes\":[";
    for (int i = 0; i < 300; ++i) {
        if (i != 0) text += ',';
        text += std::to_string((i * 37) % 256);
    }
    text += "],\"destination\":\"d\",\"extra\":{\"xlsxBytes\":[1,2,3]},\"xlsxBytes\":[";
    for (int i = 0; i < 40; ++i) {
        if (i != 0) text += ',';
        text += std::to_string(255 - i);
    }
    return text + "]}";
}

// The sample save's arguments read from the call's text and from its parsed value.
void byte_arrays_agree(std::string_view text) {
    namespace commands = quarrow::commands;
    namespace args = commands::args::save_audit_sample_to_zelvik_folder;
    const auto outcome = [](commands::InvokeRequest request) {
        const auto read = args::read_arguments(request);
        if (!read) return "error: " + read.error().message();
        return std::string(read->json_bytes.begin(), read->json_bytes.end()) + "|" + read->destination + "|" +
               std::string(read->xlsx_bytes.begin(), read->xlsx_bytes.end());
    };
    const std::string name = "save_audit_sample_to_zelvik_folder";
    const std::string from_text =
        outcome(commands::InvokeRequest{name, commands::PayloadText{std::string(text), {}}, {}, "main"});
    auto payload = commands::parse_invoke_payload(text, false);
    const std::string from_value =
        payload ? outcome(commands::InvokeRequest{name, std::move(*payload), {}, "main"})
                : "error: " +
                      commands::ArgumentError{
                          commands::ArgumentError::Kind::invalid_payload, name, {}, payload.error().text()}
                          .message();
    check(from_text == from_value);
}

// The written forms to edit: every key of the type, and an engagement whose first account holds a
// project (the member that command arguments skip).
template <class T>
T sample() {
    if constexpr (std::is_same_v<T, Engagement>) {
        Engagement e;
        e.engagement_id = "eng-1";
        EngagementAccount account;
        account.account_id = "acc-rev";
        account.account_name = "Revenue \"net\"";
        account.gl_account_codes = {"4000", "4010"};
        account.project = AuditProject{};
        e.accounts = {account, EngagementAccount{}};
        e.fingerprint = std::string(64, 'd');
        return e;
    } else if constexpr (std::is_same_v<T, EngagementLedger>) {
        EngagementLedger l;
        l.ledger_id = "ledger-1";
        l.engagement_id = "eng-1";
        l.read_disclosure = {"Sheet \"GL\"", "\u00e9t\u00e9"};
        l.fingerprint_version = "v1";
        l.fingerprint = std::string(64, 'e');
        return l;
    } else {
        return T{};
    }
}

// Edits of three bytes each: a position, and what to do there.
std::string edited(std::string text, const std::uint8_t* edits, std::size_t size) {
    static constexpr std::string_view kBytes = "{}[]\":,.-+eE019 \\ntrufalsn\xC3\xA9\x80\xED";
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        const std::size_t at = ((std::size_t{edits[i]} << 8) | edits[i + 1]) % (text.size() + 1);
        const std::uint8_t what = edits[i + 2];
        const char byte = kBytes[(what >> 2) % kBytes.size()];
        switch (what & 3) {
            case 0:
                if (at < text.size()) text.erase(at, 1 + (what >> 5));
                break;
            case 1:
                text.insert(at, 1, byte);
                break;
            case 2:
                if (at < text.size()) text[at] = byte;
                break;
            case 3:
                text.insert(at, text.substr(at, 1 + (what >> 2)));
                break;
        }
    }
    return text;
}

// The store's reading of a document kind against the exact reader alone.
template <class T>
void store_read_agrees(const quarrow::store::DocumentKind<T>& kind, std::string_view text,
                       std::string_view decode_lead) {
    std::string stored;
    stored.reserve(text.size() + JsonFastReader::padding);
    stored.assign(text);
    const ReadResult<T> exact = read_json_document<T>(text);
    const auto read = kind.read(stored);
    check(read.has_value() == exact.has_value());
    if (read) {
        check(compact_of(*read) == compact_of(*exact));
    } else {
        check(read.error().code == kind.prefix + "_DECODE_FAILED");
        check(read.error().message == std::string(decode_lead) + exact.error().message());
    }
}

template <class T>
void paths_agree(std::string_view text) {
    const ReadResult<T> exact = read_json_document<T>(text);
    const std::optional<T> fast = read_json_document_fast<T>(text, text.size());
    if (fast) {
        check(exact.has_value() && compact_of(*fast) == compact_of(*exact));
        const auto value = quarrow::platform::parse_json(text);
        check(value.has_value());
        const ReadResult<T> from_value = read_json_value<T>(*value);
        check(from_value.has_value() && compact_of(*from_value) == compact_of(*fast));
    }
    if constexpr (std::is_same_v<T, Engagement>) {
        store_read_agrees(quarrow::project::engagement_document_kind(), text, "");
    } else if constexpr (std::is_same_v<T, EngagementLedger>) {
        store_read_agrees(quarrow::project::engagement_ledger_kind(), text,
                          "This file is not a readable engagement ledger: ");
    }
    if constexpr (std::is_same_v<T, Engagement>) {
        JsonFastReader r;
        r.skip_paths(kProjectsSkipped);
        T skipped{};
        if (r.start(text, text.size()) && fast_read<DefaultCodec<T>>(r, skipped) && r.finish()) {
            const auto value = quarrow::platform::parse_json_skipping(text, kProjectsSkipped);
            check(value.has_value());
            const ReadResult<T> from_value = read_json_value<T>(*value);
            check(from_value.has_value() && compact_of(*from_value) == compact_of(skipped));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2 || !JsonFastReader::supported()) return 0;
    const bool from_sample = (data[1] & 1) != 0;
    quarrow::fuzzing::for_one_of<AuditProject, Engagement, EngagementLedger, FinalisedSelectionSnapshot,
                                 std::vector<ProjectHistoryEvent>, EngagementDetails, ByteArrays>(
        data[0], [&]<class T>() {
            if constexpr (std::is_same_v<T, ByteArrays>) {
                static const std::string sample = byte_arrays_sample();
                const std::string input = from_sample ? edited(sample, data + 2, size - 2)
                                                      : std::string(reinterpret_cast<const char*>(data + 2), size - 2);
                byte_arrays_agree(input);
            } else if (from_sample) {
                static const std::string compact = compact_of(sample<T>());
                static const std::string saved = [] {
                    std::string out;
                    write_json_saved(sample<T>(), out);
                    return out;
                }();
                const std::string input = edited((data[1] & 2) ? saved : compact, data + 2, size - 2);
                // An exactly sized block, so that a read past the text's end is seen.
                const quarrow::fuzzing::ExactCopy copy(reinterpret_cast<const std::uint8_t*>(input.data()),
                                                       input.size());
                paths_agree<T>(copy.text());
            } else {
                const quarrow::fuzzing::ExactCopy copy(data, size, 2);
                paths_agree<T>(copy.text());
            }
        });
    return 0;
}
