// The JSON forms of the risk records, made once here rather than in every file that holds one.
#include "records/risk_records.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(CustomColumnPredicate)
QUARROW_DEFINE_RECORD_FORMS(RiskRuleDefinition)
QUARROW_DEFINE_RECORD_FORMS(ProfessionalJudgementInputs)
QUARROW_DEFINE_RECORD_FORMS(RuleControl)
QUARROW_DEFINE_RECORD_FORMS(RiskRuleConfig)
QUARROW_DEFINE_RECORD_FORMS(RiskConfig)
QUARROW_DEFINE_RECORD_FORMS(RuleMatch)
QUARROW_DEFINE_RECORD_FORMS(RiskRuleEvaluationCoverage)
QUARROW_DEFINE_RECORD_FORMS(RiskRuleSummary)
QUARROW_DEFINE_RECORD_FORMS(UnitRiskAssessment)
QUARROW_DEFINE_RECORD_FORMS(RiskEvaluation)

}  // namespace quarrow::records
