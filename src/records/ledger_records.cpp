// The JSON forms of the ledger records, made once here rather than in every file that holds one.
#include "records/ledger_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(EngagementLedger)
QUARROW_DEFINE_RECORD_FORMS(ReadQuestionOption)
QUARROW_DEFINE_RECORD_FORMS(ReadQuestion)
QUARROW_DEFINE_RECORD_FORMS(LedgerSheet)
QUARROW_DEFINE_RECORD_FORMS(LedgerRead)
QUARROW_DEFINE_RECORD_FORMS(LedgerReadResult)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(RunningBalanceOutcome)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(AccountReconciliation)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(PeriodWarning)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(AssembledSource)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(AssembledLedger)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(TrialBalanceAccount)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(TrialBalanceReport)

}  // namespace quarrow::records
