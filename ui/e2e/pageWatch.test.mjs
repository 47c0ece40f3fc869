// The window's page stopping under the user: crashed, or stuck in its own script. The window says
// so over the page and loads it again (here at once, as the user's click would:
// --reload-stopped-page), and the page's process never outlives the program, stuck or not. The
// driver's session ends with the page that stopped, so what the window saw is read from the test
// build's record of it (--page-watch-log); what the page loaded again opens is the launch's
// (tested with the commands).
import { afterEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { openWindow, processAlive } from './support/window.mjs';

const MATERIALITY = { overall: '100000', performance: '75000' };

/** The watch's record so far: the program, each process that answered for the page, each message. */
function record(file) {
  const lines = existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
  const numbers = (word) => lines.filter((l) => l.startsWith(`${word} `)).map((l) => Number(l.slice(word.length + 1)));
  return {
    program: numbers('program')[0],
    pages: numbers('page'),
    shown: lines.filter((l) => l.startsWith('shown ')).map((l) => l.slice('shown '.length)),
  };
}

async function waitUntil(test, timeout, message) {
  const deadline = Date.now() + timeout;
  while (!test()) {
    if (Date.now() > deadline) assert.fail(typeof message === 'function' ? message() : message);
    await new Promise((r) => setTimeout(r, 100));
  }
}

describe('a page that stops', () => {
  let opened;
  let log;

  // The driver's session ended with the page, and its end no longer ends the program: it goes here.
  afterEach(async () => {
    const program = log === undefined ? undefined : record(log).program;
    if (program !== undefined && processAlive(program)) process.kill(program, 'SIGKILL');
    if (opened) await opened.close();
    opened = undefined;
    log = undefined;
  });

  /** A window on a client whose engagement the launch has created and stored, and its record. */
  async function openOnClient(prefix, args) {
    const client = newClient(prefix, MATERIALITY);
    log = join(mkdtempSync(join(tmpdir(), 'quarrow-e2e-watch-')), 'watch.log');
    opened = await openWindow({ environment: ENVIRONMENT(client.home), args: [...args, `--page-watch-log=${log}`] });
    const { driver } = opened;
    await driver.wait(
      async () => (await driver.executeScript('return document.body.innerText')).includes('Opened this client'),
      20000,
    );
    await waitUntil(() => record(log).pages.length > 0, 10000, 'the page never answered the program');
    return { driver, client, log };
  }

  it('crashed: the window says so, names what survives, and loads the page again', async () => {
    const { client, log } = await openOnClient('crash', ['--reload-stopped-page']);
    const first = record(log).pages[0];
    process.kill(first, 'SIGKILL');

    await waitUntil(() => record(log).pages.length > 1, 20000, () => `no page answered again: ${JSON.stringify(record(log))}`);
    const seen = record(log);
    assert.equal(processAlive(seen.program), true, 'the program went with its page');
    assert.notEqual(seen.pages.at(-1), first);
    assert.equal(seen.shown.length, 2, JSON.stringify(seen.shown));
    assert.equal(
      seen.shown[0],
      `The window's page crashed. The engagement is kept in '${client.engagementFile}' as last stored at ` +
        '2025-02-28T08:15:00Z; whatever the page held beyond it (entries not yet saved, a preview not yet ' +
        'finalised) is lost. Load the page again to go on with the engagement last stored.',
    );
    assert.match(seen.shown[1], /^The page was loaded again and opens the engagement last stored\. /);
  });

  it('stuck in its script: offered to be ended and loaded again; its process ends with the program', async () => {
    const { driver, log } = await openOnClient('stuck', ['--reload-stopped-page', '--page-silence=2']);
    const stuck = record(log).pages[0];
    await driver.executeScript('setTimeout(() => { for (;;) {} }, 50);');

    await waitUntil(() => record(log).pages.length > 1, 30000, () => `no page answered again: ${JSON.stringify(record(log))}`);
    const seen = record(log);
    assert.match(seen.shown[0], /^The page has not answered for \d+ seconds\. It may still be working/);
    assert.match(seen.shown[1], /^The page was loaded again and opens the engagement last stored\. /);
    await waitUntil(() => !processAlive(stuck), 10000, `the stuck page's process ${stuck} outlived its ending`);

    // The page loaded again, then the program ends without a word to it: its page goes too.
    const page = seen.pages.at(-1);
    process.kill(seen.program, 'SIGKILL');
    await waitUntil(() => !processAlive(page), 10000, `the page's process ${page} outlived the program`);
  });
});
