import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { monetaryUnitProject, pairedStratifiedProject } from '../testing/fixtures';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides } from './packet';

const clock = () => new Date('2025-03-05T12:00:00.000Z');

function singlePacketBytes(): Uint8Array {
  const { pairId, sides } = packetSides(monetaryUnitProject(), clock);
  return encodeAuditSamplePacket(buildAuditSamplePacket('2025-03-05T12:30:45.678Z', pairId, [], sides));
}

describe('the sample packet', () => {
  it('encodes a single run byte for byte', () => {
    const golden = readFileSync(new URL('./testdata/monetary-unit.packet.json', import.meta.url));
    expect(Buffer.from(singlePacketBytes()).equals(golden)).toBe(true);
  });

  it('keeps non-ASCII as UTF-8, indents by two and ends with one line feed', () => {
    const text = new TextDecoder().decode(singlePacketBytes());
    expect(text.startsWith('{\n  "schema": "zelvik.auditSample.v1",\n  "exportedAt": "2025-03-05T12:30:45.678Z",\n  "pairId": null,\n  "skippedSides": [],\n  "sides": [\n    {\n      "side": "Debits",\n')).toBe(true);
    expect(text).toContain('"entityName": "Société Générale — Café Ltd"');
    expect(text.endsWith('}\n') && !text.endsWith('\n\n')).toBe(true);
  });

  it('carries the paired side with the skipped one, read from the project', () => {
    const { project, skippedSides } = pairedStratifiedProject();
    const run = packetSides(project, clock);
    expect(run.skippedSides).toEqual(skippedSides);
    const packet = buildAuditSamplePacket('2025-03-05T12:30:45.678Z', run.pairId, run.skippedSides, run.sides);
    expect(packet.pairId).toBe('PAIR-1');
    expect(packet.sides.map((side) => [side.side, side.workbook.selectionMemo.runId])).toEqual([['Debits', 'RUN-DR-7']]);
    expect(packet.skippedSides).toEqual(skippedSides);
  });

  it('leaves out a side whose model cannot be built', () => {
    const project = monetaryUnitProject();
    project.finalisedSnapshots[0]!.population.units = [];
    expect(packetSides(project, clock)).toEqual({ pairId: null, skippedSides: [], sides: [] });
  });
});
