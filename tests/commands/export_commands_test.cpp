// The working paper's export through the dispatcher: papers written by python3-xlsxwriter from a
// finalised project's evidence, saved as new files with the packet beside them, the export in the
// project's history; and every refusal, before the dialog and after it, leaving nothing behind.
#include "commands/export_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "commands/local_paths.h"
#include "platform/hashing.h"
#include "platform/json/json_text.h"
#include "project/project_command_result.h"
#include "project/project_finalisation.h"
#include "store/atomic_write.h"
#include "store/file_steps_detail.h"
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
    WorkingPaper paper = quarrow::testing::working_paper_of(build_export_evidence(p).value());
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
                  "Finalise a selection before exporting its working paper."},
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
    records::AuditProject reopened = reopened_project();
    const auto refused = append_export_history(reopened, "lead", "paper.xlsx", digest, kNow);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().field, std::optional<std::string>("status"));
}

}  // namespace
}  // namespace quarrow::commands
