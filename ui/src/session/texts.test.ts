import { describe, expect, it } from 'vitest';
import { DesktopError } from '../api/desktopError';
import { openResult, engagementOf } from '../testing/engagements';
import { errorLines, openNotConfirmed, statusLabel } from './texts';

describe('errorLines', () => {
  it.each<[string, unknown, string[]]>([
    ['a text', 'Nothing was saved.', ['Nothing was saved.']],
    ['a text of several lines, CRLF and LF', 'First\r\nSecond\nThird', ['First', 'Second', 'Third']],
    ['blank lines and spaces around lines', '\n  First  \r\n\r\n   \nSecond\n', ['First', 'Second']],
    ['an error object', new DesktopError('One.\nTwo.'), ['One.', 'Two.']],
    ['a plain object with a message', { message: 'From the bridge.' }, ['From the bridge.']],
    ['a message that is not a text', { message: 42 }, ['42']],
    ['a number', 7, ['Operation failed: 7']],
    ['null', null, ['Operation failed: null']],
    ['undefined', undefined, ['Operation failed: undefined']],
    ['an object without a message', { code: 'X' }, ['Operation failed: [object Object]']],
    ['an empty text', '', []],
  ])('%s', (_name, value, lines) => {
    expect(errorLines(value)).toEqual(lines);
  });
});

describe('the words for files in place but not confirmed on disk', () => {
  const reply = (recoveryNotice: string | null, notConfirmedOnDisk: string | null) => ({
    ...openResult(engagementOf(2), '/papers/audit-engagement.json', recoveryNotice),
    notConfirmedOnDisk,
  });
  it.each<[string, ReturnType<typeof reply>, string | null]>([
    ['an open that wrote nothing', reply(null, null), null],
    ['a restore that was confirmed', reply('Restored.', null), null],
    [
      'a restore whose folder was not flushed',
      reply('Restored.', 'Input/output error'),
      'The engagement file was restored from its backup, but the system could not confirm that it reached the disk ' +
        '(Input/output error). Until a later save is confirmed, a power cut could lose it.',
    ],
    [
      'a launch that created the file',
      reply(null, 'No space left on device'),
      'The engagement file was written, but the system could not confirm that it reached the disk (No space left on ' +
        'device). Until a later save is confirmed, a power cut could lose it.',
    ],
  ])('%s', (_name, value, words) => {
    expect(openNotConfirmed(value)).toBe(words);
  });
});

describe('statusLabel', () => {
  it.each([
    ['in_progress', 'In progress'],
    ['difference_unresolved', 'Difference unresolved'],
    ['finalised', 'Finalised'],
    ['', ''],
    ['a_b_c', 'A b c'],
  ])('%s reads %s', (value, label) => {
    expect(statusLabel(value)).toBe(label);
  });
});
