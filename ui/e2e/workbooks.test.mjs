// The page's workbook builders in the real window: the shipped bundle of the XLSX writer runs
// under the page's content policy without a violation, and its bytes read back natively.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { transformWithEsbuild } from 'vite';
import { BASE64_IN_PAGE, dumpSheet } from './support/readback.mjs';
import { inPage, openWindow } from './support/window.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const scratch = mkdtempSync(join(tmpdir(), 'quarrow-e2e-workbooks-'));

/** The hand-made finalised projects the unit tests use (their module imports types only). */
async function fixtures() {
  const source = join(here, '../src/testing/fixtures.ts');
  const { code } = await transformWithEsbuild(readFileSync(source, 'utf8'), source, { format: 'esm' });
  const module = join(scratch, 'fixtures.mjs');
  writeFileSync(module, code);
  return import(pathToFileURL(module).href);
}

describe('the workbooks built in the window', () => {
  let opened;
  let built;

  before(async () => {
    const { monetaryUnitProject, pairedStratifiedProject, paperFiguresOf } = await fixtures();
    opened = await openWindow();
    await opened.driver.manage().setTimeouts({ script: 120000 });
    built = await inPage(
      opened.driver,
      `async (single, paired, singleFigures, pairedFigures) => {
        const seen = [];
        document.addEventListener('securitypolicyviolation', (event) =>
          seen.push({ directive: event.violatedDirective, blocked: event.blockedURI, source: event.sourceFile }));
        // The writer is a chunk of its own, fetched on first use: after this listener is in place.
        const page = await (await fetch('/index.html')).text();
        const entry = await (await fetch(/<script type="module"[^>]* src="([^"]+)"/.exec(page)[1])).text();
        const writerInEntry = entry.includes('xl/sharedStrings.xml');
        const writerChunk = /exceljs[^"']*\.js/.test(entry);
        const builders = window.quarrowWorkbooks;
        const clock = () => new Date('2025-03-05T12:00:00.000Z');
        const template = await builders.buildGlTemplateWorkbook();
        // Hand-made records with the figures their tests give them: the native side is not asked.
        const pairedBytes = await builders.workingPaperFromFigures(paired.project, pairedFigures, clock);
        const singleBytes = await builders.workingPaperFromFigures(single, singleFigures, clock);
        const sides = builders.packetSidesFromFigures(single, singleFigures, clock);
        const packet = builders.encodeAuditSamplePacket(
          builders.buildAuditSamplePacket('2025-03-05T12:30:45.678Z', sides.pairId, [], sides.sides));
        // Reports arrive in order as events: once a deliberate one is in, every earlier one is too.
        const canary = 'https://example.invalid/canary.png';
        const reported = new Promise((done) => document.addEventListener('securitypolicyviolation', (event) => {
          if (event.blockedURI === canary) done();
        }));
        new Image().src = canary;
        await reported;
        const base64 = ${BASE64_IN_PAGE};
        return {
          writerInEntry,
          writerChunk,
          violations: seen.filter((violation) => violation.blocked !== canary),
          canaryReported: seen.some((violation) => violation.blocked === canary),
          template: base64(template),
          paired: base64(pairedBytes),
          single: base64(singleBytes),
          packet: base64(packet),
        };
      }`,
      monetaryUnitProject(),
      pairedStratifiedProject(),
      paperFiguresOf(monetaryUnitProject()),
      paperFiguresOf(pairedStratifiedProject().project),
    );
    if (built.ok) {
      for (const name of ['single', 'paired', 'template']) {
        writeFileSync(join(scratch, `${name}.xlsx`), Buffer.from(built.value[name], 'base64'));
      }
    }
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('loads the writer on first use and builds without a policy violation', () => {
    assert.equal(built.ok, true, JSON.stringify(built));
    const { writerInEntry, writerChunk, violations, canaryReported } = built.value;
    assert.deepEqual({ writerInEntry, writerChunk, violations, canaryReported }, {
      writerInEntry: false,
      writerChunk: true,
      violations: [],
      canaryReported: true,
    });
  });

  it('writes a paired working paper the native reader reads', () => {
    const file = join(scratch, 'paired.xlsx');
    const items = dumpSheet(file, 'DR — Selected Items').filter((row) => row.row > 4);
    assert.deepEqual(
      items.map((row) => [row.cells[1][1], row.cells[2][1], row.cells[5][1], row.cells[14][1], row.cells[15][1]]),
      [
        ['RUN-DR-7-U-1', 'U-1', '1200', '2', 'row-2'],
        ['RUN-DR-7-U-2', 'U-2', '300.5', '3', 'row-3'],
      ],
    );
    assert.deepEqual(items.flatMap((row) => row.cells.filter((cell) => cell[3] !== null)), []);
  });

  it('writes a single-run working paper the native reader reads', () => {
    const file = join(scratch, 'single.xlsx');
    const memo = new Map(dumpSheet(file, 'Selection Memo').map((row) => [row.cells[1]?.[1], row.cells[2]?.[1]]));
    assert.equal(memo.get('Run ID'), 'RUN-2025-001');
    assert.equal(memo.get('Actual total selected items'), '3');
  });

  it('writes the GL template the native reader reads', () => {
    const file = join(scratch, 'template.xlsx');
    const rows = dumpSheet(file, 'GL');
    assert.deepEqual(rows[0].cells.map((cell) => cell[1]), [
      'Date', 'Account code', 'Account name', 'Description', 'Reference', 'Debit', 'Credit',
    ]);
    assert.match(rows[1].cells[0][1], /^Paste the ledger here:/);
  });

  it('gives the shipped writer\'s workbooks the styles, layout and properties openpyxl expects', () => {
    const script = join(here, '../src/testing/readback.py');
    const output = execFileSync('/usr/bin/python3', ['-W', 'ignore', script, scratch], { encoding: 'utf8' });
    assert.equal(output.trim(), 'ok');
  });

  it('encodes the sample packet byte for byte as in Node', () => {
    const golden = readFileSync(join(here, '../src/packet/testdata/monetary-unit.packet.json'));
    assert.equal(Buffer.from(built.value.packet, 'base64').equals(golden), true);
  });
});
