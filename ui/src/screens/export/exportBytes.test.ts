// One finalised pair exports the same paper and packet whatever the page did before: the export
// right after finalising and the export after the page is loaded again read one stored project.
import ExcelJS from 'exceljs';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AuditProject } from '../../api/records';
import { fixtureFigures, pairedStratifiedProject } from '../../testing/fixtures';
import { buildExportBytes } from './useExportStage';

const CLOCK = () => new Date('2025-03-05T08:00:00.000Z');

afterEach(() => {
  vi.useRealTimers();
});

async function overviewRows(bytes: Uint8Array): Promise<unknown[][]> {
  const workbook = new ExcelJS.Workbook();
  await workbook.xlsx.load(Buffer.from(bytes) as never);
  const rows: unknown[][] = [];
  workbook.getWorksheet('Paired Run Overview')!.eachRow((row) => rows.push((row.values as unknown[]).slice(1)));
  return rows;
}

describe('exporting a pair with a side not sampled, loading the page again and exporting again', () => {
  it('gives the same overview and packet, the side not sampled in both', async () => {
    // The zip stamps its entries with the time of writing: two builds match byte for byte only at one time.
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-01-02T03:04:05.000Z'));
    const { project, skippedSides } = pairedStratifiedProject();
    const first = await buildExportBytes(fixtureFigures, project, CLOCK);
    // The engagement file holds the project as text; the page loaded again reads it from there.
    const reloaded = JSON.parse(JSON.stringify(project)) as AuditProject;
    const again = await buildExportBytes(fixtureFigures, reloaded, CLOCK);

    expect(Buffer.from(again.workbook).equals(Buffer.from(first.workbook))).toBe(true);
    expect(Buffer.from(again.packet).equals(Buffer.from(first.packet))).toBe(true);
    expect(await overviewRows(again.workbook)).toContainEqual(['Credits side not sampled', skippedSides[0]!.reason]);
    const packet = JSON.parse(new TextDecoder().decode(again.packet)) as { skippedSides: unknown; sides: { side: string }[] };
    expect(packet.skippedSides).toEqual(skippedSides);
    expect(packet.sides.map((side) => side.side)).toEqual(['Debits']);
  });
});
