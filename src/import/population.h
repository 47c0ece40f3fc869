#pragma once
// Population building: an accepted import and the user's definition become the frozen sampling
// population, with the bridge that accounts for every source row, the balance check, the
// control-total comparison, units with stable identities and the population fingerprint; and the
// check of a stored population, and the account summaries shown before scoping to accounts.

#include "import/account_summaries.h"
#include "import/population_build.h"
#include "import/population_integrity.h"
