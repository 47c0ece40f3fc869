#pragma once
// What the program tells the user about its own method: its versions, the default factor table, a
// disclaimer, and the complete source of the two modules that do the sampling arithmetic with
// their digests, so that the method behind the evidence can be read, printed and attested.
#include <string>
#include <string_view>

#include "commands/command_body_declarations.h"
#include "records/mus_records.h"
#include "records/record_forms.h"

namespace quarrow::commands {

// The monetary-unit module (header, then source) and the sampling module (every file from the
// population's units in id order to finalisation, in the order CMakeLists.txt lists them), byte for
// byte as compiled into this build, every line ending in a carriage return and a line feed. The
// build writes them from the module files themselves.
std::string_view monetary_unit_module_source();
std::string_view sampling_module_source();

struct MethodDisclosure {
    std::string crate_version;
    std::string selection_algorithm_version;
    std::string sample_run_schema_version;
    records::RiskFactorPolicy risk_factor_policy;
    std::string disclaimer;
    std::string mus_source;
    std::string mus_source_sha256;
    std::string sampling_source;
    std::string sampling_source_sha256;

    bool operator==(const MethodDisclosure&) const = default;
    static constexpr std::string_view json_name = "MethodDisclosure";
    template <class = void>
    static auto json_fields() {
        using R = MethodDisclosure;
        return records::fields(
            records::field<&R::crate_version>("crateVersion"),
            records::field<&R::selection_algorithm_version>("selectionAlgorithmVersion"),
            records::field<&R::sample_run_schema_version>("sampleRunSchemaVersion"),
            records::field<&R::risk_factor_policy>("riskFactorPolicy"), records::field<&R::disclaimer>("disclaimer"),
            records::field<&R::mus_source>("musSource"), records::field<&R::mus_source_sha256>("musSourceSha256"),
            records::field<&R::sampling_source>("samplingSource"),
            records::field<&R::sampling_source_sha256>("samplingSourceSha256"));
    }
    QUARROW_RECORD_FORMS(MethodDisclosure)
};

// Built afresh on every call, the digests included: they are worked out over the texts as held,
// never stored beside them.
MethodDisclosure method_disclosure();

}  // namespace quarrow::commands
