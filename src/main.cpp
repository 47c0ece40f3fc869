/*
 * Entry point: sets the allocator options, then runs the application shell.
 */
#include "platform/allocator_options.h"
#include "shell/run_app.h"

int main() {
    quarrow::platform::set_allocator_options();
    quarrow::shell::run_app();
}
