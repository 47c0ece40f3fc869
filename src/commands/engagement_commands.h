#pragma once
// The engagement editing commands: create the engagement, replace its details, add or replace a
// section, remove one, work out a section's monetary-unit factor and plan, resolve the facts a
// section's project records, and store a section's project. Each works on the engagement the page
// sends and answers the changed copy or a computed record; none reads or writes a file.

#include "commands/command_body_declarations.h"
