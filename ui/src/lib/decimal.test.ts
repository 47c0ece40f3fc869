import { describe, expect, it } from 'vitest';
import { formatMoney } from './money';
import { ExactSum, canonicalDecimal, roundToCents, sameDecimal, selectedRowTotal, sumDecimals, summaryTotal } from './decimal';

describe('decimal sums and rounding', () => {
  it.each([
    [[], '0', '0.00'],
    [['1200.00', '300.5', '0'], '1500.5', '1500.50'],
    [['0.1', '0.2'], '0.3', '0.30'],
    [['-12.345', '12.345'], '0', '0.000'],
    [['90071992547409.92', '0.08'], '90071992547410', '90071992547410.00'],
  ])('adds %j exactly', (texts, rowTotal, total) => {
    expect(selectedRowTotal(texts)).toBe(rowTotal);
    expect(summaryTotal(texts)).toBe(total);
  });

  it('refuses a text that is no decimal', () => {
    expect(() => summaryTotal(['1e3'])).toThrow('Invalid canonical decimal string in finalised evidence: 1e3');
  });

  it('compares by value', () => {
    expect(sameDecimal('10.5', '10.50')).toBe(true);
    expect(sameDecimal('10.5', '10.51')).toBe(false);
  });

  it.each([
    ['1.2350', '1.24'],
    ['1.2349', '1.23'],
    ['-0.004', '0.00'],
    ['-1.235', '-1.24'],
    ['2', '2.00'],
    ['n/a', 'n/a'],
  ])('rounds %s to %s', (text, rounded) => {
    expect(roundToCents(text)).toBe(rounded);
  });
});

describe('the native side’s canonical form', () => {
  it.each([
    ['10000.00', '10000'],
    ['0.50', '0.5'],
    ['-2500.50', '-2500.5'],
    ['-0.00', '0'],
    ['12', '12'],
    ['R 5', 'R 5'],
  ])('writes %j as %j', (text, canonical) => {
    expect(canonicalDecimal(text)).toBe(canonical);
  });
});

describe('sumDecimals', () => {
  it.each([
    ['different scales', ['1.5', '2.25'], '3.75'],
    ['keeps the largest scale with its trailing zeros', ['1.50', '2.5'], '4.00'],
    ['no texts', [], '0'],
    ['whole numbers', ['7', '-10'], '-3'],
    ['a negative below one', ['0.25', '-0.75'], '-0.50'],
    ['cancelling to zero keeps the scale, without a sign', ['-1.10', '1.1'], '0.00'],
    ['leading zeros and surrounding spaces', [' 007.1 ', '0003'], '10.1'],
    ['beyond the safe integer range', ['9007199254740993.01', '0.01'], '9007199254740993.02'],
  ])('%s', (_name, input, expected) => {
    expect(sumDecimals(input)).toBe(expected);
  });

  it.each([['R 5'], ['1,000'], ['.5'], ['']])('refuses %j by name', (bad) => {
    expect(() => sumDecimals(['1', bad])).toThrow(`Not a canonical decimal: '${bad}'`);
  });
});

describe('one rounding for the working paper and the tables', () => {
  it.each(['1.005', '-1.235', '-0.004', '999999.995', '0.5', '12'])('rounds %s alike', (text) => {
    expect(formatMoney(text).replaceAll(' ', '')).toBe(roundToCents(text));
  });
});

describe('the running exact sum', () => {
  const total = (texts: string[]) => {
    const sum = new ExactSum();
    for (const text of texts) sum.add(text);
    return sum.total();
  };

  it.each([
    ['no texts', []],
    ['mixed scales, keeping trailing zeros', ['1.50', '2.5', '3']],
    ['signs and a negative zero', ['-0.00', '-12.345', '12', ' 7.1 ']],
    ['past a double’s exact integers', Array.from({ length: 1000 }, () => '9999999999999.99')],
    ['past them going down', Array.from({ length: 1000 }, (_, at) => (at % 2 === 0 ? '-9999999999999.99' : '-1.01'))],
    ['long digit runs', ['123456789012345678901234.5', '-0.000000000000000001', '1']],
  ])('adds %s as the exact sum does', (_name, texts) => {
    expect(total(texts)).toBe(sumDecimals(texts));
  });

  it('refuses a text that is not a decimal with the exact sum’s words', () => {
    expect(() => total(['1', 'R 5'])).toThrow("Not a canonical decimal: 'R 5'");
  });
});
