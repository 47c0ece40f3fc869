// What the window benchmarks share: their command-line options, and the peak resident sizes of
// the window's web process and of the program over a piece of work, read from /proc among this
// process's descendants only.
import { readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { binary } from '../e2e/support/window.mjs';

/** The value given after `name` on the command line, or `fallback`. */
export const option = (name, fallback) => {
  const at = process.argv.indexOf(name);
  return at >= 0 ? process.argv[at + 1] : fallback;
};

/**
 * Page code: `(work) => Promise<{ value, totalMs, stringifyMs, parseMs, sentChars, answerChars }>`.
 * Awaits `work()` with the page's JSON.stringify and JSON.parse timed apart (and the longest text
 * each wrote or read), so that what is left of the total is the bridge's and the native side's.
 */
export const JSON_APART = `async (work) => {
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const spent = { stringifyMs: 0, parseMs: 0, sentChars: 0, answerChars: 0 };
  JSON.stringify = function (...given) {
    const started = performance.now();
    const text = stringify.apply(JSON, given);
    spent.stringifyMs += performance.now() - started;
    spent.sentChars = Math.max(spent.sentChars, typeof text === 'string' ? text.length : 0);
    return text;
  };
  JSON.parse = function (...given) {
    const started = performance.now();
    const value = parse.apply(JSON, given);
    spent.parseMs += performance.now() - started;
    spent.answerChars = Math.max(spent.answerChars, String(given[0]).length);
    return value;
  };
  let value;
  const started = performance.now();
  try {
    value = await work();
  } finally {
    JSON.stringify = stringify;
    JSON.parse = parse;
  }
  return { value, totalMs: performance.now() - started, ...spent };
}`;

function statusOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/status`, 'utf8');
  } catch {
    return ''; // gone meanwhile
  }
}

/** Whether a process descends from this one (other windows may run on the machine meanwhile). */
function ours(pid) {
  for (let current = pid, hops = 0; current > 1 && hops < 64; hops += 1) {
    if (current === process.pid) return true;
    current = Number(/^PPid:\s+(\d+)/m.exec(statusOf(current))?.[1] ?? 0);
  }
  return false;
}

/** Our processes whose name starts with `prefix` (the kernel keeps 15 characters of a name). */
function processesNamed(prefix) {
  return readdirSync('/proc')
    .filter((name) => /^\d+$/.test(name))
    .map(Number)
    .filter((pid) => (/^Name:\s+(\S+)/m.exec(statusOf(pid))?.[1] ?? '').startsWith(prefix.slice(0, 15)) && ours(pid));
}

const WATCHED = { web: 'WebKitWebProcess', program: binary.split('/').pop() };

function mibOf(status, field) {
  return Math.round(Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(status)?.[1] ?? 0) / 1024);
}

/** Starts each watched process's peak resident size again from its present one, where allowed. */
function resetPeaks() {
  let all = true;
  for (const prefix of Object.values(WATCHED)) {
    for (const pid of processesNamed(prefix)) {
      try {
        writeFileSync(`/proc/${pid}/clear_refs`, '5');
      } catch {
        all = false; // a process that made itself not dumpable: its sampled figure stands
      }
    }
  }
  return all;
}

/** The resident size and peak of the web process and of the program, in MiB: { web, program }. */
export function memory() {
  const figures = {};
  for (const [key, prefix] of Object.entries(WATCHED)) {
    const statuses = processesNamed(prefix).map(statusOf);
    figures[key] = {
      rss: Math.max(0, ...statuses.map((s) => mibOf(s, 'VmRSS'))),
      peak: Math.max(0, ...statuses.map((s) => mibOf(s, 'VmHWM'))),
    };
  }
  return figures;
}

/** How many memory mappings the web process holds (the kernel refuses more than vm.max_map_count). */
export function webMappings() {
  let most = 0;
  for (const pid of processesNamed(WATCHED.web)) {
    try {
      const maps = readFileSync(`/proc/${pid}/maps`, 'utf8');
      let lines = 0;
      for (let at = maps.indexOf('\n'); at >= 0; at = maps.indexOf('\n', at + 1)) lines += 1;
      most = Math.max(most, lines);
    } catch {
      // gone meanwhile
    }
  }
  return most;
}

/**
 * The peak resident size of each watched process over `work`: the kernel's peak counter started
 * again before it, and where that is refused, the resident size sampled every 50 ms; and the most
 * mappings the web process held, sampled every half second.
 */
export async function peaksOver(work) {
  const before = memory();
  const counted = resetPeaks();
  const sampled = Object.fromEntries(Object.keys(WATCHED).map((key) => [key, before[key].rss]));
  const sampler = setInterval(() => {
    const now = memory();
    for (const key of Object.keys(WATCHED)) sampled[key] = Math.max(sampled[key], now[key].rss);
  }, 50);
  let mappings = webMappings();
  const mapSampler = setInterval(() => {
    mappings = Math.max(mappings, webMappings());
  }, 500);
  try {
    const value = await work();
    const after = memory();
    const peaks = {};
    for (const key of Object.keys(WATCHED)) {
      peaks[`${key}RssBeforeMiB`] = before[key].rss;
      const counter = counted ? after[key].peak : after[key].rss;
      peaks[`${key}PeakMiB`] = Math.max(counter, sampled[key]);
    }
    peaks.webMappingsPeak = Math.max(mappings, webMappings());
    return { value, peaks };
  } finally {
    clearInterval(sampler);
    clearInterval(mapSampler);
  }
}
