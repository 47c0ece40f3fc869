// A project finalised in the real window, its working paper and sample packet built by the page
// and saved into the client's folder under Documents, and the GL template saved where the dialog
// says; each file read back from disk by the native reader and by openpyxl.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { DEFINITION, DETAILS, FACTS, FINALISE_IN_PAGE, PLAN, RISK_CONFIG, writeLedger } from './support/lifecycle.mjs';
import { BASE64_IN_PAGE, dumpSheet, storedForm } from './support/readback.mjs';
import { inPage, openWindow } from './support/window.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const LEDGER = writeLedger();
// The commands may touch no file outside the ledger's scratch folder.
const ROOT = dirname(LEDGER);
const DOCUMENTS = join(ROOT, 'Documents');
const CLIENT_FOLDER = join(DOCUMENTS, 'Zelvik', 'engagements', 'Northwind-Ltd-2025-02-28');
const TEMPLATE = join(ROOT, 'out', 'Zelvik GL Template.xlsx');

describe('the sample and the GL template saved from the window', () => {
  let opened;
  let saved;

  before(async () => {
    mkdirSync(dirname(TEMPLATE), { recursive: true });
    writeFileSync(TEMPLATE, 'an older template, longer than any two bytes');
    opened = await openWindow({
      dialogs: [LEDGER, TEMPLATE],
      environment: { XDG_DOCUMENTS_DIR: DOCUMENTS },
      storeRoot: ROOT,
    });
    await opened.driver.manage().setTimeouts({ script: 120000 });
    saved = await inPage(
      opened.driver,
      `async (facts, details, definition, riskConfig, plan) => {
        const api = window.quarrowDesktopApi;
        const builders = window.quarrowWorkbooks;
        ${FINALISE_IN_PAGE}
        const clock = () => new Date('2025-03-05T12:00:00.000Z');
        const workbook = await builders.buildWorkingPaper(project, clock);
        const sides = await builders.packetSides(project, clock);
        const packet = builders.encodeAuditSamplePacket(
          builders.buildAuditSamplePacket('2025-03-05T12:30:45.678Z', sides.pairId, [], sides.sides));
        const sample = await api.saveToZelvikFolder(packet, 'revenue', workbook);
        const template = await builders.buildGlTemplateWorkbook();
        const templateSaved = await api.saveGlTemplate(template);
        const base64 = ${BASE64_IN_PAGE};
        return {
          sample,
          templateSaved,
          workbook: base64(workbook),
          packet: base64(packet),
          template: base64(template),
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

  it('puts the packet and the workbook, and nothing else, into the client folder', () => {
    assert.equal(saved.ok, true, JSON.stringify(saved));
    const packetPath = join(CLIENT_FOLDER, 'audit-sample.v1.json');
    assert.deepEqual(saved.value.sample, {
      path: packetPath,
      section: 'Revenue',
      run: 'run-1',
      replaced: null,
      notConfirmedOnDisk: null,
    });
    assert.deepEqual(readdirSync(CLIENT_FOLDER).sort(), ['audit-sample.v1.json', 'audit-sample.v1.xlsx']);
    const packet = JSON.parse(Buffer.from(saved.value.packet, 'base64').toString('utf8'));
    assert.equal(packet.schema, 'zelvik.auditSample.v1');
    assert.equal(readFileSync(packetPath, 'utf8'), storedForm(packet));
    const workbook = join(CLIENT_FOLDER, 'audit-sample.v1.xlsx');
    assert.equal(readFileSync(workbook).equals(Buffer.from(saved.value.workbook, 'base64')), true);
  });

  it('saves a sample workbook the native reader reads', () => {
    const memo = new Map(
      dumpSheet(join(CLIENT_FOLDER, 'audit-sample.v1.xlsx'), 'Selection Memo').map((row) => [
        row.cells[1]?.[1],
        row.cells[2]?.[1],
      ]),
    );
    assert.equal(memo.get('Run ID'), 'run-1');
  });

  it('replaces the template whole with the page\'s bytes, which both readers read', () => {
    assert.equal(saved.ok, true, JSON.stringify(saved));
    assert.deepEqual(saved.value.templateSaved, { path: TEMPLATE, notConfirmedOnDisk: null });
    assert.equal(readFileSync(TEMPLATE).equals(Buffer.from(saved.value.template, 'base64')), true);
    assert.deepEqual(readdirSync(dirname(TEMPLATE)), ['Zelvik GL Template.xlsx']);
    const rows = dumpSheet(TEMPLATE, 'GL');
    assert.deepEqual(rows[0].cells.map((cell) => cell[1]), [
      'Date', 'Account code', 'Account name', 'Description', 'Reference', 'Debit', 'Credit',
    ]);
  });

  it('gives both saved workbooks the frame openpyxl expects', () => {
    const script = `import sys
sys.path.insert(0, sys.argv[1])
import openpyxl, readback
from pathlib import Path
sample = openpyxl.load_workbook(sys.argv[2])
readback.check(sample.sheetnames == readback.SINGLE, "sample: sheets %s" % sample.sheetnames)
for ws in sample.worksheets:
    readback.check_frame(ws)
readback.check_zip(Path(sys.argv[2]), 8)
template = openpyxl.load_workbook(sys.argv[3])
readback.check(template.sheetnames == ["GL"], "template: sheets")
readback.check(template["GL"]["A1"].value == "Date", "template: first heading")
print("\\n".join(readback.failures) or "ok")`;
    const output = execFileSync(
      '/usr/bin/python3',
      ['-W', 'ignore', '-c', script, join(here, '../src/testing'), join(CLIENT_FOLDER, 'audit-sample.v1.xlsx'), TEMPLATE],
      { encoding: 'utf8' },
    );
    assert.equal(output.trim(), 'ok');
  });
});
