/*
 * Checks that fingerprint_of gives the SHA-256 hex digest of a record's compact JSON text,
 * whatever thread count is asked for. Ledger owns its data and supplies the reference text, while
 * the other records borrow the same data and must lead to the digest of the text expected for
 * them. The tests build a ledger for each size in kCounts, work out the expected digest from the
 * finished text, then hash with several thread counts. The borrowing records point into a local
 * ledger, which has to outlive them.
 */
#include "records/fingerprint.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/hashing.h"
#include "support/sample_records.h"

namespace quarrow::records {
namespace {

using samples::Holder;
using samples::Summary;

// An owning record and a view of the same data with the same outer keys: the view must write the
// very bytes of the owner, whether its long list is written on one thread or in stretches.
struct Ledger {
    std::string version;
    Holder holder;
    std::vector<Summary> lines;
    static constexpr std::string_view json_name = "Ledger";
    template <class = void>
    static auto json_fields() {
        using R = Ledger;
        // The key is holder_record although the member is holder. The bytes follow the key strings
        // and their order, so this list and those of LedgerView and PreparedLedger have to change
        // together.
        return fields(field<&R::version>("version"), field<&R::holder>("holder_record"), field<&R::lines>("lines"));
    }
    QUARROW_RECORD_COMPACT_WRITER_INLINE(Ledger)
};

struct LedgerView {
    std::string_view version;
    const Holder* holder = nullptr;
    std::span<const Summary> lines;
    static constexpr std::string_view json_name = "LedgerView";
    template <class = void>
    static auto json_fields() {
        using R = LedgerView;
        return fields(field<&R::version>("version"), field<&R::holder>("holder_record"), field<&R::lines>("lines"));
    }
};

struct PreparedLedger {
    std::string_view version;
    const Holder* holder = nullptr;
    Prepared<Summary> lines;
    static constexpr std::string_view json_name = "PreparedLedger";
    template <class = void>
    static auto json_fields() {
        using R = PreparedLedger;
        return fields(field<&R::version>("version"), field<&R::holder>("holder_record"), field<&R::lines>("lines"));
    }
};

// An input in the array form: [version, ledger].
struct VersionedLedger {
    std::string_view version;
    const Ledger* ledger = nullptr;
    static constexpr bool json_array_form = true;
    static constexpr std::string_view json_name = "VersionedLedger";
    template <class = void>
    static auto json_fields() {
        using R = VersionedLedger;
        return fields(field<&R::version>("version"), field<&R::ledger>("ledger"));
    }
};

// The values vary with the index, so a lost, repeated or swapped item changes the text: line(10)
// is {10, 30, 3, 0, 5, 1}.
Summary line(std::size_t i) { return Summary{i, i * 3, i % 7, 0, i / 2, 1}; }

Ledger ledger_of(std::size_t count) {
    Ledger l{"ledger-v1", Holder{"h", Summary{1, 2, 3, 4, 5, 6}}, {}};
    for (std::size_t i = 0; i < count; ++i) l.lines.push_back(line(i));
    return l;
}

// Sizes around the stretch boundaries: empty, one item, one stretch, a stretch and one, and long
// enough for several workers.
const std::size_t kCounts[] = {0, 1, platform::kItemsPerStretch, platform::kItemsPerStretch + 1,
                               9 * platform::kItemsPerStretch + 17};

TEST(FingerprintOf, IsTheDigestOfTheCompactTextOnAnyNumberOfThreads) {
    for (std::size_t count : kCounts) {
        const Ledger owner = ledger_of(count);
        const std::string expected = platform::sha256_hex(to_json_compact(owner));
        const LedgerView view{owner.version, &owner.holder, owner.lines};
        // The thread count may change only how the work is split; 0 has to give the same digest as
        // the explicit counts.
        for (unsigned threads : {1u, 2u, 4u, 0u}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", threads " + std::to_string(threads));
            EXPECT_EQ(fingerprint_of(owner, threads), expected);
            EXPECT_EQ(fingerprint_of(view, threads), expected);
        }
    }
}

TEST(FingerprintOf, AnArrayFormInputIsTheArrayOfItsFieldsOnAnyNumberOfThreads) {
    for (std::size_t count : kCounts) {
        const Ledger owner = ledger_of(count);
        // Joined by hand, so the array form is compared with text its own writer did not produce:
        // the two outer values in field order, without their keys.
        const std::string text = "[\"ledgers-v1\"," + to_json_compact(owner) + "]";
        const VersionedLedger input{"ledgers-v1", &owner};
        EXPECT_EQ(to_json_compact(input), text);
        for (unsigned threads : {1u, 2u, 4u, 0u}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", threads " + std::to_string(threads));
            EXPECT_EQ(fingerprint_of(input, threads), platform::sha256_hex(text));
        }
    }
}

TEST(FingerprintOf, PreparedItemsAreMadeOnceAndHashedAsTheFinishedList) {
    for (std::size_t count : kCounts) {
        const Ledger finished = ledger_of(count);
        const std::string expected = platform::sha256_hex(to_json_compact(finished));
        for (unsigned threads : {1u, 4u}) {
            SCOPED_TRACE("count " + std::to_string(count) + ", threads " + std::to_string(threads));
            std::vector<Summary> lines(count);
            // Counts how often each item is made. The counters are atomic because prepare may run
            // on several workers, and the vector gets its full size here because atomics cannot be
            // copied or moved.
            std::vector<std::atomic<int>> made(count);
            PreparedLedger input{finished.version, &finished.holder, {lines, nullptr}};
            // Fills the half-open range [begin, end) of the vector that input.lines was built
            // from, so an item has to be made before it is hashed.
            input.lines.prepare = [&](std::size_t begin, std::size_t end) {
                for (std::size_t i = begin; i < end; ++i) {
                    lines[i] = line(i);
                    ++made[i];
                }
            };
            EXPECT_EQ(fingerprint_of(input, threads), expected);
            // An item made twice would still give the right digest, so only the counters can show
            // it.
            for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(made[i].load(), 1) << "item " << i;
        }
    }
}

}  // namespace
}  // namespace quarrow::records
