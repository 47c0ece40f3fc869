// The JSON forms of the working paper's figures, made once here rather than in every file that holds one.
#include "records/paper_figures_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(SkippedSide)
QUARROW_DEFINE_RECORD_FORMS(PaperStratumFigures)
QUARROW_DEFINE_RECORD_FORMS(PaperUnassignedUnit)
QUARROW_DEFINE_RECORD_FORMS(PaperLineSet)
QUARROW_DEFINE_RECORD_FORMS(PaperNeitherSideLine)
QUARROW_DEFINE_RECORD_FORMS(PaperOverallFigures)
QUARROW_DEFINE_RECORD_FORMS(PaperSideFigures)
QUARROW_DEFINE_RECORD_FORMS(WorkingPaperFigures)

}  // namespace quarrow::records
