#pragma once
// Taking a descriptor from a message's list, on both ends of the bridge: an index the other process
// states is checked against the list before GLib is asked for it.
#include <gio/gunixfdlist.h>

#include <expected>
#include <string>

namespace quarrow::shell {

// The descriptor at `index` of a message's list, checked against the list's length first; or the
// reason it cannot be had. The caller closes it.
std::expected<int, std::string> descriptor_at(GUnixFDList* descriptors, gint32 index);

}  // namespace quarrow::shell
