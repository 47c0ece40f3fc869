// Times the page's bridge to the native side in the real window, on each transport the test build
// has: as the program starts (the default) and with --bridge=script (WebKit's script messages).
// Run from ui/ after `bash scripts/build.sh` (it needs build/quarrow_e2e):
//   GSETTINGS_BACKEND=memory xvfb-run -a -s "-screen 0 1600x1000x24" node bench/bridge.mjs \
//     [--sizes 30,180] [--road] [--road-only] [--transports default,script]
//     [--road-lines 20000 --revenue-lines 2980] [--keep DIR] [--revision-from DIR]
// It writes one JSON line per figure on its standard output and a short summary on its standard
// error at the end. At 180 MB the window and the program hold several GB: run it under
// `flock /tmp/quarrow-bigrun.lock`. QUARROW_E2E_BINARY names another test build of the program.
//
// The throughput, for each size (MB of UTF-8 in one string) and each kind of text (all ASCII, or
// mixed with 'ž' and '€', which the page holds as two bytes a character and UTF-8 as two and
// three), in a window of its own:
//   up         a prebuilt text carried to e2e_bridge_sink, which answers its length unread;
//   down       a tiny call to e2e_bridge_source, answered with a string of the size;
//   roundTrip  an object JSON.stringify'd in the page, carried up as e2e_bridge_source's ballast
//              (checked, not built) and answered with an object of the same size, parsed back;
//   floor      the page's own JSON.stringify and JSON.parse of that object, without the bridge.
// The page calls through send(command, payload, parts) where the bridge has it (the envelope
// comes back as text), else through invoke (which stringifies and parses inside): the page's
// JSON work is timed apart either way, and bridgeSeconds is what is left. The peak resident sizes
// of the web process and of the program are taken over each measurement alone.
//
// With --road, on each transport too, a newcomer's road in a window of its own, by clicks: a
// 20 000-line ledger imported, a Revenue section of 2 980 lines scoped, both sides built,
// finalised, reopened, built again, finalised and exported, then the window closed and opened
// again on the stored engagement, the run reopened, drawn at random, finalised and exported; each
// click timed from the click to its result shown; each stage with the peak resident sizes of the
// web process and the program, the most memory mappings the web process held, the engagement
// file's size after it, and the page's timeline of its calls. Each figure carries the machine's
// load average of the minute before it.
import { cpSync, existsSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';
import { idle, toStage, waitForHeading, waitForText, waitUpTo } from '../e2e/support/actions.mjs';
import { ENVIRONMENT, PREPARER, newClient } from '../e2e/support/client.mjs';
import { largeLedger, writeWorkbooks } from '../e2e/support/ledgers.mjs';
import {
  addAndOpenSection,
  buildBothSides,
  chooseRandom,
  createEngagement,
  exportNewPaper,
  finaliseBothSides,
  importLedgerDayFirst,
  openSection,
  reopenProject,
  saveMethodAndBuild,
  scopeAndGrade,
  typeNewEngagement,
} from '../e2e/support/section.mjs';
import { inPage, openWindow } from '../e2e/support/window.mjs';
import { JSON_APART, option, peaksOver } from './support.mjs';

const MB = 1e6;
const sizes = option('--sizes', '30,180').split(',').map(Number);
const transports = option('--transports', 'default,script').split(',');
const roadOnly = process.argv.includes('--road-only');
const road = roadOnly || process.argv.includes('--road');
// A call on a large text takes minutes over script messages; a click on a large section, tens of seconds.
const SCRIPT_TIMEOUT = 3600000;
const CLICK_TIMEOUT = 600000;

// The human summary, written at the end: the throughput's lines, then the road's.
const summary = { bridge: [], road: [] };
const seconds = (ms) => Math.round(ms) / 1000;
const rate = (bytes, ms) => (ms > 0 ? Math.round((bytes / MB / (ms / 1000)) * 10) / 10 : null);

// Other builds share the machine and slow the window down: its load goes beside each figure.
function emit(figure) {
  console.log(JSON.stringify({ ...figure, loadAverage: Math.round(loadavg()[0] * 10) / 10 }));
}

// ---- the throughput --------------------------------------------------------------------------

/**
 * Page code: makes the object { text } whose text is what e2e_bridge_source answers for (size,
 * ascii), and the payload text that carries it up; answers which way the bridge is called.
 */
const PREPARE = `async (size, ascii) => {
  const unit = ascii ? 'x' : 'ab\\u017e\\u20acc';
  const unitBytes = ascii ? 1 : 8;
  const text = unit.repeat(Math.floor(size / unitBytes)) + 'x'.repeat(size % unitBytes);
  const object = { text };
  window.__quarrowBridgeBench = { object, payload: JSON.stringify(object) };
  return { via: typeof window.__QUARROW_BRIDGE__.send === 'function' ? 'send' : 'invoke', chars: text.length };
}`;

/**
 * Page code: one measurement (up, down, roundTrip or floor) on the prepared object, with the
 * page's JSON work timed apart; answers the timings and what was checked of the answer.
 */
const MEASURE = `async (kind, size, ascii) => {
  const bridge = window.__QUARROW_BRIDGE__;
  const viaSend = typeof bridge.send === 'function';
  const { object, payload } = window.__quarrowBridgeBench;
  // Through send the envelope comes as text, parsed here; invoke parses it itself.
  const call = async (command, args, text) => {
    if (!viaSend) return bridge.invoke(command, args);
    const envelope = await bridge.send(command, text ?? JSON.stringify(args), []);
    const answer = JSON.parse(envelope);
    if (!answer.ok) throw new Error(JSON.stringify(answer.error));
    return answer.value;
  };
  const work = {
    up: async () => (await call('e2e_bridge_sink', object, payload)).bytes,
    down: async () => (await call('e2e_bridge_source', { size, ascii })).text.length,
    roundTrip: async () => (await call('e2e_bridge_source', { size, ascii, ballast: object })).text.length,
    floor: async () => JSON.parse(JSON.stringify(object)).text.length,
  }[kind];
  const timed = await (${JSON_APART})(work);
  return { ...timed, expected: kind === 'up' ? payload.length + (size - object.text.length) : object.text.length };
}`;

// The measurements, in the order each window takes them.
const MEASURES = ['up', 'down', 'roundTrip', 'floor'];

async function throughput(transport, size, ascii) {
  const bytes = size * MB;
  const opened = await openWindow({ bridge: transport === 'default' ? undefined : transport });
  try {
    const { driver } = opened;
    await driver.manage().setTimeouts({ script: SCRIPT_TIMEOUT });
    const prepared = await inPage(driver, PREPARE, bytes, ascii);
    if (!prepared.ok) throw new Error(`preparing ${size} MB: ${prepared.error}`);
    const { via } = prepared.value;
    for (const measure of MEASURES) {
      const { value: answer, peaks } = await peaksOver(() => inPage(driver, MEASURE, measure, bytes, ascii));
      const base = { bench: 'bridge', transport, via, measure, sizeMB: size, ascii };
      if (!answer.ok) {
        emit({ ...base, error: String(answer.error).slice(0, 400), ...peaks });
        summary.bridge.push(`${transport} ${via} ${measure} ${size} MB ${ascii ? 'ascii' : 'non-ascii'}: failed`);
        continue;
      }
      const { totalMs, stringifyMs, parseMs, value, expected } = answer.value;
      const bridgeMs = totalMs - stringifyMs - parseMs;
      // The floor's bytes go up and come back, as a round trip's do.
      const carried = measure === 'roundTrip' || measure === 'floor' ? 2 * bytes : bytes;
      const figure = {
        ...base,
        seconds: seconds(totalMs),
        mbPerSecond: rate(carried, totalMs),
        bridgeSeconds: measure === 'floor' ? 0 : seconds(bridgeMs),
        bridgeMBPerSecond: measure === 'floor' ? null : rate(carried, bridgeMs),
        stringifySeconds: seconds(stringifyMs),
        parseSeconds: seconds(parseMs),
        checked: value === expected,
        ...peaks,
      };
      emit(figure);
      summary.bridge.push(
        `${transport.padEnd(7)} ${via.padEnd(6)} ${measure.padEnd(9)} ${String(size).padStart(4)} MB ` +
          `${(ascii ? 'ascii' : 'non-ascii').padEnd(9)} ${String(figure.seconds).padStart(8)} s ` +
          `${String(figure.mbPerSecond).padStart(7)} MB/s ` +
          `(bridge ${String(figure.bridgeMBPerSecond).padStart(7)} MB/s) ` +
          `peaks web ${peaks.webPeakMiB} MiB, program ${peaks.programPeakMiB} MiB` +
          (figure.checked ? '' : ' WRONG ANSWER'),
      );
    }
  } finally {
    await opened.close();
  }
}

// ---- the road ------------------------------------------------------------------------------

// --road-lines and --revenue-lines walk a larger ledger (the issue's scale runs: 100000 14814, 250000 37218).
const ROAD_LINES = Number(option('--road-lines', '20000'));
const REVENUE_LINES = Number(option('--revenue-lines', '2980'));
const NOW = '2025-02-28T10:15:00+02:00';
// --keep DIR copies each road's files (the engagement, ledger, paper and packet) to DIR/<transport>,
// and as the first road left them to DIR/<transport>.first, with the folder they stood in.
// --revision-from DIR puts that first copy back where it stood and walks the revision road alone:
// its window starts afresh either way, so its figures are the same.
const KEEP = option('--keep', '');
const REVISION_FROM = option('--revision-from', '');

/**
 * What the page put on its performance timeline since last asked (each call's writing, carrying
 * and parsing, the export's building), in milliseconds, in order; the timeline is emptied.
 */
async function pageTimeline(driver) {
  const answer = await inPage(
    driver,
    `() => {
      const entries = performance.getEntriesByType('measure').map((entry) => [entry.name, Math.round(entry.duration)]);
      performance.clearMeasures();
      return entries.filter(([, ms]) => ms >= 50);
    }`,
  );
  return answer.ok ? answer.value : [];
}

/** Walks the newcomer's road on the large ledger; emits each click's time. */
async function timeRoad(transport, ledger) {
  const client = newClient('bridge-road');
  const { engagementFile, downloads } = client;
  let { home } = client;
  if (REVISION_FROM !== '') {
    rmSync(home, { recursive: true, force: true });
    home = readFileSync(join(REVISION_FROM, `${transport}.home`), 'utf8');
    rmSync(home, { recursive: true, force: true }); // what a walk cut off left there
    cpSync(join(REVISION_FROM, `${transport}.first`), home, { recursive: true });
  } else {
    writeWorkbooks(downloads, { ledgers: [ledger] });
  }
  const paper = join(home, 'Documents', 'revenue-fy2025.xlsx');
  const revisionPaper = join(home, 'Documents', 'revenue-fy2025-random.xlsx');
  const windowOf = (dialogs) =>
    openWindow({
      dialogs,
      environment: ENVIRONMENT(home),
      storeRoot: home,
      now: NOW,
      bridge: transport === 'default' ? undefined : transport,
    });
  let opened = REVISION_FROM !== '' ? null : await windowOf([join(downloads, ledger.name), paper]);
  let driver = opened?.driver;
  if (driver) waitUpTo(driver, CLICK_TIMEOUT);
  let step = 0;
  // Each stage's clicks, timed one by one, with the peaks of both processes over the stage, the web
  // process's most mappings and the engagement file's size after it.
  const record = async (stage, clicks) => {
    const { value, peaks } = await peaksOver(clicks);
    const timeline = await pageTimeline(driver);
    const engagementMB = existsSync(engagementFile) ? Math.round(statSync(engagementFile).size / MB) : 0;
    for (const [click, ms] of Object.entries(value)) {
      step += 1;
      const figure = { bench: 'road', transport, step, stage, click, seconds: seconds(ms) };
      emit({ ...figure, ledgerLines: ROAD_LINES, sectionLines: REVENUE_LINES, ...peaks, engagementMB, timeline });
      const what = `${stage}: ${click}`.padEnd(60);
      const time = String(figure.seconds).padStart(8);
      summary.road.push(`${transport.padEnd(7)} road ${String(step).padStart(2)} ${what} ${time} s`);
    }
    if (timeline.length > 0) summary.road.push(`${' '.repeat(10)}${timeline.map(([name, ms]) => `${name} ${ms} ms`).join('; ')}`);
    summary.road.push(
      `${' '.repeat(7)}   web ${peaks.webPeakMiB} MiB, ${peaks.webMappingsPeak} mappings; program ` +
        `${peaks.programPeakMiB} MiB; engagement ${engagementMB} MB`,
    );
  };
  const finalise = async (runId) => {
    await toStage(driver, 'Finalised run');
    await waitForHeading(driver, 'Finalise or reopen the paired run');
    await record(`finalise ${runId}`, () => finaliseBothSides(driver, runId));
  };
  const firstRoad = async () => {
    await typeNewEngagement(driver, PREPARER, { overall: '250,000.00', performance: '187,500.00' });
    await record('engagement', () => createEngagement(driver, engagementFile));
    await record('ledger', () => importLedgerDayFirst(driver, ledger));
    await record('section', () => addAndOpenSection(driver, 'Revenue', 'Revenue occurred'));
    await record('scope', () => scopeAndGrade(driver, ['4000']));
    await record('build', () => saveMethodAndBuild(driver));
    await finalise('RUN-1');
    await record('reopen', () => reopenProject(driver, 'Late credit notes'));
    await toStage(driver, 'Populations & preview');
    await waitForHeading(driver, 'Build the populations and see the selections');
    await record('build again', () => buildBothSides(driver));
    await finalise('RUN-2');
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await record('export', () => exportNewPaper(driver, paper));
    await opened.close();
    if (KEEP !== '') {
      cpSync(home, join(KEEP, `${transport}.first`), { recursive: true });
      writeFileSync(join(KEEP, `${transport}.home`), home);
    }
  };
  try {
    if (opened !== null) await firstRoad();
    // The revision road: the window closed, opened again on the engagement stored, the run
    // reopened, drawn again at random, finalised and exported.
    await record('relaunch', async () => {
      const started = Date.now();
      opened = await windowOf([revisionPaper]);
      driver = opened.driver;
      waitUpTo(driver, CLICK_TIMEOUT);
      await waitForText(driver, '.notice', 'Opened this client from the Zelvik folder.');
      // The ledger's view is read after the engagement; the buttons wait for it.
      await idle(driver);
      return { 'Open the engagement at launch': Date.now() - started };
    });
    // A finalised section opens on its finalised run.
    await record('open section', () => openSection(driver, 'Revenue', 'Finalise or reopen the paired run'));
    await record('reopen', () => reopenProject(driver, 'The partner asked for a random sample'));
    await waitForHeading(driver, 'Method & rules');
    await chooseRandom(driver, '25', 'Twenty-five items drawn at random from each side, as the partner asked.');
    await record('random build', () => saveMethodAndBuild(driver));
    await finalise('RUN-3');
    await toStage(driver, 'Export');
    await waitForHeading(driver, 'Export the finalised testing workbook');
    await record('random export', () => exportNewPaper(driver, revisionPaper));
  } finally {
    await opened?.close();
    if (KEEP !== '') cpSync(home, join(KEEP, transport), { recursive: true });
    rmSync(home, { recursive: true, force: true });
  }
}

// ---- the run -------------------------------------------------------------------------------

/** Runs one part of the bench; a part that fails is reported, and the others still run. */
async function part(what, lines, run) {
  try {
    await run();
  } catch (error) {
    emit({ bench: what, error: String(error?.message ?? error).slice(0, 400) });
    lines.push(`${what}: failed (${String(error?.message ?? error).slice(0, 200)})`);
  }
}

const ledger = road && REVISION_FROM === '' ? largeLedger(ROAD_LINES, REVENUE_LINES) : null;
for (const transport of transports) {
  if (!roadOnly) {
    for (const size of sizes) {
      for (const ascii of [true, false]) {
        await part(`bridge ${transport} ${size} MB`, summary.bridge, () => throughput(transport, size, ascii));
      }
    }
  }
  if (road) await part(`road ${transport}`, summary.road, () => timeRoad(transport, ledger));
}
if (summary.bridge.length > 0) {
  console.error(`\nThe bridge (MB of UTF-8 text; a round trip and the floor carry it twice):\n${summary.bridge.join('\n')}`);
}
if (summary.road.length > 0) {
  console.error(`\nThe road (${ROAD_LINES} lines, ${REVENUE_LINES} in Revenue), click to result:\n${summary.road.join('\n')}`);
}
