// Population and interchange records: the golden bytes, the keys left out, the tagged status
// records read with their tag anywhere, and the interchange file's reading cases.
#include "records/population_records.h"

#include <gtest/gtest.h>

#include "support/record_helpers.h"

namespace quarrow::records {
namespace {

using namespace test;

// ---------------------------------------------------------------------------------------------
// Population definition

TEST(PopulationDefinitionForms, CanonicalBytesAndTheLeftOutAccountCodes) {
    // Sampling unit, the ledger balance flag and the control total stay at their defaults, so the
    // golden text also pins those: "line", false and "unavailable".
    PopulationDefinition d;
    d.source_scope = SourceScope::account_or_filtered_extract;
    d.account_codes = {"4000", "4010"};
    d.sign_scope = SignScope::debits;
    const std::string expected =
        R"({"samplingUnit":"line","sourceScope":"account_or_filtered_extract","requestFullGlBalanceCheck":false,"controlTotal":{"availability":"unavailable"},"accountCodes":["4000","4010"],"signScope":"debits"})";
    // The length pins the golden literal itself. An accidental edit to the text then fails here,
    // apart from any change in what the writer produces.
    EXPECT_EQ(expected.size(), 199u);
    EXPECT_EQ(compact(d), expected);
    expect_round_trip(d);

    // An empty code list is dropped as a whole key, not written as []. The check covers the
    // compact, pretty and saved forms, because a key kept in just one of them would make the forms
    // disagree.
    d.account_codes.clear();
    EXPECT_EQ(
        compact(d),
        R"({"samplingUnit":"line","sourceScope":"account_or_filtered_extract","requestFullGlBalanceCheck":false,"controlTotal":{"availability":"unavailable"},"signScope":"debits"})");
    EXPECT_EQ(pretty(d).find("accountCodes"), std::string::npos);
    EXPECT_EQ(saved(d).find("accountCodes"), std::string::npos);
    expect_round_trip(d);

    // Here signScope is absent. Reading fills in "all" and writing puts it out, so minimal text
    // does not come back byte for byte, which is why the rewriting check is used and not the round
    // trip.
    const std::string minimal =
        R"({"samplingUnit":"line","sourceScope":"full_general_ledger","requestFullGlBalanceCheck":true,"controlTotal":{"availability":"unavailable"}})";
    // Dropping the last character removes the closing brace, so another member can be appended and
    // the object closed again.
    const std::string written = minimal.substr(0, minimal.size() - 1) + R"(,"signScope":"all"})";
    expect_rewritten<PopulationDefinition>(minimal, written);
    // An explicit [] reads the same as a missing accountCodes, so both inputs end in the same
    // written text without that key.
    expect_rewritten<PopulationDefinition>(minimal.substr(0, minimal.size() - 1) + R"(,"accountCodes":[]})", written);
    // The record also reads from an array in field order. Four elements are enough, because the
    // last two, accountCodes and signScope, have defaults; three are too few, as the reading rules
    // below show.
    expect_rewritten<PopulationDefinition>(
        R"(["journal","account_or_filtered_extract",false,{"availability":"unavailable"}])",
        R"({"samplingUnit":"journal","sourceScope":"account_or_filtered_extract","requestFullGlBalanceCheck":false,"controlTotal":{"availability":"unavailable"},"signScope":"all"})");
    // The builder refuses debits with journal units; the record does not.
    expect_rewritten<PopulationDefinition>(
        R"(["journal","full_general_ledger",false,["unavailable"],["4010","4000","4010"],"debits"])",
        R"({"samplingUnit":"journal","sourceScope":"full_general_ledger","requestFullGlBalanceCheck":false,"controlTotal":{"availability":"unavailable"},"accountCodes":["4010","4000","4010"],"signScope":"debits"})");
}

// These cases fix the wording of errors as well as the refusal. Null does not stand in for a
// missing accountCodes or signScope: leaving the key out gives the default, writing null is a type
// error.
TEST(PopulationDefinitionForms, ReadingRules) {
    // The head ends in a comma and has no closing brace, so each case supplies the remaining
    // members. Cases built by the lambda get their brace from it; the one that leaves out
    // controlTotal closes the object itself.
    const std::string head =
        R"({"samplingUnit":"line","sourceScope":"full_general_ledger","requestFullGlBalanceCheck":true,)";
    const auto with = [&](std::string rest) { return head + rest + "}"; };
    // The c_str() pointers come from temporaries that live until the end of this whole call.
    // Moving the case list into a named variable would leave them dangling. Lengths reported for a
    // tagged array do not count the tag: ["compare","5"] is length 1 against the 2 expected. The
    // repeated-key cases carry two outcomes, since a reader that meets both members refuses them
    // while one given an already merged value sees a single member.
    run_cases<PopulationDefinition>({
        {with(R"("controlTotal":["unavailable"],"accountCodes":null)").c_str(),
         "invalid type: null, expected a sequence"},
        {with(R"("controlTotal":["unavailable"],"signScope":null)").c_str(), "expected value",
         "invalid type: null, expected string or map"},
        {with(R"("controlTotal":["unavailable"],"accountCodes":[4000])").c_str(),
         "invalid type: integer `4000`, expected a string"},
        {with(R"("controlTotal":"unavailable")").c_str(),
         "invalid type: string \"unavailable\", expected internally tagged enum ControlTotalInput"},
        {with(R"("controlTotal":["unavailable",1])").c_str(), "invalid length 1, expected 0 elements in sequence"},
        {with(R"("controlTotal":["compare","5"])").c_str(),
         "invalid length 1, expected struct variant ControlTotalInput::Compare with 2 elements"},
        {with(R"("controlTotal":["compare","5",null,1])").c_str(), "invalid length 3, expected 2 elements in sequence"},
        {with(R"("controlTotal":{"availability":"compare"})").c_str(), "missing field `expectedNet`"},
        {with(R"("controlTotal":{"expectedNet":"5"})").c_str(), "missing field `availability`"},
        {with(R"("controlTotal":{"availability":"Compare"})").c_str(),
         "unknown variant `Compare`, expected `unavailable` or `compare`"},
        {with(R"("controlTotal":{"availability":1})").c_str(),
         "invalid type: integer `1`, expected variant identifier"},
        {with(R"("controlTotal":{"availability":"compare","expectedNet":12.5})").c_str(),
         "invalid type: floating point `12.5`, expected a string"},
        {with(R"("controlTotal":{"availability":"compare","expectedNet":"1","expectedNet":"2"})").c_str(),
         "duplicate field `expectedNet`", "ok"},
        {with(R"("controlTotal":{"availability":"unavailable","availability":"unavailable"})").c_str(),
         "duplicate field `availability`", "ok"},
        {(head + R"("accountCodes":[]})").c_str(), "missing field `controlTotal`"},
        {R"(["line","full_general_ledger",false])",
         "invalid length 3, expected struct PopulationDefinition with 6 elements"},
    });
}

// The tag may come after the fields on reading but is written first. A missing
// differenceExplanation is accepted in object form and written as null.
TEST(PopulationDefinitionForms, ControlTotalInput) {
    expect_rewritten<ControlTotalInput>(
        R"({"expectedNet":"1250.00","availability":"compare"})",
        R"({"availability":"compare","expectedNet":"1250.00","differenceExplanation":null})");
    // Members that do not belong to the tagged form are ignored on reading, so expectedNet is lost
    // when the text is written again.
    expect_rewritten<ControlTotalInput>(R"({"availability":"unavailable","expectedNet":"5"})",
                                        R"({"availability":"unavailable"})");
    // expectedNet is kept as text and not parsed as a number at this level, so "none" passes
    // through unchanged.
    expect_rewritten<ControlTotalInput>(
        R"({"availability":"compare","expectedNet":"none","differenceExplanation":"FX"})",
        R"({"availability":"compare","expectedNet":"none","differenceExplanation":"FX"})");
    // In array form the explanation needs its place even when there is none. With the null
    // removed, the same text fails with a length error.
    expect_rewritten<ControlTotalInput>(
        R"(["compare","-3",null])", R"({"availability":"compare","expectedNet":"-3","differenceExplanation":null})");
}

// ---------------------------------------------------------------------------------------------
// Metrics, bridge and status records

const char* const kEmptyMetrics =
    R"({"rowCount":0,"debitTotal":"0","creditTotal":"0","netMovement":"0","absoluteMonetaryValue":"0","negativeCount":0,"zeroCount":0,"positiveCount":0,"warningRows":0,"duplicateRowCount":0,"duplicateReferenceRowCount":0,"countsByAccount":{},"countsByMonth":{}})";

// Empty maps are written as {}, unlike the empty account code list of a population definition,
// which is left out.
TEST(PopulationMetricsForms, EmptySliceAndKeyOrder) {
    EXPECT_EQ(compact(PopulationMetrics{}), kEmptyMetrics);
    PopulationMetrics m;
    m.row_count = 3;
    // Both maps are filled out of order on purpose, so the check below shows that the written
    // order comes from the keys and not from insertion.
    m.counts_by_month = {{"2024-01", 1}, {"(undated)", 2}};
    m.counts_by_account = {{"4000", 1}, {"(unmapped)", 1}, {"Rent", 1}};
    const std::string c = compact(m);
    // Keys come out in byte order: "(" sorts before digits and digits before letters, giving
    // "(unmapped)", "4000", "Rent". The raw string needs the x delimiter because the text contains
    // a closing parenthesis followed by a quote, which would end a plain raw string early.
    EXPECT_NE(
        c.find(
            R"x("countsByAccount":{"(unmapped)":1,"4000":1,"Rent":1},"countsByMonth":{"(undated)":2,"2024-01":1}})x"),
        std::string::npos);
    expect_round_trip(m);

    // The expected bridge is put together from the key names in written order, each with the same
    // empty slice. The size test adds a comma once something follows the opening brace.
    std::string bridge = "{";
    for (const char* key : {"sourceRows", "structuralExclusions", "userExclusions", "blockedRowsNotAdmitted",
                            "oppositeSignUnits", "outOfScopeAccounts", "eligibleRows"})
        bridge += std::string(bridge.size() > 1 ? "," : "") + "\"" + key + "\":" + kEmptyMetrics;
    bridge += "}";
    EXPECT_EQ(compact(PopulationBridge{}), bridge);
}

TEST(PopulationMetricsForms, ReadingRules) {
    // The pointer is copied into a string so that the lambda below can edit a fresh copy for each
    // case; no case sees another's change.
    std::string m = kEmptyMetrics;
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string s = m;
        // If the searched text is gone, find returns npos and replace throws std::out_of_range, so
        // a renamed key cannot leave a case silently testing unmodified input. The opening quote
        // in "rowCount" keeps it from matching duplicateRowCount.
        s.replace(s.find(from), from.size(), to);
        return s;
    };
    // Unknown members are skipped and repeated record fields are refused, but a repeated key
    // inside a count map is accepted. A negative count is an integer out of range, hence "invalid
    // value", while 1.5 is the wrong kind of number, hence "invalid type".
    run_cases<PopulationMetrics>({
        {replaced(R"("rowCount":0)", R"("rowCount":0,"extra":[1])").c_str(), "ok"},
        {replaced(R"("rowCount":0)", R"("rowCount":0,"rowCount":1)").c_str(), "duplicate field `rowCount`", "ok"},
        {replaced(R"(,"countsByMonth":{})", "").c_str(), "missing field `countsByMonth`"},
        {replaced(R"("rowCount":0)", R"("rowCount":-1)").c_str(), "invalid value: integer `-1`, expected u64"},
        {replaced(R"("rowCount":0)", R"("rowCount":1.5)").c_str(), "invalid type: floating point `1.5`, expected u64"},
        {replaced(R"("debitTotal":"0")", R"("debitTotal":10)").c_str(),
         "invalid type: integer `10`, expected a string"},
        {replaced(R"("countsByAccount":{})", R"("countsByAccount":{"a":1,"a":2})").c_str(), "ok"},
        {R"([0,"0","0","0","0",0,0,0,0,0,0,{}])",
         "invalid length 12, expected struct PopulationMetrics with 13 elements"},
    });
    auto last = read_json_document<PopulationMetrics>(
        replaced(R"("countsByAccount":{})", R"("countsByAccount":{"a":1,"a":2})"));
    // The last entry wins for a repeated map key: 1 is replaced by 2, and the two are not added up
    // to 3.
    EXPECT_EQ(last->counts_by_account.at("a"), 2u);

    // With just sourceRows given, six slices are missing and the error names the first of them in
    // field order.
    std::string bridge = std::string(R"({"sourceRows":)") + kEmptyMetrics + "}";
    // The second case places sourceRows last, so it also shows that the order of members in an
    // object does not matter; what is reported is the one slice really absent.
    run_cases<PopulationBridge>({
        {bridge.c_str(), "missing field `structuralExclusions`"},
        {(R"({"structuralExclusions":)" + std::string(kEmptyMetrics) + R"(,"userExclusions":)" + kEmptyMetrics +
          R"(,"blockedRowsNotAdmitted":)" + kEmptyMetrics + R"(,"oppositeSignUnits":)" + kEmptyMetrics +
          R"(,"outOfScopeAccounts":)" + kEmptyMetrics + R"(,"sourceRows":)" + kEmptyMetrics + "}")
             .c_str(),
         "missing field `eligibleRows`"},
        {"[]", "invalid length 0, expected struct PopulationBridge with 7 elements"},
    });
}

// These statuses are written as flat objects with the tag beside the fields of the form held. A
// form without fields is written as the tag alone.
TEST(StatusForms, CompactFormsAndTagAnywhere) {
    EXPECT_EQ(compact(BalanceCheckStatus{BalanceCheckUnbalanced{"1", "0", "1"}}),
              R"({"status":"unbalanced","debitTotal":"1","creditTotal":"0","difference":"1"})");
    // A default-constructed control total status is the form with no control total available.
    EXPECT_EQ(compact(ControlTotalStatus{}), R"({"status":"no_control_total_available"})");
    EXPECT_EQ(compact(BalanceCheckStatus{BalanceCheckNotApplicableToAccountExtract{}}),
              R"({"status":"not_applicable_to_account_extract"})");
    EXPECT_EQ(
        compact(ControlTotalStatus{ControlTotalDifferenceExplained{"10", "12", "2", "Timing"}}),
        R"({"status":"difference_explained","expectedNet":"10","actualNet":"12","difference":"2","explanation":"Timing"})");

    // The tag comes last here, so the reader must hold back the fields it has met until it knows
    // which form they belong to.
    expect_rewritten<BalanceCheckStatus>(R"({"creditTotal":"5","debitTotal":"5","status":"balanced"})",
                                         R"({"status":"balanced","debitTotal":"5","creditTotal":"5"})");
    // Fields of another form are dropped, not refused. The same holds below for a difference given
    // with "balanced", even though "unbalanced" does have that field.
    expect_rewritten<BalanceCheckStatus>(R"({"status":"not_requested","debitTotal":"1"})",
                                         R"({"status":"not_requested"})");
    expect_rewritten<BalanceCheckStatus>(R"({"status":"balanced","debitTotal":"1","creditTotal":"1","difference":"0"})",
                                         R"({"status":"balanced","debitTotal":"1","creditTotal":"1"})");
    // In array form the tag comes first and the fields follow in their written order.
    expect_rewritten<ControlTotalStatus>(
        R"(["reconciled","10","10","0"])",
        R"({"status":"reconciled","expectedNet":"10","actualNet":"10","difference":"0"})");
    expect_rewritten<BalanceCheckStatus>(R"(["not_requested"])", R"({"status":"not_requested"})");
    // The saved form puts the tag among the fields in key order.
    EXPECT_EQ(saved(BalanceCheckStatus{BalanceCheckBalanced{"5", "5"}}),
              "{\n  \"creditTotal\": \"5\",\n  \"debitTotal\": \"5\",\n  \"status\": \"balanced\"\n}");
}

TEST(StatusForms, ReadingRules) {
    // An empty array reports the missing tag and not a length, because the tag is looked for
    // before the number of fields can be judged. As with the control total input, reported lengths
    // leave the tag out: ["unbalanced","1","0"] has length 2.
    run_cases<BalanceCheckStatus>({
        {R"({"debitTotal":"1","creditTotal":"1"})", "missing field `status`"},
        {"[]", "missing field `status`"},
        {R"(["not_requested","x"])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"status":"unbalanced","debitTotal":"1","creditTotal":"0"})", "missing field `difference`"},
        {R"(["unbalanced","1","0"])",
         "invalid length 2, expected struct variant BalanceCheckStatus::Unbalanced with 3 elements"},
        {R"(["balanced","1"])",
         "invalid length 1, expected struct variant BalanceCheckStatus::Balanced with 2 elements"},
        {R"({"status":"Balanced"})",
         "unknown variant `Balanced`, expected one of `not_requested`, `not_applicable_to_account_extract`, "
         "`balanced`, "
         "`unbalanced`"},
        {R"({"status":2})", "invalid type: integer `2`, expected variant identifier"},
        {"null", "invalid type: null, expected internally tagged enum BalanceCheckStatus"},
        {R"({"status":"balanced","debitTotal":10,"creditTotal":"10"})",
         "invalid type: integer `10`, expected a string"},
    });
    // The explanation is required for an explained difference, whereas the matching text in
    // ControlTotalInput may be absent. The array case with three values after the tag therefore
    // fails against 4.
    run_cases<ControlTotalStatus>({
        {R"({"status":"difference_explained","expectedNet":"1","actualNet":"2","difference":"1"})",
         "missing field `explanation`"},
        {R"(["difference_explained","1","2","1"])",
         "invalid length 3, expected struct variant ControlTotalStatus::DifferenceExplained with 4 elements"},
        {R"(["reconciled","1","1"])",
         "invalid length 2, expected struct variant ControlTotalStatus::Reconciled with 3 elements"},
        {R"(["difference_unresolved"])",
         "invalid length 0, expected struct variant ControlTotalStatus::DifferenceUnresolved with 3 elements"},
        {R"({"status":"none"})",
         "unknown variant `none`, expected one of `no_control_total_available`, `reconciled`, `difference_explained`, "
         "`difference_unresolved`"},
        {"5", "invalid type: integer `5`, expected internally tagged enum ControlTotalStatus"},
    });
}

// The answer depends on which form is held. The explained and unresolved cases share the amounts
// 1, 2 and 1, so the differing result cannot come from the figures.
TEST(StatusForms, OnlyAnUnresolvedDifferenceBlocksFinalisation) {
    EXPECT_FALSE(ControlTotalStatus{ControlTotalNoneAvailable{}}.blocks_finalisation());
    // The extra parentheses are needed because the preprocessor splits macro arguments at commas
    // inside braces. The case above has no such comma and does without them.
    EXPECT_FALSE((ControlTotalStatus{ControlTotalReconciled{"1", "1", "0"}}.blocks_finalisation()));
    EXPECT_FALSE((ControlTotalStatus{ControlTotalDifferenceExplained{"1", "2", "1", "FX"}}.blocks_finalisation()));
    EXPECT_TRUE((ControlTotalStatus{ControlTotalDifferenceUnresolved{"1", "2", "1"}}.blocks_finalisation()));
}

// ---------------------------------------------------------------------------------------------
// Population result, units and lines

PopulationLine sample_line(std::uint32_t row, std::string account) {
    // The results are worked out from the row number, so the same row gives the same line each
    // time.
    PopulationLine l;
    // The row id is 63 letters and one digit, 64 characters in all, the same length as the
    // fingerprint. The digit is row % 10, so rows ten apart would share an id.
    l.identity = {std::string(64, 'a'), "GL", row, {}, std::string(63, 'b') + char('0' + row % 10)};
    // The day stays between 1 and 9, which keeps the two-digit date valid: row 2 gives 2024-02-03
    // and row 3 gives 2024-02-04. The unit metrics in sample_population repeat these dates by
    // hand.
    l.normalized.dates[DateField::posting] = "2024-02-0" + std::to_string(row % 9 + 1);
    l.normalized.account_code = std::move(account);
    l.normalized.amount = NormalizedAmount{SignConvention::debit_positive, "10", "10", "10", "0"};
    l.classification = RowClassification::ready;
    return l;
}

PopulationResult sample_population() {
    // Totals and counts here are typed in and not calculated, so a change to the sample lines
    // needs matching changes to the metrics and the bridge if the sample is to stay consistent.
    PopulationResult p;
    p.population_version = "audit-population-v4";
    p.import_version = "audit-import-preflight-v3";
    p.population_fingerprint = std::string(64, 'e');
    p.source_workbook_fingerprint = std::string(64, 'a');
    p.sheet_name = "GL";
    p.header_row = 1;
    p.mapping_fingerprint = std::string(64, 'c');
    // The fields are listed with the two amounts before the account code, which differs from the
    // order expected in the written text.
    p.mapped_fields = {mapped_field(MappedFieldKind::posting_date), mapped_field(MappedFieldKind::debit_amount),
                       mapped_field(MappedFieldKind::credit_amount), mapped_field(MappedFieldKind::account_code)};
    p.decisions.user_exclusions = {{9, "test row", "ann", "2024-03-01T00:00:00Z"}};
    p.sampling_unit = SamplingUnitKind::journal;
    // The counts agree with each other: 3 source rows less 1 user exclusion leave 2 eligible rows,
    // the two lines of the unit below.
    p.bridge.source_rows.row_count = 3;
    p.bridge.eligible_rows.row_count = 2;
    p.bridge.user_exclusions.row_count = 1;
    p.balance_check = BalanceCheckBalanced{"20", "0"};
    // The form with a difference is used so that the nested status carries several fields through
    // the round trip: 20 less 15 gives 5.
    p.control_total = ControlTotalDifferenceUnresolved{"15", "20", "5"};
    PopulationUnit u;
    u.unit_id = std::string(64, 'd');
    u.group_key = "J-1";
    u.underlying_lines = {sample_line(2, "4000"), sample_line(3, "Rent")};
    // One line has an issue and the other has none, so the round trip covers both an empty and a
    // filled issue list.
    u.underlying_lines[1].issues.push_back({ImportIssueCode::duplicate_document_reference, IssueSeverity::review,
                                            mapped_field(MappedFieldKind::document_number), "Seen on row 2."});
    // Two lines of 10 give the 20 in debits. The accounts are given as Rent then 4000 so that the
    // ordering of the written list can be checked.
    u.metrics = {2, "20", "0", "20", "20", {"Rent", "4000"}, "2024-02-03", "2024-02-04"};
    p.units = {u};
    return p;
}

// The full text is long, so chosen fragments fix the order of keys at the places where it matters,
// and the round trip covers the rest of the values.
TEST(PopulationResultForms, RoundTripsAndFieldOrder) {
    const PopulationResult p = sample_population();
    const std::string c = compact(p);
    // Finding the fragment at position 0 shows that the two versions come first in the text.
    EXPECT_EQ(c.find(R"({"populationVersion":"audit-population-v4","importVersion":"audit-import-preflight-v3",)"), 0u);
    // Mapped fields are written neither in the order given nor alphabetically, which would put
    // account_code first. The order is that of the field kinds themselves.
    EXPECT_NE(c.find(R"("mappedFields":["posting_date","account_code","debit_amount","credit_amount"],)"),
              std::string::npos);
    EXPECT_NE(c.find(R"("samplingUnit":"journal","bridge":{"sourceRows":{"rowCount":3,)"), std::string::npos);
    EXPECT_NE(
        c.find(
            R"("balanceCheck":{"status":"balanced","debitTotal":"20","creditTotal":"0"},"controlTotal":{"status":"difference_unresolved",)"),
        std::string::npos);
    EXPECT_NE(c.find(R"("accountsAffected":["4000","Rent"],"earliestDate":"2024-02-03","latestDate":"2024-02-04"})"),
              std::string::npos);
    // Decisions that were not made are written as null, not left out.
    EXPECT_NE(c.find(R"("userExclusionDecision":null,"structuralInclusionOverride":null,"classification":"ready"})"),
              std::string::npos);
    expect_round_trip(p);

    PopulationResult empty = p;
    empty.units.clear();
    // A population without units still writes its list. The closing brace in the searched text
    // also shows that units is the last member.
    EXPECT_NE(compact(empty).find(R"("units":[]})"), std::string::npos);
    expect_round_trip(empty);
}

// A line can be read straight from the text of an imported row: originalMappedValues is an unknown
// member to it and is skipped, while the shared members are read as they are.
TEST(PopulationResultForms, LinesAreImportedRowsWithoutTheirMappedCells) {
    ImportedRow row;
    row.identity = {"w", "S", 7, {8}, "n"};
    // This gives the row a mapped cell, so there is something for the line to leave behind.
    row.original_mapped_values[mapped_field(MappedFieldKind::branch)] = {SourceValueKind::text, "N", std::nullopt};
    row.normalized.branch = "N";
    row.issues.push_back({ImportIssueCode::blank_description, IssueSeverity::review, std::nullopt, "m"});
    row.user_exclusion_decision = RowDecision{7, "r", "a", "t"};
    row.classification = RowClassification::review;
    const std::string row_text = compact(row);

    auto line = read_json_document<PopulationLine>(row_text);
    ASSERT_TRUE(line) << line.error().text();
    std::string expected = row_text;
    // The cut runs from the comma before originalMappedValues to the comma before normalized, so
    // one comma is left between the neighbours. It relies on normalized being the next member. The
    // closing quote in the searched text keeps it from stopping at normalizedRowId.
    const std::size_t from = expected.find(R"(,"originalMappedValues")");
    expected.erase(from, expected.find(R"(,"normalized")") - from);
    EXPECT_EQ(compact(*line), expected);

    // In object form both decisions may be absent. In array form each needs its null: with one
    // left out, "ready" slides into the place of a decision and fails as the wrong type. The issue
    // list has no default in either form.
    run_cases<PopulationLine>({
        {R"({"identity":["w","S",1,[],"n"],"normalized":{"dates":{},"customRisk":{}},"issues":[],"classification":"ready"})",
         "ok"},
        {R"([["w","S",1,[],"n"],{"dates":{},"customRisk":{}},[],null,null,"ready"])", "ok"},
        {R"([["w","S",1,[],"n"],{"dates":{},"customRisk":{}},[],null,"ready"])",
         "invalid type: string \"ready\", expected struct RowDecision"},
        {R"([["w","S",1,[],"n"],{"dates":{},"customRisk":{}},[],null,null])",
         "invalid length 5, expected struct PopulationLine with 6 elements"},
        {R"({"identity":["w","S",1,[],"n"],"normalized":{"dates":{},"customRisk":{}},"classification":"ready"})",
         "missing field `issues`"},
    });
}

TEST(PopulationResultForms, UnitsAndMetricsReadingRules) {
    // Affected accounts behave as a set: B, A, B becomes A, B. The account codes of a population
    // definition, by contrast, keep their order and repeats.
    expect_rewritten<SamplingUnitMetrics>(
        R"({"underlyingLineCount":1,"grossDebits":"1","grossCredits":"0","netAmount":"1","absoluteExposure":"1","accountsAffected":["B","A","B"]})",
        R"({"underlyingLineCount":1,"grossDebits":"1","grossCredits":"0","netAmount":"1","absoluteExposure":"1","accountsAffected":["A","B"],"earliestDate":null,"latestDate":null})");
    // Seven elements are refused even though the missing eighth could be null; array form makes no
    // allowance for that here.
    run_cases<SamplingUnitMetrics>({
        {R"([1,"1","0","1","1",[],null,null])", "ok"},
        {R"([1,"1","0","1","1",[],null])", "invalid length 7, expected struct SamplingUnitMetrics with 8 elements"},
        {R"({"underlyingLineCount":-1,"grossDebits":"1","grossCredits":"0","netAmount":"1","absoluteExposure":"1","accountsAffected":[]})",
         "invalid value: integer `-1`, expected u64"},
        {R"({"underlyingLineCount":1.5,"grossDebits":"1","grossCredits":"0","netAmount":"1","absoluteExposure":"1","accountsAffected":[]})",
         "invalid type: floating point `1.5`, expected u64"},
        {R"({"underlyingLineCount":1,"grossDebits":"1","grossCredits":"0","netAmount":"1","absoluteExposure":"1"})",
         "missing field `accountsAffected`"},
    });
    // Default metrics are written once and spliced into the unit cases, so those cases keep
    // fitting if the metrics gain a member.
    const std::string metrics = compact(SamplingUnitMetrics{});
    run_cases<PopulationUnit>({
        {(R"(["u","g",[],)" + metrics + "]").c_str(), "ok"},
        {R"(["u","g",[]])", "invalid length 3, expected struct PopulationUnit with 4 elements"},
        {(R"({"unitId":"u","underlyingLines":[],"metrics":)" + metrics + "}").c_str(), "missing field `groupKey`"},
    });
    std::string c = compact(sample_population());
    std::string big = c;
    // 4294967296 is one more than the largest 32-bit unsigned value, so it is a whole number of
    // the right kind that does not fit. The 13 is the length of the text being replaced and must
    // change with it.
    big.replace(big.find(R"("headerRow":1)"), 13, R"("headerRow":4294967296)");
    run_cases<PopulationResult>({
        {big.c_str(), "invalid value: integer `4294967296`, expected u32"},
        {R"({"populationVersion":"x"})", "missing field `importVersion`"},
        {"[]", "invalid length 0, expected struct PopulationResult with 14 elements"},
    });
    // Any version reads; the population check judges it.
    std::string other = c;
    // The two version texts must both be 19 characters for this replacement to leave the rest of
    // the document intact.
    other.replace(other.find("audit-population-v4"), 19, "audit-population-v9");
    EXPECT_EQ(text_outcome<PopulationResult>(other), "ok");
}

// ---------------------------------------------------------------------------------------------
// Ledger interchange file

std::string summary_json(std::string_view extra = "") {
    // The extra text goes in just before debitTotal, so it must be empty or end with a comma. The
    // base summary leaves out both period members, and its discarded counts, 3 and 1, add up to
    // the total of 4.
    return std::string(R"({"interchangeVersion":"zelvik-gl-interchange-v1","accounts":3,"transactions":500,)") +
           std::string(extra) +
           R"("debitTotal":"100","creditTotal":"100","balanced":true,"zeroAmountTransactions":0,"accountsReconciled":3,"accountsDiverged":0,"accountsWithoutRunningBalance":0,"reconciliationComplete":true,"discarded":{"blank_row":3,"other":1},"discardedTotal":4,"blocked":0,"synthesisedAccountCodes":0})";
}

const char* const kPosting =
    R"({"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,"signedAmount":"-12.50","sourceRowIdentity":{"workbookFingerprint":"w","sheetName":"GL","originalRowNumber":5,"normalizedRowId":"n"}})";

std::string file_json(std::string_view records, std::string_view summary) {
    // Records are passed as bare elements without their brackets, so an empty text gives an empty
    // list, while the summary must be a complete value.
    return R"({"version":"zelvik-gl-interchange-v1","records":[)" + std::string(records) + R"(],"summary":)" +
           std::string(summary) + "}";
}

TEST(InterchangeFileForms, ReadingCases) {
    // Amounts and period dates are read as plain text, so "31.12.2024" is accepted beside an ISO
    // date. Several summaries hold one bad member and nothing else: the bad value is reported
    // ahead of the many missing members. A count of 2.0 is refused although it is whole, because
    // it is written as a floating point number.
    run_value_cases<InterchangeFile>({
        {file_json("", summary_json()).c_str(), "ok"},  // 500 postings claimed, none given: not compared
        {file_json(kPosting, summary_json(R"("periodFrom":null,"periodTo":null,)")).c_str(), "ok"},
        {file_json(kPosting, summary_json(R"("periodFrom":"2024-01-01","periodTo":"31.12.2024",)")).c_str(), "ok"},
        {file_json(R"({"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,"signedAmount":"1"})",
                   summary_json())
             .c_str(),
         "missing field `sourceRowIdentity`"},
        {file_json(R"(["4000","Sales",true,null,null,null,null,"1",null,null,["w","GL",5,[],"n"]])", summary_json())
             .c_str(),
         "ok"},
        {file_json("", R"({"accounts":-1})").c_str(), "invalid value: integer `-1`, expected u64"},
        {file_json("", R"({"accounts":2.0})").c_str(), "invalid type: floating point `2.0`, expected u64"},
        {file_json("", R"({"accounts":"2"})").c_str(), "invalid type: string \"2\", expected u64"},
        {file_json("", R"({"interchangeVersion":"v","accounts":0})").c_str(), "missing field `transactions`"},
        {file_json("", R"({"debitTotal":1250.5})").c_str(), "invalid type: floating point `1250.5`, expected a string"},
        {file_json("", summary_json(R"("notes":{"any":[1,2]},)")).c_str(), "ok"},
        {file_json("", R"({"discarded":{"blank_row":-3}})").c_str(), "invalid value: integer `-3`, expected u64"},
        {R"({"version":"zelvik-gl-interchange-v1","records":[]})", "missing field `summary`"},
        {R"({"version":"zelvik-gl-interchange-v1","records":{},"summary":{}})",
         "invalid type: map, expected a sequence"},
    });

    // Unknown members are placed in the file, the posting and its row identity. Replacing the
    // summary's opening brace puts a first accounts member in front, so accounts appears as 1,
    // then 3, then 7, and debitTotal as "not a number", then "100".
    const std::string notes_everywhere =
        R"({"notes":1,"version":"zelvik-gl-interchange-v1","records":[{"notes":[],"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,"signedAmount":"x","sourceRowIdentity":{"notes":null,"workbookFingerprint":"w","sheetName":"GL","originalRowNumber":5,"normalizedRowId":"n"}}],"summary":)" +
        summary_json(R"("debitTotal":"not a number","accounts":7,)").replace(0, 1, "{\"accounts\":1,") + "}";
    auto parsed = platform::parse_json(notes_everywhere);
    ASSERT_TRUE(parsed) << parsed.error().text();
    auto f = InterchangeFile::from_json_value(*parsed);
    ASSERT_TRUE(f) << f.error().text();
    // Repeated members are seen once, with their last value.
    EXPECT_EQ(f->summary.accounts, 7u);
    // The unusable first total leaves no trace, since the later "100" has replaced it before the
    // summary is read.
    EXPECT_EQ(f->summary.debit_total, "100");
    EXPECT_EQ(f->summary.discarded.size(), 2u);
    // The signed amount is kept as given, so text that is no number gets through reading.
    EXPECT_EQ(f->records.at(0).signed_amount, "x");
    // Optional members that are left out stay without a value, while missing continuation rows
    // become an empty list.
    EXPECT_FALSE(f->records.at(0).date.has_value());
    EXPECT_FALSE(f->records.at(0).debit_as_shown.has_value());
    EXPECT_TRUE(f->records.at(0).source_row_identity.continuation_rows.empty());
}

TEST(InterchangeFileForms, CompactWritersWriteAbsentAsShownAmountsAsNull) {
    // This posting leaves out every optional member, so the written text shows what the writer
    // puts in their places.
    auto r = GeneralLedgerRecord::from_json_value(platform::parse_json(kPosting).value());
    ASSERT_TRUE(r);
    std::string out;
    r->write_json_compact(out);
    EXPECT_EQ(
        out,
        R"({"accountCode":"4000","accountName":"Sales","accountCodeSynthesised":false,"date":null,"reference":null,"description":null,"sourceType":null,"signedAmount":"-12.50","debitAsShown":null,"creditAsShown":null,"sourceRowIdentity":{"workbookFingerprint":"w","sheetName":"GL","originalRowNumber":5,"continuationRows":[],"normalizedRowId":"n"}})");
    // The reader takes the written nulls as it takes the members left out.
    EXPECT_EQ(GeneralLedgerRecord::from_json_value(platform::parse_json(out).value()).value(), *r);

    // An empty shown amount is different from an absent one: it is written as "" and not null, and
    // comes back as an empty text. Treating the two alike would break the equality check below.
    r->debit_as_shown = "";
    r->credit_as_shown = "12.50";
    // The same buffer is used again, so it is emptied first to keep earlier output from satisfying
    // the search.
    out.clear();
    r->write_json_compact(out);
    EXPECT_NE(out.find(R"("signedAmount":"-12.50","debitAsShown":"","creditAsShown":"12.50","sourceRowIdentity")"),
              std::string::npos);
    EXPECT_EQ(GeneralLedgerRecord::from_json_value(platform::parse_json(out).value()).value(), *r);

    // The summary text has no period members. Writing it back adds them as null between
    // transactions and debitTotal, and the discarded reasons keep their separate counts.
    auto s = LedgerImportSummary::from_json_value(platform::parse_json(summary_json()).value());
    ASSERT_TRUE(s);
    out.clear();
    s->write_json_compact(out);
    EXPECT_EQ(
        out,
        R"({"interchangeVersion":"zelvik-gl-interchange-v1","accounts":3,"transactions":500,"periodFrom":null,"periodTo":null,"debitTotal":"100","creditTotal":"100","balanced":true,"zeroAmountTransactions":0,"accountsReconciled":3,"accountsDiverged":0,"accountsWithoutRunningBalance":0,"reconciliationComplete":true,"discarded":{"blank_row":3,"other":1},"discardedTotal":4,"blocked":0,"synthesisedAccountCodes":0})");
}

}  // namespace
}  // namespace quarrow::records
