// Any bytes given to the text reader give a record or an error, never a crash, and within bounded
// stack; whatever reads writes back to text that reads as the same record, through every reader.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json/json_text.h"
#include "platform/json/json_write.h"
#include "support/sample_records.h"

namespace {

using namespace quarrow::records;
using namespace quarrow::records::samples;

template <class T>
void round_trip(std::string_view text) {
    auto first = T::read_json(text);
    if (!first) return;
    std::string compact;
    first->write_json_compact(compact);
    auto again = T::read_json(compact);
    if (!again || !(*again == *first)) std::abort();
    std::string saved;
    first->write_json_saved(saved);
    auto from_saved = T::read_json(saved);
    if (!from_saved || !(*from_saved == *first)) std::abort();
    auto value = quarrow::platform::parse_json(compact);
    if (!value) std::abort();
    auto from_value = T::from_json_value(*value);
    if (!from_value || !(*from_value == *first)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<Kinds>(text);
    round_trip<Rule>(text);
    round_trip<Outer>(text);
    round_trip<Batch>(text);
    round_trip<Priced>(text);
    // Skipping members only ever lets more through: a text the whole reader takes, the skipping
    // reader takes too; and what it builds writes back to JSON.
    static constexpr std::string_view skipped[] = {"a[].b", "a.c", "d[]", "engagement.accounts[].project"};
    auto pruned = quarrow::platform::parse_json_skipping(text, skipped);
    if (pruned) {
        std::string out;
        quarrow::platform::write_json_value(*pruned, out);
        if (!quarrow::platform::parse_json(out)) std::abort();
    }
    if (auto v = quarrow::platform::parse_json(text)) {
        if (!pruned) std::abort();
        (void)Kinds::read_json_buffered(*v);
        (void)Outer::from_json_value(*v);
        std::string out;
        quarrow::platform::write_json_value(*v, out);
        if (!quarrow::platform::parse_json(out)) std::abort();
    }
    return 0;
}
