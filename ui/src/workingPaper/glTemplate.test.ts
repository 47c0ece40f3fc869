// The GL template as this page builds it, filled as its instruction says by Debian's openpyxl (a
// writer that shares nothing with the page's), and imported by the native commands through the
// program's own dispatcher: the template's rows are its own, and every pasted line is a ledger line.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Engagement, LedgerView } from '../api/records';
import { DETAILS } from '../testing/engagements';
import { buildGlTemplateWorkbook } from './glTemplate';

const INVOKE = resolve(process.env.QUARROW_INVOKE ?? join(process.cwd(), '../build/quarrow_invoke'));
const folder = mkdtempSync(join(tmpdir(), 'quarrow-template-'));

/** One command through the program's dispatcher, as the page would call it; its reply. */
function invoke(command: string, args: Record<string, unknown>): unknown {
  const output = execFileSync(INVOKE, [`--store-root=${folder}`, command], {
    input: JSON.stringify(args),
    encoding: 'utf8',
    maxBuffer: 1 << 26,
  });
  return JSON.parse(output);
}

/**
 * Lines pasted below the instruction, as Python values: day-first text dates and a real date,
 * amounts as numbers and as text.
 */
const PASTED = `[
    ["13/03/2025", "4000", "Sales", "Invoice 1001", "INV-1001", None, 1500],
    ["13/03/2025", "1000", "Bank", "Invoice 1001", "INV-1001", 1500, None],
    [datetime(2025, 3, 2), "5000", "Rent", "March rent", "EFT-9", 250.5, None],
    ["02/03/2025", "1000", "Bank", "March rent", "EFT-9", None, "250.50"],
]`;
const PASTED_LINES = 4;

/** Pastes the lines from row 3, as the instruction in row 2 asks, and saves the workbook as `filled`. */
function paste(template: string, filled: string) {
  const script = `import sys, openpyxl
from datetime import datetime
book = openpyxl.load_workbook(sys.argv[1])
sheet = book["GL"]
for offset, values in enumerate(${PASTED}):
    for column, value in enumerate(values, start=1):
        sheet.cell(row=3 + offset, column=column, value=value)
book.save(sys.argv[2])`;
  execFileSync('/usr/bin/python3', ['-W', 'ignore', '-c', script, template, filled]);
}

describe('the GL template filled as it asks', () => {
  it('imports every pasted line and sets the template’s own rows aside, blocking none', async () => {
    const template = join(folder, 'Zelvik GL Template.xlsx');
    const filled = join(folder, 'client GL.xlsx');
    writeFileSync(template, await buildGlTemplateWorkbook());
    paste(template, filled);

    const engagement = invoke('create_audit_engagement', { engagementId: 'ACME-26', details: DETAILS }) as Engagement;
    const engagementPath = join(folder, 'audit-engagement.json');
    writeFileSync(engagementPath, JSON.stringify(engagement));
    const { view } = invoke('import_engagement_ledger', {
      engagement,
      engagementPath,
      path: filled,
      actor: DETAILS.preparer,
      answers: {},
    }) as { view: LedgerView };

    expect(view.disclosure[0]).toBe('Row 1 is the Zelvik GL template header, so every column is known and nothing needs to be asked.');
    expect({ blocked: view.blockedRows, listed: view.blocked, usable: view.readyRows + view.reviewRows }).toEqual({
      blocked: 0,
      listed: [],
      usable: PASTED_LINES,
    });
    // The instruction; the shaded paste rows left empty hold no cell to read.
    expect(view.setAsideRows).toBe(1);
    expect(view.accounts.map((account) => account.accountCode).sort()).toEqual(['1000', '4000', '5000']);
  });
});
