// The JSON forms of the monetary-unit sampling records, made once here rather than in every file that holds one.
#include "records/mus_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(RiskFactorPolicy)
QUARROW_DEFINE_RECORD_FORMS(AssertionJudgement)
QUARROW_DEFINE_RECORD_FORMS(MusJudgement)
QUARROW_DEFINE_RECORD_FORMS(AssertionFactor)
QUARROW_DEFINE_RECORD_FORMS(MusPlan)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(MusFactor)

}  // namespace quarrow::records
