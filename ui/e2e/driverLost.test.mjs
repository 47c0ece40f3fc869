// The harness when what drives a window dies midway: whatever the test's end, every program it
// started is ended, the failure says what went, and the run goes on to the next test and to its end.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { openWindow, processAlive, windowProcesses } from './support/window.mjs';

const pause = (ms) => new Promise((done) => setTimeout(done, ms));

/** Waits until none of `pids` runs; the test's own time limit stands for a process that never ends. */
async function untilEnded(pids) {
  while (pids.some(processAlive)) await pause(50);
}

describe('a window whose driver dies midway', () => {
  let opened;

  afterEach(async () => {
    if (opened) await opened.close().catch(() => {});
    opened = undefined;
  });

  it('fails the next command by name, and its close ends the program and its web processes', async () => {
    opened = await openWindow();
    const { driver, program, children } = windowProcesses(opened.driver);
    assert.ok(children.length > 0, 'the program runs no web process of its own');
    process.kill(driver, 'SIGKILL');
    await assert.rejects(
      opened.driver.executeScript('return 1'),
      new RegExp(`^Error: WebKitWebDriver \\(process ${driver}\\) ended by SIGKILL during executeScript`),
    );
    const closing = opened.close();
    opened = undefined;
    await assert.rejects(closing, /had ended by SIGKILL before the window was closed/);
    for (const pid of [program, ...children]) assert.equal(processAlive(pid), false, `process ${pid} still runs`);
  });

  it('leaves the next window to open and answer', async () => {
    opened = await openWindow();
    assert.equal(await opened.driver.executeScript('return 1 + 1'), 2);
  });
});

const LOSES_WINDOW = fileURLToPath(new URL('./support/losesWindow.mjs', import.meta.url));

/**
 * Runs the test file that loses its window, `how` it is told, under a runner of its own as the
 * suite's runner runs each file; resolves once the run has ended and its output has closed.
 */
function runLosingFile(how, notes) {
  const environment = { ...process.env, QUARROW_LOSE: how, QUARROW_LOSE_NOTES: notes };
  // This file's own runner marks its files; a runner that inherited the mark would take itself for one.
  delete environment.NODE_TEST_CONTEXT;
  const run = spawn(process.execPath, ['--test', '--test-reporter=tap', LOSES_WINDOW], {
    env: environment,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  run.stdout.on('data', (chunk) => (output += chunk));
  run.stderr.on('data', (chunk) => (output += chunk));
  const ended = new Promise((done) => run.once('close', (code) => done({ code, output })));
  const running = () => run.exitCode === null && run.signalCode === null;
  // For a case that fails or times out midway: the run and its file are ended as the runner ends a
  // file, so that this file never waits on them.
  const end = () => {
    if (!running()) return;
    if (existsSync(notes)) {
      try {
        process.kill(JSON.parse(readFileSync(notes, 'utf8')).file, 'SIGTERM');
      } catch {
        // it has ended
      }
    }
    run.kill('SIGTERM');
  };
  return { ended, running, end };
}

describe('a test file whose window is lost midway, run as the suite runs it', () => {
  const cases = [
    {
      name: 'its driver killed, then the window closed by the file',
      how: 'driver',
      said: [
        /^\s*not ok \d+ - opens a window and loses it midway/m,
        /WebKitWebDriver \(process \d+\) ended by SIGKILL during executeScript/,
        /had ended by SIGKILL before the window was closed/,
        /^\s*ok \d+ - runs after it/m,
      ],
    },
    {
      name: 'its driver killed, the window never closed by the file',
      how: 'driver-left-open',
      said: [/^\s*not ok \d+ - opens a window and loses it midway/m, /^\s*ok \d+ - runs after it/m],
    },
    {
      name: 'the file ended by SIGTERM, as the runner ends one past its time limit',
      how: 'file',
      said: [/^not ok \d+ - .*losesWindow\.mjs/m, /signal: 'SIGTERM'/],
    },
  ];

  for (const { name, how, said } of cases) {
    it(`${name}: the run ends, failed by name, and nothing it started runs on`, { timeout: 180000 }, async (t) => {
      const notes = join(mkdtempSync(join(tmpdir(), 'quarrow-e2e-lost-')), 'processes.json');
      const run = runLosingFile(how, notes);
      t.signal.addEventListener('abort', run.end, { once: true });
      if (how === 'file') {
        while (!existsSync(notes) && run.running()) await pause(100);
        if (!existsSync(notes)) assert.fail(`the run ended before its window opened:\n${(await run.ended).output}`);
        process.kill(JSON.parse(readFileSync(notes, 'utf8')).file, 'SIGTERM');
      }
      const { code, output } = await run.ended;
      assert.notEqual(code, 0, output);
      for (const text of said) assert.match(output, text);
      const { driver, program, children } = JSON.parse(readFileSync(notes, 'utf8'));
      await untilEnded([driver, program, ...children]);
    });
  }
});
