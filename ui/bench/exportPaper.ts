// The working paper and packet of a project read from its JSON, built by the page's own builders,
// for the native export benchmark (bench/export_bench.cpp): node bench/run.mjs --export
// PROJECT.json OUTDIR writes OUTDIR/paper.xlsx and OUTDIR/packet.json and prints one JSON line with
// the milliseconds of each. The paper's figures come from the program's own command, run without
// a window (build/quarrow_invoke, or QUARROW_INVOKE).

import { execFileSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import type { AuditProject, WorkingPaperFigures } from '../src/api/records';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides } from '../src/packet/packet';
import { buildWorkingPaper, type FiguresSource } from '../src/workingPaper/workingPaper';

const INVOKE = resolve(process.env.QUARROW_INVOKE ?? join(process.cwd(), '../build/quarrow_invoke'));

/** The figures command through the program's dispatcher, as the window would answer it. */
const invoked: FiguresSource = {
  deriveWorkingPaperFigures: async (project) =>
    JSON.parse(
      execFileSync(INVOKE, ['derive_working_paper_figures'], { input: JSON.stringify({ project }), encoding: 'utf8', maxBuffer: 1 << 30 }),
    ) as WorkingPaperFigures,
};

async function main(projectPath: string, outDir: string) {
  let started = performance.now();
  const project = JSON.parse(readFileSync(projectPath, 'utf8')) as AuditProject;
  const readMs = performance.now() - started;
  started = performance.now();
  const workbook = await buildWorkingPaper(invoked, project);
  const workbookMs = performance.now() - started;
  started = performance.now();
  const { pairId, skippedSides, sides } = packetSides(project, await invoked.deriveWorkingPaperFigures(project));
  const packet = encodeAuditSamplePacket(buildAuditSamplePacket(new Date().toISOString(), pairId, skippedSides, sides));
  const packetMs = performance.now() - started;
  writeFileSync(join(outDir, 'paper.xlsx'), workbook);
  writeFileSync(join(outDir, 'packet.json'), packet);
  const round = (ms: number) => Math.round(ms);
  console.log(
    JSON.stringify({
      projectReadMs: round(readMs),
      workbookMs: round(workbookMs),
      packetMs: round(packetMs),
      peakRssMiB: Math.round(process.resourceUsage().maxRSS / 1024),
      workbookBytes: workbook.length,
      packetBytes: packet.length,
    }),
  );
}

const at = process.argv.indexOf('--export');
if (at >= 0) void main(process.argv[at + 1]!, process.argv[at + 2]!);
