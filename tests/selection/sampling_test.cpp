/*
 * Pins down the seeded unit selector from its smallest parts to its final answers. The tests go in
 * the order the data takes: a hexadecimal seed becomes 32 bytes, seed and domain become a stream
 * of 64-bit words, a word is cut to a bound, and a candidate list becomes a chosen list. The
 * expected words and orders are literals, so a change to the hashing, the word order, the
 * rejection or the shuffle shows up as a mismatch. A separate group at the end covers the decimal
 * readers, which report through the same SamplingError.
 */
#include "selection/sampling.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "support/case_names.h"

namespace quarrow::selection {
namespace {

// Bytes 00 01 02 … 1f.
constexpr std::string_view kSeed = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// Dereferences without a check, so kSeed has to stay a text that decode_seed accepts.
SeedBytes counting_seed() { return *decode_seed(kSeed); }

// The braces reach the iterator-pair constructor, because a pointer into the list does not convert
// to std::string.
std::vector<std::string> ids(std::initializer_list<const char*> list) { return {list.begin(), list.end()}; }

// The views borrow their characters, so the strings must outlive the use of the result.
std::vector<std::string_view> views_of(const std::vector<std::string>& texts) { return {texts.begin(), texts.end()}; }

// Uses EXPECT because ASSERT needs a function returning void. After an error it returns an empty
// list, so a caller that expects an empty list still fails through the check in here.
std::vector<std::string> select(const std::vector<std::string>& candidates, std::uint64_t count,
                                std::string_view domain = "representative", std::string_view seed = kSeed) {
    auto chosen = select_unit_ids_v1(views_of(candidates), count, seed, domain);
    EXPECT_TRUE(chosen.has_value());
    return chosen ? *chosen : std::vector<std::string>{};
}

// ---------------------------------------------------------------------------------------------
// Seeds

TEST(DecodeSeed, ReadsPairsHighHalfFirst) {
    const auto bytes = decode_seed(kSeed);
    ASSERT_TRUE(bytes);
    // Swapped halves would show at k = 1, where "01" would read as 0x10 instead of 1.
    for (std::size_t k = 0; k < bytes->size(); ++k) EXPECT_EQ((*bytes)[k], k);
    EXPECT_EQ(hex_encode(*bytes), kSeed);
    EXPECT_EQ((*decode_seed(std::string(64, 'f')))[31], 0xFF);
}

class RefusedSeed : public ::testing::TestWithParam<std::string> {};

// The whole error is compared, which requires both other fields to be empty: the refused text is
// not repeated to the caller.
TEST_P(RefusedSeed, IsInvalidSeed) {
    const auto bytes = decode_seed(GetParam());
    ASSERT_FALSE(bytes);
    EXPECT_EQ(bytes.error(), (SamplingError{SamplingError::Kind::invalid_seed, {}, {}}));
    EXPECT_EQ(bytes.error().message(), "Seed must be 64 lowercase hexadecimal characters.");
}

// Three texts have the wrong length (63, 65 and 0). The other four are 64 bytes long and must fail
// on a character instead; the two-byte UTF-8 letter is there because 62 + 2 bytes gets past a
// plain length check.
INSTANTIATE_TEST_SUITE_P(Texts, RefusedSeed,
                         ::testing::Values(std::string(kSeed.substr(0, 63)), std::string(kSeed) + "0",
                                           std::string(kSeed.substr(0, 62)) + "1F",
                                           std::string(kSeed.substr(0, 62)) + "1g",
                                           std::string(kSeed.substr(0, 62)) + "\xC3\xA9",
                                           std::string(kSeed.substr(0, 63)) + " ", std::string{}),
                         [](const auto& info) { return testing::case_name(info.index, info.param); });

// Encoding gives back the same text, so the generated seed is already in the lowercase form
// decode_seed demands. Two uniform 32-byte draws agree with probability 2^-256, which keeps the
// final inequality from failing by chance.
TEST(GenerateOsSeed, GivesATextThatDecodesBackToItself) {
    const auto seed = generate_os_seed();
    ASSERT_TRUE(seed);
    const auto bytes = decode_seed(*seed);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(hex_encode(*bytes), *seed);
    const auto other = generate_os_seed();
    ASSERT_TRUE(other);
    EXPECT_NE(*seed, *other);
}

// ---------------------------------------------------------------------------------------------
// The error's texts

TEST(SamplingError, DisplaysEachKind) {
    using K = SamplingError::Kind;
    struct Case {
        SamplingError error;
        const char* text;
    };
    // The list in the third field is filled for overlapping_strata alone, whose message joins it
    // with ", ".
    const Case cases[] = {
        {{K::invalid_population, "no units", {}}, "Invalid population: no units"},
        {{K::risk, "rule r1 is broken", {}}, "Risk evaluation failed: rule r1 is broken"},
        {{K::invalid_plan, "x", {}}, "Invalid sampling plan: x"},
        {{K::invalid_seed, {}, {}}, "Seed must be 64 lowercase hexadecimal characters."},
        {{K::unknown_unit, "U9", {}},
         "That unit ID is not in this population (U9). Find the unit on Method & rules by its GL row, reference or "
         "amount, and pick it from the list there."},
        {{K::overlapping_strata, "U1", {"S1", "S2"}}, "Unit 'U1' belongs to overlapping strata: S1, S2."},
        {{K::invalid_decimal, "1.10", {}}, "Sampling decimal '1.10' is not canonical."},
        {{K::serialization, "bad", {}}, "Cannot fingerprint selection: bad"},
        {{K::randomness, "the operating system's random source could not be read", {}},
         "Cannot generate OS seed: the operating system's random source could not be read"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.text);
}

// ---------------------------------------------------------------------------------------------
// The counter stream

TEST(Sha256CounterRng, FirstBlockIsTheKnownDigestReadAsFourBigEndianWords) {
    // With the bound 2^64 - 1 the threshold is 1 and every word but 0 and 2^64 - 1 comes back
    // unchanged, so the draws show the stream itself.
    Sha256CounterRng rng(counting_seed(), "representative");
    constexpr std::uint64_t kWide = std::numeric_limits<std::uint64_t>::max();
    // The counter starts at 0 and moves when a block is made, not when a word is taken. A SHA-256
    // digest has 32 bytes, hence four draws per block: the first draw moves the counter to 1 and
    // the next three leave it there.
    EXPECT_EQ(rng.counter(), 0u);
    EXPECT_EQ(*rng.bounded(kWide), 0xe2b1c69254c39cceu);
    EXPECT_EQ(rng.counter(), 1u);
    EXPECT_EQ(*rng.bounded(kWide), 0x398b3ed4852a6b98u);
    EXPECT_EQ(*rng.bounded(kWide), 0xa990ffb33960b38du);
    EXPECT_EQ(*rng.bounded(kWide), 0x91b0efc181ad88afu);
    EXPECT_EQ(rng.counter(), 1u);
    // The fifth word opens the block of counter 1.
    EXPECT_EQ(*rng.bounded(kWide), 0x11baee7137e2b1f5u);
    EXPECT_EQ(rng.counter(), 2u);
}

// With bound 1 the threshold is 2^64 mod 1 = 0, so no word is rejected and the remainder is 0. The
// word must be used up all the same: four draws empty the first block and the fifth opens the
// next. Returning 0 without drawing would shift the draws that follow.
TEST(Sha256CounterRng, BoundOneGivesZeroAndUsesOneWord) {
    Sha256CounterRng rng(counting_seed(), "representative");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(*rng.bounded(1), 0u);
    EXPECT_EQ(rng.counter(), 1u);
    EXPECT_EQ(*rng.bounded(1), 0u);
    EXPECT_EQ(rng.counter(), 2u);
}

// A remainder by zero does not exist, so the bound is checked before the stream is touched; the
// counter still at 0 shows that no block was made.
TEST(Sha256CounterRng, BoundZeroIsRefused) {
    Sha256CounterRng rng(counting_seed(), "representative");
    const auto drawn = rng.bounded(0);
    ASSERT_FALSE(drawn);
    EXPECT_EQ(drawn.error().kind, SamplingError::Kind::invalid_plan);
    EXPECT_EQ(drawn.error().message(), "Invalid sampling plan: bounded random draw requires a positive bound");
    EXPECT_EQ(rng.counter(), 0u);
}

// The two domains differ by one final letter, with the same seed, and the first words already
// differ.
TEST(Sha256CounterRng, DomainsGiveIndependentStreams) {
    Sha256CounterRng a(counting_seed(), "representative");
    Sha256CounterRng b(counting_seed(), "representativ");
    EXPECT_NE(*a.bounded(std::numeric_limits<std::uint64_t>::max()),
              *b.bounded(std::numeric_limits<std::uint64_t>::max()));
}

struct RejectionCase {
    std::uint64_t bound;
    // Equals 2^64 mod bound. Dropping that many of the lowest words leaves a multiple of the
    // bound, so each remainder is equally likely. For bound 10, 2^64 ends in 6, which gives 6.
    std::uint64_t threshold;
    std::vector<std::uint64_t> words;  // the last is the one taken
    std::uint64_t drawn;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RejectionCase; otherwise failures print raw bytes.
void PrintTo(const RejectionCase& c, std::ostream* os) { *os << "bound " << c.bound; }

class Rejection : public ::testing::TestWithParam<RejectionCase> {};

// Only the low end of the range is rejected: a word at the very top is taken.
TEST_P(Rejection, RejectsOnlyWordsBelowTheThreshold) {
    const auto& c = GetParam();
    EXPECT_EQ(rejection_threshold(c.bound), c.threshold);
    std::size_t used = 0;
    // Reading past the list makes at() throw, which fails the test. Together with the check on
    // used, this proves that the words before the last were rejected and that nothing further was
    // drawn.
    const auto drawn = draw_below(c.bound, [&] { return c.words.at(used++); });
    EXPECT_EQ(drawn, c.drawn);
    EXPECT_EQ(used, c.words.size());
}

constexpr std::uint64_t kTop = std::numeric_limits<std::uint64_t>::max();

// For bound 10, the words 0 to 5 lie below 6 and are skipped, and 6 is the first one taken. In the
// next case 5 is skipped and 17 gives 17 mod 10 = 7.
INSTANTIATE_TEST_SUITE_P(Bounds, Rejection,
                         ::testing::Values(RejectionCase{1, 0, {0}, 0}, RejectionCase{1, 0, {kTop}, 0},
                                           RejectionCase{3, 1, {0, 1}, 1}, RejectionCase{3, 1, {kTop}, 0},
                                           RejectionCase{10, 6, {0, 1, 2, 3, 4, 5, 6}, 6},
                                           RejectionCase{10, 6, {5, 17}, 7}, RejectionCase{10, 6, {kTop}, 5},
                                           RejectionCase{kTop, 1, {0, kTop - 1}, kTop - 1}),
                         [](const auto& info) {
                             // Test names must be unique and made of letters, digits and
                             // underscores. The remainder shortens the widest bound to 615, and
                             // the index separates cases with equal bounds.
                             return "bound_" + std::to_string(info.param.bound % 1000) + "_case_" +
                                    std::to_string(info.index);
                         });

// ---------------------------------------------------------------------------------------------
// The frozen selector

TEST(SelectUnitIds, KnownAnswers) {
    // Results come in draw order, not sorted, and the repeated U3 counts as one candidate.
    EXPECT_EQ(select(ids({"U5", "U3", "U1", "U2", "U4", "U3"}), 3), ids({"U5", "U2", "U3"}));
    const auto ten = ids({"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U10"});
    EXPECT_EQ(select(ten, 4), ids({"U2", "U1", "U7", "U6"}));
    EXPECT_EQ(select(ten, 10, "stratum-A"), ids({"U2", "U7", "U4", "U8", "U9", "U1", "U5", "U10", "U6", "U3"}));
    EXPECT_EQ(select(ten, 10, "representative", std::string(64, 'f')),
              ids({"U2", "U7", "U4", "U9", "U5", "U1", "U3", "U6", "U10", "U8"}));
}

// Seven candidates hold six distinct ids, so a count of 7 returns six. The sorted order is the
// shuffle's starting point: comparing as signed char would put 0xC3 first and change the answer.
TEST(SelectUnitIds, SortsByUnsignedBytesWithAPrefixFirst) {
    // "U1" before "U10" before "U2"; a byte above 0x7F after every ASCII letter.
    EXPECT_EQ(select(ids({"a", "z", "\xC3\xA9", "U1", "U10", "U2", "U1"}), 7),
              ids({"U1", "\xC3\xA9", "a", "U10", "z", "U2"}));
}

TEST(SelectUnitIds, OrderAndRepeatsOfTheCandidatesDoNotMatter) {
    const auto sorted = ids({"A", "B", "C", "D", "E", "F", "G"});
    const auto shuffled = ids({"G", "C", "A", "F", "B", "E", "D", "C", "A", "G"});
    for (std::uint64_t count : {0u, 1u, 3u, 7u}) EXPECT_EQ(select(sorted, count), select(shuffled, count));
    const std::vector<std::string_view> views = {"F", "A", "B", "G", "C", "D", "E"};
    EXPECT_EQ(*select_unit_ids_v1(views, 4, kSeed, "representative"), select(sorted, 4));
}

// The result for a smaller count is a prefix of the full shuffle, so raising the count keeps the
// units already chosen. The size is asserted first because the loop forms iterators up to begin()
// + 10. The largest 64-bit count must be capped at the ten candidates without overflowing.
TEST(SelectUnitIds, TheCountOnlyCutsTheSameShuffle) {
    const auto candidates = ids({"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U10"});
    const auto all = select(candidates, 1000);
    ASSERT_EQ(all.size(), 10u);
    for (std::uint64_t count = 0; count <= 10; ++count) {
        const auto some = select(candidates, count);
        EXPECT_EQ(some, std::vector<std::string>(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(count)));
    }
    EXPECT_EQ(select(candidates, std::numeric_limits<std::uint64_t>::max()), all);
}

// Repeating a call with the same domain gives the same order, so no state carries over between
// calls.
TEST(SelectUnitIds, DomainsGiveUnrelatedShuffles) {
    const auto candidates = ids({"U1", "U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U10"});
    EXPECT_NE(select(candidates, 10, "representative"), select(candidates, 10, "stratum-A"));
    EXPECT_EQ(select(candidates, 10, "stratum-A"), select(candidates, 10, "stratum-A"));
}

// Repeats are removed before the count applies, so two equal ids yield one unit for a count of 3.
// No candidates or a count of 0 is a success with an empty list, not an error.
TEST(SelectUnitIds, EmptyAndSingleCandidates) {
    EXPECT_TRUE(select({}, 5).empty());
    EXPECT_EQ(select(ids({"only"}), 1), ids({"only"}));
    EXPECT_EQ(select(ids({"only", "only"}), 3), ids({"only"}));
    EXPECT_TRUE(select(ids({"only"}), 0).empty());
}

// An empty candidate list could be answered without a seed, but a bad seed must be reported even
// then.
TEST(SelectUnitIds, DecodesTheSeedBeforeLookingAtTheCandidates) {
    const std::vector<std::string_view> none;
    const auto chosen = select_unit_ids_v1(none, 3, "not a seed", "representative");
    ASSERT_FALSE(chosen);
    EXPECT_EQ(chosen.error().kind, SamplingError::Kind::invalid_seed);
    const auto upper = select_unit_ids_v1(views_of(ids({"U1", "U2"})), 1, std::string(64, 'A'), "representative");
    ASSERT_FALSE(upper);
    EXPECT_EQ(upper.error().kind, SamplingError::Kind::invalid_seed);
}

// ---------------------------------------------------------------------------------------------
// Decimal readers

TEST(SamplingDecimals, CanonicalTextsOnly) {
    for (const char* text : {"1.1", "5", "-12.25", "0"}) {
        const auto value = require_canonical_decimal(text);
        ASSERT_TRUE(value) << text;
        EXPECT_EQ(platform::canonical_decimal(*value), text);
    }
    // Several of these are valid numbers, such as "1.10" and "+5", but do not print back as the
    // same text. The error carries the refused text unchanged.
    for (const char* text : {"1.10", "+5", "05", "5.0", "-0", " 5", "5e0", "x"}) {
        const auto value = require_canonical_decimal(text);
        ASSERT_FALSE(value) << text;
        EXPECT_EQ(value.error(), (SamplingError{SamplingError::Kind::invalid_decimal, text, {}}));
        EXPECT_EQ(value.error().message(), "Sampling decimal '" + std::string(text) + "' is not canonical.");
    }
}

// The lenient reader keeps the trailing zero of "1.10" and drops the plus sign. Text it cannot
// read gets the same error message as the strict reader's.
TEST(SamplingDecimals, AnyDecimalTextReads) {
    EXPECT_EQ(decimal("1.10")->to_string(), "1.10");
    EXPECT_EQ(decimal("+5")->to_string(), "5");
    const auto refused = decimal("1.2.3");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "Sampling decimal '1.2.3' is not canonical.");
}

}  // namespace
}  // namespace quarrow::selection
