// A window test file that loses what drives its window midway, run under a runner of its own by
// driverLost.test.mjs. $QUARROW_LOSE says how:
//   'driver'           its driver is killed mid-test, and the file closes the window after, as every
//                      test file does;
//   'driver-left-open' the same, and the file never closes it;
//   'file'             the test waits with its window open until the file's own process is ended.
// It notes the processes behind the window in the file $QUARROW_LOSE_NOTES.
import assert from 'node:assert/strict';
import { renameSync, writeFileSync } from 'node:fs';
import { after, it } from 'node:test';
import { openWindow, windowProcesses } from './window.mjs';

const how = process.env.QUARROW_LOSE;
const notes = process.env.QUARROW_LOSE_NOTES;
let opened;

after(async () => {
  if (opened && how === 'driver') await opened.close();
});

it('opens a window and loses it midway', async () => {
  opened = await openWindow();
  const processes = windowProcesses(opened.driver);
  // Whole or not at all: the runner's side reads it as soon as it is there.
  writeFileSync(`${notes}.part`, JSON.stringify({ file: process.pid, ...processes }));
  renameSync(`${notes}.part`, notes);
  if (how === 'file') await new Promise(() => setInterval(() => {}, 1000));
  process.kill(processes.driver, 'SIGKILL');
  await opened.driver.executeScript('return 1');
});

it('runs after it', async () => {
  const next = await openWindow();
  try {
    assert.equal(await next.driver.executeScript('return 1 + 1'), 2);
  } finally {
    await next.close();
  }
});
