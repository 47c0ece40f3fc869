// The JSON forms of the import records, made once here rather than in every file that holds one.
#include "records/import_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(SourceIdentity)
QUARROW_DEFINE_RECORD_FORMS(ImportIssue)
QUARROW_DEFINE_RECORD_FORMS(RowDecision)
QUARROW_DEFINE_RECORD_FORMS(ImportDecisionLedger)
QUARROW_DEFINE_RECORD_FORMS(NormalizedAmount)
QUARROW_DEFINE_RECORD_FORMS(NormalizedFields)
QUARROW_DEFINE_RECORD_FORMS(SourceValueSnapshot)
QUARROW_DEFINE_RECORD_FORMS(ImportedRow)
QUARROW_DEFINE_RECORD_FORMS(AmountMapping)
QUARROW_DEFINE_RECORD_FORMS(RowJoin)
QUARROW_DEFINE_RECORD_FORMS(AccountAssignment)
QUARROW_DEFINE_RECORD_FORMS(ColumnMapping)
QUARROW_DEFINE_RECORD_FORMS(DecimalConvention)
QUARROW_DEFINE_RECORD_FORMS(DatePolicy)
QUARROW_DEFINE_RECORD_FORMS(ImportConventions)
QUARROW_DEFINE_RECORD_FORMS(ImportRequirements)
QUARROW_DEFINE_RECORD_FORMS(ImportSummary)
QUARROW_DEFINE_RECORD_FORMS(PrintedTotalDisagreement)
QUARROW_DEFINE_RECORD_FORMS(ImportResult)
QUARROW_DEFINE_RECORD_FORMS(AcceptedImport)

}  // namespace quarrow::records
