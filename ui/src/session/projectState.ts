// What every stage reads alike of the open project's state.
import type { AssertionJudgement, AuditProject } from '../api/records';

/** Whether the project's last run is finalised: nothing may change until it is reopened. */
export function isFinalised(project: AuditProject | null): boolean {
  return project !== null && project.status === 'finalised';
}

/** Whether two lists of account codes hold the same codes in the same order. */
export function sameCodes(left: readonly string[], right: readonly string[]): boolean {
  return left.length === right.length && left.every((code, at) => code === right[at]);
}

/** True when two lists of judgements hold the same grades for the same assertions, in the same order. */
export function sameJudgements(left: readonly AssertionJudgement[], right: readonly AssertionJudgement[]): boolean {
  return (
    left.length === right.length &&
    left.every(
      (judgement, at) =>
        judgement.assertion === right[at].assertion &&
        judgement.rmm === right[at].rmm &&
        judgement.assuranceObtained === right[at].assuranceObtained,
    )
  );
}
