// Reads arbitrary bytes as decimal texts. Whatever reads must write back to itself, and the
// arithmetic on what reads must neither crash nor break the type's limits.
#include "platform/decimal.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using quarrow::platform::Decimal;

namespace {

// A trap ends the process at the failed condition, and unlike assert it stays in force when NDEBUG
// is defined.
void check(bool ok) {
    if (!ok) __builtin_trap();
}

// Two written forms are held to different strengths: to_string must bring back the same
// representation, while the canonical text need only bring back an equal value.
void check_value(const Decimal& d) {
    check(d.scale() <= Decimal::max_scale);
    check(d.coefficient() <= Decimal::max_coefficient);
    // Zero carries no sign, so a negative zero from any operation fails here.
    check(!(d.is_zero() && d.is_negative()));
    auto own = Decimal::parse(d.to_string());
    check(own.has_value() && own->same_representation(d));
    const std::string canonical = quarrow::platform::canonical_decimal(d);
    check(quarrow::platform::is_canonical_decimal_text(canonical));
    auto back = Decimal::parse(canonical);
    check(back.has_value() && *back == d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto f = Decimal::from_float_text(text)) check_value(*f);

    // "a b": two operands for the arithmetic.
    const std::size_t space = text.find(' ');
    // Without a space, find gives npos and substr takes the whole text, so a lone number is still
    // checked as the first operand.
    auto a = Decimal::parse(text.substr(0, space));
    if (!a) return 0;
    check_value(*a);
    if (space == std::string_view::npos) return 0;
    auto b = Decimal::parse(text.substr(space + 1));
    if (!b) return 0;
    check_value(*b);

    // An empty result is accepted as a refusal; only results that exist must keep the limits.
    for (auto r : {a->add(*b), a->subtract(*b), a->multiply(*b), a->divide(*b)})
        if (r) check_value(*r);
    // Swapping the operands must change neither whether the sum exists nor its representation.
    auto sum = a->add(*b);
    auto back = b->add(*a);
    check(sum.has_value() == back.has_value() && (!sum || sum->same_representation(*back)));
    if (auto q = a->divide(*b); q && b->is_zero()) check(false);
    check_value(a->floor());
    check_value(a->ceil());
    check(a->floor() <= *a && *a <= a->ceil());
    for (unsigned places = 0; places <= Decimal::max_scale; places += 7) check_value(a->round(places));
    check_value(a->normalized());
    check(a->normalized() == *a);
    return 0;
}
