import { describe, expect, it } from 'vitest';
import { formatCount, formatMoney, formatMoneyField, moneyForOwner, parseMoney, plainMoney } from './money';

describe('parseMoney', () => {
  const value = (text: string) => ({ kind: 'value', text });
  const invalid = { kind: 'invalid' };
  const blank = { kind: 'blank' };
  it.each([
    ['spaces as thousands, comma as decimal point', '1 234,50', value('1234.50')],
    ['points as thousands, comma as decimal point', '1.234,5', value('1234.5')],
    ['commas as thousands, point as decimal point', '1,234.56', value('1234.56')],
    ['brackets negate', '(500)', value('-500')],
    ['currency mark then sign', 'R-12', value('-12')],
    ['sign then currency mark', '-R12', value('-12')],
    ['lower-case currency mark and a plus', '+r 7', value('7')],
    ['two signs', '+R-5', invalid],
    ['two signs without a mark', '--5', invalid],
    ['currency mark alone', 'R', invalid],
    ['a sign alone', '-', invalid],
    ['a comma with three digits after it is a thousands mark', '1,2345', value('12345')],
    ['only commas, three digits after the last', '1,234', value('1234')],
    ['several commas, two digits after the last', '1,234,56', value('1234.56')],
    ['several points as thousands', '1.234.567', value('1234567')],
    ['several points, one digit after the last', '1.234.5', value('1234.5')],
    ['a single point stays', '12.345', value('12.345')],
    ['comma after point with more commas is not a number', '1.234,5,6', invalid],
    ['zero drops its sign', '-0.00', value('0.00')],
    ['bracketed zero drops its sign', '(0)', value('0')],
    ['bracket and minus cancel out', '(-5)', value('5')],
    ['leading zeros and decimals stay as typed', '007.500', value('007.500')],
    ['a point may stand first', '.5', value('.5')],
    ['a point may stand last', '-5.', value('-5.')],
    ['no-break spaces and apostrophes as thousands', "1\u00a0234'567\u2019000", value('1234567000')],
    ['letters', '12a', invalid],
    ['a point without digits', '.', invalid],
    ['a minus in the middle', '12-3', invalid],
    ['an empty text', '', blank],
    ['white space only', ' \t ', blank],
  ])('%s: %j', (_name, input, expected) => {
    expect(parseMoney(input)).toEqual(expected);
  });
});

describe('moneyForOwner', () => {
  it.each([
    ['a readable amount becomes its cleaned text', ' R 1 234,5 ', '1234.5'],
    ['an unreadable one is trimmed only', '  12 apples ', '12 apples'],
    ['a blank one is empty', '   ', ''],
  ])('%s', (_name, input, expected) => {
    expect(moneyForOwner(input)).toBe(expected);
  });
});

describe('formatMoneyField (the money field at rest)', () => {
  it.each([
    ['negative with grouping', '-1234.5', '-R 1,234.50'],
    ['whole amount', '1234567', 'R 1,234,567.00'],
    ['rounds on the digits, half away from zero', '1.005', 'R 1.01'],
    ['rounds a negative away from zero', '-2.675', '-R 2.68'],
    ['a rounded zero has no sign', '-0.004', 'R 0.00'],
    ['point first', '.5', 'R 0.50'],
    ['leading zeros dropped', '007.5', 'R 7.50'],
    ['twenty-one integer digits still show', '999999999999999999999', 'R 999,999,999,999,999,999,999.00'],
    ['ten to the twenty-first is too large', '1000000000000000000000', ''],
    ['rounding up into too large', '999999999999999999999.995', ''],
  ])('%s: %s', (_name, input, expected) => {
    expect(formatMoneyField(input)).toBe(expected);
  });
});

describe('plainMoney (the text one edits)', () => {
  it.each([
    ['trailing decimal zeros go', '1234.50', '1234.5'],
    ['a whole amount loses its point', '1234.00', '1234'],
    ['every significant digit stays', '-0.123456789012345678', '-0.123456789012345678'],
    ['leading zeros go', '007', '7'],
    ['point first', '.5', '0.5'],
  ])('%s', (_name, input, expected) => {
    expect(plainMoney(input)).toBe(expected);
  });
});

describe('formatMoney (the tables)', () => {
  it.each([
    ['grouped by spaces with the sign before the first digit', '-1234567.891', '-1 234 567.89'],
    ['half away from zero', '1234.565', '1 234.57'],
    ['on the decimal digits, not through a double', '1.005', '1.01'],
    ['a rounded zero has no sign', '-0.004', '0.00'],
    ['below a thousand', '999.5', '999.50'],
    ['exactly a thousand', '1000', '1 000.00'],
    ['carries into a new group', '999999.995', '1 000 000.00'],
    ['trimmed before reading', ' 12.3 ', '12.30'],
    ['a dash shows unchanged', '-', '-'],
    ['a word shows unchanged', ' n/a ', ' n/a '],
    ['a point without digits after it shows unchanged', '5.', '5.'],
    ['a plus sign shows unchanged', '+5', '+5'],
  ])('%s: %j', (_name, input, expected) => {
    expect(formatMoney(input)).toBe(expected);
  });
});

describe('formatCount', () => {
  it.each([
    ['zero', 0, '0'],
    ['below a thousand', 999, '999'],
    ['exactly a thousand', 1000, '1 000'],
    ['five digits', 12345, '12 345'],
    ['seven digits', 1234567, '1 234 567'],
  ])('%s: %d', (_name, n, expected) => {
    expect(formatCount(n)).toBe(expected);
  });
});
