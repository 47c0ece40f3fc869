#pragma once
// The one source of randomness of the selection engine: a recorded seed, decoded to 32 bytes,
// keys a SHA-256 counter stream under a domain text; unbiased bounded integers are drawn from it
// by rejection, and the frozen selector shuffles a candidate list with it and keeps the first
// units drawn. The whole stream is a pure function of (seed, domain), so a stored selection can
// be derived again from its record alone. Also the selection engine's error and its two decimal
// readers.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/decimal.h"
#include "platform/sha256.h"

namespace quarrow::selection {

// The selection engine's error. The kinds carry the names the rest of the engine speaks of.
struct SamplingError {
    enum class Kind : std::uint8_t {
        invalid_population,  // detail: the message
        risk,                // detail: the risk engine's display text
        invalid_plan,        // detail: the message
        invalid_seed,
        unknown_unit,        // detail: the unit id
        overlapping_strata,  // detail: the unit id; stratum_ids: the strata it falls in
        invalid_decimal,     // detail: the offending text, unchanged
        serialization,       // detail: the message
        randomness,          // detail: the message
    };
    Kind kind = Kind::invalid_plan;
    std::string detail;
    std::vector<std::string> stratum_ids;  // overlapping_strata only

    std::string message() const;
    bool operator==(const SamplingError&) const = default;
};

using SeedBytes = std::array<std::uint8_t, 32>;

// Exactly 64 characters of "0123456789abcdef", two per byte, high half first. Upper-case letters
// are refused so that one seed has one text.
std::expected<SeedBytes, SamplingError> decode_seed(std::string_view seed);

// Lower-case hexadecimal, two characters per byte, high half first.
std::string hex_encode(std::span<const std::uint8_t> bytes);

// A fresh seed from the operating system's random source, in the text `decode_seed` accepts.
std::expected<std::string, SamplingError> generate_os_seed();

// The words below (2^64 - n) mod n, the low end of the range, are the surplus that would favour
// the small residues; `bounded` rejects them.
constexpr std::uint64_t rejection_threshold(std::uint64_t upper_exclusive) {
    return (std::uint64_t{0} - upper_exclusive) % upper_exclusive;
}

// A bounded draw over any source of words (n > 0): the first word at or above the threshold,
// reduced modulo n. Open so that its tests can choose the words.
template <class NextWord>
std::uint64_t draw_below(std::uint64_t upper_exclusive, NextWord&& next_word) {
    const std::uint64_t threshold = rejection_threshold(upper_exclusive);
    for (;;) {
        const std::uint64_t word = next_word();
        if (word >= threshold) return word % upper_exclusive;
    }
}

// The counter-mode stream. Block c is SHA-256 over the algorithm's version text (without a
// length), the domain's length (u64 big-endian), the domain, the seed and c (u64 big-endian);
// each block gives four big-endian words in order.
class Sha256CounterRng {
public:
    Sha256CounterRng(const SeedBytes& seed, std::string_view domain);

    // Uniform in [0, upper_exclusive). Words below (2^64 - n) mod n are rejected, so every residue
    // is backed by the same number of words. A bound of 0 is refused.
    std::expected<std::uint64_t, SamplingError> bounded(std::uint64_t upper_exclusive);

    // How many blocks have been hashed so far.
    std::uint64_t counter() const { return counter_; }

private:
    void refill();
    std::uint64_t next_u64();

    // The hashed input, built once; only its last eight bytes (the counter) change per block.
    std::string block_input_;
    platform::Sha256 hasher_;
    std::uint64_t counter_ = 0;
    std::array<std::uint8_t, 32> buffer_{};
    std::size_t offset_ = 32;
};

// The frozen selector: the distinct candidates in byte order, shuffled in full (Fisher–Yates from
// the last position down, one bounded draw per position), the first `requested_size` kept in
// draw order. The seed is decoded before the candidates are looked at. The ids are not copied
// while they are sorted and shuffled, and an input already strictly ascending is not sorted again.
std::expected<std::vector<std::string>, SamplingError> select_unit_ids_v1(std::span<const std::string_view> candidates,
                                                                          std::uint64_t requested_size,
                                                                          std::string_view seed,
                                                                          std::string_view domain);

// The engine's decimal readers: any decimal text, and exactly the canonical text of a value. Both
// refuse with `invalid_decimal` carrying the text unchanged.
std::expected<platform::Decimal, SamplingError> decimal(std::string_view text);
std::expected<platform::Decimal, SamplingError> require_canonical_decimal(std::string_view text);

}  // namespace quarrow::selection
