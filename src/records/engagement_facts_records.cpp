// The JSON forms of the engagement facts records, made once here rather than in every file that holds one.
#include "records/engagement_facts_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(EngagementDetails)
QUARROW_DEFINE_RECORD_FORMS(SpecificMateriality)
QUARROW_DEFINE_RECORD_FORMS(ResolvedEngagementFacts)

}  // namespace quarrow::records
