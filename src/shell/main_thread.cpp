#include "shell/main_thread.h"

#include <glib.h>

namespace quarrow::shell {
namespace {

using Work = std::move_only_function<void()>;

gboolean run_once(gpointer data) {
    (*static_cast<Work*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy(gpointer data) { delete static_cast<Work*>(data); }

}  // namespace

void post_to_main(std::move_only_function<void()> work) {
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once, new Work(std::move(work)), destroy);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()) != 0; }

}  // namespace quarrow::shell
