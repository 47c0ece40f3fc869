// The JSON forms of the layout records, made once here rather than in every file that holds one.
#include "records/layout_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(HeaderCandidate)
QUARROW_DEFINE_RECORD_FORMS(PreviewRow)
QUARROW_DEFINE_RECORD_FORMS(SheetScan)
QUARROW_DEFINE_RECORD_FORMS(WorkbookCapabilities)
QUARROW_DEFINE_RECORD_FORMS(ScanWarning)
QUARROW_DEFINE_RECORD_FORMS(WorkbookScan)
QUARROW_DEFINE_RECORD_FORMS(LayoutProposal)

}  // namespace quarrow::records
