// Workbooks for the ledger screens' window tests, written by an independent writer
// (python3-xlsxwriter): a ledger whose text dates read either way, a
// ledger whose headings the reader does not know, and a sheet of prose that is no ledger at all.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before } from 'node:test';
import { ENVIRONMENT, newClient } from './client.mjs';
import { openWindow } from './window.mjs';

// Each row: date, account, description, reference, debit, credit (0 for an empty side), then any
// further text cells under the headings that follow.
const WRITER = `import datetime, json, sys, xlsxwriter
folder = sys.argv[1]

def ledger(name, sheet_name, headings, rows, real_dates):
    wb = xlsxwriter.Workbook(folder + "/" + name)
    sheet = wb.add_worksheet(sheet_name)
    day = wb.add_format({"num_format": "yyyy-mm-dd"})
    for col, heading in enumerate(headings):
        sheet.write_string(0, col, heading)
    for r, row in enumerate(rows, start=1):
        date, account, description, reference, debit, credit = row[:6]
        if real_dates:
            sheet.write_datetime(r, 0, datetime.datetime.strptime(date, "%Y-%m-%d"), day)
        else:
            sheet.write_string(r, 0, date)
        sheet.write_string(r, 1, account)
        sheet.write_string(r, 2, description)
        sheet.write_string(r, 3, reference)
        if debit:
            sheet.write_number(r, 4, debit)
        if credit:
            sheet.write_number(r, 5, credit)
        # Any further cells are text columns after the credit (a customer, say).
        for col, cell in enumerate(row[6:], start=6):
            sheet.write_string(r, col, cell)
    wb.close()

wanted = json.load(sys.stdin)
for book in wanted["ledgers"]:
    ledger(book["name"], book["sheet"], book["headings"], book["rows"], book["realDates"])

for book in wanted.get("trialBalances", []):
    wb = xlsxwriter.Workbook(folder + "/" + book["name"])
    sheet = wb.add_worksheet(book["sheet"])
    for col, heading in enumerate(["Account code", "Account name", "Debit", "Credit"]):
        sheet.write_string(0, col, heading)
    for r, (code, name, debit, credit) in enumerate(book["rows"], start=1):
        sheet.write_string(r, 0, code)
        sheet.write_string(r, 1, name)
        sheet.write_number(r, 2, debit)
        sheet.write_number(r, 3, credit)
    wb.close()

if wanted.get("prose"):
    wb = xlsxwriter.Workbook(folder + "/" + wanted["prose"])
    notes = wb.add_worksheet("Notes")
    for r, line in enumerate(wanted["proseLines"]):
        notes.write_string(r, 0, line)
    wb.close()
`;

/** Writes the workbooks `wanted` names ({ ledgers, trialBalances, prose, proseLines }) into `folder`. */
export function writeWorkbooks(folder, wanted) {
  // On standard input: a large ledger's rows outgrow what one argument may hold.
  execFileSync('/usr/bin/python3', ['-c', WRITER, folder], { input: JSON.stringify({ ledgers: [], ...wanted }) });
}

/**
 * A new client whose shared paper gives a materiality of 100 000 and 75 000, with the workbook
 * `name` in its Downloads, written by the python3 program `writer` given the workbook's path (and
 * `input`, if any, on standard input). Answers the client, with `source` the workbook's path.
 */
export function clientWithWorkbook(prefix, name, writer, input = undefined) {
  const client = newClient(prefix, { overall: 100000, performance: 75000 });
  const source = join(client.downloads, name);
  execFileSync('/usr/bin/python3', ['-c', writer, source], { input });
  return { ...client, source };
}

/**
 * The window of a suite whose tests work on `client`'s workbook (the open dialog answers with it):
 * opened before the suite's tests and closed after them. `window.driver` once opened.
 */
export function windowOnWorkbook(client) {
  const window = { driver: null, opened: null };
  before(async () => {
    window.opened = await openWindow({
      dialogs: [client.source],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
    });
    window.driver = window.opened.driver;
  });
  after(async () => {
    if (window.opened) await window.opened.close();
  });
  return window;
}

// Written by an independent writer (python3-xlsxwriter): per sheet the title rows, the headings,
// then on the 1st, the 13th and the last day of each of its six months a sale posted to the bank
// (1000) and to sales (4000), the dates real dates shown day first. Each sheet's headings stand on
// its fourth row (zero-based 3 in the writer's tuple).
export const YEAR_IN_TWO_SHEETS = `import calendar, datetime, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1])
day = wb.add_format({"num_format": "dd/mm/yyyy"})
for name, year, month, heading_row in (("GL Mar-Aug", 2025, 3, 3), ("GL Sep-Feb", 2025, 9, 3)):
    sheet = wb.add_worksheet(name)
    sheet.write_string(0, 0, "Acme Ltd")
    sheet.write_string(1, 0, "General Ledger")
    for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit"]):
        sheet.write_string(heading_row, col, heading)
    r, n = heading_row + 1, 0
    for _ in range(6):
        for d in (1, 13, calendar.monthrange(year, month)[1]):
            n += 1
            for code, debit in (("1000", True), ("4000", False)):
                sheet.write_datetime(r, 0, datetime.datetime(year, month, d), day)
                sheet.write_string(r, 1, code)
                sheet.write_string(r, 2, "Sale")
                sheet.write_string(r, 3, "INV%d" % n)
                sheet.write_number(r, 4 if debit else 5, 100 + n)
                r += 1
        month += 1
        if month == 13:
            year, month = year + 1, 1
wb.close()
`;

/**
 * Six lines on accounts 4000 and 1100, dated as text day/month/year where every day is at most
 * 12: the dates themselves cannot tell day-first from month-first.
 */
export const EITHER_WAY = {
  name: 'dates-either-way.xlsx',
  sheet: 'GL',
  headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit'],
  realDates: false,
  rows: [
    ['03/04/2025', '4000', 'Sale to Northwind', 'INV-101', 0, 1200],
    ['03/04/2025', '1100', 'Sale to Northwind', 'INV-101', 1200, 0],
    ['05/06/2025', '4000', 'Sale to Contoso', 'INV-102', 0, 860.5],
    ['05/06/2025', '1100', 'Sale to Contoso', 'INV-102', 860.5, 0],
    ['11/12/2025', '4000', 'Sale to Fabrikam', 'INV-103', 0, 410],
    ['11/12/2025', '1100', 'Sale to Fabrikam', 'INV-103', 410, 0],
  ],
};

/**
 * Eight lines (sheet rows 2 to 9) under headings none of which the reader knows, so nothing in
 * the sheet reads as a header. Real dates, so that the hand-described layout needs no date answer.
 */
export const UNKNOWN_HEADINGS = {
  name: 'unknown-headings.xlsx',
  sheet: 'Export',
  headings: ['Posted', 'Ledger code', 'Words', 'Slip', 'Money in', 'Money out'],
  realDates: true,
  rows: [
    ['2025-03-01', '4000', 'Sale to Northwind', 'INV-201', 0, 1500],
    ['2025-03-01', '1100', 'Sale to Northwind', 'INV-201', 1500, 0],
    ['2025-03-02', '4000', 'Sale to Contoso', 'INV-202', 0, 730],
    ['2025-03-02', '1100', 'Sale to Contoso', 'INV-202', 730, 0],
    ['2025-03-03', '4000', 'Sale to Contoso posted twice', 'INV-202', 0, 730],
    ['2025-03-04', '1100', 'Receipt from Fabrikam', 'RC-17', 990, 0],
    ['2025-03-05', '4000', 'Sale to Fabrikam', 'INV-203', 0, 990],
    ['2025-03-05', '1100', 'Sale to Fabrikam', 'INV-203', 990, 0],
  ],
};

/** The sheet row of UNKNOWN_HEADINGS that posts a sale a second time. */
export const DUPLICATED_ROW = 6;

export const PROSE = 'meeting-notes.xlsx';
const PROSE_LINES = [
  'Notes from the planning meeting with the client’s financial manager.',
  'The year-end stock count is planned for the last Friday of February.',
  'Revenue is recognised when the goods leave the warehouse in Midrand.',
  'The financial manager will send the general ledger by email next week.',
];

/**
 * Writes the three workbooks into `folder` (an existing one; by default a new scratch folder) and
 * answers their paths as { eitherWay, unknownHeadings, prose }.
 */
export function writeLedgers(folder = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-ledgers-')))) {
  writeWorkbooks(folder, { ledgers: [EITHER_WAY, UNKNOWN_HEADINGS], prose: PROSE, proseLines: PROSE_LINES });
  return {
    eitherWay: join(folder, EITHER_WAY.name),
    unknownHeadings: join(folder, UNKNOWN_HEADINGS.name),
    prose: join(folder, PROSE),
  };
}

/**
 * The ledger of a whole road through the window: sales on 4000 against 1100, two credit notes
 * that put 4000 on both sides, text dates whose days are all at most 12 (so they read either way)
 * and one line on 1100 whose date cannot be read.
 */
function roadRows() {
  const rows = [];
  for (let i = 1; i <= 18; i += 1) {
    const date = `${String(1 + (i % 12)).padStart(2, '0')}/${String(1 + ((i * 5) % 12)).padStart(2, '0')}/2025`;
    const amount = 1000 + 137.25 * i;
    const reference = `INV-${300 + i}`;
    rows.push([date, '4000', `Sale to customer ${i}`, reference, 0, amount]);
    rows.push([date, '1100', `Sale to customer ${i}`, reference, amount, 0]);
  }
  rows.push(['07/08/2025', '4000', 'Credit note to customer 3', 'CN-11', 250, 0]);
  rows.push(['07/08/2025', '1100', 'Credit note to customer 3', 'CN-11', 0, 250]);
  rows.push(['09/10/2025', '4000', 'Credit note to customer 7', 'CN-12', 120.5, 0]);
  rows.push(['09/10/2025', '1100', 'Credit note to customer 7', 'CN-12', 0, 120.5]);
  rows.push(['2025-14-03', '1100', 'Receipt from customer 2', 'RC-40', 0, 500]);
  return rows;
}

export const ROAD_LEDGER = {
  name: 'acme-gl-2026.xlsx',
  sheet: 'GL',
  headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit'],
  realDates: false,
  rows: roadRows(),
  // The receipt dated 2025-14-03: no month 14, so the import cannot read it.
  unreadRows: 1,
};

/** What the ledger moved on 4000, in cents: its debits less its credits. */
function movementCents(code) {
  return ROAD_LEDGER.rows
    .filter((row) => row[1] === code)
    .reduce((cents, row) => cents + Math.round(row[4] * 100) - Math.round(row[5] * 100), 0);
}

/** A trial balance that agrees with the ledger on 4000, the account the road samples. */
export const ROAD_TRIAL_BALANCE = {
  name: 'acme-tb-2026.xlsx',
  sheet: 'TB',
  rows: [['4000', 'Revenue', 0, -movementCents('4000') / 100]],
};

/** Writes the road's ledger and trial balance into `folder`; answers { ledger, trialBalance }. */
export function writeRoadWorkbooks(folder) {
  writeWorkbooks(folder, { ledgers: [ROAD_LEDGER], trialBalances: [ROAD_TRIAL_BALANCE] });
  return { ledger: join(folder, ROAD_LEDGER.name), trialBalance: join(folder, ROAD_TRIAL_BALANCE.name) };
}

/**
 * A ledger of `lines` lines (an even number) in balanced pairs, of which `revenueLines` post to
 * Revenue (4000): sales on 4000 against 1100, with one credit note in every 40 of them, and the
 * rest purchases and expenses on 5000, 6100 and 6200 against 2100 and 1000. Text dates whose days
 * are all at most 12, as the road's, so that the import asks which way they read.
 */
export function largeLedger(lines, revenueLines) {
  const rows = [];
  const date = (i) => `${String(1 + (i % 12)).padStart(2, '0')}/${String(1 + ((i * 7) % 12)).padStart(2, '0')}/2025`;
  for (let i = 0; i < revenueLines; i += 1) {
    const amount = Math.round((500 + ((i * 7919) % 9500) + (i % 100) / 100) * 100) / 100;
    const reference = `INV-${10000 + i}`;
    const credit = i % 40 === 39;
    const description = credit ? `Credit note to customer ${i % 250}` : `Sale to customer ${i % 250}`;
    rows.push([date(i), '4000', description, reference, credit ? amount : 0, credit ? 0 : amount]);
    rows.push([date(i), '1100', description, reference, credit ? 0 : amount, credit ? amount : 0]);
  }
  const expenses = ['5000', '6100', '6200'];
  for (let i = 0; rows.length < lines; i += 1) {
    const amount = Math.round((100 + ((i * 4271) % 4900) + (i % 100) / 100) * 100) / 100;
    const account = expenses[i % expenses.length];
    const against = i % 2 === 0 ? '2100' : '1000';
    const reference = `PO-${20000 + i}`;
    rows.push([date(i), account, `Purchase ${i}`, reference, amount, 0]);
    rows.push([date(i), against, `Purchase ${i}`, reference, 0, amount]);
  }
  return {
    name: `large-gl-${lines}.xlsx`,
    sheet: 'GL',
    headings: ['Date', 'Account', 'Description', 'Reference', 'Debit', 'Credit'],
    realDates: false,
    rows,
  };
}
