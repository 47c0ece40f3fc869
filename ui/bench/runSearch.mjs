// Bundles the export stage's search benchmark with Vite for Node, as run.mjs does the workbook's,
// and runs it in a fresh process: node bench/runSearch.mjs.
import { spawnSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = dirname(fileURLToPath(import.meta.url));
const entry = 'sampleSearch';
// Inside node_modules, so that the bundle finds the page's packages.
const out = join(here, '../node_modules/.quarrow-bench', entry);
await build({
  configFile: false,
  logLevel: 'warn',
  root: join(here, '..'),
  build: {
    ssr: join(here, `${entry}.ts`),
    outDir: out,
    emptyOutDir: true,
    rollupOptions: { output: { entryFileNames: `${entry}.mjs` } },
  },
});
const result = spawnSync(process.execPath, [join(out, `${entry}.mjs`), '--run'], { stdio: 'inherit', cwd: join(here, '..') });
process.exit(result.status ?? 1);
