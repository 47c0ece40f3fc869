// What the scope stage keeps of its own while the section is open: the account filter, the code
// being typed, the project-details form and the confirmation that saving clears the risk plan.
// The grades and ticks it edits are read by later stages too and live in section/sectionMemory.ts.
import type { AuditProject } from '../../api/records';
import { defineSlice } from '../../session/slices';

/** The project-details form of the scope stage. */
export interface DetailsForm {
  readonly completenessPopulationDescription: string;
}

export function detailsFormOf(project: AuditProject): DetailsForm {
  return { completenessPopulationDescription: project.details.completenessPopulationDescription ?? '' };
}

export interface ScopeMemory {
  readonly accountFilter: string;
  readonly codeEntry: string;
  readonly detailsForm: DetailsForm;
  /** The user's confirmation that saving clears the risk plan and preview; false after each save. */
  readonly invalidationConfirmed: boolean;
}

const STARTING_SCOPE: ScopeMemory = {
  accountFilter: '',
  codeEntry: '',
  detailsForm: { completenessPopulationDescription: '' },
  invalidationConfirmed: false,
};

export const SCOPE_MEMORY = defineSlice<ScopeMemory>({
  name: 'scope',
  initial: STARTING_SCOPE,
  lasts: 'section',
  enter: ({ project }) => ({ ...STARTING_SCOPE, detailsForm: detailsFormOf(project) }),
});
