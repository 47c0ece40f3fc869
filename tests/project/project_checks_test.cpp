/*
 * Exercises two validators with opposite habits: the required-field check returns every finding at
 * once, while the archive check returns only the first one it meets. The field test therefore
 * compares a complete, ordered list of issues. The archive tests start from a sound accepted
 * import, damage a copy and look at the single error; a table covers codes and fields, and a last
 * test covers the exact wording.
 */
#include "project/project_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "import/import_fingerprints.h"
#include "project/lifecycle_inputs.h"

namespace quarrow::project {
namespace {

using namespace quarrow::project::test;
using records::ValidationIssue;

// Fixes the code and the sentence, so a call varies only the label inside the message and the
// field path. Whole issues are compared, so a changed word fails the test as surely as a changed
// code.
ValidationIssue required(const char* label, const char* field) {
    return ValidationIssue::with_message("AUDIT_PROJECT_REQUIRED_FIELD",
                                         std::string("A nonblank ") + label + " is required.", field);
}

TEST(ProjectRequiredFields, ReportsEveryFindingInOrder) {
    EXPECT_TRUE(validate_project_required_fields("p-1", records::test::sample_project_details()).empty());

    // Spaces, a tab and an empty string all count as blank. The fourth value is optional, so being
    // present but blank earns its own code instead of the required-field one.
    records::AuditProjectDetails blank{" ", "\t", "", "  "};
    EXPECT_EQ(validate_project_required_fields("   ", blank),
              (std::vector<ValidationIssue>{
                  required("project ID", "projectId"),
                  required("GL source description", "details.glSourceDescription"),
                  required("account or cycle", "details.accountOrCycle"),
                  required("audit objective", "details.auditObjective"),
                  ValidationIssue::make("AUDIT_COMPLETENESS_DESCRIPTION_INVALID",
                                        "Completeness population description must be omitted or nonblank.",
                                        "details.completenessPopulationDescription"),
              }));

    // An absent description is accepted where the blank one above was not.
    blank = records::test::sample_project_details();
    blank.completeness_population_description.reset();
    EXPECT_TRUE(validate_project_required_fields("p-1", blank).empty());
}

// A null code means the archive must pass; a null field means the error must carry no field at
// all, not an empty one.
struct ArchiveCase {
    const char* name;
    std::function<void(records::AcceptedImport&)> change;
    const char* code;  // nullptr: sound
    const char* field;
};

TEST(AcceptedImportArchive, StopsAtTheFirstFinding) {
    const records::AcceptedImport sound = archive_accepted_import(ledger_import(), "auditor", kAccepted).value();
    const std::vector<ArchiveCase> cases = {
        {"sound", [](records::AcceptedImport&) {}, nullptr, nullptr},
        {"old version wins over a blank actor",
         [](records::AcceptedImport& a) {
             // Both faults are present, so getting the version code shows that the version is
             // looked at before the actor.
             a.accepted_import_version = "audit-accepted-import-v1";
             a.accepted_by = " ";
         },
         "AUDIT_IMPORT_ARCHIVE_VERSION_UNSUPPORTED", "acceptedImport.acceptedImportVersion"},
        {"blank actor", [](records::AcceptedImport& a) { a.accepted_by = "  "; }, "AUDIT_REQUIRED_VALUE_MISSING",
         nullptr},
        {"import fails its own check", [](records::AcceptedImport& a) { a.import_result.sheet_name = " "; },
         "AUDIT_REQUIRED_VALUE_MISSING", nullptr},
        {"one character of the fingerprint",
         [](records::AcceptedImport& a) {
             // Picks a digit that differs from the current one ('0' becomes '1', anything else
             // becomes '0'), so the fingerprint is sure to change.
             a.full_import_fingerprint[10] = a.full_import_fingerprint[10] == '0' ? '1' : '0';
         },
         "AUDIT_IMPORT_FINGERPRINT_MISMATCH", "acceptedImport.fullImportFingerprint"},
    };
    for (const ArchiveCase& c : cases) {
        // Each case damages its own copy, so no fault carries over to the next.
        records::AcceptedImport a = sound;
        c.change(a);
        const auto checked = validate_accepted_import_archive(a);
        if (c.code == nullptr) {
            EXPECT_TRUE(checked) << c.name;
            continue;
        }
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().code, c.code) << c.name;
        EXPECT_EQ(checked.error().field, c.field ? std::optional<std::string>(c.field) : std::nullopt) << c.name;
    }
}

TEST(AcceptedImportArchive, MessagesAreTheFixedTexts) {
    records::AcceptedImport a = archive_accepted_import(ledger_import(), "auditor", kAccepted).value();
    a.accepted_import_version = "audit-accepted-import-v1";
    EXPECT_EQ(validate_accepted_import_archive(a).error().message,
              "Accepted import version 'audit-accepted-import-v1' is unsupported; expected "
              "'audit-accepted-import-v2'.");
    // The earlier fault has to be mended before the next is planted, because validation stops at
    // the first finding and would repeat the version message.
    a.accepted_import_version = "audit-accepted-import-v2";
    a.accepted_by = "";
    EXPECT_EQ(validate_accepted_import_archive(a).error().message, "A nonblank accepted import actor is required.");
    a.accepted_by = "auditor";
    a.full_import_fingerprint = std::string(64, 'f');
    EXPECT_EQ(validate_accepted_import_archive(a).error().message,
              "The accepted full-import evidence no longer matches its fingerprint.");
}

}  // namespace
}  // namespace quarrow::project
