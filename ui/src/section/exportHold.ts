// When a section's export waits: a reopened revision still shows its last finalised run, but only
// a finalised revision exports or goes to the client's folder, or the reopened revision would be
// answered by a run it replaces. The export stage and the rail both read it from here, so the
// rail never calls ready what the stage holds back.
import type { AuditProject } from '../api/records';

/** The open revision of a reopened project that has finalised evidence on show; null otherwise. */
export function exportHeldFor(project: AuditProject | null): number | null {
  return project !== null && project.status === 'reopened' && project.finalisedSnapshots.length > 0
    ? project.revision
    : null;
}
