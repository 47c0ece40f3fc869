import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { monetaryUnitProject, pairedStratifiedProject, paperFiguresOf, stratifiedGapProject } from '../testing/fixtures';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides, type AuditSamplePacket } from './packet';

const clock = () => new Date('2025-03-05T12:00:00.000Z');

function singlePacketBytes(): Uint8Array {
  const project = monetaryUnitProject();
  const { pairId, sides } = packetSides(project, paperFiguresOf(project), clock);
  return encodeAuditSamplePacket(buildAuditSamplePacket('2025-03-05T12:30:45.678Z', pairId, [], sides));
}

describe('the sample packet', () => {
  it('encodes a single run byte for byte', () => {
    const golden = readFileSync(new URL('./testdata/monetary-unit.packet.json', import.meta.url));
    expect(Buffer.from(singlePacketBytes()).equals(golden)).toBe(true);
  });

  it('keeps non-ASCII as UTF-8, indents by two and ends with one line feed', () => {
    const text = new TextDecoder().decode(singlePacketBytes());
    expect(text.startsWith('{\n  "schema": "zelvik.auditSample.v1",\n  "exportedAt": "2025-03-05T12:30:45.678Z",\n  "pairId": null,\n  "skippedSides": [],\n  "sides": [\n    {\n      "side": "All lines",\n')).toBe(true);
    expect(text).toContain('"entityName": "Société Générale — Café Ltd"');
    expect(text.endsWith('}\n') && !text.endsWith('\n\n')).toBe(true);
  });

  it('carries the paired side with the skipped one, read from the project', () => {
    const { project, skippedSides } = pairedStratifiedProject();
    const run = packetSides(project, paperFiguresOf(project), clock);
    expect(run.skippedSides).toEqual(skippedSides);
    const packet = buildAuditSamplePacket('2025-03-05T12:30:45.678Z', run.pairId, run.skippedSides, run.sides);
    expect(packet.pairId).toBe('PAIR-1');
    expect(packet.sides.map((side) => [side.side, side.workbook.selectionMemo.runId])).toEqual([['Debits', 'RUN-DR-7']]);
    expect(packet.skippedSides).toEqual(skippedSides);
  });

  it('names, on each side, the residual units no stratum held, as that side’s paper does', () => {
    const project = stratifiedGapProject();
    const run = packetSides(project, paperFiguresOf(project), clock);
    const bytes = encodeAuditSamplePacket(buildAuditSamplePacket('2025-03-05T12:30:45.678Z', run.pairId, [], run.sides));
    const packet = JSON.parse(new TextDecoder().decode(bytes)) as AuditSamplePacket;
    expect(
      packet.sides.map(({ side, workbook }) => [
        side,
        workbook.exclusionsAndBlockedRows
          .filter((row) => row.reasonCode === 'unassigned_residual_units')
          .map((row) => [row.populationItemId, row.source?.rowNumber, row.amount]),
        workbook.populationSummary.filter((row) => row.summaryType === 'unassigned').map((row) => [row.populationItems, row.populationAmount]),
      ]),
    ).toEqual([
      ['Debits', [['U-D3', 4, '20000.00']], [[1, '20000.00']]],
      ['Credits', [['U-C1', 6, '-24376.51']], [[1, '24376.51']]],
    ]);
  });

  it('leaves out a side whose model cannot be built', () => {
    const project = monetaryUnitProject();
    const figures = paperFiguresOf(project);
    project.finalisedSnapshots[0]!.population.units = [];
    expect(packetSides(project, figures, clock)).toEqual({ pairId: null, skippedSides: [], sides: [] });
  });
});
