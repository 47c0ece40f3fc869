// The engagement ledger file's record: its forms and the reading rules of a stored ledger.
#include "records/ledger_records.h"

#include <gtest/gtest.h>

#include <string>

#include "support/population_inputs.h"
#include "support/record_helpers.h"

namespace quarrow::records {
namespace {

using test::compact;
using test::pretty;
using test::saved;
using test::via_text;
using test::with_member;

// Gives a complete ledger in which only the disclosure varies between tests. Both fingerprints are
// one repeated character, not computed from the other fields, yet the ledger reads back without
// error, so reading does not check them against the content.
EngagementLedger sample_ledger(std::vector<std::string> disclosure = {"Row 1 is the header."}) {
    EngagementLedger l;
    l.ledger_id = "GL-2025";
    l.engagement_id = "ENG-1";
    l.read_disclosure = std::move(disclosure);
    l.accepted.accepted_import_version = "audit-accepted-import-v2";
    l.accepted.accepted_at = platform::parse_rfc3339("2025-03-01T10:00:00Z").value();
    l.accepted.accepted_by = "ann";
    l.accepted.full_import_fingerprint = std::string(64, 'b');
    l.accepted.import_result = quarrow::testing::import_of({quarrow::testing::Row(5).code("4000").debit("1")});
    l.fingerprint_version = std::string(ENGAGEMENT_LEDGER_FINGERPRINT_VERSION);
    l.fingerprint = std::string(64, 'a');
    return l;
}

TEST(EngagementLedgerForms, CompactInTableOrderAndSavedSorted) {
    const EngagementLedger l = sample_ledger();
    const std::string c = compact(l);
    // The compact form leads with schemaVersion and ends with fingerprint. This order also fixes
    // the positions in the array form used below.
    EXPECT_TRUE(c.starts_with(R"({"schemaVersion":1,"ledgerId":"GL-2025","engagementId":"ENG-1",)"
                              R"("readDisclosure":["Row 1 is the header."],"accepted":{"acceptedImportVersion":)"))
        << c;
    EXPECT_TRUE(c.ends_with(R"(,"fingerprintVersion":"audit-engagement-ledger-fingerprint-v1","fingerprint":")" +
                            std::string(64, 'a') + "\"}"));
    const std::string s = saved(l);
    EXPECT_TRUE(s.starts_with("{\n  \"accepted\": {\n    \"acceptedAt\": ")) << s.substr(0, 80);
    // Sorted, the seven keys run accepted, engagementId, fingerprint, fingerprintVersion,
    // ledgerId, readDisclosure, schemaVersion, so the key that opens the compact form closes the
    // saved one.
    EXPECT_LT(s.find("\"engagementId\""), s.find("\"fingerprint\""));
    EXPECT_LT(s.find("\"readDisclosure\""), s.find("\"schemaVersion\": 1\n}"));
    // Every written form reads back to the same record; the reader takes keys in any order.
    EXPECT_EQ(EngagementLedger::read_json(pretty(l)).value(), l);
    EXPECT_EQ(EngagementLedger::read_json(s).value(), l);
    EXPECT_EQ(EngagementLedger::from_json_value(platform::parse_json(c).value()).value(), l);
    EXPECT_EQ(EngagementLedger::read_json(test::array_form(c)).value(), l);
}

TEST(EngagementLedgerForms, EmptyDisclosureIsAnEmptyArray) {
    const EngagementLedger l = sample_ledger({});
    // An empty list has to be written out, because the reader refuses a ledger whose
    // readDisclosure is missing or null.
    EXPECT_NE(pretty(l).find("\"readDisclosure\": []"), std::string::npos);
    EXPECT_EQ(EngagementLedger::read_json(pretty(l)).value().read_disclosure, std::vector<std::string>{});
}

TEST(EngagementLedgerForms, ReadingRules) {
    const std::string c = compact(sample_ledger());
    // via_text yields one string either way: the error message when reading fails, or the compact
    // text of the record when it succeeds.
    EXPECT_EQ(via_text<EngagementLedger>(with_member(c, "readDisclosure", std::nullopt)),
              "missing field `readDisclosure`");
    EXPECT_EQ(via_text<EngagementLedger>(with_member(c, "readDisclosure", "null")),
              "invalid type: null, expected a sequence");
    // With two fields missing, the error names schemaVersion, the earlier one in the compact
    // order, and not ledgerId.
    EXPECT_EQ(via_text<EngagementLedger>(
                  with_member(with_member(c, "schemaVersion", std::nullopt), "ledgerId", std::nullopt)),
              "missing field `schemaVersion`");
    // An unknown key is skipped and is lost on writing, so the result is the original text.
    EXPECT_EQ(via_text<EngagementLedger>(with_member(c, "note", "\"x\"")), c);
    // Cutting the closing brace lets a second ledgerId be appended. The repeat is an error;
    // neither value wins.
    EXPECT_EQ(via_text<EngagementLedger>(c.substr(0, c.size() - 1) + ",\"ledgerId\":\"x\"}"),
              "duplicate field `ledgerId`");
    // 4294967296 is 2^32, one more than an unsigned 32-bit integer can hold. Only the start of the
    // message is compared.
    EXPECT_EQ(via_text<EngagementLedger>(with_member(c, "schemaVersion", "4294967296")).rfind("invalid value", 0), 0u);
    EXPECT_EQ(via_text<EngagementLedger>("5"), "invalid type: integer `5`, expected struct EngagementLedger");
    // Dropping the last element removes the fingerprint. The array form has no optional tail, so
    // six elements are refused by count.
    const platform::JsonValue six = [&] {
        auto v = platform::parse_json(test::array_form(c)).value();
        v.as_array().pop_back();
        return v;
    }();
    std::string six_text;
    platform::write_json_value(six, six_text);
    EXPECT_EQ(via_text<EngagementLedger>(six_text),
              "invalid length 6, expected struct EngagementLedger with 7 elements");
    EXPECT_EQ(via_text<EngagementLedger>(c + " x").rfind("trailing characters", 0), 0u);
}

}  // namespace
}  // namespace quarrow::records
