// The engagement document: accounts with their omitted members and positional defaults, the
// ledger reference, the engagement itself, and the round trip from a stored file back to the
// compact bytes of the engagement that was saved.
#include "records/engagement_records.h"

#include <gtest/gtest.h>

#include "support/project_samples.h"
#include "support/record_helpers.h"

namespace quarrow::records {
namespace {

using test::compact;
using test::first_elements;
using test::length_message;
using test::pretty;
using test::run_cases;
using test::with_member;

// ---------------------------------------------------------------------------------------------
// Accounts

const std::string kPlain = compact(test::plain_account());

// The two optional members differ from the texts: an empty completeness consideration is still
// written as "", while empty codes and an unset project leave no key at all.
TEST(EngagementAccountForms, CodesAndProjectLeftOutWhenEmpty) {
    EXPECT_EQ(kPlain, R"({"accountId":"acc-exp","accountName":"Expenses","auditObjective":"Expenses occurred",)"
                      R"("samplingUnitDescription":"Invoices","completenessConsideration":"",)"
                      R"("misstatementDefinition":"Any misstatement","specificMateriality":{"source":"inherited"},)"
                      R"("judgements":[]})");
    // The indented form is searched separately, so the omission is checked in both layouts.
    EXPECT_EQ(pretty(test::plain_account()).find("glAccountCodes"), std::string::npos);
    EXPECT_EQ(pretty(test::plain_account()).find("project"), std::string::npos);
    test::expect_round_trip(test::plain_account());

    EngagementAccount full = test::sample_engagement().accounts[0];
    const std::string c = compact(full);
    // The codes keep their order and the repeated "4000": the list is neither sorted nor reduced
    // to distinct values.
    EXPECT_NE(c.find(R"("glAccountCodes":["4000","1000","4000"],"specificMateriality":{"source":"override",)"),
              std::string::npos);
    EXPECT_NE(c.find(R"(,"project":{"schemaVersion":8,)"), std::string::npos);
    test::expect_round_trip(full);
}

TEST(EngagementAccountForms, Reading) {
    // Empty codes and a null project are accepted on reading but disappear on writing, so these
    // inputs come back as the plain account's own text.
    test::expect_text_and_value<EngagementAccount>({
        {with_member(kPlain, "glAccountCodes", "[]"), kPlain},
        {with_member(kPlain, "project", "null"), kPlain},
        {with_member(kPlain, "unknown", R"({"a":[null]})"), kPlain},
    });
    // The plain account has no codes member, so its first six elements end just before the
    // position of the codes. The codes default to empty, and the first required position left
    // without a value is 7, which is the length reported.
    const std::string six = first_elements(kPlain, 6);
    // Leaving the codes out is allowed, but null is not an empty list.
    const std::string codes_null = with_member(kPlain, "glAccountCodes", "null");
    const std::string codes_number = with_member(kPlain, "glAccountCodes", "[4000]");
    const std::string no_judgements = with_member(kPlain, "judgements", std::nullopt);
    // With two required members gone, the one declared first is named, so the message does not
    // depend on the order of the input.
    const std::string no_name_judgements = with_member(no_judgements, "accountName", std::nullopt);
    // Puts the member before and after the rest of the object by slotting the account's text,
    // stripped of its outer braces, between two copies.
    const std::string codes_twice =
        std::string(R"({"glAccountCodes":[],)") + kPlain.substr(1, kPlain.size() - 2) + R"(,"glAccountCodes":[]})";
    // Both copies are null, which shows that a repeat is noticed by the key having been seen and
    // not by a value being present.
    const std::string project_twice =
        std::string(R"({"project":null,)") + kPlain.substr(1, kPlain.size() - 2) + R"(,"project":null})";
    // An array is a valid form for a project, so an empty one is refused for its length, 0 of 20,
    // and not for its type.
    const std::string bad_project = with_member(kPlain, "project", "[]");
    // The messages built inside the list are temporaries. They live until the end of the full
    // expression, so the pointers taken from them stay valid during the call. A second message is
    // again the outcome for a parsed value.
    run_cases<EngagementAccount>({
        {first_elements(kPlain, 5).c_str(), length_message(5, "EngagementAccount", 11).c_str()},
        {six.c_str(), length_message(7, "EngagementAccount", 11).c_str()},
        {codes_null.c_str(), "invalid type: null, expected a sequence"},
        {codes_number.c_str(), "invalid type: integer `4000`, expected a string"},
        {no_judgements.c_str(), "missing field `judgements`"},
        {no_name_judgements.c_str(), "missing field `accountName`"},
        {codes_twice.c_str(), "duplicate field `glAccountCodes`", "ok"},
        {project_twice.c_str(), "duplicate field `project`", "ok"},
        {bad_project.c_str(), length_message(0, "AuditProject", 20).c_str()},
        {"1", "invalid type: integer `1`, expected struct EngagementAccount"},
    });
    // Ten elements leave out only the working method, which is optional at the end of the array.
    const std::string ten = R"(["a","n","o","s","c","m",[],{"source":"inherited"},[],null])";
    EXPECT_EQ(test::text_outcome<EngagementAccount>(ten), "ok");
    // The working method, last, may stand as null like the project before it.
    const std::string eleven = ten.substr(0, ten.size() - 1) + ",null]";
    EXPECT_EQ(test::text_outcome<EngagementAccount>(eleven), "ok");
    const std::string twelve = eleven.substr(0, eleven.size() - 1) + ",null]";
    // After the eleventh element the text reader expects the closing bracket, so it reports what
    // follows without counting it; the value reader knows the full length.
    EXPECT_EQ(test::text_outcome<EngagementAccount>(twelve), "trailing characters");
    EXPECT_EQ(test::value_outcome<EngagementAccount>(twelve), "invalid length 12, expected fewer elements in array");
}

// Walks through the possible lengths to show where an array may stop. The required positions
// decide this, with the optional codes lying between them.
TEST(EngagementAccountForms, ArrayFormLengths) {
    // The account in array form: codes at 6, materiality at 7, judgements at 8, project at 9, working method at 10.
    const std::string full = R"(["a","n","o","s","c","m",["1"],{"source":"inherited"},[],null])";
    // Resizing also lengthens: the full text has ten elements, so at n = 11 one default element is
    // added in the working method's position, and it must read as "ok".
    const auto prefix = [&](std::size_t n) {
        auto v = platform::parse_json(full).value();
        v.as_array().resize(n);
        std::string out;
        platform::write_json_value(v, out);
        return out;
    };
    for (std::size_t n = 0; n <= 11; ++n) {
        // Lengths 9 to 11 keep this value, because only the project and the working method can
        // then be absent. Length 6 is reported as 7, since the codes are filled in by default, and
        // 7 and 8 stop at the materiality and the judgements, both required.
        std::string expected = "ok";
        if (n < 6)
            expected = length_message(n, "EngagementAccount", 11);
        else if (n < 8)
            expected = length_message(7, "EngagementAccount", 11);
        else if (n == 8)
            expected = length_message(8, "EngagementAccount", 11);
        EXPECT_EQ(test::text_outcome<EngagementAccount>(prefix(n)), expected) << n;
        EXPECT_EQ(test::value_outcome<EngagementAccount>(prefix(n)), expected) << n;
    }
    // Nine elements are the shortest accepted array. The project and working method that were not
    // given are left out again on writing.
    EXPECT_EQ(test::via_text<EngagementAccount>(prefix(9)),
              R"({"accountId":"a","accountName":"n","auditObjective":"o","samplingUnitDescription":"s",)"
              R"("completenessConsideration":"c","misstatementDefinition":"m","glAccountCodes":["1"],)"
              R"("specificMateriality":{"source":"inherited"},"judgements":[]})");
}

// The bad account stands between two good ones, so the failure can be neither skipped nor hidden
// by a later success. The message is the inner one, with no position in the list added.
TEST(EngagementAccountForms, OneBadAccountFailsTheList) {
    const std::string list = "[" + kPlain + "," + with_member(kPlain, "accountId", "7") + "," + kPlain + "]";
    EXPECT_EQ(test::text_outcome<std::vector<EngagementAccount>>(list), "invalid type: integer `7`, expected a string");
    EXPECT_EQ(test::value_outcome<std::vector<EngagementAccount>>(list),
              "invalid type: integer `7`, expected a string");
    // An empty object is not accepted as an empty list.
    EXPECT_EQ(test::value_outcome<std::vector<EngagementAccount>>("{}"), "invalid type: map, expected a sequence");
}

// ---------------------------------------------------------------------------------------------
// The engagement

const std::string kEngagement = compact(test::sample_engagement());

// The sample without its optional parts. The stored fingerprint is left as it was and no longer
// belongs to this content, so use the result for reading and writing only, not for verification.
Engagement bare_engagement() {
    Engagement e = test::sample_engagement();
    e.accounts.clear();
    e.ledger.reset();
    return e;
}

// Checks the two ends of the full text, then the middle through the bare engagement, where the
// accounts and the ledger are short enough to write out.
TEST(EngagementForms, WrittenInDeclarationOrder) {
    EXPECT_TRUE(kEngagement.starts_with(R"({"schemaVersion":4,"engagementId":"eng-1","revision":3,"details":)"
                                        R"({"entityName":"Northwind Ltd",)"));
    EXPECT_TRUE(
        kEngagement.ends_with(R"(,"ledger":{"ledgerId":"ledger-1","ledgerFingerprint":")" + test::hex64('1') +
                              R"(","workbookFingerprint":")" + test::hex64('2') +
                              R"(","sourceFileName":"gl.xlsx","sidecarFileName":"audit-engagement.ledger.json",)"
                              R"("importedAt":"2025-03-01T07:00:00Z","importedBy":"auditor","accountCount":12,)"
                              R"("rowCount":3400},"fingerprintVersion":"audit-engagement-fingerprint-v1",)"
                              R"("fingerprint":")" +
                              test::hex64('d') + "\"}"));
    test::expect_round_trip(test::sample_engagement());

    const std::string bare = compact(bare_engagement());
    // An engagement without a ledger keeps the key with null, whereas an account without a project
    // drops its key. The two must not be made alike, because the compact bytes would change.
    EXPECT_NE(bare.find(R"(,"accounts":[],"ledger":null,"fingerprintVersion":)"), std::string::npos);
    const std::string p = pretty(bare_engagement());
    EXPECT_NE(p.find("\n  \"accounts\": [],\n  \"ledger\": null,\n"), std::string::npos);
    EXPECT_TRUE(p.starts_with("{\n  \"schemaVersion\": 4,\n"));
    test::expect_round_trip(bare_engagement());
}

// A stored engagement file (pretty, every object's members in key order) read and written compact
// gives back the compact bytes of the engagement that was saved: texts, decimal scales and
// timestamps come back unchanged, so a stored fingerprint still verifies.
TEST(EngagementForms, StoredFileReadsBackToTheSavedCompactBytes) {
    const Engagement saved_engagement = test::sample_engagement();
    // The saved form sorts the keys, so "accounts" comes first here while the compact form starts
    // with "schemaVersion". Reading must therefore not rely on the order of members.
    const std::string stored = test::saved(saved_engagement);
    EXPECT_TRUE(stored.starts_with("{\n  \"accounts\": [\n    {\n      \"accountId\": \"acc-rev\",\n"));
    EXPECT_NE(stored.find("\"amount\": \"1500.00\",\n"), std::string::npos);
    const auto from_text = Engagement::read_json(stored);
    ASSERT_TRUE(from_text) << from_text.error().text();
    EXPECT_EQ(compact(*from_text), kEngagement);
    // The same file is read again through a parsed value, since both ways have to lead to the same
    // compact bytes.
    const auto from_value = Engagement::from_json_value(platform::parse_json(stored).value());
    ASSERT_TRUE(from_value) << from_value.error().text();
    EXPECT_EQ(compact(*from_value), kEngagement);
    // The project inside still verifies against both its stored fingerprints.
    const AuditProject& project = *from_text->accounts[0].project;
    EXPECT_EQ(project_history_fingerprint(project.project_id, project.history), project.history_fingerprint);
    // The input only points at the project and does not own it.
    EXPECT_EQ(fingerprint_of(ProjectFingerprintInput{&project}), project.project_fingerprint);
    // Members of other names are dropped on reading.
    const std::string extra = with_member(kEngagement, "note", R"("kept?")");
    EXPECT_EQ(compact(Engagement::read_json(extra).value()), kEngagement);
}

TEST(EngagementForms, Reading) {
    const std::string bare = compact(bare_engagement());
    // An older schemaVersion is read and kept as it is; reading does not judge it. The last row
    // gives the import time as 09:00 at +02:00, which is the same moment as 07:00Z, and it is
    // written back in the Z form.
    test::expect_text_and_value<Engagement>({
        {with_member(bare, "ledger", std::nullopt), bare},
        {test::array_form(bare), bare},
        {test::array_form(kEngagement), kEngagement},
        {with_member(bare, "schemaVersion", "3"), with_member(bare, "schemaVersion", "3")},
        {with_member(kEngagement, "ledger",
                     with_member(compact(test::sample_ledger_ref()), "importedAt", R"("2025-03-01T09:00:00+02:00")")),
         kEngagement},
    });
    const std::string ledger_twice =
        std::string(R"({"ledger":null,)") + bare.substr(1, bare.size() - 2) + R"(,"ledger":null})";
    // The ledger is at position 5 and is optional, so five elements fail only at position 6, the
    // fingerprint version, and give the same message as six. Four elements stop at the accounts,
    // which are required, and are reported as 4.
    const std::string five = first_elements(bare, 5);
    const std::string six = first_elements(bare, 6);
    const std::string seven = first_elements(bare, 7);
    const std::string four = first_elements(bare, 4);
    const std::string no_accounts = with_member(bare, "accounts", std::nullopt);
    const std::string ledger_text = with_member(bare, "ledger", R"("l")");
    // An array is read as the ledger's positional form, so this is refused as 1 element of 9,
    // while a plain text is refused for its type.
    const std::string ledger_short = with_member(bare, "ledger", R"(["l"])");
    // The ledger as a whole may be absent, but once it is there its own members are required.
    const std::string ledger_missing =
        with_member(kEngagement, "ledger", with_member(compact(test::sample_ledger_ref()), "rowCount", std::nullopt));
    // One above the largest u32, so the count is refused and not wrapped round to 0.
    const std::string count_over = with_member(
        kEngagement, "ledger", with_member(compact(test::sample_ledger_ref()), "accountCount", "4294967296"));
    const std::string imported_number =
        with_member(kEngagement, "ledger", with_member(compact(test::sample_ledger_ref()), "importedAt", "1"));
    // An empty array reports length 0, whereas null is a wrong type: the engagement itself is not
    // optional.
    run_cases<Engagement>({
        {ledger_twice.c_str(), "duplicate field `ledger`", "ok"},
        {five.c_str(), length_message(6, "Engagement", 8).c_str()},
        {six.c_str(), length_message(6, "Engagement", 8).c_str()},
        {seven.c_str(), length_message(7, "Engagement", 8).c_str()},
        {four.c_str(), length_message(4, "Engagement", 8).c_str()},
        {no_accounts.c_str(), "missing field `accounts`"},
        {ledger_text.c_str(), R"(invalid type: string "l", expected struct EngagementLedgerRef)"},
        {ledger_short.c_str(), length_message(1, "EngagementLedgerRef", 9).c_str()},
        {ledger_missing.c_str(), "missing field `rowCount`"},
        {count_over.c_str(), "invalid value: integer `4294967296`, expected u32"},
        {imported_number.c_str(), "invalid type: integer `1`, expected an RFC 3339 formatted date and time string"},
        {"[]", length_message(0, "Engagement", 8).c_str()},
        {"null", "invalid type: null, expected struct Engagement"},
    });
    // The bare engagement has eight elements in array form, its null ledger included, so one more
    // makes the nine named in the message.
    const std::string array = test::array_form(bare);
    EXPECT_EQ(test::value_outcome<Engagement>(array.substr(0, array.size() - 1) + ",1]"),
              "invalid length 9, expected fewer elements in array");
}

}  // namespace
}  // namespace quarrow::records
