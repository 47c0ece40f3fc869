// Saving what the page built, through the dispatcher, with HOME (and so the Documents folder) in
// a scratch folder and the dialogs scripted.
#include "commands/export_commands.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/json/json_text.h"
#include "store/atomic_write.h"
#include "store/store_test_support.h"
#include "support/command_calls.h"

namespace quarrow::commands {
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
    EXPECT_EQ(first.json, R"({"path":)" + json_text(json_path) + "}");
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
    EXPECT_EQ(entries().size(), 6u);
}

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

// The template -----------------------------------------------------------------------------------

std::string template_arguments(std::string_view bytes) { return R"({"bytes":)" + byte_array(bytes) + "}"; }

TEST_F(SavesTest, TemplateDialogOpensInTheEngagementsFolderAndTheFileIsReplacedWhole) {
    put("out/Zelvik GL Template.xlsx", "an older template, longer than the new one");
    CommandCaller& call = caller();
    call.dialogs().choose(at("out/Zelvik GL Template.xlsx"));
    const CommandAnswer answer = call.call("save_gl_template", template_arguments("PK"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(answer.json, json_text(at("out/Zelvik GL Template.xlsx")));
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

TEST_F(SavesTest, TemplateNameEndingInCapitalsIsWritten) {
    CommandCaller& call = caller();
    call.dialogs().choose(at("T.XLSX"));
    const CommandAnswer answer = call.call("save_gl_template", template_arguments("PK\x03\x04"));
    ASSERT_TRUE(answer.ok) << answer.json;
    EXPECT_EQ(read_bytes(at("T.XLSX")), "PK\x03\x04");
}

}  // namespace
}  // namespace quarrow::commands
