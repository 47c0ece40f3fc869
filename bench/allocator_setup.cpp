// Linked into every benchmark: the program's allocator options, set while the benchmark's
// statics are made, before any of its data.
#include "platform/allocator_options.h"

namespace {
const bool allocator_options_set = (quarrow::platform::set_allocator_options(), true);
}  // namespace
