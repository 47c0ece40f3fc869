/*
 * Checks the memo sheet of an exported paper against the finalised selection it reports.
 * memo_fields_of works out from the snapshot what the memo should state, read_memo_rows groups the
 * sheet's rows by label and refuses labels that are not listed or come too often, and
 * check_memo_fields compares each field with its row. The order of the fields matters: a label
 * that occurs several times is matched to its rows in turn, and a note is read from the row of the
 * value before it. Cells are compared as text, numbers or dates according to the field's kind.
 */
#include "paper/memo_check.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "paper/sheet_view.h"
#include "platform/calendar.h"
#include "platform/decimal.h"
#include "platform/timestamp.h"
#include "records/record_forms.h"

namespace quarrow::paper {
namespace {

using platform::CellRange;
using platform::RangeCell;
using platform::ValueType;
using readback::SheetView;

// The one refusal code for unlisted rows, surplus rows, missing rows and differing figures.
constexpr std::string_view MANIFEST_MISMATCH = "AUDIT_EXPORT_MANIFEST_MISMATCH";
// Zero-based columns: B holds the label, C the value and D the review note.
constexpr std::uint32_t COL_B = 1, COL_C = 2, COL_D = 3;

// The memo rows the page words itself, which the run does not determine: each stated once.
constexpr std::array<std::string_view, 8> PAGE_MEMO_LABELS = {
    "Unit scale",           "Key-item rule",   "Exclusion policy", "Limitations",
    "Outstanding warnings", "Testing columns", "Formula cells",    "Generated at"};

// The spreadsheet serial of 1970-01-01 in the 1900 date system, and the days the 1904 system starts later.
constexpr double UNIX_EPOCH_SERIAL = 25569.0;
constexpr double DATE1904_OFFSET = 1462.0;
constexpr double MILLIS_PER_DAY = 86400000.0;

// An empty text becomes no value, so that a detail left blank and one never given are expected
// alike.
std::optional<std::string> present(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> present(const std::optional<std::string>& text) {
    return text ? present(*text) : std::nullopt;
}

ExportMemoField text_field(std::string label, std::optional<std::string> value) {
    return {std::move(label), CellStatement::text, present(value)};
}
// The count travels as decimal digits, which cell_states turns back into a number before it
// compares.
ExportMemoField whole_field(std::string label, std::uint64_t value) {
    return {std::move(label), CellStatement::whole, std::to_string(value)};
}
ExportMemoField amount_field(std::string label, std::optional<std::string> value) {
    return {std::move(label), CellStatement::amount, std::move(value)};
}
// Says that the label must not occur: check_memo_fields refuses the sheet if a row carries it.
ExportMemoField absent_field(std::string label) { return {std::move(label), CellStatement::absent, std::nullopt}; }

// Rounded to cents half away from zero, as the memo states the overall risk factor.
std::string to_cents(const platform::Decimal& value) {
    // Two decimals or fewer need no rounding, and the text keeps its scale.
    if (value.scale() <= 2) return value.to_string();
    const platform::Decimal hundred = platform::Decimal::parse("100").value();
    const platform::Decimal half = platform::Decimal::parse("0.5").value();
    // Rounding works on the absolute value, so that the floor moves halves away from zero on both
    // sides. For -1.005 this gives 100.5, then 101 after adding a half, then 1.01, and the sign is
    // put back for -1.01. If a step fails, the unrounded value is stated.
    auto scaled = value.abs().multiply(hundred);
    if (!scaled) return value.to_string();
    auto up = scaled->add(half);
    if (!up) return value.to_string();
    auto cents = up->floor().divide(hundred);
    if (!cents) return value.to_string();
    // A small negative such as -0.004 comes out as zero and is left without a sign.
    const platform::Decimal rounded = value.is_negative() && !cents->is_zero() ? cents->negated() : *cents;
    return rounded.to_string();
}

// Lists one of three sets of fields: the plan's figures, a note that nothing was left to sample,
// or "Not used". The last two also list figure labels as absent, so that a sampling interval, for
// example, is refused in the memo of a run that had none.
void add_mus_fields(std::vector<ExportMemoField>& fields, const records::FinalisedSelectionSnapshot& snapshot) {
    const std::optional<records::MusPlan>& plan = snapshot.sample_run.mus_plan;
    if (plan) {
        fields.push_back(amount_field("Specific materiality for this section", plan->specific_materiality.to_string()));
        // The subtraction is written out as a single text and compared as such: a risk factor of 3
        // less an assurance factor of 1 ends in "= 2". The net factor is taken from the plan, not
        // worked out again here.
        for (const records::AssertionFactor& factor : plan->assertion_factors) {
            const std::string label =
                readback::humanise(records::wire_name(factor.assertion)) + " \u2014 RMM, assurance, net factor";
            fields.push_back(text_field(
                label, readback::humanise(records::wire_name(factor.rmm)) + " (" + factor.rmm_factor.to_string() +
                           ") less " + readback::humanise(records::wire_name(factor.assurance_obtained)) + " (" +
                           factor.assurance_factor.to_string() + ") = " + factor.net_factor.to_string()));
        }
        // The only plan figure that is rounded; the amounts below are expected at the scale the
        // plan holds.
        fields.push_back(amount_field("Overall risk factor", to_cents(plan->overall_risk_factor)));
        fields.push_back(amount_field("Population sampled", plan->population_amount.to_string()));
        fields.push_back(amount_field("Sampling interval", plan->sampling_interval.to_string()));
        fields.push_back(whole_field("Derived sample size", plan->sample_size));
        fields.push_back(text_field("Engine version", plan->engine_version));
        fields.push_back(text_field("Risk-factor policy", plan->policy_version));
        // With a plan, the row that would say "Not used" must not be there.
        fields.push_back(absent_field("Monetary-unit sampling"));
        return;
    }
    if (selection_method_name(snapshot.sampling_plan) == "monetary_unit") {
        // A monetary-unit run without a plan had nothing left to sample after the full-tested items.
        fields.push_back(text_field("Population sampled", "Nothing left to sample"));
        for (const char* label : {"Sampling interval", "Derived sample size", "Monetary-unit sampling"})
            fields.push_back(absent_field(label));
        return;
    }
    fields.push_back(text_field("Monetary-unit sampling", "Not used"));
    for (const char* label :
         {"Specific materiality for this section", "Population sampled", "Sampling interval", "Derived sample size"}) {
        fields.push_back(absent_field(label));
    }
}

std::optional<std::int64_t> instant_millis(std::string_view text) {
    const auto instant = platform::parse_rfc3339(text);
    if (!instant) return std::nullopt;
    // The page keeps milliseconds, cutting the rest of the fraction off.
    const std::uint32_t nanos = std::min<std::uint32_t>(instant->nanos(), 999'999'999);
    // Whole-number division cuts the fraction: 1,999,999 nanoseconds give 1 millisecond. The cap
    // above keeps this part at 999 or less, so the fraction of a leap second cannot run over into
    // the next second.
    return instant->unix_seconds() * 1000 + nanos / 1'000'000;
}

}  // namespace

// The name is both stated in the memo and tested by add_mus_fields, so the two must change
// together. A method that is neither stratified nor random falls through to the last name; a
// further alternative would need its own test before it.
std::string selection_method_name(const records::SamplingPlan& plan) {
    if (std::holds_alternative<records::SamplingMethod::Stratified>(plan.method)) return "stratified";
    if (std::holds_alternative<records::SamplingMethod::Random>(plan.method)) return "random";
    return "monetary_unit";
}

// Turns a serial day count into milliseconds since 1970. In the 1900 system 25569.5 is half a day
// past the epoch and gives 43,200,000; a 1904 serial is 1462 lower for the same day, so that
// difference is added back. Plain number cells are accepted here, while cell_states asks for a
// date cell before it calls.
std::optional<std::int64_t> cell_instant_millis(const CellRange& range, const RangeCell* cell) {
    if (cell == nullptr || (cell->type != ValueType::date_time && cell->type != ValueType::number)) return std::nullopt;
    const double serial = range.number(*cell);
    // A value that is not a number would pass the range test below, because comparisons with it
    // are false, and its cast to an integer would be undefined.
    if (!std::isfinite(serial)) return std::nullopt;
    const double days = serial - UNIX_EPOCH_SERIAL + (range.date1904() ? DATE1904_OFFSET : 0.0);
    // Most milliseconds have no exact form as a fraction of a day, so without rounding an equal
    // instant could miss by one after the cast.
    const double millis = std::round(days * MILLIS_PER_DAY);
    // Beyond the years a paper can state, nothing matches.
    if (std::fabs(millis) > 4.0e14) return std::nullopt;
    // The limit above also keeps the value well inside the range of the integer type.
    return static_cast<std::int64_t>(millis);
}

// Words a cell for a refusal message. A date cell is shown as an instant, like the value it is
// held against; a date that cannot be converted falls back to the general wording.
std::string stated_cell(const SheetView& view, const CellRange::Row& row, std::uint32_t column) {
    const RangeCell* cell = view.cell(row, column);
    if (cell != nullptr && cell->type == ValueType::date_time) {
        if (const auto millis = cell_instant_millis(view.range(), cell)) {
            // Seconds are rounded down, not towards zero, because the remaining fraction must not
            // be negative. For -1 millisecond this gives second -1 with 999 milliseconds left
            // over.
            const std::int64_t seconds = *millis >= 0 ? *millis / 1000 : -((-*millis + 999) / 1000);
            const auto instant = platform::Timestamp::from_unix(
                seconds, static_cast<std::uint32_t>((*millis - seconds * 1000) * 1'000'000));
            if (instant) return platform::format_rfc3339(*instant);
        }
    }
    return readback::stated(view, row, column);
}

// Tells whether a cell states the expected value, by the rules of its kind. A missing value is met
// by a cell without text for a whole number, and by a missing or empty text for an amount. For an
// instant or a date it is never met, nor is one that does not parse.
bool cell_states(const SheetView& view, const CellRange::Row& row, std::uint32_t column, CellStatement kind,
                 const std::optional<std::string>& value) {
    switch (kind) {
        case CellStatement::text:
            return readback::states_text(view, row, column, value);
        case CellStatement::whole: {
            if (!value) return !view.text(row, column);
            std::uint64_t expected = 0;
            const std::string& digits = *value;
            std::from_chars(digits.data(), digits.data() + digits.size(), expected);
            // A cell that yields no whole number gives an empty optional, which equals no expected
            // count, not even 0.
            return view.whole(row, column) == std::optional<std::uint64_t>(expected);
        }
        case CellStatement::amount: {
            if (!value) {
                const std::optional<std::string> found = view.text(row, column);
                return !found || found->empty();
            }
            const auto expected = platform::Decimal::parse(*value);
            const std::optional<platform::Decimal> found = view.decimal(row, column);
            // Both sides must have parsed; two failures do not count as a match.
            return expected && found && *found == *expected;
        }
        case CellStatement::instant: {
            const RangeCell* cell = view.cell(row, column);
            const auto expected = value ? instant_millis(*value) : std::nullopt;
            // The cell must be typed as a date: a text or a plain number that shows the same
            // moment is refused.
            if (cell == nullptr || cell->type != ValueType::date_time || !expected) return false;
            // Both sides are whole milliseconds by now, so finer digits of the expected time play
            // no part.
            return cell_instant_millis(view.range(), cell) == expected;
        }
        case CellStatement::date: {
            const RangeCell* cell = view.cell(row, column);
            const auto expected = value ? platform::parse_iso_date(*value) : std::nullopt;
            if (cell == nullptr || cell->type != ValueType::date_time || !expected) return false;
            // The date system has to be passed along, since the same serial means days 1462 apart
            // in the two systems.
            return platform::date_from_serial(view.range().number(*cell), view.range().date1904()) == expected;
        }
        case CellStatement::absent:
            return false;
    }
    return false;
}

// Turns a failed comparison into a refusal that gives the cell as found and the value as expected,
// with "nothing" for a missing one. The caller supplies the code, the field's name and the heading
// of the column.
std::expected<void, Refusal> check_cell(const SheetView& view, const std::string& sheet, const CellRange::Row& row,
                                        std::uint32_t column, CellStatement kind,
                                        const std::optional<std::string>& value, std::string_view code,
                                        std::string_view what, std::string_view figure) {
    if (cell_states(view, row, column, kind, value)) return {};
    return std::unexpected(readback::figure_mismatch(code, sheet, row, what, figure, stated_cell(view, row, column),
                                                     value.value_or("nothing")));
}

// Builds the expected memo from the run's own records, never from the sheet. The snapshot must
// hold an accepted import and a population, as both are dereferenced here. Labels are looked up
// letter by letter, so a label changed here must change on the page that writes it too.
std::vector<ExportMemoField> memo_fields_of(const records::FinalisedSelectionSnapshot& snapshot,
                                            const records::PaperSideFigures& figures) {
    const records::SampleRun& run = snapshot.sample_run;
    const records::EngagementDetails& details = snapshot.engagement.details;
    const records::AuditProjectDetails& project = snapshot.project_details;
    const records::ProfessionalJudgementInputs& methodology = snapshot.risk_config.methodology;
    const records::ImportResult& import = snapshot.accepted_import->import_result;
    std::vector<ExportMemoField> fields;

    // The project and period the run was drawn for.
    fields.push_back(text_field("Project name", project.account_or_cycle + " selection"));
    fields.push_back(text_field("Entity", details.entity_name));
    fields.push_back(text_field("Engagement reference", details.engagement_reference));
    fields.push_back(text_field("Account / cycle", project.account_or_cycle));
    // Expected as a date cell, so the ISO text serves only to carry the day to the comparison.
    fields.push_back(
        {"Financial year end", CellStatement::date, platform::format_iso_date(details.financial_year_end)});
    fields.push_back(text_field("Currency", readback::paper_currency(*snapshot.population)));
    fields.push_back(text_field("Preparer", details.preparer));
    fields.push_back(text_field("Reviewer", details.reviewer));
    fields.push_back(text_field(
        "Source GL", project.gl_source_description + " \u2014 " + import.file_name + ", drawn into this section " +
                         platform::format_iso_date(snapshot.accepted_import->accepted_at.date())));
    fields.push_back(text_field("Workbook", import.file_name));
    fields.push_back(text_field("Worksheet", snapshot.population->sheet_name));

    // The planning texts the run holds word for word.
    fields.push_back(text_field("Audit objective", project.audit_objective));
    std::vector<std::string> assertions;
    for (const records::AssertionJudgement& judgement : snapshot.engagement.judgements)
        assertions.emplace_back(records::wire_name(judgement.assertion));
    // The names are compared as one joined text, so their order, that of the judgements, counts as
    // well.
    fields.push_back(text_field("Assertions", readback::joined(assertions, "; ")));
    fields.push_back(
        text_field("Sampling unit", readback::humanise(records::wire_name(snapshot.population->sampling_unit))));
    const records::PopulationResult& population = *snapshot.population;
    fields.push_back(
        text_field("Population definition",
                   readback::humanise(records::wire_name(population.sampling_unit)) + " sampling units from " +
                       readback::humanise(records::wire_name(snapshot.population_definition.source_scope)) + "; " +
                       project.audit_objective));
    fields.push_back(text_field("What one sampling unit is", snapshot.engagement.sampling_unit_description));
    fields.push_back(text_field("How completeness was considered", snapshot.engagement.completeness_consideration));
    fields.push_back(text_field("What is treated as a misstatement", snapshot.engagement.misstatement_definition));
    // Without a description the row is expected to be missing, not blank; the absent field refuses
    // a memo that has it anyway.
    if (present(project.completeness_population_description)) {
        fields.push_back(text_field("Completeness population or alternative procedure",
                                    project.completeness_population_description));
    } else {
        fields.push_back(absent_field("Completeness population or alternative procedure"));
    }
    // The position of the held alternative picks its name, so json_variants must list the names in
    // the order of the variant's alternatives.
    fields.push_back(text_field(
        "Population reconciliation",
        "Balance check: " +
            readback::humanise(records::BalanceCheckStatus::json_variants[population.balance_check.index()].wire) +
            ". Control total: " +
            readback::humanise(records::ControlTotalStatus::json_variants[population.control_total.index()].wire) +
            "."));
    fields.push_back(amount_field("Materiality", methodology.materiality));
    fields.push_back(amount_field("Performance materiality", methodology.performance_materiality));
    fields.push_back(text_field("Risk assessment", methodology.assessed_risk_level));
    fields.push_back(text_field("Risk assessment rationale", methodology.risk_assessment_reason));
    std::vector<std::string> targeted;
    for (const records::RiskRuleConfig& rule : snapshot.risk_config.rules) {
        // Rules with another selection behaviour are left out of the text.
        if (rule.control.selection_behavior == records::SelectionBehavior::risk_targeted)
            targeted.push_back(rule.control.name + ": " + rule.control.purpose);
    }
    fields.push_back(text_field("Risk-targeted rules", readback::joined(targeted, "; ")));
    std::vector<std::string> sources;
    // Only texts that are given are collected, so the separator stands between two texts and never
    // beside a gap.
    for (const std::optional<std::string>& text :
         {methodology.approved_methodology_source, std::optional<std::string>(methodology.risk_assessment_reason)}) {
        if (text && !text->empty()) sources.push_back(*text);
    }
    fields.push_back(text_field("Risk methodology", readback::joined(sources, " \u00b7 ")));
    fields.push_back(text_field("Sample-size basis", methodology.sample_size_basis));

    // How the sample was drawn: what a reviewer needs to draw it again.
    fields.push_back(text_field("Status", "Finalised"));
    fields.push_back({"Finalised at", CellStatement::instant, run.finalised_at});
    const std::string method = selection_method_name(snapshot.sampling_plan);
    fields.push_back(text_field("Selection method", method));
    // Strata are held back in their own list because the total, which is listed before them, is
    // known only once they have all been counted.
    std::uint64_t requested = 0;
    std::vector<ExportMemoField> strata;
    // Adds one stratum to the total and queues two fields under the same label: the count, then a
    // note with the stratum's ID. The note must follow its count directly, since it is read from
    // the row last taken for that label.
    const auto stratum_count = [&](const std::string& id, const std::string& name, std::uint64_t count) {
        requested += count;
        strata.push_back(whole_field(name + " \u2014 requested representative residual count", count));
        ExportMemoField note = text_field(
            strata.back().label, "Stratum ID " + id + "; residual after key, risk-targeted and manual coverage");
        // Sends the comparison to the note column and keeps read_memo_rows from allowing a further
        // row for it.
        note.in_note = true;
        strata.push_back(std::move(note));
    };
    // A random run states its size itself. A stratified one adds up its strata: 10 and 15 plus 5
    // for the unassigned items give 30. A monetary-unit run takes the plan's size, or 0 when it
    // has no plan.
    if (const auto* random = std::get_if<records::SamplingMethod::Random>(&snapshot.sampling_plan.method)) {
        requested = random->requested_size;
    } else if (const auto* stratified =
                   std::get_if<records::SamplingMethod::Stratified>(&snapshot.sampling_plan.method)) {
        for (const records::StratumDefinition& stratum : stratified->strata)
            stratum_count(stratum.stratum_id, stratum.name, stratum.requested_size);
        // Unassigned items count as a stratum only under this policy; under another one they add
        // neither a row nor a number.
        if (const auto* own = std::get_if<records::UnassignedStratumPolicy::SampleAsStratum>(&stratified->unassigned))
            stratum_count(own->stratum_id, own->name, own->requested_size);
    } else {
        requested = run.mus_plan ? run.mus_plan->sample_size : 0;
    }
    fields.push_back(whole_field("Requested representative residual sample size", requested));
    for (ExportMemoField& field : strata) fields.push_back(std::move(field));
    fields.push_back(text_field("Seed", run.seed));
    fields.push_back(text_field("Algorithm version", run.selection_engine_version));
    fields.push_back(text_field("Selection rationale", methodology.sample_size_basis));

    const records::SelectionCoverage& coverage = snapshot.selection_preview.coverage;
    for (const auto& [label, category] : readback::paper_categories(coverage)) {
        // Each category fills two rows, the count compared as a whole number and the value as an
        // amount.
        fields.push_back(whole_field(std::string(label) + " \u2014 selected count", category->unit_count));
        fields.push_back(amount_field(std::string(label) + " \u2014 selected value", category->absolute_value));
    }
    add_mus_fields(fields, snapshot);

    // The value cell says only "OK"; the counts behind it are in the note of the same row. That is
    // why the note is built here but pushed after its value.
    ExportMemoField reconciled = text_field(
        "Selected row count", std::to_string(figures.overall.selected_items) +
                                  " summary items = " + std::to_string(run.selected_units.size()) + " exported rows");
    reconciled.in_note = true;
    fields.push_back(text_field("Selected row count", "OK"));
    fields.push_back(std::move(reconciled));
    // The selected rows' total at the largest scale of their amounts, trailing zeros dropped.
    platform::Decimal total;
    bool summed = true;
    for (const records::SelectedUnit& unit : run.selected_units) {
        const auto amount = platform::Decimal::parse(unit.absolute_exposure);
        // A failed parse is given the same type as a failed addition, so that the one test below
        // handles both.
        const auto added =
            amount ? total.add(*amount)
                   : std::expected<platform::Decimal, platform::DecimalError>(std::unexpected(amount.error()));
        if (!added) {
            // A partial total would be a wrong figure, so the sum is given up as a whole and the
            // note that would state it is not listed.
            summed = false;
            break;
        }
        total = *added;
    }
    fields.push_back(text_field("Selected amount", "OK"));
    if (summed) {
        // Dropping trailing zeros gives one written form: 10.50 and 4.5 add up to 15.00 and are
        // stated as 15. The note is compared as text, where the two forms would differ.
        ExportMemoField amounts =
            text_field("Selected amount", figures.overall.selected_amount +
                                              " summary = " + total.normalized().to_string() + " selected-row total");
        amounts.in_note = true;
        fields.push_back(std::move(amounts));
    }
    return fields;
}

// Groups the data rows by label, in sheet order, and refuses the sheet at the first row that does
// not belong. The headings are checked first because the cells are then read by fixed column. The
// values are not looked at here; check_memo_fields does that with the result.
std::expected<MemoRows, Refusal> read_memo_rows(const SheetView& view, const std::string& sheet,
                                                std::span<const std::string_view> listed,
                                                const std::vector<ExportMemoField>& fields) {
    if (auto headings = readback::check_headings(view, sheet, MEMO_HEADINGS); !headings)
        return std::unexpected(std::move(headings.error()));
    // How many rows the run lists under each label, and the label a formula-inert text stands for.
    std::unordered_map<std::string, std::size_t> times;
    std::unordered_map<std::string, std::string> inert;
    const auto list = [&](const std::string& label, std::size_t count) {
        // Counts add up, so a label that two value fields share may have two rows.
        times[label] += count;
        // Only labels that are written differently get an entry. If two labels came out as the
        // same text, the first one listed would keep it.
        if (std::string written = readback::formula_inert(label); written != label) inert.emplace(written, label);
    };
    for (const std::string_view label : listed) list(std::string(label), 1);
    for (const std::string_view label : PAGE_MEMO_LABELS) list(std::string(label), 1);
    // A figure in the Review note shares its row with the value; an absent field's row is left to
    // the field's own check, which names it.
    for (const ExportMemoField& field : fields) list(field.label, field.in_note ? 0 : 1);

    MemoRows rows;
    for (const CellRange::Row& row : view.data_rows()) {
        std::optional<std::string> label = view.text(row, COL_B);
        // Rows are counted from 0 here, while messages use the numbering a user sees in the sheet.
        const std::string at = std::to_string(row.row + 1);
        if (!label || label->empty()) {
            // Every row the page writes has its Field; a figure without one is read by a reviewer
            // and by no check.
            return std::unexpected(refusal(MANIFEST_MISMATCH, sheet + " row " + at +
                                                                  " states something without a Field; the latest "
                                                                  "immutable run lists no such row."));
        }
        // Rows are filed under the run's label, not under the text in the cell, so that
        // check_memo_fields finds them by the label of its field.
        const auto alias = inert.find(*label);
        const std::string& run_label = alias == inert.end() ? *label : alias->second;
        const auto allowed = times.find(run_label);
        if (allowed == times.end()) {
            return std::unexpected(refusal(MANIFEST_MISMATCH, sheet + " row " + at + " states field '" + *label +
                                                                  "', which the latest immutable run does not list."));
        }
        std::vector<CellRange::Row>& rows_of_label = rows[run_label];
        rows_of_label.push_back(row);
        // A label listed only by notes has a count of 0 but may still have one row, hence the
        // lower limit of 1. With a count of 2 the third row is refused.
        if (rows_of_label.size() > std::max<std::size_t>(allowed->second, 1)) {
            // At least two rows are held at this point, because the limit is never below 1, so the
            // row before the last exists. It is the nearest earlier row with this label.
            const std::string first = std::to_string(rows_of_label[rows_of_label.size() - 2].row + 1);
            return std::unexpected(refusal(
                MANIFEST_MISMATCH,
                sheet + " states field '" + run_label + "' on both row " + first + " and row " + at +
                    "; the latest immutable run lists it " +
                    (allowed->second <= 1 ? std::string("once") : std::to_string(allowed->second) + " times") + "."));
        }
    }
    return rows;
}

// Expects the rows that read_memo_rows grouped for the same fields, and stops at the first field
// that does not match.
std::expected<void, Refusal> check_memo_fields(const SheetView& view, const std::string& sheet, const MemoRows& rows,
                                               const std::vector<ExportMemoField>& fields) {
    // How many rows of each label the fields before have read.
    std::unordered_map<std::string_view, std::size_t> read;
    // The counters are keyed by views of the labels, so the fields must stay unchanged while the
    // loop runs.
    for (const ExportMemoField& field : fields) {
        const auto found = rows.find(field.label);
        const std::vector<CellRange::Row>* of_label = found == rows.end() ? nullptr : &found->second;
        if (field.kind == CellStatement::absent) {
            // No row is what an absent field asks for. If there are rows, the refusal names the
            // first of them.
            if (of_label == nullptr) continue;
            return std::unexpected(readback::figure_mismatch(MANIFEST_MISMATCH, sheet, of_label->front(), field.label,
                                                             MEMO_HEADINGS[COL_B], field.label, "no such row"));
        }
        // Starts at 0 for a new label. With two strata of the same name, the first count takes row
        // 0 and its note reads row 0 again; the second count takes row 1, and so does its note.
        std::size_t& taken = read[field.label];
        // A note shares the row of the field before it; a value takes the label's next row.
        const std::size_t at = field.in_note ? (taken == 0 ? 0 : taken - 1) : taken++;
        // Either the label has no row at all or the sheet has fewer rows of it than the run lists.
        if (of_label == nullptr || at >= of_label->size()) {
            return std::unexpected(refusal(
                MANIFEST_MISMATCH, sheet + " field '" + field.label + "' does not match the latest immutable run."));
        }
        const std::uint32_t column = field.in_note ? COL_D : COL_C;
        if (auto checked = check_cell(view, sheet, (*of_label)[at], column, field.kind, field.value, MANIFEST_MISMATCH,
                                      field.label, MEMO_HEADINGS[column]);
            !checked) {
            return checked;
        }
    }
    return {};
}

}  // namespace quarrow::paper
