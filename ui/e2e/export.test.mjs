// A finalised project's working paper exported through the window: the page builds the paper and
// its packet with its own builders, `exportWorkbook` saves them at the path the dialog script
// names, and the files on disk are read back by the native reader and by openpyxl.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, readFileSync, readdirSync, realpathSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFINITION, DETAILS, FACTS, FINALISE_IN_PAGE, PLAN, RISK_CONFIG, writeLedger } from './support/lifecycle.mjs';
import { dumpSheet, storedForm } from './support/readback.mjs';
import { inPage, openWindow } from './support/window.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const readback = resolve(here, '../src/testing/readback.py');
const LEDGER = writeLedger();
const folder = realpathSync(mkdtempSync(join(tmpdir(), 'quarrow-e2e-export-')));
const PAPER = join(folder, 'revenue-paper.xlsx');

describe('the working paper exported through the window', () => {
  let opened;
  let answer;

  before(async () => {
    opened = await openWindow({ dialogs: [LEDGER, PAPER] });
    await opened.driver.manage().setTimeouts({ script: 120000 });
    answer = await inPage(
      opened.driver,
      `async (facts, details, definition, riskConfig, plan) => {
        const api = window.quarrowDesktopApi;
        const builders = window.quarrowWorkbooks;
        ${FINALISE_IN_PAGE}
        const paper = await builders.buildWorkingPaper(project);
        const sides = await builders.packetSides(project);
        const packet = builders.encodeAuditSamplePacket(
          builders.buildAuditSamplePacket('2025-03-05T12:30:45.678Z', sides.pairId, [], sides.sides));
        const exported = await api.exportWorkbook(project, paper, 'Revenue selection', ' auditor ', packet);
        return {
          sent: project,
          exported,
          paper: Array.from(paper),
          packet: new TextDecoder().decode(packet),
        };
      }`,
      FACTS,
      DETAILS,
      DEFINITION,
      RISK_CONFIG,
      PLAN,
    );
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('saves the paper and its packet and records the export with the digest of the bytes on disk', () => {
    assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 600));
    const { sent, exported, paper, packet } = answer.value;
    assert.equal(exported.path, PAPER);
    assert.deepEqual(readdirSync(folder).sort(), ['revenue-paper.json', 'revenue-paper.xlsx']);
    const onDisk = readFileSync(PAPER);
    assert.deepEqual([...onDisk], paper);

    const project = exported.workspace.project;
    assert.deepEqual(exported.workspace.validationIssues, []);
    assert.equal(project.history.length, sent.history.length + 1);
    const event = project.history[project.history.length - 1];
    const digest = createHash('sha256').update(onDisk).digest('hex');
    assert.equal(event.kind, 'export_generated');
    assert.equal(event.actor, 'auditor');
    assert.equal(event.runId, 'run-1');
    assert.equal(event.note, `Finalised working paper '${basename(PAPER)}' generated with SHA-256 ${digest}.`);

    assert.equal(readFileSync(join(folder, 'revenue-paper.json'), 'utf8'), storedForm(JSON.parse(packet)));
  });

  it('reads back natively as the export checked it', () => {
    const run = answer.value.sent.finalisedSnapshots[0].sampleRun;
    const items = dumpSheet(PAPER, 'Selected Items').filter((row) => row.row > 4);
    assert.deepEqual(
      items.map((row) => row.cells[1][1]),
      run.selectedUnits.map((unit) => `run-1-${unit.unitId}`),
    );
    const memo = dumpSheet(PAPER, 'Selection Memo');
    const runId = memo.find((row) => row.cells[1]?.[1] === 'Run ID');
    assert.equal(runId.cells[2][1], 'run-1');
  });

  it('heads its sheets with the texts the native check expects', () => {
    const header = readFileSync(resolve(here, '../../src/commands/export_workbook_check.h'), 'utf8');
    const native = (name) => {
      const block = new RegExp(`${name} = \\{([^}]*)\\}`).exec(header)[1];
      return [...block.matchAll(/"([^"]*)"/g)].map((match) => match[1]);
    };
    const headings = (sheet) => dumpSheet(PAPER, sheet).find((row) => row.row === 4).cells.map((cell) => cell[1]);
    assert.deepEqual(headings('Selected Items'), native('SELECTED_ITEMS_HEADINGS'));
    assert.deepEqual(headings('Underlying Lines'), native('UNDERLYING_LINES_HEADINGS'));
  });

  it('keeps the frame of every sheet, as openpyxl reads it', () => {
    const output = execFileSync(
      '/usr/bin/python3',
      [
        '-W',
        'ignore',
        '-c',
        `import sys, openpyxl
sys.path.insert(0, sys.argv[1])
import readback
wb = openpyxl.load_workbook(sys.argv[2])
readback.check(wb.sheetnames == readback.SINGLE, "sheets %r" % wb.sheetnames)
for ws in wb.worksheets:
    readback.check_frame(ws)
print("\\n".join(readback.failures) or "ok")`,
        dirname(readback),
        PAPER,
      ],
      { encoding: 'utf8' },
    );
    assert.equal(output.trim(), 'ok');
  });
});
