// What every stage reads alike of the open project's state.
import type { AuditProject } from '../api/records';

/** Whether the project's last run is finalised: nothing may change until it is reopened. */
export function isFinalised(project: AuditProject | null): boolean {
  return project !== null && project.status === 'finalised';
}

/** Whether two lists of account codes hold the same codes in the same order. */
export function sameCodes(left: readonly string[], right: readonly string[]): boolean {
  return left.length === right.length && left.every((code, at) => code === right[at]);
}
