// The working paper and packet of a project read from its JSON, built by the page's own builders,
// for the native export benchmark (bench/export_bench.cpp): node bench/run.mjs --export
// PROJECT.json OUTDIR writes OUTDIR/paper.xlsx and OUTDIR/packet.json and prints one JSON line with
// the milliseconds of each.

import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { AuditProject } from '../src/api/records';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides } from '../src/packet/packet';
import { buildWorkingPaper } from '../src/workingPaper/workingPaper';

async function main(projectPath: string, outDir: string) {
  let started = performance.now();
  const project = JSON.parse(readFileSync(projectPath, 'utf8')) as AuditProject;
  const readMs = performance.now() - started;
  started = performance.now();
  const workbook = await buildWorkingPaper(project);
  const workbookMs = performance.now() - started;
  started = performance.now();
  const { pairId, skippedSides, sides } = packetSides(project);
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
