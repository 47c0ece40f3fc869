import { describe, expect, it } from 'vitest';
import { leaveLabel, leavingText } from './unsavedWork';

describe('the question before unsaved entries go', () => {
  it.each([
    [
      { kind: 'close', sections: ['Revenue'] },
      'Revenue holds method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; closing the window loses them.',
      'Close and lose them',
    ],
    [
      { kind: 'open', sections: ['Revenue', 'Repairs', 'Payroll'] },
      'Revenue, Repairs and Payroll hold method entries (method, sizes, seed, narrative, rules, strata or manual additions) that no finalised run carries. They are kept only in this window; opening another engagement loses them.',
      'Open another engagement and lose them',
    ],
  ] as const)('names the sections: %j', (question, text, leave) => {
    expect([leavingText(question), leaveLabel(question.kind)]).toEqual([text, leave]);
  });
});
