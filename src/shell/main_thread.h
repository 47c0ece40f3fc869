#pragma once
#include <functional>

namespace quarrow::shell {

// Runs `work` on the main thread, inside GTK's main loop: at once when called there while the
// loop's context is held, otherwise as soon as the loop gets to it. Safe from any thread.
void post_to_main(std::move_only_function<void()> work);

bool on_main_thread();

}  // namespace quarrow::shell
