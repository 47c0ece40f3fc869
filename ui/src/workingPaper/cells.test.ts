import { describe, expect, it } from 'vitest';
import { dateCell, dateTimeCell, humanise, listCell, moneyCell, sourceCells, storedText, textCell } from './cells';

describe('text cells', () => {
  it.each([
    ['an equals sign', '=SUM(A1)', "'=SUM(A1)"],
    ['a plus sign after blanks', '  +44 extra', "'  +44 extra"],
    ['a hyphen', '-5 units', "'-5 units"],
    ['an at sign', '@home', "'@home"],
    ['plain text', 'Invoice 12', 'Invoice 12'],
    ['a sign later in the text', 'A=B', 'A=B'],
    ['a number', 12, '12'],
    ['the empty text', '', null],
    ['null', null, null],
  ])('%s', (_name, value, expected) => {
    expect(textCell(value)).toBe(expected);
  });

  it('joins a list with semicolons and guards the joined text; an empty list is no value', () => {
    expect(listCell(['a', 'b'])).toBe('a; b');
    expect(listCell(['-x', 'b'])).toBe("'-x; b");
    expect(listCell([])).toBeNull();
  });
});

describe('money cells', () => {
  it.each([
    ['two places', '12.50', 12.5],
    ['one place', '12.5', 12.5],
    ['a whole amount', '-7', -7],
    ['zero', '0', 0],
    ['three places stay text, without an apostrophe', '-12.345', '-12.345'],
    ['cents beyond the exact range stay text', '90071992547409.92', '90071992547409.92'],
    ['the largest exact cents', '90071992547409.91', 90071992547409.91],
    ['null', null, null],
  ])('%s', (_name, amount, expected) => {
    expect(moneyCell(amount)).toBe(expected);
  });

  it.each(['1,000.00', '01.5', '1.', '+3', ' 4', '', 'NaN'])('refuses %j', (text) => {
    expect(() => moneyCell(text)).toThrow(`Invalid canonical decimal string: ${text}`);
  });
});

describe('date and date-time cells', () => {
  it('holds a date at midnight UTC, so its serial is a whole day', () => {
    const date = dateCell('2024-12-31', 'Financial year end') as Date;
    expect(25569 + date.getTime() / 86400000).toBe(45657);
    expect(dateCell('', 'X')).toBeNull();
    expect(dateCell(null, 'X')).toBeNull();
  });

  it.each([
    ['2024-2-01', 'Financial year end must be an ISO date (yyyy-mm-dd): 2024-2-01'],
    ['2024-12-31T00:00:00Z', 'Financial year end must be an ISO date (yyyy-mm-dd): 2024-12-31T00:00:00Z'],
    ['2023-02-29', 'Financial year end is not a valid date: 2023-02-29'],
    ['2024-13-01', 'Financial year end is not a valid date: 2024-13-01'],
  ])('refuses the date %s', (text, message) => {
    expect(() => dateCell(text, 'Financial year end')).toThrow(message);
  });

  it.each([
    ['2025-03-04T09:30:15.123456789Z', Date.UTC(2025, 2, 4, 9, 30, 15, 123)],
    ['2025-03-04T09:30:15Z', Date.UTC(2025, 2, 4, 9, 30, 15)],
    ['2025-03-04T11:30:15+02:00', Date.UTC(2025, 2, 4, 9, 30, 15)],
    // a two-digit year stays in the first century, not 1999
    ['0099-01-01T00:00:00Z', -59042995200000],
  ])('reads the instant %s', (text, millis) => {
    expect((dateTimeCell(text, 'Audit event occurred at') as Date).getTime()).toBe(millis);
  });

  it.each(['2025-03-04', '2025-03-04 09:30', '2025-02-30T00:00:00Z', '2025-03-04T24:00:00Z', 'yesterday'])(
    'refuses the date-time %j',
    (text) => {
      expect(() => dateTimeCell(text, 'Selection finalised at')).toThrow(`Selection finalised at must be an ISO date-time: ${text}`);
    },
  );
});

describe('source cells', () => {
  const source = { workbookName: 'GL.xlsx', worksheetName: 'Ledger', rowNumber: 12, sourceRowId: '=r12' };
  it('writes four cells, guarding the texts, or four empty cells', () => {
    expect(sourceCells(source)).toEqual(['GL.xlsx', 'Ledger', 12, "'=r12"]);
    expect(sourceCells(null)).toEqual([null, null, null, null]);
  });
  it.each([0, -1, 2.5])('refuses the row number %d', (rowNumber) => {
    expect(() => sourceCells({ ...source, rowNumber })).toThrow(`Source row must be a positive integer: ${rowNumber}`);
  });
});

describe('codes as words', () => {
  it('humanises codes', () => {
    expect(humanise('individually_significant')).toBe('Individually significant');
    expect(humanise('')).toBe('');
  });
});

describe('texts as the file stores them', () => {
  it.each([
    ['a text without the sequence', 'Cost Centre', 'Cost Centre'],
    ['an escape sequence', 'Cost_x0020_Centre', 'Cost_x005F_x0020_Centre'],
    ['lower-case digits', 'a_x00e9_b', 'a_x005F_x00e9_b'],
    ['two sequences sharing an underscore', '_x0041_x0042_', '_x005F_x0041_x005F_x0042_'],
    ['too few digits', '_x123_', '_x123_'],
    ['no closing underscore', '_x0041', '_x0041'],
    ['a letter that is no digit', '_x00G1_', '_x00G1_'],
  ])('%s', (_name, text, stored) => {
    expect(storedText(text)).toBe(stored);
  });
});
