#pragma once
// Memory for the large, long-lived buffers of a loaded sheet (cells, text arenas). Blocks of a
// megabyte or more are mapped directly and advised as huge pages: a million-row sheet otherwise
// spends much of its load time taking a page fault for every 4 KiB it touches for the first time.
// Untouched parts of a block cost no memory.

#include <memory_resource>

namespace quarrow::platform {

// A process-wide, thread-safe resource; small requests go to operator new.
std::pmr::memory_resource* page_memory();

}  // namespace quarrow::platform
