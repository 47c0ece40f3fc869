/*
 * Pins the SHA-256 fingerprints taken of an import result and of its column mapping. In both cases
 * compact JSON led by a version string is hashed, so the tests rebuild that text, hash it in one
 * piece and compare, or compare with a digest written out as a literal. The fixtures small_import
 * and signed_mapping feed those literals. Larger imports are hashed with several worker counts,
 * since the number of workers must not show in the digest. The last test covers the shape check on
 * digest strings.
 */
#include "import/import_fingerprints.h"

#include <gtest/gtest.h>

#include "platform/hashing.h"
#include "records/fingerprint.h"
#include "records/record_forms_machinery.h"

namespace quarrow::import {
namespace {

using namespace records;

// The literal digest in the first test depends on these four values and on the defaults of the
// other members, so a change here means a new digest there. It has no rows; tests that need bulk
// append their own.
ImportResult small_import() {
    ImportResult r;
    r.import_version = "audit-import-preflight-v3";
    r.file_name = "gl.xlsx";
    r.sheet_name = "GL";
    r.header_row = 1;
    return r;
}

// The larger tests build their expected text with write_json_compact, so a change in the writer
// would alter both sides alike and pass. A literal digest catches such a change.
TEST(FullImportFingerprint, HashesTheVersionAndTheCompactImportAsOneArray) {
    // Digest of the text ["audit-accepted-import-v2",{…compact import…}] computed independently.
    EXPECT_EQ(full_import_fingerprint(small_import()),
              "c5bede1c230a53640f57d95549ccec4fcff57cab98b3dd5b3ba6a3ddaa15cb9d");
}

TEST(FullImportFingerprint, StreamingGivesTheDigestOfTheWholeText) {
    // Large enough that the writer drains into the hash many times over.
    ImportResult r = small_import();
    // The size assertion below needs more than 1,048,576 bytes, which over 3000 rows is about 350
    // bytes a row. Shrinking the row or the count can trip it.
    for (std::uint32_t i = 0; i < 3000; ++i) {
        ImportedRow row;
        row.identity = {std::string(64, 'a'), "GL \"2024\"", i + 2, {}, std::to_string(i)};
        // The quotes in the sheet name, the tab and the two-byte UTF-8 letter take the writer
        // through its string escaping and its non-ASCII output.
        row.normalized.description = "Line " + std::to_string(i) + " \xC3\xA9\t";
        row.normalized.amount = NormalizedAmount{SignConvention::debit_positive, "1.5", "1.5", "1.5", "0"};
        r.rows.push_back(std::move(row));
    }
    std::string text = R"(["audit-accepted-import-v2",)";
    write_json_compact(r, text);
    text += "]";
    // Stops the test if the text is too short to show anything about streaming.
    ASSERT_GT(text.size(), 1u << 20);
    EXPECT_EQ(full_import_fingerprint(r), platform::sha256_hex(text));
    // Workers writing the rows' text ahead of the hash give the same digest.
    EXPECT_EQ(full_import_fingerprint(r, 2), platform::sha256_hex(text));
    // A worker count of zero is valid input and gives the same digest.
    EXPECT_EQ(full_import_fingerprint(r, 0), platform::sha256_hex(text));

    // Any byte of any row changes it.
    ImportResult changed = r;
    // The last of the 3000 rows is altered, so a hash that dropped the end of the text would be
    // caught.
    changed.rows[2999].normalized.amount->debit = "1.50";
    EXPECT_NE(full_import_fingerprint(changed), full_import_fingerprint(r));
    EXPECT_EQ(full_import_fingerprint(changed, 3), full_import_fingerprint(changed));
}

TEST(FullImportFingerprint, ManyStretchesInOrder) {
    // Far more stretches of rows than workers, each row distinct, so that any stretch hashed out of
    // its place changes the digest.
    ImportResult r = small_import();
    // Members outside the row list get values too, so the text around the rows has to be hashed in
    // its place as well.
    r.summary.source_rows = 20000;
    r.date_distribution_by_month = {{"2024-01", 7}};
    for (std::uint32_t i = 0; i < 20000; ++i) {
        ImportedRow row;
        row.identity.original_row_number = i + 2;
        row.normalized.description = std::to_string(i);
        r.rows.push_back(std::move(row));
    }
    std::string text = R"(["audit-accepted-import-v2",)";
    write_json_compact(r, text);
    text += "]";
    // The expected digest does not depend on the worker count; the count is streamed into the
    // message so that a failure shows which one broke.
    for (unsigned threads : {1u, 2u, 3u, 8u})
        EXPECT_EQ(full_import_fingerprint(r, threads), platform::sha256_hex(text)) << threads;
}

// Column numbers count from zero. Both the literal digest and the spelled-out JSON below contain
// these values, 4, 0 and 2, so they change together.
ColumnMapping signed_mapping() {
    ColumnMapping m;
    m.amount = SignedAmounts{4, SignConvention::debit_positive};
    m.transaction_date = 0;
    m.description = 2;
    return m;
}

TEST(MappingFingerprint, HashesTheFiveMembersInTheirOrder) {
    // Digest of {"version":"audit-import-mapping-v2","header_row":5,"mapping":…,"conventions":…,
    // "requirements":…} written out by hand from the records' compact forms.
    EXPECT_EQ(compute_mapping_fingerprint(5, signed_mapping(), ImportConventions{}, ImportRequirements{}),
              "1740c905856a6ca499d4ad2e2ec2b143d1397e4aba6051a213bf83a999995b62");
}

TEST(MappingFingerprint, ItsInputIsTheDeclaredRecordsCompactText) {
    // The input record takes the addresses of these three objects, so they are named locals that
    // outlive the call to to_json_compact.
    const ColumnMapping mapping = signed_mapping();
    const ImportConventions conventions;
    const ImportRequirements requirements;
    const std::string text =
        to_json_compact(MappingFingerprintInput{MAPPING_FINGERPRINT_VERSION, 5, &mapping, &conventions, &requirements});
    // The outer keys snake_case, the records inside in their own camelCase.
    EXPECT_EQ(
        text,
        R"({"version":"audit-import-mapping-v2","header_row":5,"mapping":{"accountAssignment":{"mode":"columns"},)"
        R"("rowJoin":{"mode":"one_row_per_transaction"},"amount":{"mode":"signed","amountColumn":4,)"
        R"("positiveIs":"debit_positive"},"transactionDate":0,"postingDate":null,"documentDate":null,)"
        R"("journalNumber":null,"documentNumber":null,"batchNumber":null,"description":2,"accountCode":null,)"
        R"("accountName":null,"counterparty":null,"counterpartyCode":null,"preparer":null,"sourceType":null,)"
        R"("branch":null,"costCentre":null,"currency":null,"runningBalance":null,"customGroupKey":null,)"
        R"("customRiskColumns":{}},"conventions":{"decimal":{"decimalSeparator":".","thousandsSeparator":null},)"
        R"("acceptedCurrencyTokens":[],"dates":{"convention":"auto_safe","requiredField":null,"expectedFrom":null,)"
        R"("expectedTo":null,"outsideRangeAction":"review"}},"requirements":{"samplingUnit":"line",)"
        R"("requireDescriptionOrReference":false}})");
    // Ties the record's text to the function: hashing the one must give what the other returns.
    EXPECT_EQ(platform::sha256_hex(text), compute_mapping_fingerprint(5, mapping, conventions, requirements));
}

TEST(FullImportFingerprint, ItsInputIsAnArrayOfTheVersionAndTheImport) {
    const ImportResult import = small_import();
    std::string expected = R"(["audit-accepted-import-v2",)";
    write_json_compact(import, expected);
    expected += "]";
    EXPECT_EQ(to_json_compact(AcceptedImportFingerprintInput{ACCEPTED_IMPORT_VERSION, &import}), expected);
}

TEST(MappingFingerprint, FollowsEveryInputAndNothingElse) {
    // The comparisons below change one argument at a time against this base, so an input left out
    // of the hashed text shows up as an equal digest.
    const std::string base =
        compute_mapping_fingerprint(5, signed_mapping(), ImportConventions{}, ImportRequirements{});
    EXPECT_NE(compute_mapping_fingerprint(6, signed_mapping(), ImportConventions{}, ImportRequirements{}), base);
    ColumnMapping moved = signed_mapping();
    moved.description = 3;
    EXPECT_NE(compute_mapping_fingerprint(5, moved, ImportConventions{}, ImportRequirements{}), base);
    ImportConventions tokens;
    tokens.accepted_currency_tokens = {"R"};
    EXPECT_NE(compute_mapping_fingerprint(5, signed_mapping(), tokens, ImportRequirements{}), base);
    ImportRequirements journal{SamplingUnitKind::journal, false};
    EXPECT_NE(compute_mapping_fingerprint(5, signed_mapping(), ImportConventions{}, journal), base);
}

TEST(FingerprintShape, OnlySixtyFourLowercaseHexCharacters) {
    EXPECT_TRUE(is_lowercase_sha256_hex(std::string(64, 'a')));
    EXPECT_TRUE(is_lowercase_sha256_hex("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(is_lowercase_sha256_hex(std::string(64, 'A')));
    EXPECT_FALSE(is_lowercase_sha256_hex(std::string(63, 'a')));
    EXPECT_FALSE(is_lowercase_sha256_hex(std::string(65, 'a')));
    // The length is right here, so the refusal has to come from the last character.
    EXPECT_FALSE(is_lowercase_sha256_hex(std::string(63, 'a') + "g"));
    EXPECT_FALSE(is_lowercase_sha256_hex(""));
}

}  // namespace
}  // namespace quarrow::import
