// The audit project's records: history events and the history fingerprint, the project with its
// optional records and its fingerprint input, the project's details and status, and finalised
// snapshots; and the findings about project state.
#include "records/project_records.h"

#include <gtest/gtest.h>

#include "platform/hashing.h"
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
// History

constexpr const char* kCreated =
    R"({"sequence":1,"kind":"created","at":"2025-03-01T08:15:00Z","actor":"auditor","projectRevision":1,)"
    R"("note":"n","rowNumber":null,"runId":null})";

// Pins the exact bytes of one event, since the history fingerprint is taken over this same compact
// text. Reordering members, or leaving out an absent `rowNumber` or `runId` instead of writing
// null, would change the digest of a history already saved.
TEST(ProjectHistoryEventForms, CreatedEventIs138Bytes) {
    const std::string c = compact(test::created_event());
    EXPECT_EQ(c, kCreated);
    EXPECT_EQ(c.size(), 138u);
    EXPECT_NE(pretty(test::created_event()).find("\n  \"rowNumber\": null,\n  \"runId\": null\n}"), std::string::npos);
    test::expect_round_trip(test::created_event());
    // Both optional members filled in at their edges: the row number is the largest a u32 holds,
    // and the run id carries quotes that must come out escaped. The two then stand as the last
    // members of the text, where the created event has nulls.
    ProjectHistoryEvent with_row = test::created_event();
    with_row.kind = ProjectHistoryKind::row_excluded;
    with_row.row_number = 4294967295u;
    with_row.run_id = "run \"1\"";
    EXPECT_TRUE(compact(with_row).ends_with(R"("rowNumber":4294967295,"runId":"run \"1\""})"));
    test::expect_round_trip(with_row);
}

// Each pair is a text to read and the compact form it must be written back as, so a pair with two
// different halves shows what reading normalises. An absent `rowNumber` or `runId` reads as null,
// and a unit kind may also come as a one-key map holding null.
TEST(ProjectHistoryEventForms, Reading) {
    const std::string without = with_member(with_member(kCreated, "rowNumber", std::nullopt), "runId", std::nullopt);
    // The offset is taken off to reach UTC: 10:15 at +02:00 gives 08:15, and 08:15 at -00:30 gives
    // 08:45. A fraction is widened to the next group of three digits, so .5 becomes .500, while a
    // fraction of .000 is dropped altogether.
    test::expect_text_and_value<ProjectHistoryEvent>({
        {without, kCreated},
        {test::array_form(kCreated), kCreated},
        {with_member(kCreated, "kind", R"({"reopened":null})"), with_member(kCreated, "kind", R"("reopened")")},
        // Any offset reads as the same instant, written in UTC; fractions as 3, 6 or 9 digits.
        {with_member(kCreated, "at", R"("2025-03-01T10:15:00+02:00")"), kCreated},
        {with_member(kCreated, "at", R"("2025-03-01T08:15:00.5Z")"),
         with_member(kCreated, "at", R"("2025-03-01T08:15:00.500Z")")},
        {with_member(kCreated, "at", R"("2025-03-01T08:15:00.000Z")"), kCreated},
        {with_member(kCreated, "at", R"("2025-03-01T08:15:00.000001Z")"),
         with_member(kCreated, "at", R"("2025-03-01T08:15:00.000001Z")")},
        {with_member(kCreated, "at", R"("2025-03-01T08:15:00.123456789-00:30")"),
         with_member(kCreated, "at", R"("2025-03-01T08:45:00.123456789Z")")},
        {with_member(kCreated, "sequence", "4294967295"), with_member(kCreated, "sequence", "4294967295")},
    });
    // Only `rowNumber` and `runId` may be left out. The note is required, so its absence is
    // refused, not read as an empty note.
    const std::string no_note = with_member(kCreated, "note", std::nullopt);
    // With two required members gone, the refusal names the one declared first: `sequence`, not
    // `kind`.
    const std::string no_sequence_kind =
        with_member(with_member(kCreated, "sequence", std::nullopt), "kind", std::nullopt);
    // `kCreated + 1` steps over the opening brace, so the new text has `runId` at its front and
    // again at its end. The text reader refuses the second one; the parsed value holds one entry
    // per key, so the value reader sees nothing wrong.
    const std::string run_twice = std::string(R"({"runId":null,)") + (kCreated + 1);
    // The missing eighth element is `runId`, which may be absent by name but not by position: the
    // array form must hold all eight.
    const std::string seven = first_elements(kCreated, 7);
    const std::string capital = with_member(kCreated, "kind", R"("Created")");
    const std::string kind_true = with_member(kCreated, "kind", R"({"reopened":true})");
    // A variant written as a map must have one key. The text reader stops at the comma, where it
    // can only say that something else was expected; the value reader has the whole map and can
    // say what is wrong with it.
    const std::string kind_two = with_member(kCreated, "kind", R"({"reopened":null,"created":null})");
    const std::string kind_number = with_member(kCreated, "kind", "3");
    const std::string at_number = with_member(kCreated, "at", "5");
    const std::string at_bad = with_member(kCreated, "at", R"("2025-03-01")");
    const std::string over = with_member(kCreated, "sequence", "4294967296");
    const std::string negative = with_member(kCreated, "projectRevision", "-1");
    // A whole number written with a fraction part is still a floating point number to the readers,
    // so 1.0 is refused where 1 would be taken.
    const std::string fraction = with_member(kCreated, "sequence", "1.0");
    const std::string row_text = with_member(kCreated, "rowNumber", R"("7")");
    // A row with one message expects it of both readers. A third entry gives the value reader's
    // own outcome where the two part, and "ok" stands for a text that is accepted.
    run_cases<ProjectHistoryEvent>({
        {no_note.c_str(), "missing field `note`"},
        {no_sequence_kind.c_str(), "missing field `sequence`"},
        {run_twice.c_str(), "duplicate field `runId`", "ok"},
        {seven.c_str(), length_message(7, "ProjectHistoryEvent", 8).c_str()},
        {capital.c_str(),
         "unknown variant `Created`, expected one of `created`, `details_updated`, `import_accepted`, "
         "`import_replaced`, `mapping_changed`, `row_excluded`, `row_restored`, `population_built`, "
         "`risk_or_plan_updated`, `preview_created`, `selection_finalised`, `reopened`, `export_generated`"},
        {kind_true.c_str(), "invalid type: boolean `true`, expected unit"},
        {kind_two.c_str(), "expected value", "invalid value: map, expected map with a single key"},
        {kind_number.c_str(), "expected value", "invalid type: integer `3`, expected string or map"},
        {at_number.c_str(), "invalid type: integer `5`, expected an RFC 3339 formatted date and time string"},
        {at_bad.c_str(), "premature end of input"},
        {over.c_str(), "invalid value: integer `4294967296`, expected u32"},
        {negative.c_str(), "invalid value: integer `-1`, expected u32"},
        {fraction.c_str(), "invalid type: floating point `1.0`, expected u32"},
        {row_text.c_str(), "invalid type: string \"7\", expected u32"},
        {"[1]", length_message(1, "ProjectHistoryEvent", 8).c_str()},
        {"7", "invalid type: integer `7`, expected struct ProjectHistoryEvent"},
    });
    // A list has no null form: null is refused and does not read as an empty history. The same
    // goes for an object where the list should be.
    EXPECT_EQ(test::value_outcome<std::vector<ProjectHistoryEvent>>("null"), "invalid type: null, expected a sequence");
    EXPECT_EQ(test::text_outcome<std::vector<ProjectHistoryEvent>>("{}"), "invalid type: map, expected a sequence");
}

// The two readers find the surplus differently. The text reader takes eight elements and then
// meets a comma where the array should close; the value reader knows the full length and names it.
TEST(ProjectHistoryEventForms, AnEventArrayLongerThanEightIsRefused) {
    const std::string array = test::array_form(kCreated);
    // Cuts off the closing bracket and adds one more element, 8 + 1 = 9. The extra one is null, so
    // it is refused for its place and not for its content.
    const std::string nine = array.substr(0, array.size() - 1) + ",null]";
    EXPECT_EQ(test::text_outcome<ProjectHistoryEvent>(nine), "trailing characters");
    EXPECT_EQ(test::value_outcome<ProjectHistoryEvent>(nine), "invalid length 9, expected fewer elements in array");
}

// The fingerprint input is an array of version, project id and events. For an empty history that
// is 26 bytes of quoted version, 5 of quoted id, 2 for the inner brackets, 2 commas and 2 outer
// brackets: 37.
TEST(ProjectHistoryFingerprint, EmptyHistoryInputIs37Bytes) {
    const ProjectHistoryFingerprintInput input{PROJECT_HISTORY_FINGERPRINT_VERSION, "p-1", {}};
    const std::string c = compact(input);
    EXPECT_EQ(c, R"(["audit-project-history-v1","p-1",[]])");
    EXPECT_EQ(c.size(), 37u);
    // The digest is written out here, not computed, so a change to the input's bytes cannot slip
    // through by changing both sides of a comparison at once. A difference means stored history
    // fingerprints no longer match.
    EXPECT_EQ(project_history_fingerprint("p-1", {}),
              "8b76c338ee9072d6804e89bdf92eeeb5bbdc130c30d9dd7e4f7e8cac97ab3c49");
    // Events go into the input in their named object form, the same bytes as `kCreated`, although
    // the input around them is positional.
    const std::vector<ProjectHistoryEvent> one = {test::created_event()};
    EXPECT_EQ(compact(ProjectHistoryFingerprintInput{PROJECT_HISTORY_FINGERPRINT_VERSION, "p-1", one}),
              std::string(R"(["audit-project-history-v1","p-1",[)") + kCreated + "]]");
    EXPECT_EQ(project_history_fingerprint("p-1", one),
              "2e888020fdd3d96d770dcbd95df7919d35faa7515157e7cbca583f28e8edf5e3");
}

// Takes the sample's stored history fingerprint as the base, then makes one small change at a time
// and expects a different digest for each.
TEST(ProjectHistoryFingerprint, FollowsEveryByteOfTheEventsAndTheProjectIdOnly) {
    const AuditProject p = test::finalised_project();
    const std::string base = project_history_fingerprint(p.project_id, p.history);
    EXPECT_EQ(base, p.history_fingerprint);
    // Four copies, one for each change, so that no change can hide behind another. The last swaps
    // two events without touching them, because order counts too; this needs a sample with at
    // least three events.
    std::vector<std::vector<ProjectHistoryEvent>> changed(4, p.history);
    changed[0][0].note = "m";
    changed[1][0].at = test::at("2025-03-01T08:15:00.001Z");
    changed[2][0].run_id = "";
    std::swap(changed[3][1], changed[3][2]);
    for (const auto& history : changed) EXPECT_NE(project_history_fingerprint(p.project_id, history), base);
    // The same events under another project id must not give the same digest, or one project's
    // history could pass for another's.
    EXPECT_NE(project_history_fingerprint("p-2", p.history), base);
    // Whitespace and member order of the document do not count: read back, the digest is the same.
    const auto reread = AuditProject::read_json(test::saved(p)).value();
    EXPECT_EQ(project_history_fingerprint(reread.project_id, reread.history), base);
}

// ---------------------------------------------------------------------------------------------
// The project

const std::string kNew = compact(test::new_project());

// The seven optional or empty parts of a new project are all written: absent records as null, the
// snapshot list as []. The fingerprint covers this text, so leaving a null out would change it.
TEST(AuditProjectForms, NewProjectWritesEveryAbsentRecordAsNull) {
    EXPECT_NE(kNew.find(R"("acceptedImport":null,"populationDefinition":null,"population":null,)"
                        R"("riskConfig":null,"samplingPlan":null,"currentPreview":null,"finalisedSnapshots":[],)"
                        R"("history":[{"sequence":1,)"),
              std::string::npos);
    // The opening members in their written order. Schema version comes first and the project
    // fingerprint last, and other tests here rely on that last place when they cut the text or
    // drop the final array element.
    EXPECT_TRUE(kNew.starts_with(R"({"schemaVersion":8,"projectId":"p-1","revision":1,"status":"draft",)"
                                 R"("details":{"glSourceDescription":"General ledger FY2025","accountOrCycle":)"
                                 R"("Revenue","auditObjective":"Revenue occurred",)"
                                 R"("completenessPopulationDescription":null},"engagement":{"engagementId":)"));
    EXPECT_NE(kNew.find(R"(,"createdAt":"2025-03-01T08:15:00Z","lastModifiedAt":"2025-03-01T08:15:00Z",)"
                        R"("projectFingerprintVersion":"audit-project-state-v1","projectFingerprint":")"),
              std::string::npos);
    // The indented form must carry the same project: it reads back, and writing it again gives the
    // identical text, with an empty list kept on one line as [].
    const std::string p = pretty(test::new_project());
    EXPECT_NE(p.find("\n  \"currentPreview\": null,\n  \"finalisedSnapshots\": [],\n  \"history\": [\n    {\n"),
              std::string::npos);
    test::expect_round_trip(test::new_project());
    EXPECT_EQ(pretty(AuditProject::read_json(p).value()), p);
}

// The finalised sample has the records a new project lacks, so nested records go through the
// readers as well. Its positional form is read both from text and from a parsed value, and each
// must write back the same named form.
TEST(AuditProjectForms, FinalisedProjectThroughEveryFormAndReader) {
    const AuditProject project = test::finalised_project();
    test::expect_round_trip(project);
    const std::string c = compact(project);
    EXPECT_EQ(compact(AuditProject::read_json(test::array_form(c)).value()), c);
    EXPECT_EQ(compact(AuditProject::from_json_value(platform::parse_json(test::array_form(c)).value()).value()), c);
}

// Ties three things together: the input's compact text equals the project's own text without its
// last member, the fingerprint is the SHA-256 of that text, and the samples carry the fingerprint
// that results.
TEST(AuditProjectForms, FingerprintInputIsTheCompactFormCutBeforeItsLastMember) {
    for (const AuditProject& project : {test::new_project(), test::finalised_project()}) {
        const std::string c = compact(project);
        // `rfind` takes the last occurrence, which is the project's own member and not something
        // nested earlier. The cut starts at the comma before it, so adding a closing brace makes a
        // whole object again.
        const std::string cut = c.substr(0, c.rfind(R"(,"projectFingerprint":)")) + "}";
        EXPECT_TRUE(cut.ends_with(R"("projectFingerprintVersion":"audit-project-state-v1"})"));
        EXPECT_EQ(compact(ProjectFingerprintInput{&project}), cut);
        EXPECT_EQ(fingerprint_of(ProjectFingerprintInput{&project}), platform::sha256_hex(cut));
        // The stored fingerprint never enters its own input.
        AuditProject other = project;
        other.project_fingerprint = "x";
        EXPECT_EQ(fingerprint_of(ProjectFingerprintInput{&other}), project.project_fingerprint);
        // The version, unlike the fingerprint beside it, is part of the input: changing it alone
        // must give another digest.
        other.project_fingerprint_version = "audit-project-state-v2";
        EXPECT_NE(fingerprint_of(ProjectFingerprintInput{&other}), project.project_fingerprint);
    }
}

// One pass over the project feeds each flagged snapshot's digest: the project's fingerprint is
// unchanged, and each fed digest is the snapshot's own, whichever snapshots are fed and however
// many threads write the long lists (which go into both hashes from the same stretches).
TEST(AuditProjectForms, FingerprintPassFeedsTheSnapshotsDigests) {
    // The second snapshot starts as a copy of the first and gets its own id, no pair and a long
    // population, so the two digests differ and the pass meets a short and a long list.
    AuditProject project = test::finalised_project();
    FinalisedSelectionSnapshot second = project.finalised_snapshots.front();
    second.pair_id.reset();
    second.snapshot_id = "audit-snapshot:run-2";
    // Long enough to be written in stretches on workers.
    const PopulationUnit unit = second.population->units.front();
    // `unit` was copied out beforehand because `assign` may not be given a reference into the
    // vector it is refilling.
    second.population.edit().units.assign(5000, unit);
    project.finalised_snapshots.push_back(second);
    // The expected digests come from separate runs with nothing fed along the way. They are the
    // yardstick for each combination of fed snapshots and thread count below.
    const std::string expected_project = fingerprint_of(ProjectFingerprintInput{&project});
    const std::string expected[] = {fingerprint_of(SnapshotFingerprintInput(project.finalised_snapshots[0])),
                                    fingerprint_of(SnapshotFingerprintInput(project.finalised_snapshots[1]))};
    // If the two digests were equal, a pass that fed the snapshots into each other's hash would go
    // unnoticed, so the test stops here.
    ASSERT_NE(expected[0], expected[1]);
    for (const std::vector<bool>& fed : {std::vector{true, true}, std::vector{false, true}, std::vector{true, false}}) {
        for (const unsigned threads : {1u, 0u}) {
            // Fresh hashes for each round: a hash keeps what it has been fed, so reusing one would
            // mix two passes.
            platform::Sha256 hashes[2];
            // Targets line up with the project's snapshots by position, and a null pointer marks a
            // snapshot that is not to be fed. For {false, true} the first entry is null and the
            // second points at `hashes[1]`.
            platform::Sha256* targets[2] = {fed[0] ? &hashes[0] : nullptr, fed[1] ? &hashes[1] : nullptr};
            EXPECT_EQ(fingerprint_of(ProjectFingerprintInput{&project, targets}, threads), expected_project)
                << fed[0] << fed[1] << " on " << threads;
            // Only the fed hashes are finished and compared; an unfed one has received nothing and
            // has no digest to match.
            for (std::size_t i = 0; i < 2; ++i) {
                if (!fed[i]) continue;
                EXPECT_EQ(finish_fingerprint(hashes[i]), expected[i]) << i << " on " << threads;
            }
        }
    }
}

TEST(AuditProjectForms, Reading) {
    // Member names are matched by case, so `ProjectId` is an unknown member that is skipped and
    // leaves `projectId` alone. Left and right again show what is read and how it is written back.
    test::expect_text_and_value<AuditProject>({
        {with_member(kNew, "acceptedImport", std::nullopt), kNew},
        {with_member(kNew, "ProjectId", R"("other")"), kNew},
        {with_member(kNew, "status", R"({"reopened":null})"), with_member(kNew, "status", R"("reopened")")},
        {with_member(kNew, "createdAt", R"("2025-03-01T10:15:00+02:00")"), kNew},
        {with_member(kNew, "createdAt", R"("2025-03-01T08:15:00.5Z")"),
         with_member(kNew, "createdAt", R"("2025-03-01T08:15:00.500Z")")},
        {with_member(kNew, "revision", "4294967295"), with_member(kNew, "revision", "4294967295")},
        {test::array_form(kNew), kNew},
    });
    // Keeps the project's text up to just before `population` and puts `acceptedImport` at both
    // ends. The text reader refuses the repeat. The value reader has one entry per key and gets
    // further: the members cut off are optional until `finalisedSnapshots`, the first one it must
    // have.
    const std::string twice = std::string(R"({"acceptedImport":null,)") +
                              kNew.substr(1, kNew.find(R"("population")") - 1) + R"("acceptedImport":null})";
    // `history` is required and must be a list: neither leaving it out nor writing null stands for
    // an empty one.
    const std::string no_history = with_member(kNew, "history", std::nullopt);
    const std::string null_history = with_member(kNew, "history", "null");
    const std::string no_schema_id =
        with_member(with_member(kNew, "schemaVersion", std::nullopt), "projectId", std::nullopt);
    // The element left out is the last of twenty, the project fingerprint, so a project cannot be
    // read without one in the array form either.
    const std::string nineteen = first_elements(kNew, 19);
    const std::string finalised = with_member(kNew, "status", R"("Finalised")");
    const std::string status_number = with_member(kNew, "status", "2");
    const std::string over = with_member(kNew, "revision", "4294967296");
    const std::string negative = with_member(kNew, "revision", "-1");
    const std::string fraction = with_member(kNew, "revision", "1.0");
    const std::string created_number = with_member(kNew, "createdAt", "0");
    // Faults in several members: the text reader meets them in document order, the value reader in
    // key order.
    const std::string two_faults = with_member(with_member(kNew, "revision", "-1"), "createdAt", "0");
    // In the row with two faults the value reader comes to `createdAt` before `revision`, by key
    // order, while the text reader meets `revision` first. Which fault is reported therefore
    // depends on the reader, and both wordings are pinned.
    run_cases<AuditProject>({
        {twice.c_str(), "duplicate field `acceptedImport`", "missing field `finalisedSnapshots`"},
        {no_history.c_str(), "missing field `history`"},
        {null_history.c_str(), "invalid type: null, expected a sequence"},
        {no_schema_id.c_str(), "missing field `schemaVersion`"},
        {nineteen.c_str(), length_message(19, "AuditProject", 20).c_str()},
        {finalised.c_str(),
         "unknown variant `Finalised`, expected one of `draft`, `in_progress`, `finalised`, `reopened`"},
        {status_number.c_str(), "expected value", "invalid type: integer `2`, expected string or map"},
        {over.c_str(), "invalid value: integer `4294967296`, expected u32"},
        {negative.c_str(), "invalid value: integer `-1`, expected u32"},
        {fraction.c_str(), "invalid type: floating point `1.0`, expected u32"},
        {created_number.c_str(), "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"},
        {two_faults.c_str(), "invalid value: integer `-1`, expected u32",
         "invalid type: integer `0`, expected an RFC 3339 formatted date and time string"},
        {"null", "invalid type: null, expected struct AuditProject"},
    });
    // One element past the twenty, 21 in all. As with events, the text reader only sees that the
    // array does not close, and the value reader gives the length.
    const std::string array = test::array_form(kNew);
    const std::string longer = array.substr(0, array.size() - 1) + ",8]";
    EXPECT_EQ(test::text_outcome<AuditProject>(longer), "trailing characters");
    EXPECT_EQ(test::value_outcome<AuditProject>(longer), "invalid length 21, expected fewer elements in array");
}

// Null is a successful read with no project in it, which a caller can tell from an error. The
// plain reader has no such case and refuses null.
TEST(AuditProjectForms, OptionalReaderTakesNullAsNoProject) {
    EXPECT_EQ(AuditProject::read_json_optional("null").value(), std::nullopt);
    EXPECT_EQ(AuditProject::read_json_optional(kNew).value(), test::new_project());
    // A value that is neither null nor a project is refused in the same words as by the plain
    // reader, with no mention that null would have been accepted.
    EXPECT_EQ(AuditProject::read_json_optional("1").error().detail,
              "invalid type: integer `1`, expected struct AuditProject");
    EXPECT_EQ(AuditProject::from_json_value(platform::JsonValue::null()).error().detail,
              "invalid type: null, expected struct AuditProject");
}

TEST(AuditProjectDetailsForms, ReadingAndWriting) {
    const std::string c = compact(test::sample_project_details());
    EXPECT_EQ(c, R"({"glSourceDescription":"General ledger FY2025","accountOrCycle":"Revenue",)"
                 R"("auditObjective":"Revenue occurred","completenessPopulationDescription":null})");
    test::expect_text_and_value<AuditProjectDetails>({
        {with_member(c, "completenessPopulationDescription", std::nullopt), c},
        {test::array_form(c), c},
    });
    // The fourth element may be null but not missing, although the same member may be left out by
    // name. With five elements the readers part as they do for the other records.
    run_cases<AuditProjectDetails>({
        {R"(["a","b","c"])", "invalid length 3, expected struct AuditProjectDetails with 4 elements"},
        {R"(["a","b","c",null,null])", "trailing characters", "invalid length 5, expected fewer elements in array"},
        {R"({"glSourceDescription":"a","auditObjective":"c"})", "missing field `accountOrCycle`"},
        {R"("a")", R"(invalid type: string "a", expected struct AuditProjectDetails)"},
    });
}

// ---------------------------------------------------------------------------------------------
// Snapshots

const std::string kSnapshot = compact(test::sample_snapshot());

// Checks the member order piece by piece, then both the paired and the unpaired form. The long
// nested records are only matched at their opening members, since whole-text equality is left to
// the round trips.
TEST(FinalisedSelectionSnapshotForms, WrittenAndReadThroughEveryForm) {
    EXPECT_TRUE(kSnapshot.starts_with(R"({"snapshotVersion":"audit-finalised-snapshot-v1","snapshotId":)"
                                      R"("audit-snapshot:run-2024-07-02-b","projectRevision":2,)"
                                      R"("finalisedAt":"2024-07-02T14:45:00.000001Z","finalisedBy":"A. Auditor",)"
                                      R"("projectDetails":{"glSourceDescription":)"));
    EXPECT_NE(kSnapshot.find(R"(,"engagement":{"engagementId":"eng-1",)"), std::string::npos);
    EXPECT_NE(kSnapshot.find(R"(,"acceptedImport":{"acceptedImportVersion":"audit-accepted-import-v2",)"
                             R"("acceptedAt":"2025-03-02T09:00:00.500Z",)"),
              std::string::npos);
    EXPECT_NE(kSnapshot.find(R"(,"sampleRun":{"sampleRunVersion":)"), std::string::npos);
    // The run keeps the finalisation text it was handed, offset and all; the snapshot's own time is
    // an instant, written in UTC.
    EXPECT_NE(kSnapshot.find(R"("actor":"A. Auditor","finalisedAt":"2024-07-02T16:45:00+02:00",)"), std::string::npos);
    // The fingerprint is the last member and is carried as given: the sample's filler value
    // survives the round trip below, so reading does not hold it against the snapshot's content.
    EXPECT_TRUE(kSnapshot.ends_with(R"(,"pairId":"pair-7","snapshotFingerprint":")" + test::hex64('e') + "\"}"));
    test::expect_round_trip(test::sample_snapshot());
    // A snapshot without a pair still writes `pairId` as null, and a text that leaves the member
    // out reads as the same snapshot.
    FinalisedSelectionSnapshot single = test::sample_snapshot();
    single.pair_id.reset();
    const std::string c = compact(single);
    EXPECT_NE(c.find(R"(,"pairId":null,"snapshotFingerprint":)"), std::string::npos);
    EXPECT_NE(pretty(single).find("\n  \"pairId\": null,\n"), std::string::npos);
    test::expect_round_trip(single);
    test::expect_text_and_value<FinalisedSelectionSnapshot>({
        {with_member(c, "pairId", std::nullopt), c},
        {test::array_form(kSnapshot), kSnapshot},
        {test::array_form(c), c},
        {with_member(kSnapshot, "finalisedAt", R"("2024-07-02T16:45:00.5+02:00")"),
         with_member(kSnapshot, "finalisedAt", R"("2024-07-02T14:45:00.500Z")")},
        {with_member(kSnapshot, "SnapshotId", R"("x")"), kSnapshot},
    });
}

// What a snapshot's readers refuse, with the few texts that look wrong but are taken, marked "ok".
TEST(FinalisedSelectionSnapshotForms, Refusals) {
    const std::string pair_twice = std::string(R"({"pairId":null,)") + kSnapshot.substr(1);
    // Both are required; the one declared first, `engagement`, is the one named.
    const std::string no_engagement_population =
        with_member(with_member(kSnapshot, "engagement", std::nullopt), "population", std::nullopt);
    const std::string null_engagement = with_member(kSnapshot, "engagement", "null");
    // A member in the wrong case does not stand in for the right one: it is skipped as unknown,
    // and `snapshotId` is then missing.
    const std::string wrong_case =
        with_member(with_member(kSnapshot, "snapshotId", std::nullopt), "SnapshotId", R"("x")");
    const std::string fifteen = first_elements(kSnapshot, 15);
    // The number in the message is the position of the first element that cannot be done without,
    // not the array's length. With fourteen elements the absent fifteenth is `pairId`, which is
    // filled in as null, so the refusal comes at the fingerprint and says 15. With thirteen, the
    // gap before it is already fatal and the message says 13.
    const std::string fourteen = first_elements(kSnapshot, 14);
    const std::string thirteen = first_elements(kSnapshot, 13);
    const std::string max = with_member(kSnapshot, "projectRevision", "4294967295");
    const std::string over = with_member(kSnapshot, "projectRevision", "4294967296");
    const std::string negative = with_member(kSnapshot, "projectRevision", "-1");
    run_cases<FinalisedSelectionSnapshot>({
        {pair_twice.c_str(), "duplicate field `pairId`", "ok"},
        {no_engagement_population.c_str(), "missing field `engagement`"},
        {null_engagement.c_str(), "invalid type: null, expected struct ResolvedEngagementFacts"},
        {wrong_case.c_str(), "missing field `snapshotId`"},
        {fifteen.c_str(), length_message(15, "FinalisedSelectionSnapshot", 16).c_str()},
        {fourteen.c_str(), length_message(15, "FinalisedSelectionSnapshot", 16).c_str()},
        {thirteen.c_str(), length_message(13, "FinalisedSelectionSnapshot", 16).c_str()},
        {max.c_str(), "ok"},
        {over.c_str(), "invalid value: integer `4294967296`, expected u32"},
        {negative.c_str(), "invalid value: integer `-1`, expected u32"},
        {"false", "invalid type: boolean `false`, expected struct FinalisedSelectionSnapshot"},
    });
    // Sixteen members and one surplus element make the 17 in the message.
    const std::string longer = test::array_form(kSnapshot);
    EXPECT_EQ(test::value_outcome<FinalisedSelectionSnapshot>(longer.substr(0, longer.size() - 1) + ",1]"),
              "invalid length 17, expected fewer elements in array");
    EXPECT_EQ(test::value_outcome<std::vector<FinalisedSelectionSnapshot>>("null"),
              "invalid type: null, expected a sequence");
}

// ---------------------------------------------------------------------------------------------
// Findings

TEST(ProjectStateRequired, NamesTheMissingMember) {
    // The member's name is used twice: in quotes inside the message, and bare as the field the
    // finding points at.
    EXPECT_EQ(project_state_required("population"),
              ValidationIssue::make("AUDIT_PROJECT_STATE_REQUIRED", "Current project state is missing 'population'.",
                                    "population"));
}

// The objective must match byte for byte, while a restated materiality is compared as a number. A
// conflict in either gives the same single finding on `riskConfig.methodology`.
TEST(MethodologyRule, ObjectiveByBytesMaterialityByValue) {
    const ResolvedEngagementFacts facts = test::sample_facts();  // 100000.00 overall, 75000 performance
    // Builds a fresh config for each call. The config's objective stays fixed and the project's
    // varies, so the first argument is the project's side and the other two are the config's.
    const auto issue = [&](std::string objective, std::optional<std::string> materiality,
                           std::optional<std::string> performance) {
        RiskConfig config = test::sample_risk_config();
        config.methodology.audit_objective = "Revenue occurred";
        config.methodology.materiality = std::move(materiality);
        config.methodology.performance_materiality = std::move(performance);
        return check_methodology_matches_project(objective, facts, config);
    };
    // A materiality that is not stated cannot conflict, so the objective alone decides.
    EXPECT_EQ(issue("Revenue occurred", std::nullopt, std::nullopt), std::nullopt);
    // Scale and exponent do not matter: 100000 equals 100000.00, 75000.000 equals 75000, and 1.0e5
    // is 100000 again.
    EXPECT_EQ(issue("Revenue occurred", "100000", "75000.000"), std::nullopt);
    EXPECT_EQ(issue("Revenue occurred", "1.0e5", std::nullopt), std::nullopt);
    const ValidationIssue mismatch = ValidationIssue::make(
        "AUDIT_METHODOLOGY_PROJECT_DETAILS_MISMATCH",
        "Risk methodology must use this account's audit objective, and must not restate a materiality that differs "
        "from the engagement's. Update the engagement or the account instead of supplying a conflicting second set "
        "of facts.",
        "riskConfig.methodology");
    // A trailing space or a different capital is enough for a mismatch, since the objective is
    // neither trimmed nor folded.
    EXPECT_EQ(issue("Revenue occurred ", std::nullopt, std::nullopt), mismatch);
    EXPECT_EQ(issue("revenue occurred", std::nullopt, std::nullopt), mismatch);
    // Text that does not read as a plain decimal, such as one with a thousands comma or a leading
    // space, counts as a conflict and is not passed over.
    EXPECT_EQ(issue("Revenue occurred", "100,000", std::nullopt), mismatch);
    EXPECT_EQ(issue("Revenue occurred", " 100000", std::nullopt), mismatch);
    // There is no tolerance: a difference of 0.01 overall, or of 1 in the performance figure, is a
    // mismatch.
    EXPECT_EQ(issue("Revenue occurred", "100000.01", std::nullopt), mismatch);
    EXPECT_EQ(issue("Revenue occurred", std::nullopt, "75001"), mismatch);
    EXPECT_EQ(issue("Revenue occurred", std::nullopt, ""), mismatch);
}

}  // namespace
}  // namespace quarrow::records
