// The JSON forms of the selection records, made once here rather than in every file that holds one.
#include "records/selection_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(SelectionReason)
QUARROW_DEFINE_RECORD_FORMS(SelectedUnit)
QUARROW_DEFINE_RECORD_FORMS(CategoryCoverage)
QUARROW_DEFINE_RECORD_FORMS(CarveOutTieOut)
QUARROW_DEFINE_RECORD_FORMS(SelectionCoverage)
QUARROW_DEFINE_RECORD_FORMS(StratumOutcome)
QUARROW_DEFINE_RECORD_FORMS(FirmPolicyOverride)
QUARROW_DEFINE_RECORD_FORMS(SelectionExclusions)
QUARROW_DEFINE_RECORD_FORMS(SelectionIssue)
QUARROW_DEFINE_RECORD_FORMS(SelectionPreview)

}  // namespace quarrow::records
