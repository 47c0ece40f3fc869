// The JSON forms of the engagement records, made once here rather than in every file that holds one.
#include "records/engagement_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(WorkingMethod)
QUARROW_DEFINE_RECORD_FORMS(EngagementAccount)
QUARROW_DEFINE_RECORD_FORMS(EngagementLedgerRef)
QUARROW_DEFINE_RECORD_FORMS(Engagement)

}  // namespace quarrow::records
