#pragma once
// Saving what the page built: the working paper exported with its evidence, the finalised sample
// with its packet in the client's folder, and the general-ledger template.
#include <string>
#include <string_view>

#include "commands/command_dispatcher.h"
#include "records/record_forms_machinery.h"

namespace quarrow::commands {

// ---- The sample in the client's folder, and the GL template -----------------------------------

// Where the sample packet went.
struct SampleSaveReply {
    std::string path;  // the packet's path as text

    bool operator==(const SampleSaveReply&) const = default;
    static constexpr std::string_view json_name = "SampleSaveReply";
    static auto json_fields() {
        using R = SampleSaveReply;
        return records::fields(records::field<&R::path>("path"));
    }
    QUARROW_RECORD_COMPACT_WRITER_INLINE(SampleSaveReply)
};

// The names the revenue working paper looks for in the client's folder, and the temporary files
// they are written through.
inline constexpr std::string_view SAMPLE_PACKET_FILE_NAME = "audit-sample.v1.json";
inline constexpr std::string_view SAMPLE_WORKBOOK_FILE_NAME = "audit-sample.v1.xlsx";
inline constexpr std::string_view SAMPLE_PACKET_TEMP_NAME = "audit-sample.v1.tmp";
inline constexpr std::string_view SAMPLE_WORKBOOK_TEMP_NAME = "audit-sample.v1.xlsx.tmp";

void save_audit_sample_to_zelvik_folder_command(InvokeRequest request, CommandServices& services);
void save_gl_template_command(InvokeRequest request, CommandServices& services);

}  // namespace quarrow::commands
