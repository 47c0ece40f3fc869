import { describe, expect, it } from 'vitest';
import { DesktopError, invokeErrorMessage } from './desktopError';

describe('DesktopError.fromFailure', () => {
  it.each<[string, unknown]>([
    ['a plain text', 'invalid args `actor` for command `x`: missing'],
    ['an error object', { code: 'C', message: 'A', issues: [{ code: 'X', field: 'f', message: 'B' }] }],
    ['repeated and message-less issues', { code: 'C', message: 'A', issues: [{ message: 'A' }, null, { code: 'X' }] }],
    ['an empty object', { message: '', issues: [] }],
    ['null', null],
    ['undefined', undefined],
    ['a number', 404],
  ])('keeps the flattened message for %s', (_name, failure) => {
    const error = DesktopError.fromFailure(failure);
    expect(error).toBeInstanceOf(Error);
    expect(error.message).toBe(invokeErrorMessage(failure));
  });

  it('carries the code and every finding of a native error object, a missing field as null', () => {
    const error = DesktopError.fromFailure({
      code: 'AUDIT_PROJECT_ERROR',
      message: 'Risk is missing.',
      issues: [
        { code: 'RISK_MISSING', field: 'risk.inherent', message: 'Risk is missing.' },
        { code: 'ACTOR_MISSING', field: null, message: 'Actor is missing.' },
        { code: 'NO_FIELD', message: 'Checked.' },
      ],
    });
    expect(error.code).toBe('AUDIT_PROJECT_ERROR');
    expect(error.message).toBe('Risk is missing.\nActor is missing.\nChecked.');
    // The repeated first finding stays in the list: the panel marks its field even though its line is shown once.
    expect(error.issues).toEqual([
      { code: 'RISK_MISSING', field: 'risk.inherent', message: 'Risk is missing.' },
      { code: 'ACTOR_MISSING', field: null, message: 'Actor is missing.' },
      { code: 'NO_FIELD', field: null, message: 'Checked.' },
    ]);
  });

  it.each<[string, unknown]>([
    ['a plain text', 'failed'],
    ['an object without a code', { message: 'A' }],
    ['an object with an empty code', { code: '', message: 'A' }],
    ['a number', 7],
  ])('has no code and no findings for %s', (_name, failure) => {
    const error = DesktopError.fromFailure(failure);
    expect(error.code).toBeUndefined();
    expect(error.issues).toEqual([]);
  });

  it('drops findings that carry no message and ignores issues that are not a list', () => {
    expect(DesktopError.fromFailure({ code: 'C', message: 'A', issues: [null, 3, { code: 'X' }] }).issues).toEqual([]);
    expect(DesktopError.fromFailure({ code: 'C', message: 'A', issues: 'B' }).issues).toEqual([]);
  });
});
