import { describe, expect, it } from 'vitest';
import { DesktopError } from '../api/desktopError';
import { errorLines, statusLabel } from './texts';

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
