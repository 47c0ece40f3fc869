// The JSON forms of the validation issue, made once here rather than in every file that holds one.
#include "records/validation_issue.h"

#include "records/record_forms_machinery.h"

namespace quarrow::records {

QUARROW_DEFINE_RECORD_FORMS(ValidationIssue)

}  // namespace quarrow::records
