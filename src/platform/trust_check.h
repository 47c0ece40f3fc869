#pragma once
// Where a function takes a result its caller derived instead of deriving it again, it trusts the
// caller for the equality of the inputs behind that result. A build with the trust checks on (any
// build without NDEBUG, or one compiled with QUARROW_CHECK_TRUST=1) derives each such result again
// and stops the program at the first that differs; other builds compile the check and never run it.

#if !defined(QUARROW_CHECK_TRUST)
#if defined(NDEBUG)
#define QUARROW_CHECK_TRUST 0
#else
#define QUARROW_CHECK_TRUST 1
#endif
#endif

namespace quarrow::platform {

inline constexpr bool check_trust = QUARROW_CHECK_TRUST != 0;

// Names the broken trust and where it was taken on the standard error, then aborts.
[[noreturn]] void trust_broken(const char* what, const char* file, int line) noexcept;

}  // namespace quarrow::platform

// `same` (evaluated only with the checks on) holds when the caller's result equals the one derived
// here again; `what` names the result.
#define QUARROW_CHECK_TRUSTED(same, what)                                             \
    do {                                                                              \
        if constexpr (::quarrow::platform::check_trust) {                             \
            if (!(same)) ::quarrow::platform::trust_broken(what, __FILE__, __LINE__); \
        }                                                                             \
    } while (false)
