// A page that crashes while the program imports a large ledger: the import goes on without it and
// stores the ledger, and the window's bars and the page loaded again say that it is stored, never
// that the page's work is lost. The driver goes with the crashed page, so what the window showed is
// read from its own record and pictures (build/e2e-screens/import-outlives-page).
import { after, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, readdirSync } from 'node:fs';
import { ENVIRONMENT } from './support/client.mjs';
import { clientWithWorkbook } from './support/ledgers.mjs';
import { STEP, buttonNamed, idle } from './support/actions.mjs';
import { pageWatch, waitUntil, watchRecord } from './support/pageWatch.mjs';
import { openWindow, processAlive } from './support/window.mjs';

const ROWS = 6000;
const NAME = 'large-gl.xlsx';
// Six thousand postings of a year, debits and credits in turn, written by python3-xlsxwriter.
const WRITER = `import datetime, sys, xlsxwriter
path, rows = sys.argv[1], int(sys.stdin.read())
wb = xlsxwriter.Workbook(path, {"constant_memory": True})
sheet = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit"]):
    sheet.write_string(0, col, heading)
start = datetime.datetime(2025, 3, 1)
for r in range(1, rows + 1):
    sheet.write_datetime(r, 0, start + datetime.timedelta(days=r % 365), day)
    sheet.write_string(r, 1, "4000" if r % 2 else "1100")
    sheet.write_string(r, 2, "Tiles sold" if r % 2 else "Receipt")
    sheet.write_string(r, 3, "INV-%05d" % r)
    amount = 100 + (r % 97) * 3.25
    sheet.write_number(r, 4 if r % 2 == 0 else 5, amount)
wb.close()
`;

describe('a page that crashes while a large ledger is imported', () => {
  const client = clientWithWorkbook('import-outlives-page', NAME, WRITER, String(ROWS));
  const watch = pageWatch('import-outlives-page');
  let opened;

  after(async () => {
    if (opened) await opened.close().catch(() => {});
  });

  it('says the import that finished after the crash is stored, in the bars and on the page loaded again', async () => {
    opened = await openWindow({
      dialogs: [client.source],
      environment: ENVIRONMENT(client.home),
      storeRoot: client.home,
      args: ['--reload-stopped-page', ...watch.args],
    });
    const { driver } = opened;
    await driver.wait(() => existsSync(client.engagementFile), STEP, 'the engagement was never created');
    await idle(driver);
    await waitUntil(() => watchRecord(watch.log).pages.length > 0, STEP, 'the page never answered the program');
    const first = watchRecord(watch.log).pages[0];
    await buttonNamed(driver, 'Import GL').click();
    // The page is ended the moment the import is under way, as a user's crash would end it.
    const importing = () => watchRecord(watch.log).lines.includes('call import_engagement_ledger');
    while (!importing()) await new Promise((r) => setTimeout(r, 5));
    process.kill(first, 'SIGKILL');
    assert.equal(existsSync(client.ledgerFile), false, 'the import had finished before the page was ended');

    await waitUntil(
      () => watchRecord(watch.log).shown.some((line) => line.startsWith('The page was loaded again')),
      60000,
      () => `the page was never loaded again: ${JSON.stringify(watchRecord(watch.log).shown)}`,
    );
    const { shown, program } = watchRecord(watch.log);
    assert.equal(processAlive(program), true, 'the program went with its page');
    const crashed = shown.find((line) => line.startsWith("The window's page crashed.")) ?? '';
    assert.match(crashed, /The ledger's import goes on without the page, and the page loaded again opens what it stores\./);
    const reloaded = shown.find((line) => line.startsWith('The page was loaded again')) ?? '';
    assert.equal(
      reloaded,
      "The page was loaded again and opens the engagement last stored. The ledger's import, still under way when " +
        `the page stopped, has finished: the engagement is kept in '${client.engagementFile}' as last stored at ` +
        '2025-02-28T08:15:00Z with what it stored.',
    );
    const stored = JSON.parse(readFileSync(client.ledgerFile, 'utf8'));
    assert.equal(stored.accepted.import.rows.length, ROWS);
    assert.ok(JSON.parse(readFileSync(client.engagementFile, 'utf8')).ledger !== null, 'the engagement names no ledger');
    await waitUntil(
      () => readdirSync(watch.pictures).some((name) => name.endsWith('-reloaded.png')),
      STEP,
      'the page loaded again was never pictured',
    );
  });
});
