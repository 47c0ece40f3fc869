// The JSON forms of the sampling plan records, made once here rather than in every file that holds one.
#include "records/sampling_plan_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(StratumMembership)
QUARROW_DEFINE_RECORD_FORMS(UnassignedStratumPolicy)
QUARROW_DEFINE_RECORD_FORMS(StratumDefinition)
QUARROW_DEFINE_RECORD_FORMS(SamplingMethod)
QUARROW_DEFINE_RECORD_FORMS(ManualAddition)
QUARROW_DEFINE_RECORD_FORMS(SamplingPlan)

}  // namespace quarrow::records
