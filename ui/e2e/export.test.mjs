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
    const header = readFileSync(resolve(here, '../../src/paper/workbook_check.h'), 'utf8');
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

describe('the working paper of bands that leave residual units in no stratum, exported through the window', () => {
  const GAP_PAPER = join(folder, 'gap-paper.xlsx');
  // Declared out of the order of their bounds; 150 and 225 fall in none (250 and 275 are key items).
  const band = (stratumId, name, minimumInclusive, maximumExclusive) => ({
    stratumId,
    name,
    membership: { membership: 'amount_band', minimumInclusive, maximumExclusive },
    requestedSize: 1,
  });
  const GAP_PLAN = {
    ...PLAN,
    method: {
      method: 'stratified',
      strata: [band('S-C', '175 to 225', '175', '225'), band('S-A', 'Under 125', null, '125'), band('S-B', '125 to 150', '125', '150')],
      unassigned: { policy: 'exclude_with_issue' },
    },
  };
  let opened;
  let answer;

  before(async () => {
    opened = await openWindow({ dialogs: [LEDGER, GAP_PAPER] });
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
        const exported = await api.exportWorkbook(project, paper, 'Revenue selection', 'auditor', packet);
        return { exported: exported.path, left: project.finalisedSnapshots[0].sampleRun.exclusions.unassignedResidualUnits };
      }`,
      FACTS,
      DETAILS,
      DEFINITION,
      RISK_CONFIG,
      GAP_PLAN,
    );
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('is exported, its summary agreeing with itself and its strata in the order of their bounds', () => {
    assert.equal(answer.ok, true, JSON.stringify(answer).slice(0, 1200));
    assert.equal(answer.value.exported, GAP_PAPER);
    assert.equal(answer.value.left.length, 2);
    const summary = dumpSheet(GAP_PAPER, 'Population Summary').filter((row) => row.row > 4);
    const value = (row, column) => row.cells[column][1];
    assert.deepEqual(
      summary.filter((row) => ['stratum', 'unassigned'].includes(value(row, 0))).map((row) => [value(row, 1), value(row, 2), value(row, 6)]),
      [
        ['Under 125', '1', '0'],
        ['125 to 150', '1', '0'],
        ['175 to 225', '2', '0'],
        ['Residual units in no stratum', '2', '2'],
      ],
    );
    // The overall row says of those two units what their own row says: excluded, not eligible.
    const overall = summary.find((row) => value(row, 0) === 'overall');
    assert.deepEqual([value(overall, 4), value(overall, 6), value(overall, 7)], ['6', '2', '375']);
  });

  it('gives each unit in no stratum its own reason on the Exclusions sheet', () => {
    const rows = dumpSheet(GAP_PAPER, 'Exclusions and Blocked Rows').filter((row) => row.row > 4);
    // The line's signed amount beside the unit's exposure, which its reason states.
    const listed = rows.map((row) => [row.cells[2][1], row.cells[3][1], Math.abs(Number(row.cells[4][1]))]);
    // In the run's order of unit ids, which are digests: by amount here.
    assert.deepEqual(listed.map(([code, , amount]) => [code, amount]).sort((a, b) => a[1] - b[1]), [
      ['unassigned_residual_units', 150],
      ['unassigned_residual_units', 225],
    ]);
    for (const [, reason, amount] of listed) {
      assert.match(reason, new RegExp(`^Exposure ${amount}\\.00 lies within no stratum's bounds \\(`));
    }
    assert.notEqual(listed[0][1], listed[1][1]);
  });
});
