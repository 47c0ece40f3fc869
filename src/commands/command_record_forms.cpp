// The forms of the records that belong to the commands (their arguments and replies), made once
// here rather than in every unit that includes their headers.
#include "records/record_forms_machinery.h"

#include "commands/account_code_commands.h"
#include "commands/engagement_document_commands.h"
#include "commands/export_commands.h"
#include "commands/ledger_commands.h"
#include "commands/ledger_section_commands.h"
#include "commands/ledger_view.h"
#include "commands/method_disclosure.h"
#include "commands/paired_selection_commands.h"
#include "commands/project_arguments.h"
#include "commands/rule_field_commands.h"
#include "commands/trial_balance_commands.h"
#include "commands/workbook_commands.h"

namespace quarrow::commands {

QUARROW_DEFINE_RECORD_COMPACT_WRITER(AccountCodeList)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(EngagementOpenResultForm)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(EngagementSaveResult)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(ExportReply)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(ReplacedSample)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(SampleSaveReply)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(TemplateSaveReply)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(LedgerImportOutcome)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(LedgerRemoval)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(BlockedRowNote)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(BlockedCause)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(SetAsideCount)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(LedgerReadingInForce)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(LedgerView)
QUARROW_DEFINE_RECORD_FORMS(MethodDisclosure)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(SideSetAside)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(SideSelectionPreview)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(PairedSelectionPreview)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(PairedFinalisationOutcome)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(PairedFinalisationResult)
QUARROW_DEFINE_RECORD_FORMS(FirmPolicyOverrideInput)
QUARROW_DEFINE_RECORD_FORMS(CreateAuditProjectInput)
QUARROW_DEFINE_RECORD_FORMS(RuleFieldsQuery)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(RuleFieldGap)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(TrialBalanceReconciliation)
QUARROW_DEFINE_RECORD_FORMS(ImportFileRequest)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(ScanReply)
QUARROW_DEFINE_RECORD_COMPACT_WRITER(ImportReply)

}  // namespace quarrow::commands
