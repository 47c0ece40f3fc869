/*
 * Draws a repeatable selection of ids from a seed text, a domain text and a list of candidates.
 * select_unit_ids_v1 decodes the seed and passes views of the candidates to select_views, which
 * puts them in a fixed order and shuffles them with a Sha256CounterRng made for that one call. The
 * generator hashes a new block only when its buffer is used up, so its counter, buffer and offset
 * move together. A change to the byte order, the block layout or the order of draws changes what a
 * stored seed selects. Failures are returned as SamplingError values, and the decimal readers at
 * the end share only that type.
 */
#include "selection/sampling.h"

#include <algorithm>
#include <utility>

#include "platform/os_random.h"
#include "platform/sha256.h"
#include "records/sampling_plan_records.h"

namespace quarrow::selection {

namespace {

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i != 0) out += separator;
        out += items[i];
    }
    return out;
}

SamplingError invalid_seed() { return {SamplingError::Kind::invalid_seed, {}, {}}; }

// Gives 0 to 15, so 'b' gives 11, and -1 for a character outside the accepted set; decode_seed
// tests for the -1 before it joins two halves.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;  // upper case too: one seed, one text
}

// Fills from the last byte backwards with the low eight bits each time: 258 leaves 1 in out[6], 2
// in out[7] and zeros before them. The caller provides room for eight bytes.
void put_u64_be(char* out, std::uint64_t value) {
    for (int i = 7; i >= 0; --i) {
        out[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

// The distinct candidates in byte order, as views of the caller's ids. An input already strictly
// ascending (as the preview hands them over) is checked in one pass and not sorted again.
void sort_distinct(std::vector<std::string_view>& ids) {
    // The test is >= and not >, so an equal pair also counts as out of order: "a", "b", "b" goes
    // on to the sort and loses its duplicate. An empty or one-element list has no pair and returns
    // at once.
    const bool ascending = std::adjacent_find(ids.begin(), ids.end(), [](std::string_view a, std::string_view b) {
                               return a.compare(b) >= 0;
                           }) == ids.end();
    if (ascending) return;
    std::sort(ids.begin(), ids.end());
    // std::unique drops only equal neighbours, so it depends on the sort just before it.
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

std::expected<std::vector<std::string>, SamplingError> select_views(std::vector<std::string_view> ids,
                                                                    std::uint64_t requested_size, const SeedBytes& seed,
                                                                    std::string_view domain) {
    sort_distinct(ids);
    const std::size_t n = ids.size();
    // The minimum is taken in 64 bits before narrowing, so a huge request cannot be cut to a small
    // one. A request above n keeps all n ids, still in shuffled order.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(requested_size, n));

    // Always the full shuffle: the draws, and so every later draw, do not depend on the count.
    Sha256CounterRng rng(seed, domain);
    // The condition compares the old value and then decrements, so the body sees n-1 down to 1.
    // With three ids it draws below 3 for position 2 and below 2 for position 1; position 0 has
    // nothing left to swap with. Zero or one id draws nothing.
    for (std::size_t index = n; index-- > 1;) {
        const auto j = rng.bounded(static_cast<std::uint64_t>(index) + 1);
        if (!j) return std::unexpected(j.error());
        std::swap(ids[index], ids[static_cast<std::size_t>(*j)]);
    }

    std::vector<std::string> chosen;
    chosen.reserve(count);
    // The texts are copied only here, so the result no longer depends on the caller's ids, which
    // must stay alive up to this point.
    for (std::size_t i = 0; i < count; ++i) chosen.emplace_back(ids[i]);
    return chosen;
}

}  // namespace

std::string SamplingError::message() const {
    switch (kind) {
        case Kind::invalid_population:
            return "Invalid population: " + detail;
        case Kind::risk:
            return "Risk evaluation failed: " + detail;
        case Kind::invalid_plan:
            return "Invalid sampling plan: " + detail;
        case Kind::invalid_seed:
            return "Seed must be 64 lowercase hexadecimal characters.";
        case Kind::unknown_unit:
            // The window never shows a unit's id for a line that is not selected; the method stage's
            // finder does, by what the user knows of the line.
            return "That unit ID is not in this population (" + detail +
                   "). Find the unit on Method & rules by its GL row, reference or amount, and pick it from the list "
                   "there.";
        case Kind::overlapping_strata:
            return "Unit '" + detail + "' belongs to overlapping strata: " + join(stratum_ids, ", ") + ".";
        case Kind::invalid_decimal:
            return "Sampling decimal '" + detail + "' is not canonical.";
        case Kind::serialization:
            return "Cannot fingerprint selection: " + detail;
        case Kind::randomness:
            return "Cannot generate OS seed: " + detail;
    }
    // Reached only when kind holds a value outside the named ones.
    return detail;
}

std::expected<SeedBytes, SamplingError> decode_seed(std::string_view seed) {
    SeedBytes bytes{};
    // The length check comes first because the loop reads up to seed[63] without further bounds
    // checks.
    if (seed.size() != bytes.size() * 2) return std::unexpected(invalid_seed());
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        const int high = hex_value(seed[2 * k]);
        const int low = hex_value(seed[2 * k + 1]);
        if (high < 0 || low < 0) return std::unexpected(invalid_seed());
        // Both halves are known to be 0 to 15 here: "af" gives 10 and 15, which join to 175.
        bytes[k] = static_cast<std::uint8_t>((high << 4) | low);
    }
    return bytes;
}

std::string hex_encode(std::span<const std::uint8_t> bytes) { return platform::hex_lower(bytes); }

std::expected<std::string, SamplingError> generate_os_seed() {
    SeedBytes bytes{};
    // A failed read ends in an error, so the zeros that bytes starts with are not handed out as a
    // seed.
    if (!platform::fill_os_random(bytes)) {
        return std::unexpected(SamplingError{
            SamplingError::Kind::randomness, "the operating system's random source could not be read", {}});
    }
    return hex_encode(bytes);
}

Sha256CounterRng::Sha256CounterRng(const SeedBytes& seed, std::string_view domain) {
    // The version text goes in raw, without the length prefix of the fingerprint framing: the
    // stream's bytes are fixed and must not follow any change to that helper.
    const std::string_view version = records::SELECTION_ALGORITHM_VERSION;
    block_input_.reserve(version.size() + 8 + domain.size() + seed.size() + 8);
    block_input_.append(version);
    char length[8];
    put_u64_be(length, static_cast<std::uint64_t>(domain.size()));
    block_input_.append(length, 8);
    block_input_.append(domain);
    block_input_.append(reinterpret_cast<const char*>(seed.data()), seed.size());
    // Holds the place of the counter. refill overwrites these eight bytes in place, so nothing may
    // be appended after them.
    block_input_.append(8, '\0');
}

// Writes the counter before raising it, so the first block is hashed with 0 and counter() then
// reads 1. The hasher is used again for each block and must be ready for a new message after
// finish().
void Sha256CounterRng::refill() {
    put_u64_be(block_input_.data() + block_input_.size() - 8, counter_);
    hasher_.update(block_input_);
    buffer_ = hasher_.finish();
    ++counter_;  // wraps modulo 2^64, as unsigned arithmetic does
    offset_ = 0;
}

std::uint64_t Sha256CounterRng::next_u64() {
    // A 32-byte block serves offsets 0, 8, 16 and 24. The starting offset of 32 makes the first
    // call hash a block, so constructing the generator hashes nothing.
    if (offset_ + 8 > buffer_.size()) refill();
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < 8; ++i) word = (word << 8) | buffer_[offset_ + i];
    offset_ += 8;
    return word;
}

std::expected<std::uint64_t, SamplingError> Sha256CounterRng::bounded(std::uint64_t upper_exclusive) {
    // Must come before draw_below, which takes a remainder by the bound.
    if (upper_exclusive == 0) {
        return std::unexpected(
            SamplingError{SamplingError::Kind::invalid_plan, "bounded random draw requires a positive bound", {}});
    }
    // A rejected word is used up all the same, so one draw may take several words. For a bound of
    // 3 the threshold is 1, and only the word 0 is rejected.
    return draw_below(upper_exclusive, [this] { return next_u64(); });
}

std::expected<std::vector<std::string>, SamplingError> select_unit_ids_v1(std::span<const std::string_view> candidates,
                                                                          std::uint64_t requested_size,
                                                                          std::string_view seed,
                                                                          std::string_view domain) {
    // A bad seed is refused even when the candidate list is empty.
    const auto seed_bytes = decode_seed(seed);
    if (!seed_bytes) return std::unexpected(seed_bytes.error());
    std::vector<std::string_view> ids(candidates.begin(), candidates.end());
    return select_views(std::move(ids), requested_size, *seed_bytes, domain);
}

std::expected<platform::Decimal, SamplingError> decimal(std::string_view text) {
    auto value = platform::Decimal::parse(text);
    if (!value) return std::unexpected(SamplingError{SamplingError::Kind::invalid_decimal, std::string(text), {}});
    return *value;
}

std::expected<platform::Decimal, SamplingError> require_canonical_decimal(std::string_view text) {
    auto value = decimal(text);
    if (!value) return value;
    // A text may parse and still be refused here. Both refusals carry the same kind and text, so a
    // caller cannot tell from the error which check failed.
    if (!platform::is_canonical_decimal_text(text)) {
        return std::unexpected(SamplingError{SamplingError::Kind::invalid_decimal, std::string(text), {}});
    }
    return value;
}

}  // namespace quarrow::selection
