// Runs the window tests, their files side by side, then each file that failed once more on its own.
// A window's page lives in a WebKit process of its own, which now and then ends under a suite of
// many windows at once (the driver then drops the session) with no fault of the program's; a
// fault of the program's fails its file again when the file runs alone. Every file run twice is
// named, with how its first run ended, so that a file that fails now and then is seen.
import { readdirSync } from 'node:fs';
import { availableParallelism } from 'node:os';
import { join } from 'node:path';
import { run } from 'node:test';
import { tap } from 'node:test/reporters';

const here = new URL('.', import.meta.url).pathname;
const named = process.argv.slice(2);
const files = (named.length > 0 ? named : readdirSync(here).filter((name) => name.endsWith('.test.mjs')).sort()).map(
  (name) => (name.startsWith('/') ? name : join(here, name.replace(/^e2e\//, ''))),
);

/** Runs `files` with `concurrency` files at once, printing the runner's TAP; answers the files that failed. */
function runFiles(list, concurrency) {
  return new Promise((done) => {
    const failed = new Map();
    const stream = run({ files: list, concurrency });
    stream.on('test:fail', (data) => {
      if (data.file && !failed.has(data.file)) failed.set(data.file, data.name);
    });
    const printed = stream.compose(tap);
    printed.pipe(process.stdout, { end: false });
    printed.on('end', () => done(failed));
  });
}

const first = await runFiles(files, Math.max(1, availableParallelism() - 1));
if (first.size > 0) await runAgain(first);

async function runAgain(first) {
  console.log(`\n# ${first.size} window test file(s) failed beside the others; each runs again on its own:`);
  for (const [file, test] of first) console.log(`#   ${file} (first failure: ${test})`);
  const again = await runFiles([...first.keys()], 1);
  if (again.size > 0) {
    console.log(`\n# failed again on its own: ${[...again.keys()].join(', ')}`);
    process.exitCode = 1;
    return;
  }
  console.log(`\n# every file run again passed on its own: ${[...first.keys()].join(', ')}`);
}
