#pragma once
// The allocator's start-up options, for every program that links it (the window program, the
// command-line invoker, the benchmarks); not for the fuzz targets, whose sanitizer allocates.
//
// A first touch of a fresh 4 kB page costs tens of microseconds on the machines we run on, and a
// command over a large project touches gigabytes: a 900 MB reply alone is some 220 000 pages.
// Large OS pages (2 MB, through the kernel's transparent huge pages where those are left to the
// program) cut the faults five-hundredfold; holding freed memory for a moment before it goes back
// to the system lets the next large block of the same call reuse pages already touched, rather
// than fault in new ones. Only the defaults are set: a MIMALLOC_ variable of the environment
// still overrides each, for measuring.

#include <mimalloc.h>

namespace quarrow::platform {

// How long freed memory stays with the process before it is returned: longer than the steps of
// one command over a large project, short enough that an idle program gives it back.
inline constexpr long kFreedMemoryKeptMs = 1000;

// Call first thing in main(), before the program allocates in earnest.
inline void set_allocator_options() {
    mi_option_set_default(mi_option_large_os_pages, 1);
    mi_option_set_default(mi_option_decommit_delay, kFreedMemoryKeptMs);
    mi_option_set_default(mi_option_segment_decommit_delay, kFreedMemoryKeptMs);
}

}  // namespace quarrow::platform
