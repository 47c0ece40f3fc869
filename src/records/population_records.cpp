// The population and interchange records are declarations; this unit checks that their header
// stands on its own.
#include "records/population_records.h"
