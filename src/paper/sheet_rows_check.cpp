#include "paper/sheet_rows_check.h"

#include <algorithm>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "paper/sheet_view.h"
#include "platform/timestamp.h"
#include "records/record_forms.h"

namespace quarrow::paper {
namespace {

using platform::CellRange;
using readback::humanise;
using readback::SheetView;

std::optional<std::string> present(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

ExportRowCell text_cell(std::uint32_t column, std::optional<std::string> value) {
    return {column, CellStatement::text, value ? present(std::move(*value)) : std::nullopt};
}
ExportRowCell whole_cell(std::uint32_t column, std::uint64_t value) {
    return {column, CellStatement::whole, std::to_string(value)};
}

// A list as the page writes it into one cell: its items joined with "; ", or an empty cell.
std::optional<std::string> list_text(const std::vector<std::string>& items) {
    return present(readback::joined(items, "; "));
}

// The four source cells from `first` on: workbook, worksheet, row number and row id.
void source_cells(std::vector<ExportRowCell>& cells, std::uint32_t first, const std::string& workbook,
                  const std::string& worksheet, std::uint32_t row, std::string row_id) {
    cells.push_back(text_cell(first, workbook));
    cells.push_back(text_cell(first + 1, worksheet));
    cells.push_back(whole_cell(first + 2, row));
    cells.push_back(text_cell(first + 3, std::move(row_id)));
}
void no_source_cells(std::vector<ExportRowCell>& cells, std::uint32_t first) {
    for (std::uint32_t c = 0; c < 4; ++c) cells.push_back(text_cell(first + c, std::nullopt));
}

std::string mapped_field_name(const records::MappedField& field) {
    if (field.kind == records::MappedFieldKind::custom_risk) return "Custom risk: " + field.text;
    return humanise(records::wire_name(field.kind));
}

// The mapped columns in the order the page lists them: the amount's columns by the mapping's
// mode, the named fields, then the custom risk columns by name.
std::vector<std::pair<records::MappedField, std::uint64_t>> mapped_columns(const records::ColumnMapping& mapping) {
    using records::MappedFieldKind;
    std::vector<std::pair<records::MappedField, std::uint64_t>> columns;
    const auto add = [&](MappedFieldKind kind, std::optional<std::uint64_t> column) {
        if (column) columns.emplace_back(records::mapped_field(kind), *column);
    };
    if (const auto* both = std::get_if<records::DebitCreditAmounts>(&mapping.amount)) {
        add(MappedFieldKind::debit_amount, both->debit_column);
        add(MappedFieldKind::credit_amount, both->credit_column);
    } else if (const auto* signed_amount = std::get_if<records::SignedAmounts>(&mapping.amount)) {
        add(MappedFieldKind::signed_amount, signed_amount->amount_column);
    } else if (const auto* indicated = std::get_if<records::AmountWithIndicator>(&mapping.amount)) {
        add(MappedFieldKind::amount, indicated->amount_column);
        add(MappedFieldKind::debit_credit_indicator, indicated->indicator_column);
    }
    add(MappedFieldKind::transaction_date, mapping.transaction_date);
    add(MappedFieldKind::posting_date, mapping.posting_date);
    add(MappedFieldKind::document_date, mapping.document_date);
    add(MappedFieldKind::journal_number, mapping.journal_number);
    add(MappedFieldKind::document_number, mapping.document_number);
    add(MappedFieldKind::batch_number, mapping.batch_number);
    add(MappedFieldKind::description, mapping.description);
    add(MappedFieldKind::account_code, mapping.account_code);
    add(MappedFieldKind::account_name, mapping.account_name);
    add(MappedFieldKind::counterparty, mapping.counterparty);
    add(MappedFieldKind::counterparty_code, mapping.counterparty_code);
    add(MappedFieldKind::preparer, mapping.preparer);
    add(MappedFieldKind::source_type, mapping.source_type);
    add(MappedFieldKind::branch, mapping.branch);
    add(MappedFieldKind::cost_centre, mapping.cost_centre);
    add(MappedFieldKind::currency, mapping.currency);
    add(MappedFieldKind::running_balance, mapping.running_balance);
    add(MappedFieldKind::custom_group_key, mapping.custom_group_key);
    // The page lists an object's members as a script does: names that are array indexes first, by
    // value, then the others in the order written, which is byte order.
    std::vector<std::pair<std::string_view, std::uint64_t>> custom(mapping.custom_risk_columns.begin(),
                                                                   mapping.custom_risk_columns.end());
    const auto index = [](std::string_view name) -> std::optional<std::uint64_t> {
        if (name.empty() || name.size() > 10 || (name.size() > 1 && name[0] == '0')) return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : name) {
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        if (value >= 4294967295u) return std::nullopt;
        return value;
    };
    std::stable_sort(custom.begin(), custom.end(), [&](const auto& a, const auto& b) {
        const auto ia = index(a.first);
        const auto ib = index(b.first);
        if (ia && ib) return *ia < *ib;
        return ia.has_value() && !ib.has_value();
    });
    for (const auto& [name, column] : custom)
        columns.emplace_back(records::custom_risk_field(std::string(name)), column);
    return columns;
}

// Why a unit was selected, one reason as the page words it.
std::string reason_text(const records::SelectionReason& reason) {
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, records::reason::RiskRule>) {
                return r.matched.reason;
            } else if constexpr (std::is_same_v<R, records::reason::RiskScoreThreshold>) {
                return "Risk score " + std::to_string(r.score) + " met user threshold " +
                       std::to_string(r.user_threshold);
            } else if constexpr (std::is_same_v<R, records::reason::RandomDraw>) {
                return "Draw " + std::to_string(r.draw_index) + " using " + r.algorithm_version +
                       (r.stratum_id.empty() ? std::string() : " in " + r.stratum_id);
            } else if constexpr (std::is_same_v<R, records::reason::MonetaryUnitHit>) {
                return "Monetary-unit hit " + std::to_string(r.interval_number) + " at " + r.monetary_unit +
                       " (interval " + r.sampling_interval + ", random start " + r.random_start + ")" +
                       (r.certain ? "; at or above the interval, so selection was certain rather than random" : "");
            } else {
                return "Manual addition by " + r.actor + ": " + r.reason;
            }
        },
        static_cast<const records::SelectionReason::variant_type&>(reason));
}

// A selected unit's reason texts and the distinct rule ids of its risk-rule reasons, first seen first.
std::pair<std::vector<std::string>, std::vector<std::string>> reasons_of(const records::SelectedUnit& selected) {
    std::vector<std::string> reasons;
    std::vector<std::string> rule_ids;
    for (const records::SelectionReason& reason : selected.reasons) {
        reasons.push_back(reason_text(reason));
        if (const auto* rule = std::get_if<records::reason::RiskRule>(&reason);
            rule && std::find(rule_ids.begin(), rule_ids.end(), rule->matched.rule_id) == rule_ids.end()) {
            rule_ids.push_back(rule->matched.rule_id);
        }
    }
    return {std::move(reasons), std::move(rule_ids)};
}

std::vector<std::string> categories_of(const records::SelectedUnit& selected) {
    std::vector<std::string> categories;
    for (const records::SelectionCategory category : selected.categories)
        categories.push_back(humanise(records::wire_name(category)));
    return categories;
}

std::string heading_text(const records::SourceValueSnapshot& heading) {
    return heading.raw.empty() ? std::string("(blank header)") : heading.raw;
}

// One cell the run determines against a data row; a refusal names the cell by its heading.
std::expected<void, Refusal> check_row_cell(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                            const ExportRowCell& cell, std::string_view code, std::string_view what,
                                            std::span<const std::string_view> headings) {
    const std::string_view heading = cell.column < headings.size() ? headings[cell.column] : "";
    return check_cell(view, sheet, row, cell.column, cell.kind, cell.value, code, what, heading);
}

}  // namespace

std::vector<ExportSheetRow> item_rows_of(const records::FinalisedSelectionSnapshot& snapshot) {
    const records::SampleRun& run = snapshot.sample_run;
    const std::string method = selection_method_name(snapshot.sampling_plan);
    std::unordered_map<std::string_view, std::size_t> line_counts;
    for (const records::PopulationUnit& unit : snapshot.population->units)
        line_counts.emplace(unit.unit_id, unit.underlying_lines.size());
    std::vector<ExportSheetRow> rows;
    for (std::size_t k = 0; k < run.selected_units.size(); ++k) {
        const records::SelectedUnit& selected = run.selected_units[k];
        const records::reason::ManualAddition* manual = nullptr;
        const records::reason::RandomDraw* draw = nullptr;
        for (const records::SelectionReason& reason : selected.reasons) {
            if (const auto* m = std::get_if<records::reason::ManualAddition>(&reason); m && !manual) manual = m;
            if (const auto* d = std::get_if<records::reason::RandomDraw>(&reason); d && !draw) draw = d;
        }
        const std::vector<std::string> categories = categories_of(selected);
        std::string order = std::to_string(k + 1);
        if (order.size() < 3) order.insert(0, 3 - order.size(), '0');
        const auto lines = line_counts.find(selected.unit_id);
        ExportSheetRow row{selected.unit_id, {}};
        row.cells.push_back(text_cell(3, manual ? std::string("manual") : method));
        row.cells.push_back(text_cell(4, draw ? std::optional<std::string>(draw->stratum_id) : std::nullopt));
        row.cells.push_back(text_cell(11, manual ? std::optional<std::string>(manual->reason) : std::nullopt));
        if (lines != line_counts.end()) row.cells.push_back(whole_cell(16, lines->second));
        row.cells.push_back(text_cell(17, run.run_id + "-" + order));
        row.cells.push_back(text_cell(18, list_text(categories)));
        auto [reasons, rule_ids] = reasons_of(selected);
        if (auto triggered = list_text(rule_ids)) reasons.push_back("Triggered risk rules: " + *triggered);
        row.cells.push_back(text_cell(19, list_text(reasons)));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ExportItemLines> item_lines_of(const records::FinalisedSelectionSnapshot& snapshot) {
    std::unordered_map<std::string_view, const records::PopulationUnit*> units;
    for (const records::PopulationUnit& unit : snapshot.population->units) units.emplace(unit.unit_id, &unit);
    std::vector<ExportItemLines> items;
    for (const records::SelectedUnit& selected : snapshot.sample_run.selected_units) {
        const auto [reasons, rule_ids] = reasons_of(selected);
        ExportItemLines item;
        item.cells = {text_cell(9, list_text(categories_of(selected))), text_cell(10, list_text(rule_ids)),
                      text_cell(11, list_text(reasons))};
        if (const auto unit = units.find(selected.unit_id); unit != units.end()) {
            for (const records::PopulationLine& line : unit->second->underlying_lines)
                item.line_ids.push_back(line.identity.normalized_row_id);
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<ExportSheetRow> risk_match_rows_of(const records::FinalisedSelectionSnapshot& snapshot) {
    const auto& methodology = snapshot.risk_config.methodology;
    const std::string& file_name = snapshot.accepted_import->import_result.file_name;
    std::unordered_map<std::string_view, const records::RiskRuleConfig*> rules;
    for (const records::RiskRuleConfig& rule : snapshot.risk_config.rules) rules.emplace(rule.control.rule_id, &rule);
    std::unordered_map<std::string_view, const records::PopulationUnit*> units;
    for (const records::PopulationUnit& unit : snapshot.population->units) units.emplace(unit.unit_id, &unit);
    std::unordered_map<std::string_view, bool> selected;
    for (const records::SelectedUnit& unit : snapshot.sample_run.selected_units) selected.emplace(unit.unit_id, true);

    std::vector<ExportSheetRow> rows;
    for (const records::UnitRiskAssessment& assessment : snapshot.selection_preview.risk_evaluation.unit_assessments) {
        for (std::size_t m = 0; m < assessment.matches.size(); ++m) {
            const records::RuleMatch& match = assessment.matches[m];
            const auto rule = rules.find(match.rule_id);
            const records::RiskRuleConfig* config = rule == rules.end() ? nullptr : rule->second;
            std::vector<std::string> others;
            for (std::size_t o = 0; o < assessment.matches.size(); ++o) {
                if (o != m) others.push_back(assessment.matches[o].rule_id);
            }
            ExportSheetRow row{match.rule_id + " on " + assessment.unit_id, {}};
            row.cells.push_back(text_cell(0, match.rule_id));
            row.cells.push_back(text_cell(1, match.rule_name));
            row.cells.push_back(text_cell(2, humanise(records::wire_name(match.category))));
            row.cells.push_back(text_cell(3, methodology.assessed_risk_level));
            row.cells.push_back(text_cell(
                4, config ? humanise(records::RiskRuleDefinition::json_variants[config->definition.index()].wire)
                          : std::string("Risk rule")));
            row.cells.push_back(text_cell(6, config && !config->control.purpose.empty()
                                                 ? config->control.purpose
                                                 : methodology.risk_assessment_reason));
            row.cells.push_back(text_cell(7, match.reason));
            row.cells.push_back(text_cell(8, assessment.unit_id));
            row.cells.push_back(text_cell(9, std::string(selected.contains(assessment.unit_id) ? "Yes" : "No")));
            row.cells.push_back(text_cell(10, list_text(others)));
            const records::SourceIdentity* affected = nullptr;
            if (!match.affected_source_rows.empty()) {
                affected = &match.affected_source_rows.front();
            } else if (const auto unit = units.find(assessment.unit_id);
                       unit != units.end() && !unit->second->underlying_lines.empty()) {
                affected = &unit->second->underlying_lines.front().identity;
            }
            if (affected) {
                source_cells(row.cells, 11, file_name, affected->sheet_name, affected->original_row_number,
                             affected->normalized_row_id);
            } else {
                no_source_cells(row.cells, 11);
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

std::vector<ExportSheetRow> mapping_rows_of(const records::FinalisedSelectionSnapshot& snapshot) {
    const records::ImportResult& result = snapshot.accepted_import->import_result;
    // Where the headings stand: each joined sheet's own heading row where the join kept them, so a
    // finding the sheets share is stated once for each; otherwise the import's own.
    std::vector<std::pair<std::string_view, std::uint32_t>> headings;
    if (result.joined_header_rows.empty()) headings.emplace_back(result.sheet_name, result.header_row);
    for (std::size_t s = 0; s < result.joined_header_rows.size() && s < result.joined_sheets.size(); ++s)
        headings.emplace_back(result.joined_sheets[s], result.joined_header_rows[s]);
    std::vector<ExportSheetRow> rows;
    const auto header_row = [&](const std::string& id, const std::string& type,
                                const std::optional<std::string>& heading, const std::optional<std::string>& field,
                                const std::string& decision, const std::string& status,
                                const std::optional<std::string>& message) {
        for (const auto& [sheet, header] : headings) {
            ExportSheetRow row{id, {}};
            row.cells.push_back(text_cell(0, id));
            row.cells.push_back(text_cell(1, std::string("Information")));
            row.cells.push_back(text_cell(2, type));
            row.cells.push_back(text_cell(3, heading));
            row.cells.push_back(text_cell(4, field));
            row.cells.push_back(text_cell(5, decision));
            row.cells.push_back(text_cell(6, status));
            // The exact records' own renderings are the page's JSON text: not compared.
            if (message) row.cells.push_back(text_cell(7, message));
            source_cells(row.cells, 8, result.file_name, std::string(sheet), header,
                         "header-row-" + std::to_string(header));
            rows.push_back(std::move(row));
        }
    };
    header_row("mapping-definition", "Exact mapping definition", std::nullopt, "Column mapping",
               "Accepted in the finalised mapping", "Retained", std::nullopt);
    header_row("import-conventions", "Exact import conventions", std::nullopt, "Parsing conventions",
               "Accepted in the finalised import", "Retained", std::nullopt);
    header_row("import-requirements", "Exact import requirements", std::nullopt, "Population import requirements",
               "Accepted in the finalised import", "Retained", std::nullopt);
    const auto columns = mapped_columns(result.mapping);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const auto& [field, column] = columns[i];
        const std::string name = mapped_field_name(field);
        const std::string heading = column < result.header_values.size() ? heading_text(result.header_values[column])
                                                                         : std::string("(header unavailable)");
        header_row("mapping-" + std::to_string(i + 1), "Explicit column mapping", heading, name,
                   "Accepted in the finalised mapping", "Accepted",
                   name + " mapped to zero-based column " + std::to_string(column) + " (Excel column " +
                       std::to_string(column + 1) + "); mapping fingerprint " + result.mapping_fingerprint + ".");
    }
    for (std::size_t c = 0; c < result.header_values.size(); ++c) {
        const records::SourceValueSnapshot& heading = result.header_values[c];
        std::string message = "Zero-based column " + std::to_string(c) + " (Excel column " + std::to_string(c + 1) +
                              "); source kind " + std::string(records::wire_name(heading.kind));
        if (heading.formula && !heading.formula->empty()) message += "; source formula " + *heading.formula;
        header_row("header-" + std::to_string(c + 1), "Retained source header", heading_text(heading), std::nullopt,
                   "Captured by native import", "Retained", message + ".");
    }
    for (const records::ImportedRow& imported : result.rows) {
        std::optional<std::string> decision;
        if (imported.user_exclusion_decision) {
            decision = imported.user_exclusion_decision->reason;
        } else if (imported.structural_inclusion_override) {
            decision = imported.structural_inclusion_override->reason;
        }
        for (std::size_t i = 0; i < imported.issues.size(); ++i) {
            const records::ImportIssue& issue = imported.issues[i];
            const std::string id = imported.identity.normalized_row_id + "-issue-" + std::to_string(i + 1);
            ExportSheetRow row{id, {}};
            row.cells.push_back(text_cell(0, id));
            row.cells.push_back(text_cell(1, humanise(records::wire_name(issue.severity))));
            row.cells.push_back(text_cell(2, humanise(records::wire_name(issue.code))));
            row.cells.push_back(text_cell(3, std::nullopt));
            row.cells.push_back(
                text_cell(4, issue.field ? std::optional<std::string>(mapped_field_name(*issue.field)) : std::nullopt));
            row.cells.push_back(text_cell(5, decision));
            row.cells.push_back(text_cell(6, humanise(records::wire_name(imported.classification))));
            row.cells.push_back(text_cell(7, issue.message));
            source_cells(row.cells, 8, result.file_name, imported.identity.sheet_name,
                         imported.identity.original_row_number, imported.identity.normalized_row_id);
            rows.push_back(std::move(row));
        }
    }
    // The printed totals the postings disagree with, imported past: each on the total's own row.
    for (std::size_t k = 0; k < result.disagreeing_totals.size(); ++k) {
        const records::PrintedTotalDisagreement& total = result.disagreeing_totals[k];
        const std::string id = "printed-total-" + std::to_string(k + 1);
        ExportSheetRow row{id, {}};
        row.cells.push_back(text_cell(0, id));
        row.cells.push_back(text_cell(1, std::string("Warning")));
        row.cells.push_back(text_cell(2, std::string("Printed total disagrees")));
        row.cells.push_back(text_cell(3, std::nullopt));
        row.cells.push_back(text_cell(4, std::nullopt));
        row.cells.push_back(text_cell(5, std::string("Imported as laid out all the same")));
        row.cells.push_back(text_cell(6, std::string("Unresolved")));
        row.cells.push_back(text_cell(7, total.message));
        source_cells(row.cells, 8, result.file_name, total.row.sheet_name, total.row.original_row_number,
                     total.row.normalized_row_id);
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<ExportSheetRow> audit_trail_rows_of(const records::AuditProject& project,
                                                const records::FinalisedSelectionSnapshot& last) {
    const std::string& file_name = last.accepted_import->import_result.file_name;
    std::vector<ExportSheetRow> rows;
    for (const records::ProjectHistoryEvent& event : project.history) {
        const std::string id = "history-" + std::to_string(event.sequence);
        ExportSheetRow row{id, {}};
        row.cells.push_back(text_cell(0, id));
        row.cells.push_back({1, CellStatement::instant, platform::format_rfc3339(event.at)});
        row.cells.push_back(text_cell(2, event.actor));
        row.cells.push_back(text_cell(3, humanise(records::wire_name(event.kind))));
        row.cells.push_back(
            text_cell(4, event.run_id && !event.run_id->empty() ? *event.run_id : last.sample_run.run_id));
        row.cells.push_back(text_cell(5, std::string(event.row_number ? "Source row" : "Audit project")));
        row.cells.push_back(text_cell(6, event.row_number ? std::to_string(*event.row_number) : project.project_id));
        row.cells.push_back(text_cell(7, event.note));
        if (event.row_number) {
            source_cells(row.cells, 8, file_name, last.population->sheet_name, *event.row_number,
                         "source-row-" + std::to_string(*event.row_number));
        } else {
            no_source_cells(row.cells, 8);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

ExportOverview overview_of(const records::AuditProject& project) {
    ExportOverview overview;
    if (project.finalised_snapshots.empty()) return overview;
    const records::FinalisedSelectionSnapshot& last = project.finalised_snapshots.back();
    overview.pair_id = last.pair_id.value_or("");
    bool first = true;
    for (const records::FinalisedSelectionSnapshot& snapshot : project.finalised_snapshots) {
        if (!last.pair_id || snapshot.pair_id != last.pair_id) continue;
        if (first) {
            // The overview names the entity and section of its first side.
            overview.entity = snapshot.engagement.details.entity_name;
            overview.section = snapshot.project_details.account_or_cycle + " selection";
            first = false;
        }
        const bool credits = snapshot.population_definition.sign_scope == records::SignScope::credits;
        overview.sides.push_back({credits ? "Credits" : "Debits", snapshot.sample_run.run_id,
                                  snapshot.sample_run.selected_units.size(), snapshot.sample_run.finalised_at});
    }
    return overview;
}

std::expected<void, Refusal> check_row_cells(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                             const std::vector<ExportRowCell>& cells, std::string_view code,
                                             std::string_view what, std::span<const std::string_view> headings) {
    for (const ExportRowCell& cell : cells) {
        if (auto checked = check_row_cell(view, sheet, row, cell, code, what, headings); !checked) return checked;
    }
    return {};
}

std::expected<void, Refusal> check_sheet_rows(const CellRange& range, const std::string& sheet, std::string_view code,
                                              std::span<const std::string_view> headings,
                                              const std::vector<ExportSheetRow>& rows,
                                              std::optional<std::string_view> count_what) {
    const SheetView view(range);
    const std::vector<CellRange::Row> found = view.data_rows();
    if (count_what && found.size() != rows.size()) {
        return std::unexpected(readback::row_count_mismatch(code, sheet, *count_what, found.size(), rows.size()));
    }
    for (std::size_t k = 0; k < rows.size() && k < found.size(); ++k) {
        for (const ExportRowCell& cell : rows[k].cells) {
            if (auto checked = check_row_cell(view, sheet, found[k], cell, code, rows[k].what, headings); !checked)
                return checked;
        }
    }
    return {};
}

std::expected<void, Refusal> check_overview(const CellRange& range, const std::string& sheet,
                                            const ExportOverview& overview) {
    constexpr std::string_view CODE = "AUDIT_EXPORT_PAIRED_OVERVIEW_MISMATCH";
    const SheetView view(range);
    // The overview is a plain list of labelled rows, each label once, and the row naming the sides
    // above "Run ID". A second block, a label of no row the page writes, or a value beyond the
    // sides' columns would be read by a reviewer and by no check.
    std::unordered_map<std::string, CellRange::Row> labelled;
    std::optional<CellRange::Row> sides_row;
    std::optional<CellRange::Row> previous;
    const std::uint64_t columns = std::max<std::uint64_t>(3, overview.sides.size() + 1);
    const auto has_value = [&](const CellRange::Row& row, std::uint32_t column) {
        const platform::RangeCell* cell = view.cell(row, column);
        return cell != nullptr && cell->type != platform::ValueType::empty &&
               !(cell->type == platform::ValueType::text && range.text(*cell).empty());
    };
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const CellRange::Row row = range.row(i);
        for (const platform::RangeCell& cell : row.cells) {
            const std::uint32_t column = cell.column - range.first_column();
            if (column >= columns && has_value(row, column)) {
                return std::unexpected(readback::figure_mismatch(CODE, sheet, row, "beyond the sides' columns",
                                                                 "column " + std::to_string(column + 1),
                                                                 stated_cell(view, row, column), "nothing"));
            }
        }
        std::optional<std::string> label = view.text(row, 0);
        if (label && !label->empty()) {
            if (*label == "Run ID" && previous && previous->row + 1 == row.row) sides_row = previous;
            const bool known = *label == "Paired selection run" || *label == "Entity" || *label == "Section" ||
                               *label == "Run ID" || *label == "Selected items" || *label == "Finalised at" ||
                               *label == "Selection evidence only" || label->ends_with(" side not sampled");
            if (!known) {
                return std::unexpected(refusal(CODE, sheet + " row " + std::to_string(row.row + 1) + " states '" +
                                                         *label + "', a row the latest paired run does not have."));
            }
            const auto [first, added] = labelled.try_emplace(*label, row);
            if (!added) {
                return std::unexpected(refusal(
                    CODE, sheet + " states '" + *label + "' on both row " + std::to_string(first->second.row + 1) +
                              " and row " + std::to_string(row.row + 1) + "; the latest paired run states it once."));
            }
        }
        previous = row;
    }
    // A row without a label holds nothing but the sides' names above "Run ID".
    for (std::size_t i = 0; i < range.row_count(); ++i) {
        const CellRange::Row row = range.row(i);
        const std::optional<std::string> label = view.text(row, 0);
        if ((label && !label->empty()) || (sides_row && sides_row->row == row.row)) continue;
        for (std::uint32_t column = 1; column < columns; ++column) {
            if (has_value(row, column)) {
                return std::unexpected(readback::figure_mismatch(CODE, sheet, row, "a row without a label",
                                                                 "column " + std::to_string(column + 1),
                                                                 stated_cell(view, row, column), "nothing"));
            }
        }
    }
    const auto refuse = [&](const CellRange::Row& row, std::string_view what, std::uint32_t column,
                            const std::string& expected) {
        return std::unexpected(readback::figure_mismatch(CODE, sheet, row, what, "column " + std::to_string(column + 1),
                                                         stated_cell(view, row, column), expected));
    };
    const auto row_of = [&](std::string_view label) -> std::expected<CellRange::Row, Refusal> {
        const auto row = labelled.find(std::string(label));
        if (row != labelled.end()) return row->second;
        return std::unexpected(
            refusal(CODE, sheet + " has no row '" + std::string(label) + "' of the latest paired run."));
    };
    const std::pair<std::string_view, const std::string*> named[] = {
        {"Paired selection run", &overview.pair_id}, {"Entity", &overview.entity}, {"Section", &overview.section}};
    for (const auto& [label, value] : named) {
        const auto row = row_of(label);
        if (!row) return std::unexpected(std::move(row.error()));
        // Written as given: no apostrophe in front of a text that starts like a formula.
        if (view.text(*row, 1) != std::optional<std::string>(*value) && !(value->empty() && !view.text(*row, 1)))
            return refuse(*row, label, 1, value->empty() ? std::string("nothing") : *value);
    }
    for (const std::string_view label : {"Run ID", "Selected items", "Finalised at"}) {
        const auto row = row_of(label);
        if (!row) return std::unexpected(std::move(row.error()));
        for (std::uint32_t s = 0; s < overview.sides.size(); ++s) {
            const ExportOverviewSide& side = overview.sides[s];
            const std::uint32_t column = s + 1;
            const bool count = label == "Selected items";
            const std::string expected = label == "Run ID" ? side.run_id
                                         : count           ? std::to_string(side.selected_items)
                                                           : side.finalised_at;
            const bool same = count ? view.whole(*row, column) == std::optional<std::uint64_t>(side.selected_items)
                                    : view.text(*row, column) == std::optional<std::string>(expected);
            if (!same) return refuse(*row, std::string(label) + " of " + side.side, column, expected);
        }
        if (view.text(*row, static_cast<std::uint32_t>(overview.sides.size() + 1))) {
            return refuse(*row, label, static_cast<std::uint32_t>(overview.sides.size() + 1), "nothing");
        }
    }
    if (!sides_row) {
        return std::unexpected(refusal(CODE, sheet + " does not name the sides of the latest paired run."));
    }
    for (std::uint32_t s = 0; s < overview.sides.size(); ++s) {
        if (view.text(*sides_row, s + 1) != std::optional<std::string>(overview.sides[s].side))
            return refuse(*sides_row, "sides", s + 1, overview.sides[s].side);
    }
    return {};
}

}  // namespace quarrow::paper
