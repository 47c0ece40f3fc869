// The JSON forms of the sample run, made once here rather than in every file that holds one.
#include "records/sample_run_records.h"

#include "records/fingerprint.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(SampleRun)

std::string sample_run_record_fingerprint(const SampleRun& run) {
    SampleRun input = run;
    input.record_fingerprint.clear();
    return fingerprint_of(input);
}

}  // namespace quarrow::records
