// Bundles the benchmark with Vite for Node and runs it in a fresh process, so that the peak
// memory is the benchmark's own: node bench/run.mjs. With --window the same project is built in
// the real window (under xvfb-run, with QUARROW_E2E_BINARY as for the window tests). With --export
// PROJECT.json OUTDIR the page's builders make the working paper and packet of a project read from
// its JSON (bench/export_bench.cpp runs this). With --movement it times stage 03's section
// movement at 100 000 imported rows instead, and with --search stage 05's search over 2 000
// selected items.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { build } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const exporting = process.argv.indexOf('--export');
const entry =
  exporting >= 0
    ? 'exportPaper'
    : process.argv.includes('--movement')
      ? 'sectionMovement'
      : process.argv.includes('--search')
        ? 'sampleSearch'
        : 'workbooks';
// Inside node_modules, so that the bundle finds the page's packages.
const out = join(here, '../node_modules/.quarrow-bench', entry);
await build({
  configFile: false,
  logLevel: 'warn',
  root: join(here, '..'),
  build: { ssr: join(here, `${entry}.ts`), outDir: out, emptyOutDir: true, rollupOptions: { output: { entryFileNames: `${entry}.mjs` } } },
});
const bundle = join(out, `${entry}.mjs`);

if (exporting >= 0) {
  const args = ['--export', process.argv[exporting + 1], process.argv[exporting + 2]];
  const result = spawnSync(process.execPath, ['--max-old-space-size=8192', bundle, ...args], { stdio: 'inherit', cwd: join(here, '..') });
  process.exit(result.status ?? 1);
}

if (!process.argv.includes('--window')) {
  const result = spawnSync(process.execPath, [bundle, '--run'], { stdio: 'inherit', cwd: join(here, '..') });
  process.exit(result.status ?? 1);
}

const { benchFigures, benchProject } = await import(pathToFileURL(bundle).href);
const { inPage, openWindow } = await import('../e2e/support/window.mjs');
const { memory } = await import('./support.mjs');
const project = benchProject();
const opened = await openWindow();
try {
  await opened.driver.manage().setTimeouts({ script: 600000 });
  const answer = await inPage(
    opened.driver,
    `async (project, figures) => {
      const builders = window.quarrowWorkbooks;
      let started = performance.now();
      const sides = project.finalisedSnapshots.map((snapshot, at) => ({
        side: snapshot.populationDefinition.signScope === 'credits' ? 'Credits' : 'Debits',
        model: builders.buildSelectionWorkbookModel(project, snapshot, figures[at]),
      }));
      const modelMs = performance.now() - started;
      started = performance.now();
      const workbook = await builders.writePairedSelectionWorkbook(sides, { pairId: 'PAIR-BENCH', skippedSides: [] });
      const workbookMs = performance.now() - started;
      started = performance.now();
      const packet = builders.encodeAuditSamplePacket(builders.buildAuditSamplePacket(new Date().toISOString(), 'PAIR-BENCH', [],
        sides.map(({ side, model }) => ({ side, workbook: model }))));
      const packetMs = performance.now() - started;
      return { modelMs: Math.round(modelMs), workbookMs: Math.round(workbookMs), packetMs: Math.round(packetMs),
        totalMs: Math.round(modelMs + workbookMs + packetMs), workbookBytes: workbook.length, packetBytes: packet.length };
    }`,
    project,
    benchFigures(project),
  );
  if (!answer.ok) throw new Error(answer.error);
  console.log(JSON.stringify({ window: true, ...answer.value, webProcessPeakMiB: memory().web.peak }));
} finally {
  await opened.close();
}
