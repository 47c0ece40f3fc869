// A project's import and population are held once where its snapshot froze them unchanged: every
// reader shares them, a change to one holder leaves the other as it was, and the bytes written
// are those read.
#include "records/shared_record.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "platform/json/json_text.h"
#include "records/record_forms_machinery.h"
#include "support/project_samples.h"

namespace quarrow::records {
namespace {

std::string compact(const AuditProject& p) {
    std::string out;
    write_json_compact(p, out);
    return out;
}

// The project read from `text` by each reader the system has.
struct Reader {
    const char* name;
    std::function<std::optional<AuditProject>(const std::string&)> read;
};

std::vector<Reader> readers() {
    return {
        {"exact text reader",
         [](const std::string& text) -> std::optional<AuditProject> {
             auto read = read_json_document<AuditProject>(text);
             if (!read) return std::nullopt;
             return std::move(*read);
         }},
        {"fast reader",
         [](const std::string& text) { return read_json_document_fast<AuditProject>(text, text.size()); }},
        {"value reader",
         [](const std::string& text) -> std::optional<AuditProject> {
             const auto value = platform::parse_json(text);
             if (!value) return std::nullopt;
             auto read = read_json_value<AuditProject>(*value);
             if (!read) return std::nullopt;
             return std::move(*read);
         }},
    };
}

TEST(SharedRecordTest, EveryReaderSharesTheSnapshotsUnchangedImportAndPopulationWithTheProject) {
    const std::string text = compact(test::finalised_project());
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::optional<AuditProject> p = reader.read(text);
        ASSERT_TRUE(p.has_value());
        const FinalisedSelectionSnapshot& s = p->finalised_snapshots.at(0);
        EXPECT_EQ(s.accepted_import.pointer(), p->accepted_import.pointer());
        EXPECT_EQ(s.population.pointer(), p->population.pointer());
        EXPECT_EQ(compact(*p), text);
    }
}

TEST(SharedRecordTest, ASnapshotThatDiffersFromTheProjectKeepsItsOwnValue) {
    AuditProject given = test::finalised_project();
    given.finalised_snapshots[0].accepted_import.edit().accepted_by = "another auditor";
    given.population.edit().units[0].group_key += "x";
    const std::string text = compact(given);
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::optional<AuditProject> p = reader.read(text);
        ASSERT_TRUE(p.has_value());
        const FinalisedSelectionSnapshot& s = p->finalised_snapshots.at(0);
        EXPECT_NE(s.accepted_import.pointer(), p->accepted_import.pointer());
        EXPECT_EQ(s.accepted_import->accepted_by, "another auditor");
        EXPECT_EQ(p->accepted_import->accepted_by, "auditor");
        EXPECT_NE(s.population.pointer(), p->population.pointer());
        EXPECT_EQ(compact(*p), text);
    }
}

TEST(SharedRecordTest, AChangeThroughOneHolderLeavesTheOtherAsItWas) {
    const std::string text = compact(test::finalised_project());
    auto read = read_json_document<AuditProject>(text);
    ASSERT_TRUE(read.has_value());
    AuditProject& p = *read;
    const std::string project_group = p.population->units[0].group_key;

    p.finalised_snapshots[0].population.edit().units[0].group_key += "x";
    EXPECT_NE(p.finalised_snapshots[0].population.pointer(), p.population.pointer());
    EXPECT_EQ(p.population->units[0].group_key, project_group);
    EXPECT_EQ(p.finalised_snapshots[0].population->units[0].group_key, project_group + "x");

    // A held value that no other holder shares is changed in place.
    const PopulationResult* own = &*p.population;
    p.population.edit().units[0].group_key += "y";
    EXPECT_EQ(&*p.population, own);
}

TEST(SharedRecordTest, HoldersCompareByValueAndAnAbsentOneReadsAsNull) {
    const AcceptedImport value = test::sample_accepted_import();
    EXPECT_EQ(Shared<AcceptedImport>(value), Shared<AcceptedImport>(value));
    EXPECT_EQ(SharedOptional<AcceptedImport>(value), SharedOptional<AcceptedImport>(value));
    EXPECT_NE(SharedOptional<AcceptedImport>(value), SharedOptional<AcceptedImport>());
    EXPECT_EQ(SharedOptional<AcceptedImport>(), std::nullopt);

    AuditProject p = test::new_project();
    p.accepted_import.reset();
    const std::string text = compact(p);
    EXPECT_NE(text.find("\"acceptedImport\":null"), std::string::npos);
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(reader.name);
        const std::optional<AuditProject> back = reader.read(text);
        ASSERT_TRUE(back.has_value());
        EXPECT_FALSE(back->accepted_import.has_value());
        EXPECT_EQ(compact(*back), text);
    }
}

}  // namespace
}  // namespace quarrow::records
