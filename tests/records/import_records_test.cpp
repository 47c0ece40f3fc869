// Import records: the golden bytes the formats fix, round trips through every reader, and the
// reading rules each record adds of its own (defaults, left-out keys, repeated mapped fields).
#include "records/import_records.h"

#include <gtest/gtest.h>

#include <functional>

#include "support/record_helpers.h"

namespace quarrow::records {
namespace {

using namespace test;

// Compared word for word with the reader's message for an unknown issue code, so a code added to
// the enum has to be added here too, at the same place in the order.
const char* const kAllCodes =
    "one of `blank_row`, `repeated_header`, `total_or_balance_row`, `section_header_row`, `header_remnant_row`, "
    "`missing_account_section`, `structural_rule_overridden`, `user_excluded`, `missing_amount`, `invalid_amount`, "
    "`ambiguous_amount_format`, `unconfirmed_currency_token`, `conflicting_debit_and_credit`, "
    "`negative_debit_or_credit`, `unknown_debit_credit_indicator`, `missing_date`, `ambiguous_date`, "
    "`invalid_date`, `generic_numeric_date_not_allowed`, `date_outside_expected_range`, "
    "`outside_selected_date_range`, `missing_sampling_unit_identifier`, `formula_error`, `formula_result_missing`, "
    "`blank_description`, `duplicate_row`, `duplicate_document_reference`";

// ---------------------------------------------------------------------------------------------
// Mapped fields, issues, decisions

TEST(MappedFieldForms, SetsAreWrittenInDeclarationOrderThenByName) {
    using Set = std::set<MappedField>;
    // The repeated posting_date collapses because the fields are held in a set. Declaration order
    // puts transaction_date first, although posting_date would come first by its bytes.
    expect_rewritten<Set>(R"(["posting_date","transaction_date","posting_date"])",
                          R"(["transaction_date","posting_date"])");
    // Plain fields come before custom ones, and custom ones are ordered by their name, so "A"
    // stands before "AB" and "AB" before "B", whatever order they were read in.
    expect_rewritten<Set>(R"([{"custom_risk":"B"},"amount",{"custom_risk":"AB"},{"custom_risk":"A"}])",
                          R"(["amount",{"custom_risk":"A"},{"custom_risk":"AB"},{"custom_risk":"B"}])");
    // A plain field may also be given as an object with a null payload. It is held as the same
    // field, so it is written back as the bare string.
    expect_rewritten<Set>(R"([{"posting_date":null},{"custom_risk":"X"}])", R"(["posting_date",{"custom_risk":"X"}])");
    EXPECT_EQ(compact(Set{}), "[]");

    // The custom field is given first and still comes out second, so the pretty form uses the same
    // order as the compact one. A plain field stays a string, while a custom field opens an object
    // of its own.
    const Set s{custom_risk_field("Region"), mapped_field(MappedFieldKind::amount)};
    EXPECT_EQ(pretty(s), "[\n  \"amount\",\n  {\n    \"custom_risk\": \"Region\"\n  }\n]");
}

// A plain field is a bare name or an object holding null; custom_risk has to carry a text, so its
// bare name is refused. Names are matched with their case, and the object form takes exactly one
// key, so both an empty object and one with two keys fail.
TEST(MappedFieldForms, ReadingRules) {
    // The 24 names stand in declaration order, the order that sets of fields are written in. The
    // message lists them in full, so a new field changes this text as well.
    std::string all_fields =
        "one of `transaction_date`, `posting_date`, `document_date`, `journal_number`, `document_number`, "
        "`batch_number`, `description`, `account_code`, `account_name`, `counterparty`, `counterparty_code`, "
        "`preparer`, `source_type`, `branch`, `cost_centre`, `currency`, `running_balance`, `debit_amount`, "
        "`credit_amount`, `signed_amount`, `amount`, `debit_credit_indicator`, `custom_group_key`, `custom_risk`";
    // The c_str() pointers below point into temporary strings that last until this call has ended.
    // Moving the cases to a table declared earlier would need the texts to be kept somewhere that
    // lives as long as the table.
    run_cases<MappedField>({
        {R"({"custom_risk":"X"})", "ok"},
        {R"({"posting_date":null})", "ok"},
        {R"("custom_risk")", "invalid type: unit variant, expected newtype variant"},
        {R"({"posting_date":1})", "invalid type: integer `1`, expected unit"},
        {R"({"custom_risk":null})", "invalid type: null, expected a string"},
        {R"("Posting_date")", ("unknown variant `Posting_date`, expected " + all_fields).c_str()},
        {R"({"nope":null})", ("unknown variant `nope`, expected " + all_fields).c_str()},
        {"5", "expected value", "invalid type: integer `5`, expected string or map"},
        {"{}", "expected value", "invalid value: map, expected map with a single key"},
        {R"({"amount":null,"branch":null})", "expected value", "invalid value: map, expected map with a single key"},
    });
    EXPECT_EQ(read_json_document<MappedField>(R"({"custom_risk":"X"})").value(), custom_risk_field("X"));
}

TEST(ImportIssueForms, FieldIsNullableAndTheArrayFormNeedsAllFour) {
    // The field is left empty on purpose: the writer has to print null for it and keep the key, so
    // an issue about a whole row has the same four members as one about a single field.
    ImportIssue i{ImportIssueCode::duplicate_row, IssueSeverity::review, std::nullopt, "Repeats row 4."};
    EXPECT_EQ(compact(i), R"({"code":"duplicate_row","severity":"review","field":null,"message":"Repeats row 4."})");
    i.field = custom_risk_field("Region");
    expect_round_trip(i);
    // Members may come in any order and the field may be left out of an object; both are settled
    // on writing, which gives the fixed order and an explicit null.
    expect_rewritten<ImportIssue>(R"({"message":"m","severity":"blocked","code":"missing_date"})",
                                  R"({"code":"missing_date","severity":"blocked","field":null,"message":"m"})");
    // The array form has no keys to tell what was left out, so it takes null for the field but not
    // a missing element. Codes and severities, like plain mapped fields, are also accepted as an
    // object with a null payload, as the blank_row case shows.
    run_cases<ImportIssue>({
        {R"(["blank_row","structural",null,"m"])", "ok"},
        {R"(["blank_row","structural",{"custom_risk":"R"},"m"])", "ok"},
        {R"(["blank_row","structural",5,"m"])", "expected value", "invalid type: integer `5`, expected string or map"},
        {R"(["blank_row","structural",null])", "invalid length 3, expected struct ImportIssue with 4 elements"},
        {R"({"code":"blank_rows","severity":"review","message":"m"})",
         (std::string("unknown variant `blank_rows`, expected ") + kAllCodes).c_str()},
        {R"({"code":"blank_row","severity":"fatal","message":"m"})",
         "unknown variant `fatal`, expected one of `review`, `blocked`, `structural`, `user_decision`"},
        {R"({"code":{"blank_row":null},"severity":"review","message":"m"})", "ok"},
        {R"({"code":"blank_row","severity":"review"})", "missing field `message`"},
        {R"({"severity":"review","message":"m"})", "missing field `code`"},
        {"null", "invalid type: null, expected struct ImportIssue"},
    });
}

// 4294967295 is the largest u32 and is accepted, while one more is refused, not wrapped to 0. A
// number written as 7.0 is a floating point value to the reader and is refused although it is
// whole.
TEST(RowDecisionForms, RowNumberIsAU32AndTextsAreNotJudged) {
    // The tail closes the object and holds the other three members, so each case below differs
    // only in its row number. "yesterday" is no date, yet the first case reads: decidedAt is kept
    // as plain text.
    const std::string tail = R"(,"reason":"r","actor":"a","decidedAt":"yesterday"})";
    run_cases<RowDecision>({
        {(R"({"rowNumber":4294967295)" + tail).c_str(), "ok"},
        {(R"({"rowNumber":4294967296)" + tail).c_str(), "invalid value: integer `4294967296`, expected u32"},
        {(R"({"rowNumber":-1)" + tail).c_str(), "invalid value: integer `-1`, expected u32"},
        {(R"({"rowNumber":7.0)" + tail).c_str(), "invalid type: floating point `7.0`, expected u32"},
        {R"({"rowNumber":1,"reason":"r","actor":"a"})", "missing field `decidedAt`"},
        {R"([1,"r","a"])", "invalid length 3, expected struct RowDecision with 4 elements"},
        {R"([1,"r","a","t"])", "ok"},
    });
}

TEST(ImportDecisionLedgerForms, BothListsAreRequiredAndKeepTheirOrder) {
    // Both lists are written even when empty. That matches the reader, which refuses a ledger with
    // either list left out or null, so an empty ledger can be read back.
    EXPECT_EQ(compact(ImportDecisionLedger{}), R"({"userExclusions":[],"structuralInclusionOverrides":[]})");
    run_cases<ImportDecisionLedger>({
        {R"({"userExclusions":[]})", "missing field `structuralInclusionOverrides`"},
        {R"({"structuralInclusionOverrides":[]})", "missing field `userExclusions`"},
        {R"({"userExclusions":null,"structuralInclusionOverrides":[]})", "invalid type: null, expected a sequence"},
        {R"([[],[]])", "ok"},
        {R"([[]])", "invalid length 1, expected struct ImportDecisionLedger with 2 elements"},
    });
    ImportDecisionLedger l;
    // Row 9 stands before row 3, so a writer or reader that sorted decisions by row number would
    // fail the round trip or the check of the first entry below.
    l.user_exclusions = {{9, "dup", "ann", "2024-01-02T00:00:00Z"}, {3, "x", "bob", "t"}};
    l.structural_inclusion_overrides = {{5, "keep", "ann", "t"}};
    expect_round_trip(l);
    // Checks the first entry by itself, since comparing two texts alone would not show which end
    // of the list the reader started from.
    EXPECT_EQ(read_json_document<ImportDecisionLedger>(compact(l))->user_exclusions.front().row_number, 9u);
}

// ---------------------------------------------------------------------------------------------
// Normalised fields

const char* const kEmptyNormalized =
    R"({"dates":{},"journalNumber":null,"documentNumber":null,"batchNumber":null,"description":null,)"
    R"("accountCode":null,"accountName":null,"accountSectionRow":null,"accountCodeSynthesised":false,)"
    R"("counterparty":null,"counterpartyCode":null,"preparer":null,"sourceType":null,"branch":null,)"
    R"("costCentre":null,"currency":null,"runningBalance":null,"customGroupKey":null,"customRisk":{},"amount":null})";

TEST(NormalizedFieldsForms, EmptyRecordWritesAllTwentyKeys) {
    EXPECT_EQ(compact(NormalizedFields{}), kEmptyNormalized);
    // Only dates and customRisk are required. The other eighteen members are filled in when left
    // out: false for accountCodeSynthesised and null for the rest.
    expect_rewritten<NormalizedFields>(R"({"dates":{},"customRisk":{}})", kEmptyNormalized);
    expect_rewritten<NormalizedFields>(kEmptyNormalized, kEmptyNormalized);
    const std::string p = pretty(NormalizedFields{});
    // Empty maps stay on one line in the pretty form, without a line break between the braces. The
    // surrounding newlines and the two spaces of indent pin them as direct members of the record.
    EXPECT_NE(p.find("\n  \"dates\": {},\n"), std::string::npos);
    EXPECT_NE(p.find("\n  \"customRisk\": {},\n"), std::string::npos);
}

TEST(NormalizedFieldsForms, MapsAreWrittenInKeyOrder) {
    NormalizedFields n;
    // The document date is put in first and the custom risks are out of order, so the order
    // checked below can come only from the maps and not from the order of insertion.
    n.dates[DateField::document] = "2024-01-31";
    n.dates[DateField::transaction] = "2024-01-30";
    n.custom_risk = {{"b", "1"}, {"B", "2"}, {"a", "3"}};
    const std::string c = compact(n);
    // Position 0 means that the record opens with the dates. They follow the order of the
    // DateField values, transaction before document, and not the alphabet.
    EXPECT_EQ(c.find(R"({"dates":{"transaction":"2024-01-30","document":"2024-01-31"},)"), 0u);
    // Custom risk names are ordered by their bytes, so the capital "B" (0x42) comes before "a"
    // (0x61) and "b" (0x62).
    EXPECT_NE(c.find(R"("customRisk":{"B":"2","a":"3","b":"1"})"), std::string::npos);
    const std::string p = pretty(n);
    EXPECT_LT(p.find("transaction"), p.find("document"));
    // The saved form orders every object by its keys' bytes, the dates map included.
    const std::string s = saved(n);
    // Here document comes before transaction, the reverse of the compact form. Code that depends
    // on the bytes therefore has to stay with one form throughout.
    EXPECT_LT(s.find("\"document\""), s.find("\"transaction\""));
    EXPECT_LT(s.find("\"accountCode\""), s.find("\"amount\""));
    expect_round_trip(n);

    // Rows that differ only in one custom risk value are not the same row.
    NormalizedFields other = n;
    // Changes "3" to "4" and nothing else. The compact texts have to differ, or anything that
    // tells rows apart by this text would take the two for one.
    other.custom_risk["a"] = "4";
    EXPECT_NE(compact(other), c);
}

// Left out and null are different things here. A missing accountCodeSynthesised becomes false but
// null is refused, accountSectionRow accepts null, and the two maps accept neither. Dates are kept
// as text, so "31/01/2024" reads, while the names of the dates are checked strictly.
TEST(NormalizedFieldsForms, ReadingRules) {
    // These are the two required members. Cases that add them to one other member can then fail
    // only because of that other member, and not with a message about a missing map.
    const std::string base = R"("dates":{},"customRisk":{})";
    // A member the record does not know is skipped together with its nested value, as the note
    // case shows. Faults inside amount are reported with the message of the inner record, so the
    // outer record adds nothing to them.
    run_cases<NormalizedFields>({
        {"{}", "missing field `dates`"},
        {R"({"customRisk":{}})", "missing field `dates`"},
        {R"({"dates":{}})", "missing field `customRisk`"},
        {(R"({"accountCodeSynthesised":null,)" + base + "}").c_str(), "invalid type: null, expected a boolean"},
        {(R"({"accountSectionRow":null,"amount":null,)" + base + "}").c_str(), "ok"},
        {R"({"dates":null,"customRisk":{}})", "invalid type: null, expected a map"},
        {R"({"dates":{},"customRisk":null})", "invalid type: null, expected a map"},
        {R"({"dates":{"Transaction":"2024-01-01"},"customRisk":{}})",
         "unknown variant `Transaction`, expected one of `transaction`, `posting`, `document`"},
        {R"({"dates":{"transaction":"31/01/2024"},"customRisk":{}})", "ok"},
        {R"({"dates":{"transaction":5},"customRisk":{}})", "invalid type: integer `5`, expected a string"},
        {(R"({"journalNumber":"J1","journalNumber":"J2",)" + base + "}").c_str(), "duplicate field `journalNumber`",
         "ok"},
        {(R"({"note":[1,{"x":2}],)" + base + "}").c_str(), "ok"},
        {(R"({"accountSectionRow":4294967296,)" + base + "}").c_str(),
         "invalid value: integer `4294967296`, expected u32"},
        {(R"({"amount":{"signConvention":"debit_positive","signed":"1","absolute":"1","debit":"1"},)" + base + "}")
             .c_str(),
         "missing field `credit`"},
        {(R"({"amount":{"signConvention":"debit","signed":"1","absolute":"1","debit":"1","credit":"0"},)" + base + "}")
             .c_str(),
         "unknown variant `debit`, expected `debit_positive` or `credit_positive`"},
        {(R"({"amount":["credit_positive","1","1","0"],)" + base + "}").c_str(),
         "invalid length 4, expected struct NormalizedAmount with 5 elements"},
        {(R"({"amount":{"signConvention":"debit_positive","signed":1,"absolute":"1","debit":"1","credit":"0"},)" +
          base + "}")
             .c_str(),
         "invalid type: integer `1`, expected a string"},
        {R"("x")", "invalid type: string \"x\", expected struct NormalizedFields"},
    });
    // A date repeated inside `dates` keeps the later value.
    auto n = NormalizedFields::read_json(R"({"dates":{"transaction":"a","transaction":"b"},"customRisk":{}})");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->dates.at(DateField::transaction), "b");
    // Neither member was in the text read above, so these are the defaults the reader fills in: a
    // false flag and a section row without a value.
    EXPECT_FALSE(n->account_code_synthesised);
    EXPECT_FALSE(n->account_section_row.has_value());
}

// The reader takes elements by position and reports the first place it could not fill. Places 7
// and 8, counted from 0, are the section row and the flag; they have defaults, so a short array
// fails only at a place without one.
TEST(NormalizedFieldsForms, ArrayFormDefaultsOnlyTheSectionRowAndSynthesisedFlag) {
    // Builds an array of n elements that are valid for their places: an empty map at 0 and 18,
    // false at 8 and null elsewhere. It holds at least the opening map, even for n below 1.
    auto array_of = [](int n) {
        std::string s = "[{}";
        for (int i = 1; i < n; ++i) s += i == 18 ? ",{}" : i == 8 ? ",false" : ",null";
        return s + "]";
    };
    // With 7 elements, places 7 and 8 take their defaults and place 9 is the first gap, so the
    // message says length 9; 8 elements end at the same gap. With 6, place 6 has no default and
    // the length is 6. With 19, only the amount at place 19 is missing.
    run_cases<NormalizedFields>({
        {array_of(20).c_str(), "ok"},
        {array_of(19).c_str(), "invalid length 19, expected struct NormalizedFields with 20 elements"},
        {array_of(7).c_str(), "invalid length 9, expected struct NormalizedFields with 20 elements"},
        {array_of(8).c_str(), "invalid length 9, expected struct NormalizedFields with 20 elements"},
        {array_of(6).c_str(), "invalid length 6, expected struct NormalizedFields with 20 elements"},
        {(array_of(20).substr(0, array_of(20).size() - 1) + ",null]").c_str(), "trailing characters",
         "invalid length 21, expected fewer elements in array"},
    });
    // The array of nulls and empty maps has to mean the same record as a default-constructed one,
    // so both forms lead to the same compact bytes.
    EXPECT_EQ(compact(read_json_document<NormalizedFields>(array_of(20)).value()), kEmptyNormalized);
}

TEST(NormalizedFieldsForms, AmountTextsComeBackUnchanged) {
    NormalizedFields n;
    // Amounts are texts, not numbers, so the last zero of "-100.50" is kept. Under credit_positive
    // a negative amount is a debit, which is why debit holds "100.50" and credit "0".
    n.amount = NormalizedAmount{SignConvention::credit_positive, "-100.50", "100.50", "100.50", "0"};
    // The text searched for ends with two closing braces: the first closes the amount and the
    // second the record, which also shows that amount is the last member.
    EXPECT_NE(
        compact(n).find(
            R"("amount":{"signConvention":"credit_positive","signed":"-100.50","absolute":"100.50","debit":"100.50","credit":"0"}})"),
        std::string::npos);
    expect_round_trip(n);
}

// ---------------------------------------------------------------------------------------------
// Source identity, snapshots, imported rows

TEST(SourceIdentityForms, ContinuationRowsDefaultOnlyWhenMissing) {
    // The expected text for both ways of reading below: the object without continuationRows and
    // the full array lead to the same bytes, with the empty list written out.
    const char* const written =
        R"({"workbookFingerprint":"w","sheetName":"S","originalRowNumber":4,"continuationRows":[],"normalizedRowId":"n"})";
    expect_rewritten<SourceIdentity>(
        R"({"workbookFingerprint":"w","sheetName":"S","originalRowNumber":4,"normalizedRowId":"n"})", written);
    expect_rewritten<SourceIdentity>(R"(["w","S",4,[],"n"])", written);
    // Ends in a comma so that each case can add the row number and, where needed, the continuation
    // rows, and then close the object.
    const std::string head = R"({"workbookFingerprint":"w","sheetName":"S","normalizedRowId":"n",)";
    // A missing list becomes an empty one, but null is refused. In the array of three elements,
    // the continuation rows at place 3 take their default and the row id at place 4 is the first
    // gap, so the message gives length 4 and not 3. The numbers inside the list obey the same u32
    // range as the row number.
    run_cases<SourceIdentity>({
        {(head + R"("originalRowNumber":4,"continuationRows":null})").c_str(),
         "invalid type: null, expected a sequence"},
        {(head + R"("originalRowNumber":4294967295,"continuationRows":[9,7,9]})").c_str(), "ok"},
        {(head + R"("originalRowNumber":4294967296})").c_str(), "invalid value: integer `4294967296`, expected u32"},
        {(head + R"("originalRowNumber":-1})").c_str(), "invalid value: integer `-1`, expected u32"},
        {(head + R"("originalRowNumber":1,"continuationRows":[2,-3]})").c_str(),
         "invalid value: integer `-3`, expected u32"},
        {R"({"workbookFingerprint":"w","originalRowNumber":1,"normalizedRowId":"n"})", "missing field `sheetName`"},
        {R"(["w","S",4])", "invalid length 4, expected struct SourceIdentity with 5 elements"},
    });
    // The continuation rows keep their order and repeats.
    SourceIdentity id{"w", "S", 4, {9, 7, 9}, "n"};
    expect_round_trip(id);
}

// The kind says what the cell held, while raw is a text for each kind: a native date comes as
// "45000" and not as a number. The formula may be left out of an object, but the array form needs
// its place filled, if only with null.
TEST(SourceValueSnapshotForms, KindsAndFormula) {
    run_cases<SourceValueSnapshot>({
        {R"({"kind":"native_date","raw":"45000"})", "ok"},
        {R"({"kind":"date","raw":"x"})",
         "unknown variant `date`, expected one of `empty`, `text`, `number`, `native_date`, `boolean`, `error`"},
        {R"({"raw":"x"})", "missing field `kind`"},
        {R"(["text","x"])", "invalid length 2, expected struct SourceValueSnapshot with 3 elements"},
        {R"(["text","x",null])", "ok"},
    });
    expect_rewritten<SourceValueSnapshot>(R"({"raw":"1","kind":"number"})",
                                          R"({"kind":"number","raw":"1","formula":null})");
    // An error cell keeps both its error text and the formula behind it, so neither may replace
    // the other when the snapshot is written and read again.
    expect_round_trip(SourceValueSnapshot{SourceValueKind::error, "#REF!", "=A1/B0"});
}

// A text cell without a formula. The raw text is taken by value and moved in, and the empty braces
// leave the optional formula unset.
SourceValueSnapshot snap(std::string raw) { return SourceValueSnapshot{SourceValueKind::text, std::move(raw), {}}; }

// A row with most of its nested parts filled, so that a round trip passes through each of them:
// dates, original values with and without a formula, a custom risk, an amount, an issue and an
// override. No user exclusion is set, which leaves one null decision to be written.
ImportedRow sample_row(std::uint32_t row_number) {
    ImportedRow r;
    r.identity = {std::string(64, 'a'), "GL 2024", row_number, {}, std::string(64, 'b')};
    r.original_mapped_values[mapped_field(MappedFieldKind::transaction_date)] = {SourceValueKind::native_date, "45292",
                                                                                 std::nullopt};
    // The only original value here with a formula; the others leave it empty, so one row covers
    // both cases.
    r.original_mapped_values[mapped_field(MappedFieldKind::signed_amount)] = {SourceValueKind::number, "-12.5",
                                                                              "=B2*2"};
    r.original_mapped_values[custom_risk_field("Region")] = snap("North");
    r.normalized.dates[DateField::transaction] = "2024-01-01";
    r.normalized.description = "Stationery";
    r.normalized.account_code = "4000";
    r.normalized.custom_risk["Region"] = "North";
    // Under debit_positive the negative amount is a credit: signed is "-12.5", so debit is "0" and
    // credit is "12.5".
    r.normalized.amount = NormalizedAmount{SignConvention::debit_positive, "-12.5", "12.5", "0", "12.5"};
    r.issues.push_back({ImportIssueCode::duplicate_row, IssueSeverity::review, std::nullopt, "Repeats row 3."});
    // Uses the row's own number, as the identity does, so rows made with different numbers differ
    // in both places.
    r.structural_inclusion_override = RowDecision{row_number, "keep", "ann", "2024-02-01T10:00:00Z"};
    r.classification = RowClassification::review;
    return r;
}

// The values are held in a map whose key can be an object, which JSON does not allow as a member
// name. They are therefore written as a list of entries, each with a field and a value, in the
// order of the map.
TEST(ImportedRowForms, OriginalMappedValuesAreWrittenInFieldOrder) {
    ImportedRow r;
    // Inserted with the custom fields first and "Region" before "Branch code", so none of the
    // neighbours checked below stand in the order of insertion.
    r.original_mapped_values[custom_risk_field("Region")] = snap("N");
    r.original_mapped_values[custom_risk_field("Branch code")] = snap("B1");
    r.original_mapped_values[mapped_field(MappedFieldKind::account_code)] = snap("4000");
    r.original_mapped_values[mapped_field(MappedFieldKind::transaction_date)] = snap("d");
    const std::string c = compact(r);
    // Gives the position of a piece of text in the written row; comparing two positions shows
    // which piece comes first.
    const auto at = [&](std::string_view s) { return c.find(s); };
    EXPECT_LT(at(R"("field":"transaction_date")"), at(R"("field":"account_code")"));
    EXPECT_LT(at(R"("field":"account_code")"), at(R"("custom_risk":"Branch code")"));
    EXPECT_LT(at(R"("custom_risk":"Branch code")"), at(R"("custom_risk":"Region")"));
    EXPECT_NE(c.find(R"({"field":"account_code","value":{"kind":"text","raw":"4000","formula":null}})"),
              std::string::npos);
    expect_round_trip(r);
    // A row without original values still writes the member, as an empty list.
    EXPECT_NE(compact(ImportedRow{}).find(R"("originalMappedValues":[])"), std::string::npos);

    // Entries read in any order are held by field and written back in field order.
    const auto entry = [](std::string_view field, std::string_view raw) {
        // Makes the exact compact bytes of one entry. The field is passed as finished JSON, either
        // a quoted name or an object, because it goes into the text without further quoting.
        return std::string(R"({"field":)") + std::string(field) + R"(,"value":{"kind":"text","raw":")" +
               std::string(raw) + R"(","formula":null}})";
    };
    std::string given = c;
    // 24 is the length of the text searched for: 20 letters, two quotes, a colon and the bracket.
    // So from is the first character after the opening bracket.
    const std::size_t from = given.find(R"("originalMappedValues":[)") + 24;
    // Replaces only what stands between the brackets of the list, up to the bracket before
    // normalized, so that the rest of the row stays as it was written.
    given.replace(from, given.find(R"(],"normalized")") - from,
                  entry(R"({"custom_risk":"Region"})", "N") + "," + entry(R"("account_code")", "4000") + "," +
                      entry(R"({"custom_risk":"Branch code"})", "B1") + "," + entry(R"("transaction_date")", "d"));
    // Makes sure that the entries really were put in another order; if the text were unchanged,
    // the check that follows would show nothing about ordering.
    ASSERT_NE(given, c);
    expect_rewritten<ImportedRow>(given, c);
}

// Only the field decides whether two entries clash. Different values do not help, and an entry in
// array form clashes with one in object form. Custom names are compared with their case, so "A"
// and "a" are two fields.
TEST(ImportedRowForms, RepeatedMappedFieldIsRefusedAfterEveryEntryIsRead) {
    const std::string v = R"({"kind":"text","raw":"x"})";
    // Wraps the given entries in a row that is otherwise complete, so that the outcome depends on
    // the entries alone. The two decisions are left out, which the object form allows.
    auto row_with = [&](const std::string& entries) {
        return R"({"identity":["w","S",1,[],"n"],"originalMappedValues":[)" + entries + R"(],"normalized":)" +
               kEmptyNormalized + R"(,"issues":[],"classification":"ready"})";
    };
    const std::string dup = "originalMappedValues contains a duplicate mapped field";
    // The array form of a row has seven places, with the two decisions at 4 and 5. In the case
    // with six elements ending in "ready", that text lands at place 5 and is read as a decision,
    // hence the message about RowDecision and not about the classification.
    run_cases<ImportedRow>({
        {row_with(R"({"field":"transaction_date","value":)" + v + R"(},{"field":"transaction_date","value":)" + v + "}")
             .c_str(),
         dup.c_str()},
        {row_with(R"(["transaction_date",)" + v + R"(],{"field":"transaction_date","value":{"kind":"empty","raw":""}})")
             .c_str(),
         dup.c_str()},
        {row_with(R"({"field":{"custom_risk":"A"},"value":)" + v + R"(},{"field":{"custom_risk":"a"},"value":)" + v +
                  "}")
             .c_str(),
         "ok"},
        {row_with(R"({"field":{"custom_risk":"A"},"value":)" + v + R"(},{"field":{"custom_risk":"A"},"value":)" + v +
                  "}")
             .c_str(),
         dup.c_str()},
        // All entries are read before any is checked: the fault in the fifth entry wins.
        {row_with(R"({"field":"branch","value":)" + v + R"(},{"field":"branch","value":)" + v +
                  R"(},{"field":"currency","value":)" + v + R"(},{"field":"preparer","value":)" + v +
                  R"(},{"field":"counterparty"})")
             .c_str(),
         "missing field `value`"},
        {row_with(R"(["branch"])").c_str(), "invalid length 1, expected struct Entry with 2 elements"},
        {row_with(R"("branch")").c_str(), "invalid type: string \"branch\", expected struct Entry"},
        {R"({"identity":["w","S",1,[],"n"],"originalMappedValues":{},"normalized":{"dates":{},"customRisk":{}},"issues":[],"classification":"ready"})",
         "invalid type: map, expected a sequence"},
        {R"({"identity":["w","S",1,[],"n"],"originalMappedValues":[],"normalized":{"dates":{},"customRisk":{}},"issues":[],"classification":"excluded"})",
         "unknown variant `excluded`, expected one of `ready`, `review`, `blocked`, `structural_excluded`, "
         "`user_excluded`"},
        {R"({"identity":["w","S",1,[],"n"],"originalMappedValues":[],"normalized":{"dates":{},"customRisk":{}},"issues":[]})",
         "missing field `classification`"},
        {R"([["w","S",1,[],"n"],[],{"dates":{},"customRisk":{}},[],null,"ready"])",
         "invalid type: string \"ready\", expected struct RowDecision"},
        {R"([["w","S",1,[],"n"],[],{"dates":{},"customRisk":{}},[],null,null])",
         "invalid length 6, expected struct ImportedRow with 7 elements"},
        {R"([["w","S",1,[],"n"],[],{"dates":{},"customRisk":{}},[],null,null,"ready"])", "ok"},
    });
    // The text reader places the message after the list it judged.
    auto r = ImportedRow::read_json(
        row_with(R"({"field":"branch","value":)" + v + R"(},{"field":"branch","value":)" + v + "}"));
    ASSERT_FALSE(r);
    // The list opens at column 55. Two entries of 52 characters with a comma between them take the
    // text to column 160, so 161 is the closing bracket of the list. A change to the shared start
    // of the row or to v moves this number.
    EXPECT_EQ(r.error().text(), dup + " at line 1 column 161");
}

TEST(ImportedRowForms, DecisionsAreNullWhenAbsent) {
    ImportedRow r = sample_row(7);
    // The sample has an override and no exclusion, so after this reset both decisions are empty
    // and both have to appear as null.
    r.structural_inclusion_override.reset();
    const std::string c = compact(r);
    EXPECT_NE(c.find(R"("userExclusionDecision":null,"structuralInclusionOverride":null,"classification":"review"})"),
              std::string::npos);
    expect_round_trip(r);
    // Also reads back a row that still has its override, since the row above covers only the empty
    // case.
    expect_round_trip(sample_row(8));
}

// ---------------------------------------------------------------------------------------------
// Column mapping

ColumnMapping signed_mapping() {
    // The smallest useful mapping: a signed amount, a date and a description, with the defaults
    // for the account assignment and the row join. The date is in column 0, which has to stay
    // apart from a column that is not mapped.
    ColumnMapping m;
    m.amount = SignedAmounts{4, SignConvention::debit_positive};
    m.transaction_date = 0;
    m.description = 2;
    return m;
}

TEST(ColumnMappingForms, CompactFormIsTheCanonical527Bytes) {
    const std::string expected =
        R"({"accountAssignment":{"mode":"columns"},"rowJoin":{"mode":"one_row_per_transaction"},"amount":{"mode":"signed","amountColumn":4,"positiveIs":"debit_positive"},"transactionDate":0,"postingDate":null,"documentDate":null,"journalNumber":null,"documentNumber":null,"batchNumber":null,"description":2,"accountCode":null,"accountName":null,"counterparty":null,"counterpartyCode":null,"preparer":null,"sourceType":null,"branch":null,"costCentre":null,"currency":null,"runningBalance":null,"customGroupKey":null,"customRiskColumns":{}})";
    // Checks the literal itself, so an edit to the expected text that changes its length is caught
    // even when the writer was changed to match it.
    EXPECT_EQ(expected.size(), 527u);
    EXPECT_EQ(compact(signed_mapping()), expected);
    // The account assignment and the row join are left out here and come back as "columns" and
    // "one_row_per_transaction". Columns that are not named come back as null, so the short text
    // grows to the full one.
    expect_rewritten<ColumnMapping>(
        R"({"amount":{"positiveIs":"debit_positive","amountColumn":4,"mode":"signed"},"description":2,"transactionDate":0,"postingDate":null,"customRiskColumns":{}})",
        expected);
    expect_round_trip(signed_mapping());
}

// Rows read as two postings say so last; a mapping of one posting a row keeps its 527 bytes.
TEST(ColumnMappingForms, TwoPostingsARowIsWrittenOnlyWhenSet) {
    // Sets the two account columns as well, so the mapping names both sides of a posting. The
    // reader is not shown to ask for them; the flag is what this test is about.
    ColumnMapping m = signed_mapping();
    m.account_code = 1;
    m.counterparty_code = 3;
    m.contra_postings = true;
    const std::string written = compact(m);
    // The flag comes after customRiskColumns, the last member of a mapping without it, so setting
    // it adds to the end and leaves the earlier bytes as they are.
    EXPECT_TRUE(written.ends_with(R"("customRiskColumns":{},"contraPostings":true})")) << written;
    expect_round_trip(m);
    // False is left out and not written as false. Writing it would change the text of each mapping
    // that does not use the flag, and with it anything computed from that text.
    m.contra_postings = false;
    EXPECT_EQ(compact(m).find("contraPostings"), std::string::npos);
}

TEST(ColumnMappingForms, TaggedPartsInCompactForm) {
    // The parts have different types, so each case holds a function that writes its own part; one
    // loop can then compare them all.
    struct Case {
        std::function<std::string()> write;
        const char* expected;
    };
    // The mode is written first in each part and tells which alternative is held. The alternatives
    // without members of their own still write an object with the mode alone.
    const Case cases[] = {
        {[] { return compact(AccountAssignment{AccountsFromColumns{}}); }, R"({"mode":"columns"})"},
        {[] { return compact(AccountAssignment{AccountsFromSectionHeaders{}}); }, R"({"mode":"section_headers"})"},
        {[] { return compact(RowJoin{}); }, R"({"mode":"one_row_per_transaction"})"},
        {[] { return compact(RowJoin{ContinuationRows{3}}); },
         R"({"mode":"continuation_rows","continuationColumn":3})"},
        {[] { return compact(AmountMapping{DebitCreditAmounts{5, 6, SignConvention::debit_positive}}); },
         R"({"mode":"debit_credit","debitColumn":5,"creditColumn":6,"sign":"debit_positive"})"},
        {[] { return compact(AmountMapping{SignedAmounts{4, SignConvention::credit_positive}}); },
         R"({"mode":"signed","amountColumn":4,"positiveIs":"credit_positive"})"},
        {[] {
             // The indicators are given as "DR", "D" and written as "D", "DR": they are kept in
             // order, so the order in which they were listed does not affect the bytes.
             return compact(
                 AmountMapping{AmountWithIndicator{5, 6, {"DR", "D"}, {"C", "CR"}, SignConvention::debit_positive}});
         },
         R"({"mode":"amount_and_indicator","amountColumn":5,"indicatorColumn":6,"debitIndicators":["D","DR"],"creditIndicators":["C","CR"],"sign":"debit_positive"})"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.write(), c.expected);
}

TEST(ColumnMappingForms, TaggedPartsReadingRules) {
    // The mode comes last here, so the reader cannot count on knowing the alternative before it
    // meets the other members.
    expect_rewritten<AmountMapping>(
        R"({"sign":"debit_positive","creditColumn":6,"debitColumn":5,"mode":"debit_credit"})",
        R"({"mode":"debit_credit","debitColumn":5,"creditColumn":6,"sign":"debit_positive"})");
    // Three debit indicators become two because the repeated "DR" collapses. An empty list of
    // credit indicators is accepted, and the sign may be given as an object with a null payload.
    expect_rewritten<AmountMapping>(
        R"({"mode":"amount_and_indicator","amountColumn":5,"indicatorColumn":6,"debitIndicators":["DR","D","DR"],"creditIndicators":[],"sign":{"credit_positive":null}})",
        R"({"mode":"amount_and_indicator","amountColumn":5,"indicatorColumn":6,"debitIndicators":["D","DR"],"creditIndicators":[],"sign":"credit_positive"})");
    // In array form the mode is the first element and the members follow in their written order,
    // without keys.
    expect_rewritten<AmountMapping>(R"(["signed",4,"credit_positive"])",
                                    R"({"mode":"signed","amountColumn":4,"positiveIs":"credit_positive"})");
    expect_rewritten<RowJoin>(R"(["continuation_rows",7])", R"({"mode":"continuation_rows","continuationColumn":7})");
    expect_rewritten<AccountAssignment>(R"({"mode":"columns","note":1})", R"({"mode":"columns"})");

    // Lengths in these messages count the elements after the mode. So an array of "columns" and
    // one more value has length 1 where 0 are allowed, and an empty array lacks the mode itself.
    run_cases<AccountAssignment>({
        {"null", "invalid type: null, expected internally tagged enum AccountAssignment"},
        {R"("columns")", "invalid type: string \"columns\", expected internally tagged enum AccountAssignment"},
        {R"(["columns",1])", "invalid length 1, expected 0 elements in sequence"},
        {R"({"mode":"rows"})", "unknown variant `rows`, expected `columns` or `section_headers`"},
        {R"({"mode":"columns","mode":"columns"})", "duplicate field `mode`", "ok"},
        {"[]", "missing field `mode`"},
    });
    // The continuation column has no default: it cannot be left out in either form. With only the
    // mode the array has length 0, and with two values after it the length is 2 where 1 is wanted.
    run_cases<RowJoin>({
        {R"({"mode":"continuation_rows"})", "missing field `continuationColumn`"},
        {R"(["continuation_rows"])",
         "invalid length 0, expected struct variant RowJoin::ContinuationRows with 1 element"},
        {R"(["continuation_rows",1,2])", "invalid length 2, expected 1 element in sequence"},
        {R"({"mode":"continuation"})",
         "unknown variant `continuation`, expected `one_row_per_transaction` or `continuation_rows`"},
    });
    // The array form of "signed" takes two or three elements after the mode. The third may be left
    // out, as the array read above shows, but has to be a list when present, so 1 is refused
    // there. Columns are whole numbers from 0 up; -1, 2.5 and the text "3" each fail with their
    // own message.
    run_cases<AmountMapping>({
        {R"({"debitColumn":1,"creditColumn":2,"sign":"debit_positive"})", "missing field `mode`"},
        {R"({"mode":"signed","amountColumn":4})", "missing field `positiveIs`"},
        {R"({"mode":"debit_credit"})", "missing field `debitColumn`"},
        {R"(["signed",4])", "invalid length 1, expected struct variant AmountMapping::Signed with 3 elements"},
        {R"(["debit_credit"])", "invalid length 0, expected struct variant AmountMapping::DebitCredit with 4 elements"},
        {R"(["amount_and_indicator",1,2,[],[]])",
         "invalid length 4, expected struct variant AmountMapping::AmountAndIndicator with 5 elements"},
        {R"(["signed",4,"debit_positive",1])", "invalid type: integer `1`, expected a sequence"},
        {R"(["signed",4,"debit_positive",[],1])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"mode":"signed","amountColumn":4,"positiveIs":0})", "invalid type: integer `0`, expected string or map"},
        {R"({"mode":1,"amountColumn":4,"positiveIs":"debit_positive"})",
         "invalid type: integer `1`, expected variant identifier"},
        {R"({"mode":"Signed"})",
         "unknown variant `Signed`, expected one of `debit_credit`, `signed`, `amount_and_indicator`"},
        {R"({"mode":"signed","amountColumn":-1,"positiveIs":"debit_positive"})",
         "invalid value: integer `-1`, expected usize"},
        {R"({"mode":"signed","amountColumn":2.5,"positiveIs":"debit_positive"})",
         "invalid type: floating point `2.5`, expected usize"},
        {R"({"mode":"signed","amountColumn":"3","positiveIs":"debit_positive"})",
         "invalid type: string \"3\", expected usize"},
    });
}

// Only amount and customRiskColumns are required. The account assignment and the row join may be
// left out but not set to null, whereas a plain column may be either.
TEST(ColumnMappingForms, ReadingRules) {
    // A valid amount for the cases that test another member. Without it they would all stop at the
    // missing amount.
    const std::string amount = R"("amount":{"mode":"signed","amountColumn":4,"positiveIs":"debit_positive"})";
    // An empty array gives length 2 and not 0: places 0 and 1, the account assignment and the row
    // join, take their defaults, and the amount at place 2 is the first gap. With five elements
    // given, place 5 is the gap.
    run_cases<ColumnMapping>({
        {"{}", "missing field `amount`"},
        {(R"({)" + amount + "}").c_str(), "missing field `customRiskColumns`"},
        {(R"({)" + amount + R"(,"customRiskColumns":null})").c_str(), "invalid type: null, expected a map"},
        {(R"({)" + amount + R"(,"customRiskColumns":{"a":null}})").c_str(), "invalid type: null, expected usize"},
        {(R"({)" + amount + R"(,"customRiskColumns":{},"accountAssignment":null})").c_str(),
         "invalid type: null, expected internally tagged enum AccountAssignment"},
        {(R"({)" + amount + R"(,"customRiskColumns":{},"rowJoin":null})").c_str(),
         "invalid type: null, expected internally tagged enum RowJoin"},
        {R"({"amount":null,"customRiskColumns":{}})",
         "invalid type: null, expected internally tagged enum AmountMapping"},
        {(R"({)" + amount + R"(,"customRiskColumns":{},"branch":-1})").c_str(),
         "invalid value: integer `-1`, expected usize"},
        {(R"({)" + amount + R"(,"customRiskColumns":{},"branch":2.5})").c_str(),
         "invalid type: floating point `2.5`, expected usize"},
        {"[]", "invalid length 2, expected struct ColumnMapping with 23 elements"},
        {R"([{"mode":"columns"}])", "invalid length 2, expected struct ColumnMapping with 23 elements"},
        {R"([{"mode":"columns"},{"mode":"one_row_per_transaction"},["signed",4,"debit_positive"],0,null])",
         "invalid length 5, expected struct ColumnMapping with 23 elements"},
    });
    // A column left out and one given as null read alike; debit and credit may coincide.
    auto m = read_json_document<ColumnMapping>(
        R"({"amount":{"mode":"debit_credit","debitColumn":5,"creditColumn":5,"sign":"debit_positive"},"customRiskColumns":{"b":3,"a":1,"b":9},"branch":null})");
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_FALSE(m->branch.has_value());
    // "b" is given as 3 and then as 9. Inside this map the later value wins, unlike a repeated
    // member of a record, which the text reader refuses.
    EXPECT_EQ(m->custom_risk_columns.at("b"), 9u);
    EXPECT_NE(compact(*m).find(R"("customRiskColumns":{"a":1,"b":9}})"), std::string::npos);
    // Neither part was in the text, so both have to hold the alternative used as the default.
    EXPECT_TRUE(std::holds_alternative<AccountsFromColumns>(m->account_assignment));
    EXPECT_TRUE(std::holds_alternative<OneRowPerTransaction>(m->row_join));

    // Mixes the forms: the first part is an object, the next two are arrays, all inside a mapping
    // that is itself an array.
    std::string array = "[{\"mode\":\"section_headers\"},[\"continuation_rows\",1],[\"signed\",4,\"debit_positive\"]";
    // Adds the 18 plain columns at places 3 to 20. The one with i equal to 7 is at place 10, which
    // is accountCode, so the value 7 shows that the places are counted correctly.
    for (int i = 0; i < 18; ++i) array += i == 7 ? ",7" : ",null";
    // The map of custom risks is the 22nd and last element given. The message for short arrays
    // speaks of 23, so the flag for two postings may be left out at the end.
    array += ",{}]";
    auto a = read_json_document<ColumnMapping>(array);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_EQ(a->account_code, 7u);
    EXPECT_TRUE(std::holds_alternative<ContinuationRows>(a->row_join));
}

// ---------------------------------------------------------------------------------------------
// Conventions and requirements

TEST(ImportConventionsForms, CanonicalBytes) {
    const std::string conventions =
        R"({"decimal":{"decimalSeparator":".","thousandsSeparator":null},"acceptedCurrencyTokens":[],"dates":{"convention":"auto_safe","requiredField":null,"expectedFrom":null,"expectedTo":null,"outsideRangeAction":"review"}})";
    // As with the mapping, the length is checked apart from the writer, so that the expected text
    // cannot drift along with it.
    EXPECT_EQ(conventions.size(), 214u);
    EXPECT_EQ(compact(ImportConventions{}), conventions);
    EXPECT_EQ(compact(ImportRequirements{}), R"({"samplingUnit":"line","requireDescriptionOrReference":false})");

    ImportConventions c;
    // A separator is a single code point and not a single byte: the no-break space U+00A0 is
    // written as the two bytes C2 A0.
    c.decimal = {U',', U'\u00A0'};
    // "R" and "r" are two different tokens. They are written in byte order: "$" is 0x24, "R" is
    // 0x52 and "r" is 0x72.
    c.accepted_currency_tokens = {"R", "$", "r"};
    // The first day is in another format than the last and also later than it. Both come back as
    // given, so this layer keeps the range as text and does not compare its ends.
    c.dates = {DateConvention::day_month_year, DateField::posting, "31/12/2024", "2024-01-01",
               OutsideRangeAction::structural_exclude};
    EXPECT_EQ(compact(c),
              "{\"decimal\":{\"decimalSeparator\":\",\",\"thousandsSeparator\":\"\xC2\xA0\"},"
              "\"acceptedCurrencyTokens\":[\"$\",\"R\",\"r\"],\"dates\":{\"convention\":\"day_month_year\","
              "\"requiredField\":\"posting\",\"expectedFrom\":\"31/12/2024\",\"expectedTo\":\"2024-01-01\","
              "\"outsideRangeAction\":\"structural_exclude\"}}");
    expect_round_trip(c);
}

TEST(ImportConventionsForms, ReadingRules) {
    // Left out and null both mean that there is no thousands separator, and both are written as
    // null.
    expect_rewritten<DecimalConvention>(R"({"decimalSeparator":","})",
                                        R"({"decimalSeparator":",","thousandsSeparator":null})");
    expect_rewritten<DecimalConvention>(R"({"decimalSeparator":",","thousandsSeparator":null})",
                                        R"({"decimalSeparator":",","thousandsSeparator":null})");
    // The euro sign takes three bytes but is one character, so it is accepted. A quote is accepted
    // too and has to be escaped again on writing.
    expect_rewritten<DecimalConvention>("{\"decimalSeparator\":\"\xE2\x82\xAC\",\"thousandsSeparator\":\"\\\"\"}",
                                        "{\"decimalSeparator\":\"\xE2\x82\xAC\",\"thousandsSeparator\":\"\\\"\"}");
    // The record does not compare the two separators: the same one given for both is read and
    // written unchanged.
    expect_rewritten<DecimalConvention>(R"({"decimalSeparator":".","thousandsSeparator":"."})",
                                        R"({"decimalSeparator":".","thousandsSeparator":"."})");
    // A character means exactly one code point. An "e" followed by U+0301 looks like one letter
    // but is two code points, so it is refused like ".,", and an empty text is refused as well.
    run_cases<DecimalConvention>({
        {R"({"decimalSeparator":""})", "invalid value: string \"\", expected a character"},
        {R"({"decimalSeparator":".,"})", "invalid value: string \".,\", expected a character"},
        {"{\"decimalSeparator\":\"e\xCC\x81\"}", "invalid value: string \"e\xCC\x81\", expected a character"},
        {R"({"thousandsSeparator":","})", "missing field `decimalSeparator`"},
        {R"([","])", "invalid length 1, expected struct DecimalConvention with 2 elements"},
    });
    // The repeated "R" collapses, the three optional parts of the date policy are filled with
    // null, and the unknown note is dropped when the record is written.
    expect_rewritten<ImportConventions>(
        R"({"decimal":{"decimalSeparator":"."},"acceptedCurrencyTokens":["R","$","R"],"dates":{"convention":"iso_only","outsideRangeAction":"review","note":"x"}})",
        R"({"decimal":{"decimalSeparator":".","thousandsSeparator":null},"acceptedCurrencyTokens":["$","R"],"dates":{"convention":"iso_only","requiredField":null,"expectedFrom":null,"expectedTo":null,"outsideRangeAction":"review"}})");
    // The convention and the action for dates outside the range have no default when read,
    // although a default-constructed policy has values for both. The array form needs all five
    // places, null included.
    run_cases<DatePolicy>({
        {R"({"outsideRangeAction":"review"})", "missing field `convention`"},
        {R"({"convention":"auto_safe"})", "missing field `outsideRangeAction`"},
        {R"({"convention":"auto_safe","outsideRangeAction":"exclude"})",
         "unknown variant `exclude`, expected `review` or `structural_exclude`"},
        {R"({"convention":"dmy","outsideRangeAction":"review"})",
         "unknown variant `dmy`, expected one of `auto_safe`, `day_month_year`, `month_day_year`, `iso_only`"},
        {R"(["auto_safe",null,null,null])", "invalid length 4, expected struct DatePolicy with 5 elements"},
        {R"(["auto_safe",null,null,null,"review"])", "ok"},
    });
    // The date policy is given in array form inside an object, which is allowed, so the faults
    // reported here are those of the token list and of the missing member.
    run_cases<ImportConventions>({
        {R"({"decimal":{"decimalSeparator":"."},"acceptedCurrencyTokens":null,"dates":["auto_safe",null,null,null,"review"]})",
         "invalid type: null, expected a sequence"},
        {R"({"decimal":{"decimalSeparator":"."},"dates":["auto_safe",null,null,null,"review"]})",
         "missing field `acceptedCurrencyTokens`"},
        {R"([{"decimalSeparator":"."},[]])", "invalid length 2, expected struct ImportConventions with 3 elements"},
    });
    // Names of sampling units are matched exactly: "Line" with a capital and the plural "lines"
    // are both unknown. The flag has to be given and cannot be null.
    run_cases<ImportRequirements>({
        {R"(["document",true])", "ok"},
        {R"(["document"])", "invalid length 1, expected struct ImportRequirements with 2 elements"},
        {R"({"samplingUnit":"Line","requireDescriptionOrReference":false})",
         "unknown variant `Line`, expected one of `line`, `journal`, `document`, `custom`"},
        {R"({"samplingUnit":"lines","requireDescriptionOrReference":false})",
         "unknown variant `lines`, expected one of `line`, `journal`, `document`, `custom`"},
        {R"({"samplingUnit":"line"})", "missing field `requireDescriptionOrReference`"},
        {R"({"samplingUnit":"line","requireDescriptionOrReference":null})", "invalid type: null, expected a boolean"},
    });
}

// ---------------------------------------------------------------------------------------------
// Import result and accepted import

ImportResult sample_import() {
    // An import with each of its containers filled, apart from the joined sheets. The tests below
    // change its compact text in place, so they depend on some of the values set here.
    ImportResult r;
    r.import_version = "audit-import-preflight-v3";
    r.file_name = "ledger.xlsx";
    r.workbook_fingerprint = std::string(64, 'a');
    r.sheet_name = "GL 2024";
    // The reading test searches for this value in the text and replaces it, so a change here has
    // to be made there too.
    r.header_row = 1;
    r.mapping = signed_mapping();
    r.mapping.custom_risk_columns["Region"] = 5;
    // The third heading is an empty cell with an empty text, so a blank heading has to keep its
    // place in the list.
    r.header_values = {snap("Date"), snap("Amount"), SourceValueSnapshot{SourceValueKind::empty, "", std::nullopt}};
    r.mapping_fingerprint = std::string(64, 'c');
    r.mapped_fields = {mapped_field(MappedFieldKind::transaction_date), mapped_field(MappedFieldKind::signed_amount),
                       custom_risk_field("Region")};
    r.decisions.structural_inclusion_overrides = {{3, "keep", "ann", "2024-02-01T10:00:00Z"}};
    r.rows = {sample_row(2), sample_row(3)};
    // The counts here and in the months below are set by hand and not counted from the rows. They
    // serve checks of the written form and say nothing about how a summary is worked out.
    r.summary = {2, 1, 1, 0, 0, 0};
    // The newer month is given first, so the order in the written text has to come from the map.
    r.date_distribution_by_month = {{"2024-01", 2}, {"2023-12", 1}};
    return r;
}

TEST(ImportResultForms, SummaryIsTheCanonical90Bytes) {
    const std::string expected =
        R"({"sourceRows":12,"ready":9,"review":2,"blocked":1,"structuralExcluded":0,"userExcluded":0})";
    EXPECT_EQ(expected.size(), 90u);
    // The values follow the order of the keys: 12 source rows, made up of 9 ready, 2 for review
    // and 1 blocked, with none excluded.
    EXPECT_EQ(compact(ImportSummary{12, 9, 2, 1, 0, 0}), expected);
    // The repeated member has the same value both times and is still refused: the text reader
    // objects to the second key and does not compare the values.
    EXPECT_EQ(
        text_outcome<ImportSummary>(
            R"({"sourceRows":1,"sourceRows":1,"ready":0,"review":0,"blocked":0,"structuralExcluded":0,"userExcluded":0})"),
        "duplicate field `sourceRows`");
}

TEST(ImportResultForms, EmptyImportWritesEmptyContainers) {
    ImportResult r;
    const std::string c = compact(r);
    // The end of the text is matched as well, which shows that the map of months is the last
    // member when no sheets were joined.
    EXPECT_NE(
        c.find(
            R"("rows":[],"summary":{"sourceRows":0,"ready":0,"review":0,"blocked":0,"structuralExcluded":0,"userExcluded":0},"dateDistributionByMonth":{}})"),
        std::string::npos);
    const std::string p = pretty(r);
    EXPECT_NE(p.find("\n  \"rows\": [],\n"), std::string::npos);
    // Nothing but the closing brace follows, so the pretty form has no comma after its last
    // member.
    EXPECT_NE(p.find("\n  \"dateDistributionByMonth\": {}\n}"), std::string::npos);
    expect_round_trip(r);
}

TEST(ImportResultForms, FullImportRoundTripsAndMonthsComeOldestFirst) {
    const ImportResult r = sample_import();
    const std::string c = compact(r);
    // Months are texts of the form year-month, so ordering them as text also orders them by time:
    // "2023-12" stands before "2024-01".
    EXPECT_NE(c.find(R"("dateDistributionByMonth":{"2023-12":1,"2024-01":2}})"), std::string::npos);
    // 40 characters reach just to the end of "preflight", so this pins the first key and the start
    // of its value but not the version at the end.
    EXPECT_EQ(c.substr(0, 40), R"({"importVersion":"audit-import-preflight)");
    expect_round_trip(r);
    // In the saved form every object's members stand in key order.
    const std::string s = saved(r);
    EXPECT_LT(s.find("\"conventions\""), s.find("\"dateDistributionByMonth\""));
    EXPECT_LT(s.find("\"workbookFingerprint\""), s.rfind("}"));
    // The 3 stands for the line break and the two spaces of indent. Equal positions mean that the
    // first "decisions" in the text is a direct member of the import.
    EXPECT_EQ(s.find("\"decisions\""), s.find("\n  \"decisions\"") + 3);
}

// An import of one sheet writes no joined sheets, so its bytes (and fingerprints) are as they were;
// a joined ledger's sheets come last, in their order.
TEST(ImportResultForms, JoinedSheetsAreWrittenOnlyForAJoinedLedger) {
    ImportResult r = sample_import();
    EXPECT_EQ(compact(r).find("joinedSheets"), std::string::npos);
    r.joined_sheets = {"GL Sep-Feb", "GL Mar-Aug"};
    const std::string c = compact(r);
    // The last 45 bytes start with the brace that closes the map of months, so the sheets follow
    // directly after it. "GL Sep-Feb" stays before "GL Mar-Aug": the names are not sorted.
    EXPECT_EQ(c.substr(c.size() - 45), R"(},"joinedSheets":["GL Sep-Feb","GL Mar-Aug"]})");
    expect_round_trip(r);
    // Each sheet's own heading row follows; a ledger joined before they were kept reads without.
    r.joined_header_rows = {3, 4};
    // The heading rows are also written only when there are some: the text just above ended with
    // the sheets, and now the rows come after them.
    const std::string with_rows = compact(r);
    EXPECT_TRUE(with_rows.ends_with(R"(},"joinedSheets":["GL Sep-Feb","GL Mar-Aug"],"joinedHeaderRows":[3,4]})"))
        << with_rows;
    expect_round_trip(r);
}

TEST(ImportResultForms, ReadingRules) {
    const std::string c = compact(sample_import());
    // An undeclared member is skipped and gone when written again.
    std::string with_extra = c;
    // Position 1 is directly after the opening brace, so the unknown member is the first thing the
    // reader meets, and its nested value has to be skipped in full.
    with_extra.insert(1, R"("laterVersionMember":{"x":[1,2]},)");
    expect_rewritten<ImportResult>(with_extra, c);
    // Each required member, when missing, is named.
    for (const char* key : {"importVersion", "mapping", "rows", "summary", "dateDistributionByMonth"}) {
        SCOPED_TRACE(key);
        // Taking the member out of the parsed value and writing it again keeps the text valid
        // JSON; cutting it out of the string would have to deal with commas and nested braces.
        auto v = platform::parse_json(c).value();
        auto& members = v.as_object();
        std::erase_if(members, [&](const auto& m) { return m.first == key; });
        std::string text;
        platform::write_json_value(v, text);
        EXPECT_EQ(text_outcome<ImportResult>(text), std::string("missing field `") + key + "`");
        // The reader that works on a parsed value has to name the missing member in the same words
        // as the one that works on text.
        EXPECT_EQ(value_outcome<ImportResult>(text), std::string("missing field `") + key + "`");
    }
    std::string null_rows = c;
    // 8 is the length of the text searched for, so null goes in directly after the bracket, ahead
    // of the first real row.
    null_rows.replace(null_rows.find(R"("rows":[)") + 8, 0, "null,");
    // "rows":[null,… — an element of the wrong kind fails the whole record.
    EXPECT_EQ(text_outcome<ImportResult>(null_rows), "invalid type: null, expected struct ImportedRow");
    std::string big_header = c;
    // Replaces 13 characters, the key with its quotes, the colon and the digit, by a number that
    // is one above the largest u32.
    big_header.replace(big_header.find(R"("headerRow":1)"), 13, R"("headerRow":4294967296)");
    EXPECT_EQ(text_outcome<ImportResult>(big_header), "invalid value: integer `4294967296`, expected u32");
    std::string null_summary = c;
    // Position 10 is just before the opening brace of the summary. The text then reads as a null
    // summary followed by a member "x" that holds the old object, so it stays valid JSON and only
    // the null is at fault.
    null_summary.replace(null_summary.find(R"("summary":{)") + 10, 0, "null,\"x\":");
    EXPECT_EQ(text_outcome<ImportResult>(null_summary), "invalid type: null, expected struct ImportSummary");
}

AcceptedImport sample_accepted() {
    AcceptedImport a;
    a.accepted_import_version = "audit-accepted-import-v2";
    // The time is held as a parsed value and not as text, unlike the times in row decisions.
    a.accepted_at = platform::parse_rfc3339("2024-03-01T09:30:00Z").value();
    a.accepted_by = "ann";
    a.full_import_fingerprint = std::string(64, 'f');
    a.import_result = sample_import();
    return a;
}

TEST(AcceptedImportForms, AcceptanceTimeIsHeldInUtc) {
    const std::string c = compact(sample_accepted());
    EXPECT_EQ(c.find(R"({"acceptedImportVersion":"audit-accepted-import-v2","acceptedAt":"2024-03-01T09:30:00Z",)"),
              0u);
    // The key is "import" although the member is import_result, and the nested import opens with
    // its own version.
    EXPECT_NE(c.find(R"("import":{"importVersion")"), std::string::npos);
    expect_round_trip(sample_accepted());

    std::string offset = c;
    // The replaced text is 20 characters long. 11:30 at two hours ahead of UTC is 09:30 in UTC,
    // and the nine digits of the fraction have to come through without rounding.
    offset.replace(offset.find("2024-03-01T09:30:00Z"), 20, "2024-03-01T11:30:00.123456789+02:00");
    auto a = AcceptedImport::read_json(offset);
    ASSERT_TRUE(a) << a.error().text();
    EXPECT_NE(compact(*a).find(R"("acceptedAt":"2024-03-01T09:30:00.123456789Z")"), std::string::npos);

    std::string bad = c;
    // A blank in place of the T and an hour with one digit: this time is checked when read, and
    // the message comes from the parser of dates.
    bad.replace(bad.find("2024-03-01T09:30:00Z"), 20, "2024-03-01 9:30");
    EXPECT_EQ(text_outcome<AcceptedImport>(bad), "input contains invalid characters");
    std::string number = c;
    // Takes out 22 characters, the time with both its quotes, so that a bare number is left. It
    // fails for its type before it is looked at as a date.
    number.replace(number.find("\"2024-03-01T09:30:00Z\""), 22, "5");
    EXPECT_EQ(text_outcome<AcceptedImport>(number),
              "invalid type: integer `5`, expected an RFC 3339 formatted date and time string");
}

TEST(AcceptedImportForms, ArrayForm) {
    // Built in a lambda so that the finished text can be const and the helper values do not reach
    // the rest of the test.
    const std::string import_array = [] {
        const ImportResult r = sample_import();
        auto v = platform::parse_json(compact(r)).value();
        // The import itself in array form too, members in wire order.
        std::string out = "[";
        bool first = true;
        // These fifteen members, in this order, are the places of the array form. The message for
        // a short import speaks of 18, so those after the months may be left out. An entry in the
        // wrong order here would put a value in another member's place.
        for (const auto& key : {"importVersion", "fileName", "workbookFingerprint", "sheetName", "headerRow", "mapping",
                                "conventions", "headerValues", "mappingFingerprint", "mappedFields", "requirements",
                                "decisions", "rows", "summary", "dateDistributionByMonth"}) {
            if (!first) out += ",";
            first = false;
            // The pointer can be followed without a check because each key listed is written by
            // the compact form, even for empty values.
            platform::write_json_value(*v.find(key), out);
        }
        return out + "]";
    }();
    // Holds the first four elements and leaves the array open, so each use below adds its own
    // fifth element, or none, and the closing bracket.
    const std::string head =
        R"(["audit-accepted-import-v2","2024-03-01T09:30:00Z","ann",")" + std::string(64, 'f') + "\"";
    auto a = read_json_document<AcceptedImport>(head + "," + import_array + "]");
    ASSERT_TRUE(a) << a.error().text();
    // Compares whole records and not texts, so each value has to have reached the right member by
    // its place alone.
    EXPECT_EQ(*a, sample_accepted());
    // Shows which record reports a fault: a missing fifth element is an error of the accepted
    // import, while null or an empty array in that place is reported by the import inside it.
    run_cases<AcceptedImport>({
        {(head + "]").c_str(), "invalid length 4, expected struct AcceptedImport with 5 elements"},
        {(head + ",null]").c_str(), "invalid type: null, expected struct ImportResult"},
        {(head + ",[]]").c_str(), "invalid length 0, expected struct ImportResult with 18 elements"},
    });
}

}  // namespace
}  // namespace quarrow::records
