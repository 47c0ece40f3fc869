// Stage 04's rules apart from React: what the latest run shows, the run-ID check made before a
// finalisation is sent, the override the native side asks for when the population's control
// total is unresolved, and the texts the finalisation and the reopening leave.
import type {
  AuditProject,
  FirmPolicyOverrideInput,
  SkippedSide,
} from '../../api/records';
import { startsLikeFormula } from '../../workingPaper/cells';

export const FINALISING = 'Finalising both sides…';
export const REOPENING = 'Reopening the project…';

export const FINALISED_NOTICE =
  'Both sides finalised as immutable evidence. Later changes require a reopened revision.';
/** Why "Finalise both sides" is disabled while no paired preview is held. */
export const NEEDS_PREVIEW =
  'Build both sides again on Populations & preview first: a finalisation sends exactly the preview you looked at, and none is held now.';
export const REOPENED_NOTICE =
  'Project reopened. The finalised snapshot remains unchanged; new work creates a revision.';

/** The finalise and reopen forms' fields, as kept in the session's memory; the two forms share `actor`. */
export type FinaliseField = 'runId' | 'actor' | 'overrideReason' | 'policyReference' | 'reopenReason';

/** A field's text as typed; an empty text before the first keystroke. */
export function fieldText(form: Readonly<Record<string, string>>, field: FinaliseField): string {
  return form[field] ?? '';
}

/** The head of a fingerprint shown in tiles and tables. */
export function fingerprintHead(fingerprint: string): string {
  return fingerprint.slice(0, 16);
}

/**
 * The refusal of a run ID, trimmed as it would be sent, that a spreadsheet would read as a formula:
 * its working paper could never pass the export's check. Null for an ID that may be sent.
 */
export function finaliseRunIdRefusal(runId: string): string | null {
  const trimmed = runId.trim();
  if (!startsLikeFormula(trimmed)) return null;
  return (
    `Run ID '${trimmed}' begins with = + - or @, which a spreadsheet reads as a formula, so its working paper ` +
    'could never be exported. Start the run ID with a letter or digit.'
  );
}

/** Whether the project's population leaves a control-total difference that only a firm-policy override lets through. */
export function controlTotalUnresolved(project: AuditProject): boolean {
  return project.population?.controlTotal?.status === 'difference_unresolved';
}

/** The override sent with a finalisation: the form's texts, trimmed, when the control total asks for one; else null. */
export function firmPolicyOverrideOf(
  project: AuditProject,
  form: Readonly<Record<string, string>>,
): FirmPolicyOverrideInput | null {
  if (!controlTotalUnresolved(project)) return null;
  return {
    reason: fieldText(form, 'overrideReason').trim(),
    policyReference: fieldText(form, 'policyReference').trim(),
  };
}

/** The notice after a finalisation that skipped a side; null when both sides were finalised. */
export function skippedSidesNotice(skippedSides: readonly SkippedSide[]): string | null {
  if (skippedSides.length === 0) return null;
  return `Run finalised. ${skippedSides.map((skipped) => skipped.reason).join(' ')}`;
}
