// What the test build of the window notes of its page (--page-watch-log) and pictures itself
// (--window-pictures): for the tests whose page stops, which ends the driver's session with it, so
// that what the window showed is read from its own record.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { screensFolder } from './window.mjs';

/**
 * A new record file and an emptied folder of pictures, named `name` beside the test file's
 * screenshots, for one window: answers { log, pictures, args }, args being the launch arguments
 * that name them.
 */
export function pageWatch(name) {
  const log = join(mkdtempSync(join(tmpdir(), 'quarrow-e2e-watch-')), 'watch.log');
  const pictures = join(screensFolder(), name);
  rmSync(pictures, { recursive: true, force: true });
  mkdirSync(pictures, { recursive: true });
  return { log, pictures, args: [`--page-watch-log=${log}`, `--window-pictures=${pictures}`] };
}

/** The watch's record so far: the program, each process that answered for the page, each message. */
export function watchRecord(file) {
  const lines = existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
  const numbers = (word) => lines.filter((l) => l.startsWith(`${word} `)).map((l) => Number(l.slice(word.length + 1)));
  return {
    lines,
    program: numbers('program')[0],
    pages: numbers('page'),
    shown: lines.filter((l) => l.startsWith('shown ')).map((l) => l.slice('shown '.length)),
    hidden: lines.filter((l) => l === 'hidden').length,
    asked: lines.filter((l) => l.startsWith('asked ')).map((l) => l.slice('asked '.length)),
    answered: lines.filter((l) => l.startsWith('answered ')).map((l) => l.slice('answered '.length)),
    // No call in flight, no answer being taken in, no busy label up, as last seen by the watch;
    // and how often the page has come to rest.
    idle: lines.filter((l) => l === 'working' || l === 'idle').at(-1) !== 'working',
    rests: lines.filter((l) => l === 'idle').length,
    // The test build's notes of the page: the clicks it took (by the button's label), where the
    // buttons of the page loaded last lie in its view ({ height, buttons: [[label, x, y], …] }, as
    // last noted since the bar said the page was loaded again), and where the view lies on the screen.
    clicked: lines.filter((l) => l.startsWith('clicked ')).map((l) => l.slice('clicked '.length)),
    layout: JSON.parse(
      lines
        .slice(lines.findLastIndex((l) => l.startsWith('shown The page was loaded again')) + 1)
        .filter((l) => l.startsWith('buttons '))
        .at(-1)
        ?.slice('buttons '.length) ?? '{"height":0,"buttons":[]}',
    ),
    view: lines
      .filter((l) => l.startsWith('view '))
      .map((l) => l.split(' ').slice(1).map(Number))
      .map(([x, y]) => ({ x, y }))
      .at(-1),
  };
}

/** Waits until `test` holds, or fails with `message` (or what it answers) after `timeout` ms. */
export async function waitUntil(test, timeout, message) {
  const deadline = Date.now() + timeout;
  while (!test()) {
    if (Date.now() > deadline) assert.fail(typeof message === 'function' ? message() : message);
    await new Promise((r) => setTimeout(r, 100));
  }
}
