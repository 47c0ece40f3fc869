/*
 * Fills one record with version texts, the factor table and the module sources, and answers the
 * page's request with it as compact JSON. The work runs directly in the command's own call, with
 * no worker, and uses none of the shared services.
 */
#include "commands/method_disclosure.h"

#include "commands/app_version.h"
#include "commands/invoke_request.h"
#include "platform/hashing.h"
#include "records/risk_records.h"
#include "records/sampling_plan_records.h"
#include "records/selection_records.h"
#include "selection/mus.h"

namespace quarrow::commands {

MethodDisclosure method_disclosure() {
    MethodDisclosure d;
    d.crate_version = std::string(APP_VERSION_TEXT);
    d.selection_algorithm_version = std::string(records::SELECTION_ALGORITHM_VERSION);
    d.sample_run_schema_version = std::string(records::SAMPLE_RUN_SCHEMA_VERSION);
    // Always the built-in table, whatever a firm recorded elsewhere.
    d.risk_factor_policy = selection::default_risk_factor_policy();
    d.disclaimer = std::string(records::PROFESSIONAL_JUDGEMENT_DISCLAIMER);
    d.mus_source = std::string(monetary_unit_module_source());
    // Hashes the copy held in the record, so the source must be assigned first; otherwise this
    // would be the digest of an empty text.
    d.mus_source_sha256 = platform::sha256_hex(d.mus_source);
    d.sampling_source = std::string(sampling_module_source());
    d.sampling_source_sha256 = platform::sha256_hex(d.sampling_source);
    return d;
}

// The command: no arguments (whatever the page adds is ignored); never fails.
void get_audit_method_disclosure_command(InvokeRequest request, CommandServices&) {
    std::string body;
    // The record is a temporary that ends with this statement; only the text in `body` goes on to
    // the reply.
    method_disclosure().write_json_compact(body);
    request.reply.success(std::move(body));
}

}  // namespace quarrow::commands
