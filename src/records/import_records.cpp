// The import records are declarations; this unit checks that their header stands on its own.
#include "records/import_records.h"
