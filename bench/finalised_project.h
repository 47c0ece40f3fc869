#pragma once
// A project carried through the lifecycle to its first finalised selection over the project
// benchmarks' ledger, for the benchmarks that time what comes after (checks, reopening, the
// engagement that holds it). Every step must succeed; a failure ends the benchmark.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "project/import_acceptance.h"
#include "project/project_finalisation.h"
#include "project/project_history.h"
#include "project/project_population.h"
#include "project/project_preview.h"
#include "project/risk_and_plan.h"
#include "project_ledger.h"
#include "risk_ledger.h"

namespace quarrow::bench {

// The number of rows named by the variable `name`, else `fallback`.
inline std::size_t rows_from_environment(const char* name, std::size_t fallback = 500000) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::strtoull(value, nullptr, 10) : fallback;
}

inline platform::Timestamp at(const char* text) { return platform::parse_rfc3339(text).value(); }

inline void must(const std::expected<void, records::ValidationIssue>& done, const char* step) {
    if (done) return;
    std::fprintf(stderr, "%s failed: %s %s\n", step, done.error().code.c_str(), done.error().message.c_str());
    std::abort();
}

template <class T>
T must(std::expected<T, records::ValidationIssue> done, const char* step) {
    if (!done) {
        std::fprintf(stderr, "%s failed: %s %s\n", step, done.error().code.c_str(), done.error().message.c_str());
        std::abort();
    }
    return std::move(*done);
}

// A random draw of 100 under a fixed seed.
inline records::SamplingPlan random_draw_plan() {
    records::SamplingPlan plan;
    plan.plan_version = "bench";
    plan.seed = std::string(64, '5');
    plan.method = records::SamplingMethod::Random{100};
    return plan;
}

// Risk and plan set on a built project: `config` less the rules that need a field this ledger
// lacks (left out one refusal at a time) and a random draw of 100. The configuration kept is
// answered, for the commands that send it again.
inline records::RiskConfig configure_random_draw(records::AuditProject& p, records::RiskConfig config,
                                                 platform::Timestamp at_time) {
    for (;;) {
        const auto configured = project::set_project_risk_and_plan(p, config, random_draw_plan(), "auditor", at_time);
        const std::string& message = configured ? std::string() : configured.error().message;
        // Every rule the refusal names ("Rule '<id>': …", or "Risk rule '<id>'") is left out.
        std::vector<std::string> named;
        for (std::size_t at = message.find("ule '"); at != std::string::npos; at = message.find("ule '", at + 5)) {
            const std::size_t end = message.find('\'', at + 5);
            if (end != std::string::npos) named.push_back(message.substr(at + 5, end - at - 5));
        }
        const std::size_t before = config.rules.size();
        std::erase_if(config.rules, [&](const records::RiskRuleConfig& r) {
            return std::find(named.begin(), named.end(), r.control.rule_id) != named.end();
        });
        if (configured || config.rules.size() == before) {
            must(configured, "configure");
            return config;
        }
    }
}

// Created and accepted (`rows` rows, none excluded).
inline records::AuditProject accepted_project(std::size_t rows, const records::ResolvedEngagementFacts& facts,
                                              const std::string& audit_objective) {
    records::AuditProjectDetails details{"General ledger FY2025", facts.account_name, audit_objective, std::nullopt};
    records::AuditProject p =
        must(project::create_audit_project("p-1", details, facts, "auditor", at("2025-03-02T08:00:00Z")), "create");
    must(project::accept_validated_import(p, make_project_import(rows, 0), "auditor", at("2025-03-02T09:00:00Z")),
         "accept");
    return p;
}

// Created, accepted (`rows` rows), built (line units), configured with `config` less the rules
// that need a field this ledger lacks and a random draw of 100, previewed and finalised as "run-1".
inline records::AuditProject finalised_project(std::size_t rows, const records::ResolvedEngagementFacts& facts,
                                               records::RiskConfig config) {
    records::AuditProject p = accepted_project(rows, facts, config.methodology.audit_objective);
    records::PopulationDefinition definition;
    definition.sampling_unit = records::SamplingUnitKind::line;
    must(project::build_project_population(p, definition, "auditor", at("2025-03-02T10:00:00Z")), "build");
    configure_random_draw(p, std::move(config), at("2025-03-02T11:00:00Z"));
    must(project::preview_project_selection(p, "auditor", at("2025-03-02T12:00:00Z")), "preview");
    must(project::finalise_project_selection(p, {"run-1", "auditor", "2025-03-02T13:00:00Z", std::nullopt},
                                             std::nullopt),
         "finalise");
    return p;
}

// The facts of a section named "All accounts".
inline records::ResolvedEngagementFacts whole_ledger_facts() {
    records::ResolvedEngagementFacts facts;
    facts.engagement_id = "eng-1";
    facts.account_id = "acc-1";
    facts.account_name = "All accounts";
    return facts;
}

}  // namespace quarrow::bench
