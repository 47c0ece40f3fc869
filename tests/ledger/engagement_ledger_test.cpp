// The engagement ledger's fingerprint and the name of its file.
#include "ledger/engagement_ledger.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hashing.h"
#include "support/population_inputs.h"

namespace quarrow::ledger {
namespace {

using records::EngagementLedger;

EngagementLedger sample_ledger() {
    EngagementLedger l;
    l.ledger_id = "GL-2025";
    l.engagement_id = "ENG-1";
    l.read_disclosure = {"Row 1 is the header."};
    l.accepted.accepted_import_version = "audit-accepted-import-v2";
    l.accepted.accepted_at = platform::parse_rfc3339("2025-03-01T10:00:00Z").value();
    l.accepted.accepted_by = "ann";
    l.accepted.full_import_fingerprint = std::string(64, 'b');
    l.accepted.import_result = quarrow::testing::import_of({quarrow::testing::Row(5).code("4000").debit("1")});
    l.fingerprint_version = "audit-engagement-ledger-fingerprint-v1";
    l.fingerprint = std::string(64, 'f');
    return l;
}

TEST(EngagementLedgerFingerprint, ThreeFramedPartsOverTheLedgerWithoutItsFingerprint) {
    const EngagementLedger l = sample_ledger();
    EngagementLedger copy = l;
    copy.fingerprint.clear();
    const std::string compact = records::to_json_compact(copy);
    ASSERT_TRUE(compact.ends_with(R"("fingerprint":""})"));
    std::string framed;
    for (const std::string_view part : {std::string_view("audit-engagement-ledger-fingerprint-v1"),
                                        std::string_view("GL-2025"), std::string_view(compact)}) {
        for (int shift = 56; shift >= 0; shift -= 8) framed.push_back(static_cast<char>((part.size() >> shift) & 0xFF));
        framed += part;
    }
    EXPECT_EQ(engagement_ledger_fingerprint(l), platform::sha256_hex(framed));
}

TEST(EngagementLedgerFingerprint, EveryValueCountsButTheStoredFingerprint) {
    const EngagementLedger l = sample_ledger();
    const std::string base = engagement_ledger_fingerprint(l);
    EngagementLedger other = l;
    other.fingerprint = "x";
    EXPECT_EQ(engagement_ledger_fingerprint(other), base);
    const auto changed = [&](auto change) {
        EngagementLedger c = l;
        change(c);
        return engagement_ledger_fingerprint(c) != base;
    };
    EXPECT_TRUE(changed([](EngagementLedger& c) { c.ledger_id = "GL-2026"; }));
    EXPECT_TRUE(changed([](EngagementLedger& c) { c.engagement_id = "ENG-2"; }));
    EXPECT_TRUE(changed([](EngagementLedger& c) { c.read_disclosure.clear(); }));
    EXPECT_TRUE(changed([](EngagementLedger& c) { c.accepted.accepted_by = "bob"; }));
    EXPECT_TRUE(changed([](EngagementLedger& c) { c.accepted.import_result.rows[0].normalized.account_code = "1"; }));
    EXPECT_TRUE(changed([](EngagementLedger& c) { c.schema_version = 2; }));
}

TEST(LedgerSidecarFileName, StemOfTheEngagementFile) {
    struct Case {
        std::string engagement;
        std::string path;
        std::string name;
    };
    const std::vector<Case> cases = {
        {"/clients/Acme-2025-02-28/audit-engagement.json", "/clients/Acme-2025-02-28/audit-engagement.ledger.json",
         "audit-engagement.ledger.json"},
        {"/c/Engagement-2025.final.json", "/c/Engagement-2025.final.ledger.json", "Engagement-2025.final.ledger.json"},
        {"/c/.json", "/c/.json.ledger.json", ".json.ledger.json"},
        {"/c/noext", "/c/noext.ledger.json", "noext.ledger.json"},
        {"/c/", "/c/engagement.ledger.json", "engagement.ledger.json"},
        {"/c/bad\xff.json", "/c/bad\xEF\xBF\xBD.ledger.json", "bad\xEF\xBF\xBD.ledger.json"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ledger_sidecar_file_name(c.engagement), (LedgerSidecarName{c.path, c.name})) << c.engagement;
    }
}

}  // namespace
}  // namespace quarrow::ledger
