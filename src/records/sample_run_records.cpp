// The JSON forms of the sample run, made once here rather than in every file that holds one.
#include "records/sample_run_records.h"

#include "records/fingerprint.h"
#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(SampleRun)

namespace {

// The run's compact form with its recordFingerprint written empty, whatever the member holds: the
// seal is hashed straight from the run, never from a copy of it.
struct SealedRunInput {
    const SampleRun* run = nullptr;
};

struct SealedRunCodec {
    using type = SealedRunInput;
    static void write(JsonWriter& w, const SealedRunInput& v) {
        const RecordShape& shape = record_shape<SampleRun>();
        const auto write_field = [&](const FieldDesc& f) {
            if ((f.flags & omit_empty) && f.is_empty != nullptr && f.is_empty(v.run)) return;
            w.key(f.key);
            if (f.key == "recordFingerprint") {
                w.string("");
            } else {
                f.write(w, v.run);
            }
        };
        w.begin_object();
        if (w.sorted_keys()) {
            for (std::uint16_t i : shape.key_order) write_field(shape.fields[i]);
        } else {
            for (const FieldDesc& f : shape.fields) write_field(f);
        }
        w.end_object();
    }
};

}  // namespace

template <>
struct DefaultCodecOf<SealedRunInput> {
    using type = SealedRunCodec;
};

std::string sample_run_record_fingerprint(const SampleRun& run) { return fingerprint_of(SealedRunInput{&run}); }

}  // namespace quarrow::records
