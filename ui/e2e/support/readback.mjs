// Reading back what the window wrote: a sheet through the native workbook reader, the native
// side's stored form of a JSON value, and (inside the page) bytes as base64 for the answer.
import { execFileSync } from 'node:child_process';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const reader = resolve(process.env.QUARROW_WORKBOOK_READ ?? join(here, '../../../build/workbook_read'));

/** The rows of one sheet as the native reader dumps them: {row, cells: [[column, value], …]}. */
export function dumpSheet(file, sheet) {
  const output = execFileSync(reader, [file, sheet, '--dump'], { encoding: 'utf8' });
  return output
    .trim()
    .split('\n')
    .slice(1)
    .map((line) => JSON.parse(line));
}

/** The native side's stored form: two-space indent, every object's keys in byte order. */
export function storedForm(value) {
  const sorted = (v) => {
    if (Array.isArray(v)) return v.map(sorted);
    if (v === null || typeof v !== 'object') return v;
    const keys = Object.keys(v).sort((a, b) => Buffer.compare(Buffer.from(a), Buffer.from(b)));
    return Object.fromEntries(keys.map((key) => [key, sorted(v[key])]));
  };
  return JSON.stringify(sorted(value), null, 2);
}

/** In-page source of a function giving a byte array as base64 (answers travel as JSON). */
export const BASE64_IN_PAGE = `(bytes) => {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text);
}`;
