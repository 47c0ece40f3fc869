// The ledger records are declarations; this unit checks that their header stands on its own.
#include "records/ledger_records.h"
