// The working paper's export through the dispatcher: papers written by python3-xlsxwriter from a
// finalised project's evidence, saved as new files with the packet beside them, the export in the
// project's history; and every refusal, before the dialog and after it, leaving nothing behind.
#include "commands/export_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "commands/local_paths.h"
#include "paper/paper_figures.h"
#include "platform/hashing.h"
#include "platform/json/json_text.h"
#include "project/project_command_result.h"
#include "project/project_finalisation.h"
#include "project/project_preview.h"
#include "project/project_validation.h"
#include "project/snapshot_verification.h"
#include "store/atomic_write.h"
#include "store/file_steps_detail.h"
#include "store/store_test_support.h"
#include "support/command_calls.h"
#include "support/working_papers.h"

namespace quarrow::commands {
namespace {

namespace fs = std::filesystem;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::json_text;
using quarrow::testing::read_bytes;
using quarrow::testing::WorkingPaper;

const platform::Timestamp kNow = records::test::at("2025-03-04T10:30:00Z");
const char* const kExport = "export_audit_selection_workbook";
// Members out of order and spaced, as a page might send them: the file holds the stored form.
const std::string kPacket = R"({"selection": {"b": 1, "a": [2, 3]}, "schema": "zelvik.auditSample.v1"})";

template <class R>
std::string json_of(const R& record) {
    std::string out;
    records::write_json_compact(record, out);
    return out;
}

std::string bytes_json(std::string_view bytes) {
    std::string out = "[";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i ? "," : "") + std::to_string(static_cast<unsigned char>(bytes[i]));
    }
    return out + "]";
}
std::string bytes_json(const std::vector<std::uint8_t>& bytes) {
    return bytes_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

const records::AuditProject& single_project() {
    static const records::AuditProject p = quarrow::testing::single_export_project();
    return p;
}
const records::AuditProject& paired_project() {
    static const records::AuditProject p = quarrow::testing::paired_export_project();
    return p;
}

std::vector<std::uint8_t> paper_of(const records::AuditProject& p,
                                   const std::function<void(WorkingPaper&)>& tamper = nullptr) {
    WorkingPaper paper = quarrow::testing::working_paper_of(paper::build_export_evidence(p).value());
    if (tamper) tamper(paper);
    return quarrow::testing::xlsx_bytes_of(paper);
}
const std::vector<std::uint8_t>& single_paper() {
    static const std::vector<std::uint8_t> bytes = paper_of(single_project());
    return bytes;
}

struct Call {
    const records::AuditProject* project = &single_project();
    std::string bytes = bytes_json(single_paper());
    std::string actor = " lead ";
    std::optional<std::string> json_bytes = bytes_json(kPacket);  // none: the key is left out

    std::string arguments() const {
        std::string out = "{\"project\":" + json_of(*project) + ",\"bytes\":" + bytes +
                          ",\"suggestedName\":" + json_text("Audit engagement") + ",\"actor\":" + json_text(actor);
        if (json_bytes) out += ",\"jsonBytes\":" + *json_bytes;
        return out + "}";
    }
};

std::string file_text(const fs::path& path) { return read_bytes(path); }

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

CommandError error_of(const CommandAnswer& answer) {
    EXPECT_FALSE(answer.ok) << answer.json.substr(0, 300);
    return records::read_json_document<CommandError>(answer.json).value_or(CommandError{});
}

ExportReply reply_of(const CommandAnswer& answer) {
    EXPECT_TRUE(answer.ok) << answer.json.substr(0, 600);
    auto read = records::read_json_document<ExportReply>(answer.json);
    EXPECT_TRUE(read.has_value()) << answer.json.substr(0, 300);
    return read.value_or(ExportReply{});
}

class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("quarrow-export-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        store::detail::set_fault_injector(nullptr);
        fs::remove_all(dir_);
    }
    CommandAnswer export_to(const fs::path& path, const Call& call = {}) {
        caller_.dialogs().choose(path);
        return caller_.call(kExport, call.arguments());
    }

    fs::path dir_;
    CommandCaller caller_{kNow};
};

void expect_exported(const ExportReply& reply, const records::AuditProject& sent, const fs::path& path,
                     const std::vector<std::uint8_t>& bytes) {
    EXPECT_EQ(reply.path, path.string());
    const std::string written = read_bytes(path);
    EXPECT_EQ(written, std::string(bytes.begin(), bytes.end()));
    const records::AuditProject& p = reply.workspace.project;
    ASSERT_EQ(p.history.size(), sent.history.size() + 1);
    const records::ProjectHistoryEvent& event = p.history.back();
    EXPECT_EQ(event.kind, records::ProjectHistoryKind::export_generated);
    EXPECT_EQ(event.actor, "lead");
    EXPECT_EQ(event.at, kNow);
    EXPECT_EQ(event.note, "Finalised working paper '" + path.filename().string() + "' generated with SHA-256 " +
                              platform::sha256_hex(written) + ".");
    EXPECT_EQ(event.row_number, std::nullopt);
    EXPECT_EQ(event.run_id, std::optional<std::string>(sent.finalised_snapshots.back().sample_run.run_id));
    EXPECT_EQ(reply.workspace, project::validated_project_response(p));
    EXPECT_TRUE(reply.workspace.validation_issues.empty());
}

TEST_F(ExportCommand, SavesASinglePaperWithItsPacketAndRecordsTheExport) {
    const fs::path path = dir_ / "audit-engagement.xlsx";
    const ExportReply reply = reply_of(export_to(path));
    expect_exported(reply, single_project(), path, single_paper());
    EXPECT_EQ(file_text(dir_ / "audit-engagement.json"), store::stored_form(platform::parse_json(kPacket).value()));
    EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"audit-engagement.json", "audit-engagement.xlsx"}));

    const auto requests = caller_.dialogs().requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, FileDialogRequest::Kind::save);
    EXPECT_EQ(requests[0].title, "Export Quarrow working paper");
    ASSERT_EQ(requests[0].filters.size(), 1u);
    EXPECT_EQ(requests[0].filters[0].name, "Excel working paper");
    EXPECT_EQ(requests[0].default_name,
              std::optional<std::string>(default_file_name("Audit engagement", "Quarrow working paper", "xlsx")));
}

TEST_F(ExportCommand, SavesAPairedPaper) {
    const std::vector<std::uint8_t> bytes = paper_of(paired_project());
    Call call;
    call.project = &paired_project();
    call.bytes = bytes_json(bytes);
    const fs::path path = dir_ / "paired.xlsx";
    expect_exported(reply_of(export_to(path, call)), paired_project(), path, bytes);
}

// A run finalised by an earlier build over a year it joined names its sources as sheet "GL", rows
// counted over the joined list. The frozen evidence is never rewritten: it opens, verifies and
// exports as it stands, while a new run over its import is refused.
TEST_F(ExportCommand, ARunFinalisedOverAYearAnEarlierBuildJoinedStillExports) {
    const records::AuditProject p = quarrow::testing::earlier_joined_year_finalised_project();
    const records::FinalisedSelectionSnapshot& frozen = p.finalised_snapshots.back();
    for (const records::ImportedRow& row : frozen.accepted_import->import_result.rows)
        ASSERT_EQ(row.identity.sheet_name, "GL");
    EXPECT_TRUE(project::validate_audit_project(p).empty());
    EXPECT_TRUE(project::validate_finalised_snapshots(frozen, 1).has_value());

    const std::vector<std::uint8_t> bytes = paper_of(p);
    Call call;
    call.project = &p;
    call.bytes = bytes_json(bytes);
    const fs::path path = dir_ / "joined-year.xlsx";
    expect_exported(reply_of(export_to(path, call)), p, path, bytes);

    records::AuditProject reopened = p;
    ASSERT_TRUE(project::reopen_project(reopened, "auditor", "Revise", kNow, 1).has_value());
    const auto previewed = project::preview_project_selection(reopened, "auditor", kNow);
    ASSERT_FALSE(previewed.has_value());
    EXPECT_EQ(previewed.error().code, "AUDIT_IMPORT_SOURCES_UNTRACEABLE");
}

// A run an earlier build finalised under an unusual-sign rule on a ledger read with credits
// positive took the printed sign, and so flagged the ten debits: its records say nothing of a
// reading. It verifies as it was drawn, is written again byte for byte, and exports as it stands;
// drawn now, the same rule flags the five credits instead.
TEST_F(ExportCommand, AnUnusualSignRunOfAnEarlierBuildVerifiesAndExportsAsItWasDrawn) {
    const records::AuditProject p = quarrow::testing::earlier_unusual_sign_project();
    const records::FinalisedSelectionSnapshot& frozen = p.finalised_snapshots.back();
    const auto flagged = [](const std::vector<records::SelectedUnit>& units) {
        std::size_t n = 0;
        for (const records::SelectedUnit& unit : units) {
            for (const records::SelectionReason& reason : unit.reasons) {
                const auto* rule = std::get_if<records::SelectionReason::RiskRule>(&reason);
                if (rule != nullptr && rule->matched.rule_id == "R-SIGN") ++n;
            }
        }
        return n;
    };
    EXPECT_EQ(flagged(frozen.sample_run.selected_units), 10u);
    EXPECT_EQ(frozen.sample_run.unusual_sign_reading, std::nullopt);
    EXPECT_EQ(frozen.selection_preview.unusual_sign_reading, std::nullopt);
    std::string stored;
    frozen.sample_run.write_json_compact(stored);
    EXPECT_EQ(stored.find("unusualSignReading"), std::string::npos);
    const auto read = records::SampleRun::read_json(stored);
    ASSERT_TRUE(read.has_value());
    std::string again;
    read->write_json_compact(again);
    EXPECT_EQ(again, stored);

    EXPECT_TRUE(project::validate_audit_project(p).empty());
    EXPECT_TRUE(project::validate_finalised_snapshots(frozen, 1).has_value());
    const std::vector<std::uint8_t> bytes = paper_of(p);
    Call call;
    call.project = &p;
    call.bytes = bytes_json(bytes);
    const fs::path path = dir_ / "unusual-sign.xlsx";
    expect_exported(reply_of(export_to(path, call)), p, path, bytes);

    const auto now = selection::preview_selection(*frozen.population, frozen.risk_config, frozen.sampling_plan, 1);
    ASSERT_TRUE(now.has_value()) << now.error().message();
    EXPECT_EQ(flagged(now->selected_units), 5u);
    EXPECT_EQ(now->unusual_sign_reading, records::UnusualSignReading::debit_positive);
}

TEST_F(ExportCommand, WithoutAPacketOnlyTheWorkbookIsWrittenAndTheEventStillRecorded) {
    for (const std::optional<std::string>& json_bytes :
         {std::optional<std::string>(), std::optional<std::string>("null")}) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        Call call;
        call.json_bytes = json_bytes;
        const fs::path path = dir_ / "paper.xlsx";
        expect_exported(reply_of(export_to(path, call)), single_project(), path, single_paper());
        EXPECT_EQ(names_in(dir_), (std::vector<std::string>{"paper.xlsx"}));
    }
}

TEST_F(ExportCommand, ACancelledDialogAnswersNullAndWritesNothing) {
    caller_.dialogs().cancel();
    const CommandAnswer answer = caller_.call(kExport, Call{}.arguments());
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.json, "null");
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(ExportCommand, AChoiceThatIsNoLocalFileIsRefused) {
    caller_.dialogs().choose_remote();
    EXPECT_EQ(error_of(caller_.call(kExport, Call{}.arguments())),
              CommandError::make("AUDIT_EXPORT_PATH_INVALID", "The selected export path is invalid."));
}

// --- Refused before the dialog opens ---

records::AuditProject reopened_project() {
    records::AuditProject p = single_project();
    if (auto done = project::reopen_project(p, "lead", "Another look", kNow); !done)
        throw std::runtime_error(done.error().message);
    return p;
}

struct EarlyCase {
    const char* name;
    std::function<void(Call&)> change;
    std::string code;
    std::string message;  // empty: not compared
};

class EarlyRefusal : public ExportCommand, public ::testing::WithParamInterface<EarlyCase> {};

TEST_P(EarlyRefusal, AnswersTheErrorWithoutADialog) {
    Call call;
    GetParam().change(call);
    caller_.dialogs().choose(dir_ / "paper.xlsx");
    const CommandError error = error_of(caller_.call(kExport, call.arguments()));
    EXPECT_EQ(error.code, GetParam().code) << error.message;
    if (!GetParam().message.empty()) {
        EXPECT_EQ(error.message, GetParam().message);
    }
    EXPECT_TRUE(caller_.dialogs().requests().empty());
    EXPECT_TRUE(names_in(dir_).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Export, EarlyRefusal,
    ::testing::Values(
        EarlyCase{"ReopenedProject",
                  [](Call& c) {
                      static const records::AuditProject reopened = reopened_project();
                      c.project = &reopened;
                  },
                  "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION",
                  "Revision 2 is reopened and not yet finalised. Finalise it before exporting its working paper."},
        EarlyCase{"BlankActor", [](Call& c) { c.actor = " \t"; }, "AUDIT_EXPORT_ACTOR_REQUIRED",
                  "A nonblank export actor is required."},
        EarlyCase{"EmptyBytes", [](Call& c) { c.bytes = "[]"; }, "AUDIT_EXPORT_XLSX_INVALID", ""},
        EarlyCase{"TamperedPaper",
                  [](Call& c) {
                      c.bytes = bytes_json(paper_of(single_project(), [](WorkingPaper& p) {
                          p.sheet("Selected Items").text(quarrow::testing::kFirstDataRow, 25, "n/a");
                      }));
                  },
                  "AUDIT_EXPORT_TESTING_COLUMNS_NOT_BLANK", ""},
        EarlyCase{"EmptyPacket", [](Call& c) { c.json_bytes = "[]"; }, "AUDIT_EXPORT_JSON_INVALID", ""},
        EarlyCase{"PacketOfAnotherSchema",
                  [](Call& c) { c.json_bytes = bytes_json(std::string(R"({"schema":"zelvik.auditSample.v2"})")); },
                  "AUDIT_EXPORT_JSON_SCHEMA_INVALID", "The sample JSON packet must use schema zelvik.auditSample.v1."},
        EarlyCase{"PacketWithoutSchema", [](Call& c) { c.json_bytes = bytes_json(std::string("[1]")); },
                  "AUDIT_EXPORT_JSON_SCHEMA_INVALID", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportCommand, AnUnreadablePacketNamesTheParsersText) {
    Call call;
    call.json_bytes = "[]";
    caller_.dialogs().choose(dir_ / "paper.xlsx");
    const CommandError error = error_of(caller_.call(kExport, call.arguments()));
    EXPECT_TRUE(error.message.starts_with("The sample JSON packet could not be read: ")) << error.message;
    EXPECT_GT(error.message.size(), std::string("The sample JSON packet could not be read: ").size());
}

// --- Refused at the chosen place, before anything is written ---

struct PlaceCase {
    const char* name;
    const char* file_name;
    std::function<void(const fs::path& dir)> prepare;
    std::string code;
    std::string message;
};

class PlaceRefusal : public ExportCommand, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(PlaceRefusal, LeavesTheFolderAsItWas) {
    GetParam().prepare(dir_);
    std::map<std::string, std::string> before;
    for (const auto& name : names_in(dir_)) {
        if (fs::is_regular_file(fs::symlink_status(dir_ / name))) before[name] = read_bytes(dir_ / name);
    }
    const std::vector<std::string> names = names_in(dir_);
    const CommandError error = error_of(export_to(dir_ / GetParam().file_name));
    EXPECT_EQ(error.code, GetParam().code) << error.message;
    EXPECT_EQ(error.message, GetParam().message);
    EXPECT_EQ(names_in(dir_), names);
    for (const auto& [name, bytes] : before) EXPECT_EQ(read_bytes(dir_ / name), bytes) << name;
}

void put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

INSTANTIATE_TEST_SUITE_P(
    Export, PlaceRefusal,
    ::testing::Values(
        PlaceCase{"WorkbookExists", "paper.xlsx", [](const fs::path& d) { put(d / "paper.xlsx", "earlier"); },
                  "AUDIT_EXPORT_DESTINATION_EXISTS",
                  "Quarrow exports create new files only; choose a destination that does not already exist."},
        PlaceCase{"PacketNameTakenByAnEngagement", "audit-engagement.xlsx",
                  [](const fs::path& d) { put(d / "audit-engagement.json", "{\"engagementId\":\"e-1\"}"); },
                  "AUDIT_EXPORT_DESTINATION_EXISTS",
                  "Quarrow exports create new files only; 'audit-engagement.json' already exists beside the chosen "
                  "workbook. Choose another name."},
        PlaceCase{"PacketNameIsAFolder", "paper.xlsx",
                  [](const fs::path& d) { fs::create_directory(d / "paper.json"); }, "AUDIT_EXPORT_NOT_REGULAR_FILE",
                  "The selected export destination is not a regular file."},
        PlaceCase{"PacketNameIsALink", "paper.xlsx",
                  [](const fs::path& d) { fs::create_symlink(d / "elsewhere.json", d / "paper.json"); },
                  "AUDIT_EXPORT_SYMLINK_REJECTED", "The export cannot replace a symbolic link."},
        PlaceCase{"BackslashInTheName", "a\\b.xlsx", [](const fs::path&) {}, "AUDIT_EXPORT_FILENAME_INVALID",
                  "Export history records a filename only, never a confidential absolute path."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExportCommand, ABackslashNameIsRefusedWithTheHistorysFinding) {
    const CommandError error = error_of(export_to(dir_ / "a\\b.xlsx"));
    ASSERT_EQ(error.issues.size(), 1u);
    EXPECT_EQ(error.issues[0].field, std::optional<std::string>("history"));
}

// --- A write that fails takes back what this call made ---

TEST_F(ExportCommand, APacketWriteFailureRemovesTheWorkbookAndARetrySucceeds) {
    store::detail::set_fault_injector([](store::detail::FileStep step, const std::string& path) {
        return step == store::detail::FileStep::create_new && path.ends_with(".json") ? EIO : 0;
    });
    const fs::path path = dir_ / "paper.xlsx";
    const CommandError error = error_of(export_to(path));
    EXPECT_EQ(error.code, "AUDIT_EXPORT_JSON_WRITE_FAILED");
    EXPECT_TRUE(error.message.starts_with("The JSON packet beside the workbook could not be written: "))
        << error.message;
    EXPECT_TRUE(names_in(dir_).empty());

    store::detail::set_fault_injector(nullptr);
    expect_exported(reply_of(export_to(path)), single_project(), path, single_paper());
}

TEST_F(ExportCommand, AWorkbookWhoseFolderCannotBeFlushedIsRemoved) {
    store::detail::set_fault_injector([](store::detail::FileStep step, const std::string&) {
        return step == store::detail::FileStep::sync_folder ? EIO : 0;
    });
    const CommandError error = error_of(export_to(dir_ / "paper.xlsx"));
    EXPECT_EQ(error.code, "AUDIT_EXPORT_WRITE_FAILED");
    EXPECT_TRUE(error.message.starts_with("Cannot write the Quarrow export safely: ")) << error.message;
    EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(ExportCommand, AHalfWrittenWorkbookIsRemoved) {
    store::detail::set_fault_injector([](store::detail::FileStep step, const std::string& path) {
        return step == store::detail::FileStep::write_in_place && path.ends_with(".xlsx") ? ENOSPC : 0;
    });
    const CommandError error = error_of(export_to(dir_ / "paper.xlsx"));
    EXPECT_EQ(error.code, "AUDIT_EXPORT_WRITE_FAILED");
    EXPECT_TRUE(names_in(dir_).empty());
}

// Called alone, the step after the dialog runs every check itself.
TEST(ExportToPath, RunsTheChecksBeforeTheDestination) {
    DiskDocumentStore documents;
    const std::string dir = quarrow::testing::temp_path("to-path");
    fs::create_directories(dir);
    const auto refused = export_selection_workbook_to_path(documents, reopened_project(), single_paper(), "lead",
                                                           dir + "/paper.xlsx", kNow, std::nullopt);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().code, "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION");
    EXPECT_FALSE(fs::exists(dir + "/paper.xlsx"));
}

TEST(ExportHistory, RefusesWhatTheHistoryCannotRecord) {
    struct Case {
        const char* name;
        std::string actor, file_name, digest;
        std::string code;
    };
    const std::string digest(64, 'a');
    const Case cases[] = {
        {"BlankActor", " ", "paper.xlsx", digest, "AUDIT_REQUIRED_VALUE_MISSING"},
        {"BlankName", "lead", " ", digest, "AUDIT_REQUIRED_VALUE_MISSING"},
        {"SlashInName", "lead", "x/paper.xlsx", digest, "AUDIT_EXPORT_FILENAME_INVALID"},
        {"UpperCaseDigest", "lead", "paper.xlsx", std::string(64, 'A'), "AUDIT_EXPORT_FINGERPRINT_INVALID"},
        {"ShortDigest", "lead", "paper.xlsx", std::string(63, 'a'), "AUDIT_EXPORT_FINGERPRINT_INVALID"},
        {"Sound", "lead", "paper.xlsx", digest, ""},
    };
    for (const Case& c : cases) {
        records::AuditProject p = single_project();
        const auto done = append_export_history(p, c.actor, c.file_name, c.digest, kNow);
        EXPECT_EQ(done ? std::string() : done.error().code, c.code) << c.name;
        EXPECT_EQ(p.history.size(), single_project().history.size() + (c.code.empty() ? 1 : 0)) << c.name;
    }
    // A reopened run is named as such (its evidence is on show); a run never finalised is told to finalise.
    records::AuditProject reopened = reopened_project();
    const auto refused = append_export_history(reopened, "lead", "paper.xlsx", digest, kNow);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().field, std::optional<std::string>("status"));
    EXPECT_EQ(refused.error().message, "Revision " + std::to_string(reopened.revision) +
                                           " is reopened and not yet finalised. Finalise it before exporting its "
                                           "working paper.");
    records::AuditProject never_finalised = single_project();
    never_finalised.status = records::ProjectStatus::in_progress;
    never_finalised.finalised_snapshots.clear();
    const auto unfinalised = append_export_history(never_finalised, "lead", "paper.xlsx", digest, kNow);
    ASSERT_FALSE(unfinalised.has_value());
    EXPECT_EQ(unfinalised.error().message, "Finalise a selection before exporting its working paper.");
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using quarrow::testing::CommandAnswer;
using quarrow::testing::CommandCaller;
using quarrow::testing::error_code_of;
using quarrow::testing::json_text;
using store::testing::read_bytes;
using store::testing::ScratchFolder;
using store::testing::write_bytes;

// ---- The sample in the client's folder, and the GL template -----------------------------------

// Bytes as the page sends them: an array of numbers.
std::string byte_array(std::string_view bytes) {
    std::string out = "[";
    for (const char c : bytes) {
        if (out.size() > 1) out += ',';
        out += std::to_string(static_cast<unsigned char>(c));
    }
    return out + "]";
}

// A sample packet whose first side's workbook is `workbook` (JSON text).
std::string packet_with(std::string_view workbook, std::string_view schema = "zelvik.auditSample.v1") {
    return R"({"sides":[{"side":"Debits","workbook":)" + std::string(workbook) +
           R"(},{"side":"Credits","workbook":{}}],"schema":")" + std::string(schema) + R"(","z":[1.50,"é"]})";
}

const std::string kWorkbook = R"({"project":{"entityName":" Acme Ltd ","financialYearEnd":" 2025-02-28 "}})";
const std::string kXlsx = "PK\x03\x04 the sample workbook";
// Where Acme Ltd's year to 2025-02-28 lives under HOME.
const std::string kClientFolder = "Documents/Zelvik/engagements/Acme-Ltd-2025-02-28";

std::string sample_arguments(std::string_view packet, std::string_view destination = "revenue",
                             std::string_view xlsx = kXlsx) {
    return R"({"jsonBytes":)" + byte_array(packet) + R"(,"destination":)" + json_text(destination) +
           R"(,"xlsxBytes":)" + byte_array(xlsx) + "}";
}

// The packet as it must be on disk: the stored form of its parsed value.
std::string stored_packet(std::string_view packet) { return store::stored_form(platform::parse_json(packet).value()); }

std::string message_of(const CommandAnswer& answer) {
    auto value = platform::parse_json(answer.json);
    if (!value || value->find("message") == nullptr) return "<no message>";
    return value->find("message")->as_string();
}

class SavesTest : public ::testing::Test {
protected:
    CommandCaller& caller(VariableMap extra = {}, bool with_home = true) {
        if (with_home) extra.emplace("HOME", home_.path());
        caller_.emplace(std::move(extra));
        return *caller_;
    }
    std::string at(std::string_view relative) const { return home_ / relative; }
    void put(std::string_view relative, const std::string& bytes) {
        fs::create_directories(fs::path(at(relative)).parent_path());
        write_bytes(at(relative), bytes);
    }
    // Every entry under HOME by its path from HOME: a file's bytes, "<folder>" or "<link>".
    std::map<std::string, std::string> entries() const {
        std::map<std::string, std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(home_.path())) {
            const std::string name = fs::relative(entry.path(), home_.path()).string();
            if (entry.is_symlink()) {
                out[name] = "<link>";
            } else if (entry.is_directory()) {
                out[name] = "<folder>";
            } else {
                out[name] = read_bytes(entry.path().string()).value_or("?");
            }
        }
        return out;
    }

    ScratchFolder home_;
    std::optional<CommandCaller> caller_;
};

TEST_F(SavesTest, SampleGoesIntoTheClientFolderAndASecondSaveReplacesBoth) {
    CommandAnswer first =
        caller().call("save_audit_sample_to_zelvik_folder", sample_arguments(packet_with(kWorkbook), "  revenue \t"));
    ASSERT_TRUE(first.ok) << first.json;
    const std::string json_path = at(kClientFolder + "/audit-sample.v1.json");
    EXPECT_EQ(first.json, R"({"path":)" + json_text(json_path) +
                              R"(,"section":null,"run":null,"replaced":null,"notConfirmedOnDisk":null})");
    EXPECT_EQ(entries(), (std::map<std::string, std::string>{
                             {"Documents", "<folder>"},
                             {"Documents/Zelvik", "<folder>"},
                             {"Documents/Zelvik/engagements", "<folder>"},
                             {kClientFolder, "<folder>"},
                             {kClientFolder + "/audit-sample.v1.json", stored_packet(packet_with(kWorkbook))},
                             {kClientFolder + "/audit-sample.v1.xlsx", kXlsx},
                         }));
    // Not the bytes received: the stored form, its keys sorted.
    EXPECT_NE(read_bytes(json_path)->find("\"schema\": \"zelvik.auditSample.v1\",\n  \"sides\""), std::string::npos);

    const std::string other = packet_with(R"({"project":{"entityName":"Acme Ltd","financialYearEnd":"2025-02-28"},)"
                                          R"("x":2})");
    CommandAnswer second =
        caller_->call("save_audit_sample_to_zelvik_folder", sample_arguments(other, "revenue", "PK"));
    ASSERT_TRUE(second.ok) << second.json;
    EXPECT_EQ(read_bytes(json_path), stored_packet(other));
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.xlsx")), "PK");
    // Neither packet names its run, so the first proves nothing of being the same: it is kept.
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.kept.json")), stored_packet(packet_with(kWorkbook)));
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.kept.xlsx")), kXlsx);
    EXPECT_EQ(entries().size(), 8u);
}

// ---- Another section's or run's sample in the folder ----------------------------------------------

// A packet of Acme Ltd's year as the page builds it, as far as the folder's rules read it: both
// sides of one run of a section, with their evidence's fingerprints.
struct RunPacket {
    std::string section = "Revenue";
    std::string project_id = "revenue";
    std::string run = "REV-1";
    std::string fingerprint = "a1";  // stands for both of a side's fingerprints
    std::string exported_at = "2025-03-05T12:00:00.000Z";

    std::string side(std::string_view name) const {
        return R"({"side":")" + std::string(name) +
               R"(","workbook":{"project":{"entityName":"Acme Ltd",)"
               R"("financialYearEnd":"2025-02-28","projectId":)" +
               json_text(project_id) + R"(,"accountOrCycle":)" + json_text(section) + R"(},"selectionMemo":{"runId":)" +
               json_text(run + " \u2014 " + std::string(name)) + R"(,"finalisedSnapshotFingerprint":)" +
               json_text(fingerprint + "s" + std::string(name)) + R"(,"sampleRunRecordFingerprint":)" +
               json_text(fingerprint + "r" + std::string(name)) + "}}}";
    }
    std::string text() const {
        return R"({"schema":"zelvik.auditSample.v1","exportedAt":)" + json_text(exported_at) + R"(,"pairId":)" +
               json_text(run) + R"(,"skippedSides":[],"sides":[)" + side("Debits") + "," + side("Credits") + "]}";
    }
};

const RunPacket kRevenue;
const RunPacket kCostOfSales{"Cost of sales", "cost-of-sales", "COS-1", "c7"};

TEST_F(SavesTest, AnotherSectionsSampleIsKeptWholeAndNamedInTheReply) {
    CommandCaller& call = caller();
    ASSERT_TRUE(call.call("save_audit_sample_to_zelvik_folder",
                          sample_arguments(kRevenue.text(), "revenue", "PK revenue workbook"))
                    .ok);
    const std::string packet = at(kClientFolder + "/audit-sample.v1.json");
    const std::string workbook = at(kClientFolder + "/audit-sample.v1.xlsx");
    const auto revenue_packet = read_bytes(packet);
    const auto revenue_workbook = read_bytes(workbook);

    const CommandAnswer answer = call.call("save_audit_sample_to_zelvik_folder",
                                           sample_arguments(kCostOfSales.text(), "revenue", "PK cost workbook"));
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string kept = at(kClientFolder + "/audit-sample.v1.kept.json");
    const std::string kept_workbook = at(kClientFolder + "/audit-sample.v1.kept.xlsx");
    EXPECT_EQ(answer.json, R"({"path":)" + json_text(packet) +
                               R"(,"section":"Cost of sales","run":"COS-1","replaced":{"section":"Revenue",)"
                               R"("run":"REV-1","keptPath":)" +
                               json_text(kept) + R"(,"keptWorkbookPath":)" + json_text(kept_workbook) +
                               R"(,"workbookRun":null},"notConfirmedOnDisk":null})");
    EXPECT_EQ(read_bytes(kept), revenue_packet);
    EXPECT_EQ(read_bytes(kept_workbook), revenue_workbook);
    EXPECT_EQ(read_bytes(packet), stored_packet(kCostOfSales.text()));
    EXPECT_EQ(read_bytes(workbook), "PK cost workbook");

    // Revenue sent back: the Cost of sales pair goes under the next free number, the first kept
    // pair stays as it was.
    const CommandAnswer back =
        call.call("save_audit_sample_to_zelvik_folder", sample_arguments(kRevenue.text(), "revenue", "PK again"));
    ASSERT_TRUE(back.ok) << back.json;
    EXPECT_NE(back.json.find(R"("replaced":{"section":"Cost of sales","run":"COS-1","keptPath":)" +
                             json_text(at(kClientFolder + "/audit-sample.v1.kept.1.json"))),
              std::string::npos)
        << back.json;
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.kept.1.xlsx")), "PK cost workbook");
    EXPECT_EQ(read_bytes(kept), revenue_packet);
    EXPECT_EQ(read_bytes(kept_workbook), revenue_workbook);
}

struct HeldCase {
    std::string name;
    std::optional<std::string> held_packet;  // as it lies in the folder
    std::optional<std::string> held_workbook;
    std::string sent;
    // The reply's "replaced" member; kept files are compared with what was held.
    std::string replaced;
    std::vector<std::string> taken = {};  // names under the client folder made folders first
};

void PrintTo(const HeldCase& c, std::ostream* os) { *os << c.name; }

class HeldSamples : public SavesTest, public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldSamples, AreKeptUnlessTheSameBytesAreSentAgain) {
    const HeldCase& c = GetParam();
    if (c.held_packet) put(kClientFolder + "/audit-sample.v1.json", *c.held_packet);
    if (c.held_workbook) put(kClientFolder + "/audit-sample.v1.xlsx", *c.held_workbook);
    for (const std::string& name : c.taken) fs::create_directories(at(kClientFolder + "/" + name));
    const CommandAnswer answer =
        caller().call("save_audit_sample_to_zelvik_folder", sample_arguments(c.sent, "revenue", "PK new"));
    ASSERT_TRUE(answer.ok) << answer.json;
    std::string replaced = c.replaced;
    for (const std::string name : {"audit-sample.v1.kept.json", "audit-sample.v1.kept.xlsx",
                                   "audit-sample.v1.kept.1.json", "audit-sample.v1.kept.1.xlsx"}) {
        const std::string placeholder = "<" + name + ">";
        if (const auto at_placeholder = replaced.find(placeholder); at_placeholder != std::string::npos)
            replaced.replace(at_placeholder, placeholder.size(), json_text(at(kClientFolder + "/" + name)));
    }
    // The reply's last member, as the page receives it.
    const std::string key = R"("replaced":)";
    const std::size_t at_replaced = answer.json.rfind(key);
    ASSERT_NE(at_replaced, std::string::npos) << answer.json;
    EXPECT_EQ(answer.json.substr(at_replaced + key.size()), replaced + R"(,"notConfirmedOnDisk":null})");

    // Whatever was held is either in a kept file, byte for byte, or was the very bytes sent.
    std::map<std::string, std::string> kept;
    for (const auto& [name, bytes] : entries()) {
        if (name.find(".kept") != std::string::npos && bytes != "<folder>") kept[fs::path(name).filename()] = bytes;
    }
    std::map<std::string, std::string> expected;
    const std::string number = c.taken.empty() ? "" : ".1";
    if (c.replaced != "null" && c.held_packet) expected["audit-sample.v1.kept" + number + ".json"] = *c.held_packet;
    if (c.replaced != "null" && c.held_workbook) expected["audit-sample.v1.kept" + number + ".xlsx"] = *c.held_workbook;
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.xlsx")), "PK new");
}

RunPacket with(std::function<void(RunPacket&)> change) {
    RunPacket packet;
    change(packet);
    return packet;
}

const std::string kRevenueReplaced = R"({"section":"Revenue","run":"REV-1","keptPath":<audit-sample.v1.kept.json>,)"
                                     R"("keptWorkbookPath":<audit-sample.v1.kept.xlsx>,"workbookRun":null})";

INSTANTIATE_TEST_SUITE_P(
    Saves, HeldSamples,
    ::testing::Values(
        HeldCase{"NothingHeld", std::nullopt, std::nullopt, kRevenue.text(), "null"},
        // Sent again as it stands in the folder: nothing to keep.
        HeldCase{"TheSameBytesAgain", stored_packet(kRevenue.text()), "PK new", kRevenue.text(), "null"},
        HeldCase{"TheSamePacketWhereNoWorkbookIs", stored_packet(kRevenue.text()), std::nullopt, kRevenue.text(),
                 "null"},
        // The same run, but the workbook in the folder carries the auditor's notes: kept.
        HeldCase{"TheSameRunOverAnAnnotatedWorkbook", stored_packet(kRevenue.text()), "PK new, with notes",
                 kRevenue.text(), kRevenueReplaced},
        // Exported again a minute later: the same run, its packet stamped anew, is no longer the
        // bytes in the folder.
        HeldCase{"TheSameRunStampedAnew", stored_packet(kRevenue.text()), "PK old",
                 with([](RunPacket& p) { p.exported_at = "2025-03-05T12:01:00.000Z"; }).text(), kRevenueReplaced},
        HeldCase{"AnotherRevisionOfTheSection", stored_packet(kRevenue.text()), "PK old", with([](RunPacket& p) {
                                                                                              p.run = "REV-2";
                                                                                              p.fingerprint = "b2";
                                                                                          }).text(),
                 kRevenueReplaced},
        HeldCase{"TheSameRunIdsWithOtherEvidence", stored_packet(kRevenue.text()), "PK old",
                 with([](RunPacket& p) { p.fingerprint = "b2"; }).text(), kRevenueReplaced},
        HeldCase{"AnotherSectionUnderTheSameRunIds", stored_packet(kRevenue.text()), "PK old", with([](RunPacket& p) {
                                                                                                   p.project_id =
                                                                                                       "other";
                                                                                                   p.section = "Other";
                                                                                               }).text(),
                 kRevenueReplaced},
        HeldCase{"OneSideOfTheSameRun", stored_packet(kRevenue.text()), "PK old",
                 R"({"schema":"zelvik.auditSample.v1","pairId":"REV-1","sides":[)" + kRevenue.side("Debits") + "]}",
                 kRevenueReplaced},
        // Without its fingerprints a packet proves no run, even when it is the one being sent.
        HeldCase{"APacketThatNamesNoEvidence", packet_with(kWorkbook), "PK old", packet_with(kWorkbook),
                 R"({"section":null,"run":null,"keptPath":<audit-sample.v1.kept.json>,)"
                 R"("keptWorkbookPath":<audit-sample.v1.kept.xlsx>,"workbookRun":null})"},
        HeldCase{"AnUnreadablePacket", "not json", "PK old", kRevenue.text(),
                 R"({"section":null,"run":null,"keptPath":<audit-sample.v1.kept.json>,)"
                 R"("keptWorkbookPath":<audit-sample.v1.kept.xlsx>,"workbookRun":null})"},
        HeldCase{
            "AWorkbookAlone", std::nullopt, "PK old", kRevenue.text(),
            R"({"section":null,"run":null,"keptPath":null,"keptWorkbookPath":<audit-sample.v1.kept.xlsx>,"workbookRun":null})"},
        HeldCase{
            "APacketAlone", stored_packet(kRevenue.text()), std::nullopt, kCostOfSales.text(),
            R"({"section":"Revenue","run":"REV-1","keptPath":<audit-sample.v1.kept.json>,"keptWorkbookPath":null,"workbookRun":null})"},
        // The pair stays numbered together when one of its kept names is taken.
        HeldCase{"AKeptNameTaken",
                 stored_packet(kRevenue.text()),
                 "PK old",
                 kCostOfSales.text(),
                 R"({"section":"Revenue","run":"REV-1","keptPath":<audit-sample.v1.kept.1.json>,)"
                 R"("keptWorkbookPath":<audit-sample.v1.kept.1.xlsx>,"workbookRun":null})",
                 {"audit-sample.v1.kept.xlsx"}}),
    [](const auto& info) { return info.param.name; });

TEST_F(SavesTest, AHeldSampleThatCannotBeReadIsNotReplaced) {
    fs::create_directories(at(kClientFolder));
    fs::create_symlink(at("elsewhere/missing.json"), at(kClientFolder + "/audit-sample.v1.json"));
    put(kClientFolder + "/audit-sample.v1.xlsx", "PK old");
    const auto before = entries();
    const CommandAnswer answer =
        caller().call("save_audit_sample_to_zelvik_folder", sample_arguments(kRevenue.text(), "revenue", "PK new"));
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(error_code_of(answer), "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED");
    EXPECT_TRUE(message_of(answer).starts_with(
        "The sample already in the client's folder could not be kept, so nothing was replaced: "))
        << message_of(answer);
    EXPECT_EQ(entries(), before);
}

// ---- The pair's temporary files --------------------------------------------------------------------

struct PlantedLink {
    std::string name;
    std::string_view temp;
    bool earlier_pair;
};

void PrintTo(const PlantedLink& c, std::ostream* os) { *os << c.name; }

class PlantedTemporaries : public SavesTest, public ::testing::WithParamInterface<PlantedLink> {};

// A second name of someone's file at a temporary's name is never written through: the name is
// dropped and the temporary made anew.
TEST_P(PlantedTemporaries, AreNotWrittenThrough) {
    const PlantedLink& c = GetParam();
    put("elsewhere/notes.txt", "the user's own notes");
    fs::create_directories(at(kClientFolder));
    if (c.earlier_pair) {
        put(kClientFolder + "/audit-sample.v1.json", stored_packet(kRevenue.text()));
        put(kClientFolder + "/audit-sample.v1.xlsx", "PK old");
    }
    fs::create_hard_link(at("elsewhere/notes.txt"), at(kClientFolder + "/" + std::string(c.temp)));
    const CommandAnswer answer =
        caller().call("save_audit_sample_to_zelvik_folder", sample_arguments(kRevenue.text(), "revenue", "PK new"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(read_bytes(at("elsewhere/notes.txt")), "the user's own notes");
    EXPECT_EQ(fs::hard_link_count(at("elsewhere/notes.txt")), 1u);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.json")), stored_packet(kRevenue.text()));
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.xlsx")), "PK new");
    EXPECT_FALSE(fs::exists(fs::symlink_status(at(kClientFolder + "/" + std::string(c.temp)))));
}

INSTANTIATE_TEST_SUITE_P(Saves, PlantedTemporaries,
                         ::testing::Values(PlantedLink{"PacketsOnAFirstSave", SAMPLE_PACKET_TEMP_NAME, false},
                                           PlantedLink{"WorkbooksOnAFirstSave", SAMPLE_WORKBOOK_TEMP_NAME, false},
                                           PlantedLink{"PacketsOverAPair", SAMPLE_PACKET_TEMP_NAME, true},
                                           PlantedLink{"WorkbooksOverAPair", SAMPLE_WORKBOOK_TEMP_NAME, true}),
                         [](const auto& info) { return info.param.name; });

struct IdentityCase {
    std::string name;
    std::string workbook;
    std::string folder;  // from HOME/Documents/Zelvik/engagements
};

void PrintTo(const IdentityCase& c, std::ostream* os) { *os << c.name; }

class SampleIdentities : public SavesTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(SampleIdentities, NameTheFolderDirectlyUnderEngagements) {
    const IdentityCase& c = GetParam();
    const CommandAnswer answer =
        caller().call("save_audit_sample_to_zelvik_folder", sample_arguments(packet_with(c.workbook)));
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string folder = "Documents/Zelvik/engagements/" + c.folder;
    EXPECT_EQ(read_bytes(at(folder + "/audit-sample.v1.xlsx")), kXlsx);
    EXPECT_EQ(entries().size(), 6u);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SampleIdentities,
    ::testing::Values(
        IdentityCase{"ProjectNamesBoth", kWorkbook, "Acme-Ltd-2025-02-28"},
        IdentityCase{"WorkbookNameWhenTheProjectsIsNotText",
                     R"({"entityName":"Beta: Co","project":{"entityName":7,"financialYearEnd":"2024-06-30"}})",
                     "Beta-Co-2024-06-30"},
        IdentityCase{"WorkbookYearEndWithoutAProject", R"({"entityName":"Gamma","financialYearEnd":"2023-12-31"})",
                     "Gamma-2023-12-31"},
        // The slashes go, the dots stay inside one name: nothing is made outside.
        IdentityCase{"ClientThatClimbs", R"({"project":{"entityName":"../../etc","financialYearEnd":"2025-02-28"}})",
                     "....etc-2025-02-28"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SavesTest, SampleFolderFollowsThePapersRoot) {
    ScratchFolder papers;
    const CommandAnswer answer =
        caller({{"ZELVIK_PAPERS_ROOT", " " + papers.path() + " "}})
            .call("save_audit_sample_to_zelvik_folder", sample_arguments(packet_with(kWorkbook)));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(read_bytes(papers / "engagements/Acme-Ltd-2025-02-28/audit-sample.v1.xlsx"), kXlsx);
    EXPECT_TRUE(entries().empty());
}

struct RefusalCase {
    std::string name;
    std::string arguments;
    std::string code;
    std::string message;  // a prefix for the reader's errors
    bool with_home = true;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class SampleRefusals : public SavesTest, public ::testing::WithParamInterface<RefusalCase> {};

// Every refusal comes before the folder is made.
TEST_P(SampleRefusals, AnswerTheCodeAndWriteNothing) {
    const RefusalCase& c = GetParam();
    const CommandAnswer answer = caller({}, c.with_home).call("save_audit_sample_to_zelvik_folder", c.arguments);
    ASSERT_FALSE(answer.ok) << answer.json;
    EXPECT_EQ(error_code_of(answer), c.code);
    EXPECT_TRUE(message_of(answer).starts_with(c.message)) << message_of(answer);
    EXPECT_TRUE(entries().empty());
}

const std::string kIdentityMissing = "This sample has no client and year end, so it cannot go into a Zelvik folder.";
const std::string kNotADate = "This sample's year end is not written YYYY-MM-DD, so it cannot go into a Zelvik folder.";

std::string with_year_end(std::string_view year_end) {
    return packet_with(R"({"project":{"entityName":"Acme","financialYearEnd":)" + json_text(year_end) + "}}");
}

INSTANTIATE_TEST_SUITE_P(
    Saves, SampleRefusals,
    ::testing::Values(
        RefusalCase{"NoDocumentsFolder", sample_arguments(packet_with(kWorkbook)), "AUDIT_ZELVIK_FOLDER_UNAVAILABLE",
                    "The Zelvik folder could not be found.", false},
        RefusalCase{"BlankDestination", sample_arguments(packet_with(kWorkbook), " "),
                    "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED", "Choose which working paper this sample is for."},
        RefusalCase{"DestinationInCapitals", sample_arguments(packet_with(kWorkbook), " Revenue"),
                    "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED",
                    "That sample cannot go to  Revenue yet. Choose the Revenue working paper."},
        RefusalCase{"PacketNotJson", sample_arguments("{\"sides\":"), "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED",
                    "The sample JSON packet could not be read: "},
        RefusalCase{"EmptyPacket", sample_arguments(""), "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED",
                    "The sample JSON packet could not be read: "},
        RefusalCase{"OtherSchema", sample_arguments(packet_with(kWorkbook, "zelvik.auditSample.v2")),
                    "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED",
                    "The sample JSON packet must use schema zelvik.auditSample.v1."},
        RefusalCase{"NoSides", sample_arguments(R"({"schema":"zelvik.auditSample.v1"})"),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kIdentityMissing},
        RefusalCase{"NoSideAtAll", sample_arguments(R"({"schema":"zelvik.auditSample.v1","sides":[]})"),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kIdentityMissing},
        RefusalCase{"FirstSideWithoutWorkbook",
                    sample_arguments(R"({"schema":"zelvik.auditSample.v1","sides":[{"side":"Debits"}]})"),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kIdentityMissing},
        RefusalCase{"EmptyProjectNameWithAYearEnd",
                    sample_arguments(packet_with(
                        R"({"entityName":"Acme","project":{"entityName":"","financialYearEnd":"2025-02-28"}})")),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kIdentityMissing},
        RefusalCase{"ProjectWithoutYearEnd",
                    sample_arguments(packet_with(R"({"financialYearEnd":"2025-02-28","project":{"entityName":"A"}})")),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kIdentityMissing},
        RefusalCase{"BlankYearEnd", sample_arguments(with_year_end(" \u00a0")), "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING",
                    kIdentityMissing},
        RefusalCase{"YearEndWithSlashes", sample_arguments(with_year_end("2025/02/28")),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kNotADate},
        RefusalCase{"YearEndThatClimbs", sample_arguments(with_year_end("../../x")),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kNotADate},
        RefusalCase{"YearEndNoCalendarHas", sample_arguments(with_year_end("2025-02-30")),
                    "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kNotADate},
        RefusalCase{
            "ClientWithANul",
            sample_arguments(packet_with(R"({"project":{"entityName":"A\u0000B","financialYearEnd":"2025-02-28"}})")),
            "AUDIT_ZELVIK_SAMPLE_IDENTITY_MISSING", kIdentityMissing},
        RefusalCase{"EmptyWorkbook", sample_arguments(packet_with(kWorkbook), "revenue", ""),
                    "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED", "The sample Excel workbook is empty."},
        RefusalCase{"WorkbookNotAZip", sample_arguments(packet_with(kWorkbook), "revenue", "pk\x03\x04"),
                    "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED", "The sample Excel workbook is not a workbook."}),
    [](const auto& info) { return info.param.name; });

TEST_F(SavesTest, SampleFailingOnAFolderKeepsTheEarlierPacketAndLeavesNoTemporary) {
    put(kClientFolder + "/audit-sample.v1.json", "earlier packet");
    fs::create_directories(at(kClientFolder + "/audit-sample.v1.xlsx"));
    const auto before = entries();
    const CommandAnswer answer =
        caller().call("save_audit_sample_to_zelvik_folder", sample_arguments(packet_with(kWorkbook)));
    ASSERT_FALSE(answer.ok);
    EXPECT_EQ(error_code_of(answer), "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED");
    EXPECT_EQ(message_of(answer), "'audit-sample.v1.xlsx' is not a regular file.");
    EXPECT_EQ(entries(), before);
}

TEST_F(SavesTest, SampleWriteFailedThroughTheSeamKeepsTheEarlierPair) {
    put(kClientFolder + "/audit-sample.v1.json", "earlier packet");
    put(kClientFolder + "/audit-sample.v1.xlsx", "earlier workbook");
    const auto before = entries();
    CommandCaller& call = caller();
    for (const int occurrence : {1, 2}) {
        store::testing::InjectedFault fault(store::detail::FileStep::write_temp, EIO, occurrence);
        const CommandAnswer answer =
            call.call("save_audit_sample_to_zelvik_folder", sample_arguments(packet_with(kWorkbook)));
        ASSERT_FALSE(answer.ok);
        EXPECT_EQ(error_code_of(answer),
                  occurrence == 1 ? "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED" : "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED");
        EXPECT_EQ(message_of(answer), "Cannot write temp file: Input/output error");
        EXPECT_EQ(entries(), before) << occurrence;
    }
}

// ---- Each point at which a send can fail ---------------------------------------------------------

enum class Left { as_it_was, replaced_unconfirmed, mixed_but_kept };

struct SendFault {
    std::string name;
    store::detail::FileStep step;
    int occurrence;  // of the step, from 1
    bool and_after;  // every later occurrence fails too
    Left left;
    std::string code;     // of the failure; none when the pair landed
    std::string message;  // "<kept>" and "<kept workbook>" stand for the kept copies' paths
    std::string on = "";  // only the step on a path of this ending counts, when given
};

void PrintTo(const SendFault& c, std::ostream* os) { *os << c.name; }

class SendFaults : public SavesTest, public ::testing::WithParamInterface<SendFault> {};

const std::string kKeptFailure =
    "The sample already in the client's folder could not be kept, so nothing was replaced: ";

// Before the first rename the folder stays as it was; between the renames the earlier pair is put
// back (or, when that fails too, left whole at its kept names, which the answer gives); after both
// the send is done, and a failed folder flush is answered as not confirmed on disk.
TEST_P(SendFaults, LeaveTheFolderAsItWasOrTheEarlierPairKept) {
    const SendFault& c = GetParam();
    const std::string revenue_packet = stored_packet(kRevenue.text());
    put(kClientFolder + "/audit-sample.v1.json", revenue_packet);
    put(kClientFolder + "/audit-sample.v1.xlsx", "PK revenue");
    const auto before = entries();
    CommandCaller& call = caller();
    store::detail::set_fault_injector([&c, seen = 0](store::detail::FileStep at, const std::string& path) mutable {
        if (at != c.step || !path.ends_with(c.on)) return 0;
        ++seen;
        return seen == c.occurrence || (c.and_after && seen > c.occurrence) ? EIO : 0;
    });
    const CommandAnswer answer =
        call.call("save_audit_sample_to_zelvik_folder", sample_arguments(kCostOfSales.text(), "revenue", "PK cost"));
    store::detail::set_fault_injector({});

    const std::string kept = at(kClientFolder + "/audit-sample.v1.kept.json");
    const std::string kept_workbook = at(kClientFolder + "/audit-sample.v1.kept.xlsx");
    std::string message = c.message;
    for (const auto& [placeholder, path] : {std::pair<std::string, std::string>{"<kept>", kept},
                                            std::pair<std::string, std::string>{"<kept workbook>", kept_workbook}}) {
        if (const auto found = message.find(placeholder); found != std::string::npos)
            message.replace(found, placeholder.size(), path);
    }
    if (c.left == Left::replaced_unconfirmed) {
        ASSERT_TRUE(answer.ok) << answer.json;
        const auto reply = platform::parse_json(answer.json).value();
        EXPECT_EQ(reply.find("notConfirmedOnDisk")->as_string(), "Input/output error");
        EXPECT_EQ(reply.find("replaced")->find("keptPath")->as_string(), kept);
    } else {
        ASSERT_FALSE(answer.ok) << answer.json;
        EXPECT_EQ(error_code_of(answer), c.code);
        EXPECT_EQ(message_of(answer), message);
    }
    if (c.left == Left::as_it_was) {
        EXPECT_EQ(entries(), before);
        return;
    }
    // The earlier pair is whole at its kept names, whatever stands at the pair's own names.
    EXPECT_EQ(read_bytes(kept), revenue_packet);
    EXPECT_EQ(read_bytes(kept_workbook), "PK revenue");
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.xlsx")), "PK cost");
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.json")),
              c.left == Left::mixed_but_kept ? revenue_packet : stored_packet(kCostOfSales.text()));
    EXPECT_EQ(entries().size(), before.size() + 2);
}

using store::detail::FileStep;
const std::string kWriteFailed = "AUDIT_ZELVIK_SAMPLE_WRITE_FAILED";
const std::string kWorkbookFailed = "AUDIT_ZELVIK_SAMPLE_WORKBOOK_WRITE_FAILED";

INSTANTIATE_TEST_SUITE_P(
    Saves, SendFaults,
    ::testing::Values(
        SendFault{"LockingTheFolder", FileStep::lock_folder, 1, false, Left::as_it_was, kWriteFailed,
                  "Cannot lock the folder: Input/output error"},
        SendFault{"ReadingTheHeldPacket", FileStep::read_file, 1, false, Left::as_it_was, kWriteFailed,
                  kKeptFailure + "Input/output error", "/audit-sample.v1.json"},
        SendFault{"LookingAtTheHeldPacket", FileStep::look, 1, false, Left::as_it_was, kWriteFailed,
                  kKeptFailure + "'audit-sample.v1.json' could not be looked at: Input/output error",
                  "/audit-sample.v1.json"},
        SendFault{"LookingAtTheHeldWorkbook", FileStep::look, 1, false, Left::as_it_was, kWorkbookFailed,
                  kKeptFailure + "'audit-sample.v1.xlsx' could not be looked at: Input/output error",
                  "/audit-sample.v1.xlsx"},
        SendFault{"KeepingTheHeldWorkbook", FileStep::create_new, 2, false, Left::as_it_was, kWriteFailed,
                  kKeptFailure + "Input/output error"},
        SendFault{"WritingTheWorkbooksTemporary", FileStep::write_temp, 1, false, Left::as_it_was, kWorkbookFailed,
                  "Cannot write temp file: Input/output error"},
        SendFault{"FlushingThePacketsTemporary", FileStep::sync_temp, 2, false, Left::as_it_was, kWriteFailed,
                  "Cannot flush temp file to disk: Input/output error"},
        SendFault{"RenamingTheWorkbook", FileStep::rename_temp, 1, false, Left::as_it_was, kWorkbookFailed,
                  "Cannot replace file: Input/output error"},
        // The workbook had landed: the earlier one is put back and its kept copies taken back.
        SendFault{"RenamingThePacket", FileStep::rename_temp, 2, false, Left::as_it_was, kWriteFailed,
                  "Cannot replace file: Input/output error"},
        SendFault{"RenamingThePacketAndPuttingTheWorkbookBack", FileStep::rename_temp, 2, true, Left::mixed_but_kept,
                  kWriteFailed,
                  "Cannot replace file: Input/output error. The sample that was there is kept whole at <kept> and "
                  "<kept workbook>."},
        // The two kept copies flush the folder first; the third flush is the pair's own.
        SendFault{"FlushingTheFolderAfterBothRenames", FileStep::sync_folder, 3, false, Left::replaced_unconfirmed, "",
                  ""}),
    [](const auto& info) { return info.param.name; });

// ---- A packet beside another run's workbook --------------------------------------------------------

// The workbook the page builds for a run packet, as far as its run goes: the pair's overview and
// each side's memo, written by an independent writer once per run (its bytes carry the time written).
std::string workbook_of(const RunPacket& p) {
    static std::map<std::string, std::string> written;
    if (const auto found = written.find(p.run); found != written.end()) return found->second;
    quarrow::testing::WorkingPaper paper;
    quarrow::testing::PaperSheet overview{"Paired Run Overview", false, {}};
    overview.text(0, 0, "Paired selection run");
    overview.text(0, 1, p.run);
    paper.sheets.push_back(overview);
    for (const auto& [prefix, side] : {std::pair<std::string, std::string>{"DR \u2014 ", "Debits"},
                                       std::pair<std::string, std::string>{"CR \u2014 ", "Credits"}}) {
        paper::ExportEvidence evidence;
        evidence.run_id = p.run + " \u2014 " + side;
        evidence.snapshot_fingerprint = p.fingerprint + "s" + side;
        paper.sheets.push_back(quarrow::testing::memo_sheet(prefix + "Selection Memo", evidence));
    }
    const std::vector<std::uint8_t> bytes = quarrow::testing::xlsx_bytes_of(paper);
    return written[p.run] = std::string(bytes.begin(), bytes.end());
}

struct MixedCase {
    std::string name;
    RunPacket held_workbook;  // the run of the workbook beside the Revenue packet
    RunPacket sent;           // with its own workbook
    std::string replaced;     // "<kept>" and "<kept workbook>": the kept.1 copies
    bool workbook_kept;       // the workbook that stood beside the packet is kept as kept.1
};

void PrintTo(const MixedCase& c, std::ostream* os) { *os << c.name; }

class MixedPairs : public SavesTest, public ::testing::WithParamInterface<MixedCase> {};

const RunPacket kRevenue2 = with([](RunPacket& p) {
    p.run = "REV-2";
    p.fingerprint = "b2";
});

// A send of Cost of sales over the Revenue pair, cut short between its two renames, leaves Cost of
// sales' workbook beside Revenue's packet and the Revenue pair whole among the kept copies. The
// next send never takes that pair for one run: a file of it that is the very file being sent is
// not kept again, and a workbook kept is named with its own run, apart from the packet's.
TEST_P(MixedPairs, AreNeverTakenForOneRun) {
    const MixedCase& c = GetParam();
    const std::string revenue_packet = stored_packet(kRevenue.text());
    const std::string revenue_workbook = workbook_of(kRevenue);
    CommandCaller& call = caller();
    ASSERT_TRUE(
        call.call("save_audit_sample_to_zelvik_folder", sample_arguments(kRevenue.text(), "revenue", revenue_workbook))
            .ok);
    // Every rename after the workbook's fails: the packet's, and the putting back of the workbook.
    store::detail::set_fault_injector([seen = 0](store::detail::FileStep step, const std::string&) mutable {
        return step == store::detail::FileStep::rename_temp && ++seen >= 2 ? EIO : 0;
    });
    const CommandAnswer cut_short =
        call.call("save_audit_sample_to_zelvik_folder",
                  sample_arguments(kCostOfSales.text(), "revenue", workbook_of(kCostOfSales)));
    store::detail::set_fault_injector({});
    ASSERT_FALSE(cut_short.ok);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.json")), revenue_packet);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.xlsx")), workbook_of(kCostOfSales));
    const std::string kept = at(kClientFolder + "/audit-sample.v1.kept.json");
    const std::string kept_workbook = at(kClientFolder + "/audit-sample.v1.kept.xlsx");
    EXPECT_EQ(read_bytes(kept), revenue_packet);
    EXPECT_EQ(read_bytes(kept_workbook), revenue_workbook);
    const std::string held_workbook = workbook_of(c.held_workbook);
    const std::string sent_workbook = workbook_of(c.sent);
    put(kClientFolder + "/audit-sample.v1.xlsx", held_workbook);

    const CommandAnswer answer =
        call.call("save_audit_sample_to_zelvik_folder", sample_arguments(c.sent.text(), "revenue", sent_workbook));
    ASSERT_TRUE(answer.ok) << answer.json;
    std::string replaced = c.replaced;
    for (const auto& [placeholder, name] :
         {std::pair<std::string, std::string>{"<kept>", "audit-sample.v1.kept.1.json"},
          std::pair<std::string, std::string>{"<kept workbook>", "audit-sample.v1.kept.1.xlsx"}}) {
        if (const auto found = replaced.find(placeholder); found != std::string::npos)
            replaced.replace(found, placeholder.size(), json_text(at(kClientFolder + "/" + name)));
    }
    const std::string key = R"("replaced":)";
    EXPECT_EQ(answer.json.substr(answer.json.rfind(key) + key.size()), replaced + R"(,"notConfirmedOnDisk":null})");
    // The earlier pair stays whole where the cut-short send kept it; the packet beside the stray
    // workbook is kept again, and the workbook only when it is not the one sent.
    EXPECT_EQ(read_bytes(kept), revenue_packet);
    EXPECT_EQ(read_bytes(kept_workbook), revenue_workbook);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.kept.1.json")), revenue_packet);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.kept.1.xlsx")),
              c.workbook_kept ? std::optional<std::string>(held_workbook) : std::nullopt);
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.json")), stored_packet(c.sent.text()));
    EXPECT_EQ(read_bytes(at(kClientFolder + "/audit-sample.v1.xlsx")), sent_workbook);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, MixedPairs,
    ::testing::Values(
        MixedCase{"TheCutShortRunSentAgain", kCostOfSales, kCostOfSales,
                  R"({"section":"Revenue","run":"REV-1","keptPath":<kept>,"keptWorkbookPath":null,)"
                  R"("workbookRun":null})",
                  false},
        MixedCase{"AnotherRunSent", kCostOfSales, kRevenue2,
                  R"({"section":"Revenue","run":"REV-1","keptPath":<kept>,"keptWorkbookPath":<kept workbook>,)"
                  R"("workbookRun":"COS-1"})",
                  true},
        // The same run's workbook beside its packet (an auditor's notes in it, say) is one sample.
        MixedCase{"TheRunsOwnWorkbook", kRevenue, kRevenue2,
                  R"({"section":"Revenue","run":"REV-1","keptPath":<kept>,"keptWorkbookPath":<kept workbook>,)"
                  R"("workbookRun":null})",
                  true}),
    [](const auto& info) { return info.param.name; });

// ---- Two sends at once ----------------------------------------------------------------------------

// Two programs sending runs of their own to one client's folder at once (the papers root may be a
// shared folder): each send reads, keeps and replaces the pair under one hold of the folder's lock,
// so every pair replaced is kept, and each reply names the pair it truly replaced.
TEST_F(SavesTest, TwoSendsAtOnceKeepEveryReplacedPairAndNameIt) {
    const auto send = [](CommandCaller& call, const std::string& run) {
        const RunPacket packet = with([&run](RunPacket& p) {
            p.run = run;
            p.fingerprint = run;
        });
        return call.call("save_audit_sample_to_zelvik_folder", sample_arguments(packet.text(), "revenue", "PK " + run));
    };
    ASSERT_TRUE(send(caller(), "REV-1").ok);

    constexpr int kRounds = 10;
    std::vector<std::string> replies[2];
    std::vector<std::thread> senders;
    for (int t = 0; t < 2; ++t) {
        senders.emplace_back([&, t] {
            CommandCaller own({{"HOME", home_.path()}});
            for (int round = 0; round < kRounds; ++round)
                replies[t].push_back(send(own, "REV-" + std::to_string(t + 2) + "." + std::to_string(round)).json);
        });
    }
    for (std::thread& sender : senders) sender.join();

    // Every run that stood in the folder was replaced exactly once, or stands there still.
    std::multiset<std::string> replaced;
    std::multiset<std::string> sent = {"REV-1"};
    for (int t = 0; t < 2; ++t) {
        for (int round = 0; round < kRounds; ++round) {
            sent.insert("REV-" + std::to_string(t + 2) + "." + std::to_string(round));
            const auto reply = platform::parse_json(replies[t][round]);
            ASSERT_TRUE(reply && reply->find("replaced") != nullptr) << replies[t][round];
            const platform::JsonValue& was = *reply->find("replaced");
            ASSERT_EQ(was.kind(), platform::JsonValue::Kind::Object) << replies[t][round];
            const std::string run = was.find("run")->as_string();
            replaced.insert(run);
            // What the reply names is what its kept copies hold.
            EXPECT_EQ(read_bytes(was.find("keptWorkbookPath")->as_string()), "PK " + run);
            const auto kept = platform::parse_json(read_bytes(was.find("keptPath")->as_string()).value_or(""));
            ASSERT_TRUE(kept.has_value()) << run;
            EXPECT_EQ(kept->find("pairId")->as_string(), run);
        }
    }
    const auto standing = platform::parse_json(read_bytes(at(kClientFolder + "/audit-sample.v1.json")).value());
    ASSERT_TRUE(standing.has_value());
    replaced.insert(standing->find("pairId")->as_string());
    EXPECT_EQ(replaced, sent);
}

// The template -----------------------------------------------------------------------------------

std::string template_arguments(std::string_view bytes) { return R"({"bytes":)" + byte_array(bytes) + "}"; }

TEST_F(SavesTest, TemplateDialogOpensInTheEngagementsFolderAndTheFileIsReplacedWhole) {
    put("out/Zelvik GL Template.xlsx", "an older template, longer than the new one");
    CommandCaller& call = caller();
    call.dialogs().choose(at("out/Zelvik GL Template.xlsx"));
    const CommandAnswer answer = call.call("save_gl_template", template_arguments("PK"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json,
              R"({"path":)" + json_text(at("out/Zelvik GL Template.xlsx")) + R"(,"notConfirmedOnDisk":null})");
    EXPECT_EQ(read_bytes(at("out/Zelvik GL Template.xlsx")), "PK");
    // No temporary file stays beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("out")), fs::directory_iterator()), 1);

    const auto requests = call.dialogs().requests();
    ASSERT_EQ(requests.size(), 1u);
    const FileDialogRequest& r = requests[0];
    EXPECT_EQ(r.kind, FileDialogRequest::Kind::save);
    EXPECT_EQ(r.title, "Save the Zelvik GL template");
    EXPECT_EQ(r.default_name, "Zelvik GL Template.xlsx");
    ASSERT_EQ(r.filters.size(), 1u);
    EXPECT_EQ(r.filters[0].name, "Excel workbook");
    EXPECT_EQ(r.filters[0].extensions, std::vector<std::string>{"xlsx"});
    EXPECT_EQ(r.start_folder, fs::path(at("Documents/Zelvik/engagements")));
}

enum class Answer { none, cancel, remote, choose };

struct TemplateCase {
    std::string name;
    std::string bytes;
    Answer dialog;
    std::string chosen;  // from HOME
    std::string reply;   // the code, or "null"
    std::string message;
    std::size_t dialogs_shown = 1;
};

void PrintTo(const TemplateCase& c, std::ostream* os) { *os << c.name; }

class TemplateAnswers : public SavesTest, public ::testing::WithParamInterface<TemplateCase> {};

TEST_P(TemplateAnswers, RefuseOrCancelAndLeaveEveryFileAsItWas) {
    const TemplateCase& c = GetParam();
    put("keep/audit-engagement.json", "engagement");
    fs::create_symlink(at("keep/audit-engagement.json"), at("keep/link.xlsx"));
    fs::create_directories(at("keep/folder.xlsx"));
    const auto before = entries();
    CommandCaller& call = caller({{"XDG_DOCUMENTS_DIR", at("keep")}});
    if (c.dialog == Answer::cancel) call.dialogs().cancel();
    if (c.dialog == Answer::remote) call.dialogs().choose_remote();
    if (c.dialog == Answer::choose) call.dialogs().choose(at(c.chosen));
    const CommandAnswer answer = call.call("save_gl_template", template_arguments(c.bytes));
    if (c.reply == "null") {
        EXPECT_TRUE(answer.ok);
        EXPECT_EQ(answer.json, "null");
    } else {
        ASSERT_FALSE(answer.ok) << answer.json;
        EXPECT_EQ(error_code_of(answer), c.reply);
        EXPECT_EQ(message_of(answer), c.message);
    }
    EXPECT_EQ(call.dialogs().requests().size(), c.dialogs_shown);
    // The start folder was made before the dialog showed.
    auto after = entries();
    for (const char* made : {"keep/Zelvik", "keep/Zelvik/engagements"}) after.erase(made);
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(
    Saves, TemplateAnswers,
    ::testing::Values(TemplateCase{"LowerCaseSignature", "pk\x03\x04", Answer::none, "", "AUDIT_TEMPLATE_BYTES_INVALID",
                                   "The template bytes are not a workbook.", 0},
                      TemplateCase{"OneByte", "P", Answer::none, "", "AUDIT_TEMPLATE_BYTES_INVALID",
                                   "The template bytes are not a workbook.", 0},
                      TemplateCase{"Cancelled", "PK", Answer::cancel, "", "null", ""},
                      TemplateCase{"NotALocalFile", "PK", Answer::remote, "", "AUDIT_TEMPLATE_PATH_INVALID",
                                   "The selected template path is invalid."},
                      TemplateCase{"EngagementFileTyped", "PK", Answer::choose, "keep/audit-engagement.json",
                                   "AUDIT_TEMPLATE_PATH_INVALID", "Save the template under a name ending .xlsx."},
                      TemplateCase{"NoExtension", "PK", Answer::choose, "keep/template", "AUDIT_TEMPLATE_PATH_INVALID",
                                   "Save the template under a name ending .xlsx."},
                      TemplateCase{"Link", "PK", Answer::choose, "keep/link.xlsx", "AUDIT_TEMPLATE_WRITE_FAILED",
                                   "'link.xlsx' cannot be accessed through a symbolic link."},
                      TemplateCase{"Folder", "PK", Answer::choose, "keep/folder.xlsx", "AUDIT_TEMPLATE_WRITE_FAILED",
                                   "'folder.xlsx' is not a regular file."},
                      TemplateCase{"MissingFolder", "PK", Answer::choose, "gone/t.xlsx", "AUDIT_TEMPLATE_WRITE_FAILED",
                                   "No such file or directory"}),
    [](const auto& info) { return info.param.name; });

// The template is in place once renamed: a folder that cannot be flushed after it leaves it saved,
// not confirmed on disk, never a failure.
TEST_F(SavesTest, TemplateWhoseFolderCannotBeFlushedIsSavedNotConfirmed) {
    put("out/Zelvik GL Template.xlsx", "an older template");
    CommandCaller& call = caller();
    call.dialogs().choose(at("out/Zelvik GL Template.xlsx"));
    const std::string folder = at("out");
    store::detail::set_fault_injector([&folder](store::detail::FileStep step, const std::string& path) {
        return step == store::detail::FileStep::sync_folder && path == folder ? EIO : 0;
    });
    const CommandAnswer answer = call.call("save_gl_template", template_arguments("PK new"));
    store::detail::set_fault_injector({});
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, R"({"path":)" + json_text(at("out/Zelvik GL Template.xlsx")) +
                               R"(,"notConfirmedOnDisk":"Input/output error"})");
    EXPECT_EQ(read_bytes(at("out/Zelvik GL Template.xlsx")), "PK new");
}

TEST_F(SavesTest, TemplateNameEndingInCapitalsIsWritten) {
    CommandCaller& call = caller();
    call.dialogs().choose(at("T.XLSX"));
    const CommandAnswer answer = call.call("save_gl_template", template_arguments("PK\x03\x04"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(read_bytes(at("T.XLSX")), "PK\x03\x04");
}

// The page asks for the paper's figures before it lays the paper out: the answer is the native
// derivation itself, and a project without a finalised run has none.
TEST(WorkingPaperFiguresCommand, AnswersTheFiguresTheReadBackComparesWith) {
    quarrow::testing::CommandCaller caller;
    const records::AuditProject stratified = quarrow::testing::stratified_export_project();
    const CommandAnswer answer =
        caller.call("derive_working_paper_figures", "{\"project\":" + json_of(stratified) + "}");
    ASSERT_TRUE(answer.ok) << answer.json.substr(0, 300);
    EXPECT_EQ(answer.json, json_of(paper::working_paper_figures(stratified).value()));

    const CommandError refused = error_of(caller.call(
        "derive_working_paper_figures", "{\"project\":" + json_of(project::test::previewed_project()) + "}"));
    EXPECT_EQ(refused.code, "AUDIT_EXPORT_REQUIRES_FINALISED_SELECTION");
    EXPECT_EQ(refused.message, "Finalise a selection before exporting its working paper.");
}

}  // namespace
}  // namespace quarrow::commands
