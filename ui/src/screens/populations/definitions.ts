// The population definition of each side of a paired build: the section's ticked accounts, read
// line by line, with no control total, split by sign. Keys stay in the order the native side
// writes them, so a definition sent and the one stored in a snapshot read the same.
import type { PopulationDefinition } from '../../api/records';

export type SideScope = 'debits' | 'credits';

export function sideDefinitionOf(signScope: SideScope, accountCodes: readonly string[]): PopulationDefinition {
  return {
    samplingUnit: 'line',
    sourceScope: 'account_or_filtered_extract',
    requestFullGlBalanceCheck: false,
    controlTotal: { availability: 'unavailable' },
    // An empty list means every account of the ledger.
    accountCodes: [...accountCodes],
    signScope,
  };
}

/** Both definitions of one build, from the same ticked codes. */
export function pairedDefinitions(accountCodes: readonly string[]): {
  debitDefinition: PopulationDefinition;
  creditDefinition: PopulationDefinition;
} {
  return {
    debitDefinition: sideDefinitionOf('debits', accountCodes),
    creditDefinition: sideDefinitionOf('credits', accountCodes),
  };
}
