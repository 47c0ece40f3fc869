#pragma once
// The engagement editing commands: create the engagement, replace its details, add or replace a
// section, remove one, work out a section's monetary-unit factor and plan, resolve the facts a
// section's project records, and store a section's project. Each works on the engagement the page
// sends and answers the changed copy or a computed record; none reads or writes a file.

namespace quarrow::commands {

struct CommandServices;
struct InvokeRequest;

void create_audit_engagement_command(InvokeRequest request, CommandServices& services);
void update_audit_engagement_details_command(InvokeRequest request, CommandServices& services);
void upsert_audit_engagement_account_command(InvokeRequest request, CommandServices& services);
void remove_audit_engagement_account_command(InvokeRequest request, CommandServices& services);
void plan_audit_account_sample_command(InvokeRequest request, CommandServices& services);
void derive_audit_account_factor_command(InvokeRequest request, CommandServices& services);
void resolve_audit_account_facts_command(InvokeRequest request, CommandServices& services);
void set_audit_account_project_command(InvokeRequest request, CommandServices& services);

}  // namespace quarrow::commands
