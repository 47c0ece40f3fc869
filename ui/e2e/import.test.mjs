// A general-ledger workbook picked, scanned, laid out and imported through the page's DesktopApi
// in the real window: the workbook is written by an independent writer (python3-xlsxwriter).
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { IMPORT_REQUEST, inPage, openWindow } from './support/window.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const scratch = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-import-')));
execFileSync('/usr/bin/python3', [resolve(here, '../../tests/fixtures/make_workbooks.py'), scratch]);
const LEDGER = join(scratch, 'xlsxwriter_ledger.xlsx');
const FINGERPRINT = createHash('sha256').update(readFileSync(LEDGER)).digest('hex');

describe('importing a workbook through the window', () => {
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({ dialogs: [LEDGER, null] });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('scans the picked workbook, proposes its layout and imports its sheet', async () => {
    const answer = await inPage(
      driver,
      `async () => {
        const api = window.quarrowDesktopApi;
        const scanned = await api.pickWorkbook();
        const proposal = await api.proposeLayout(scanned.path, 'GL');
        const request = (${IMPORT_REQUEST})(scanned, proposal, 'GL');
        const first = await api.importWorkbook(request);
        const second = await api.importWorkbook(request);
        let changed = null;
        try {
          await api.importWorkbook({ ...request, expectedWorkbookFingerprint: request.expectedWorkbookFingerprint.toUpperCase() });
        } catch (error) {
          changed = error.message;
        }
        const cancelled = await api.pickWorkbook();
        return { scanned, proposal, first, second: second.acceptanceFingerprint, changed, cancelled };
      }`,
    );
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { scanned, proposal, first, second, changed, cancelled } = answer.value;

    assert.equal(scanned.path, LEDGER);
    assert.equal(scanned.scan.fileName, 'xlsxwriter_ledger.xlsx');
    assert.equal(scanned.scan.fileFingerprint, FINGERPRINT);
    assert.deepEqual(
      scanned.scan.sheets.map((sheet) => [sheet.name, sheet.visibility]),
      [
        ['GL', 'visible'],
        ['Hidden', 'hidden'],
        ['Empty', 'visible'],
      ],
    );

    assert.equal(proposal.sheetName, 'GL');
    assert.equal(proposal.headerRow, 4);
    assert.equal(proposal.amount.mode, 'debit_credit');

    assert.match(first.acceptanceFingerprint, /^[0-9a-f]{64}$/);
    assert.equal(second, first.acceptanceFingerprint);
    assert.equal(first.import.workbookFingerprint, FINGERPRINT);
    assert.equal(first.import.sheetName, 'GL');
    assert.ok(first.import.rows.length >= 3, JSON.stringify(first.import.summary));
    assert.equal(
      changed,
      'The source workbook changed after its structure was reviewed. Scan it again before importing.',
    );
    assert.equal(cancelled, null);
  });

  it('refuses a workbook path that is not absolute', async () => {
    const answer = await inPage(driver, `async () => window.quarrowDesktopApi.scanWorkbookPath('ledger.xlsx')`);
    assert.deepEqual(answer, { ok: false, error: 'Choose an absolute local file path.' });
  });
});
