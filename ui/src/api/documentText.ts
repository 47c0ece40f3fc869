// The JSON text of the documents the page sends. A project runs to tens of megabytes and the
// engagement holds every section's project, so a document is turned into text at most once: a
// reply keeps the text it came in, a document the page built keeps the text written for it, and a
// new document around unchanged parts reuses their texts. This rests on the page never changing a
// document in place; a changed copy is a new object, written anew.
//
// What is written equals JSON.stringify of the same value, member for member; a remembered reply
// is sent back in the native side's own text of it.

/** The one text made for each document, and for its parts down to DEPTH. */
const texts = new WeakMap<object, string>();

/**
 * The parts of a reply whose texts have not been cut from the reply's text yet, each to the reply
 * it came in. Held weakly both ways: a part kept after its reply is dropped does not keep the reply.
 */
const unread = new WeakMap<object, WeakRef<object>>();

/**
 * How deep the parts of a sent record are written one by one and remembered: the record is at 0,
 * an argument or a reply at 1, so an engagement's accounts (2), each account (3) and its project
 * (4) have their own texts. Anything deeper goes whole to JSON.stringify.
 */
const DEPTH = 4;

/** A longer array (rows, units, history) is written and remembered whole, never item by item. */
const WIDE = 256;

type Container = Record<string, unknown> | unknown[];

/** An array or a record object, which JSON.stringify writes member by member and whose text depends on nothing else. */
function isPlain(value: unknown): value is Container {
  if (value === null || typeof value !== 'object') return false;
  if (typeof (value as { toJSON?: unknown }).toJSON === 'function') return false;
  const prototype: unknown = Object.getPrototypeOf(value);
  return Array.isArray(value) ? prototype === Array.prototype : prototype === Object.prototype || prototype === null;
}

/** True when a value at `depth` is written, and cut from a reply, member by member. */
function opens(value: unknown, depth: number): value is Container {
  return depth < DEPTH && isPlain(value) && (!Array.isArray(value) || value.length <= WIDE);
}

/** True when a value at `depth` keeps its text. */
function keeps(value: unknown, depth: number): value is Container {
  return depth <= DEPTH && isPlain(value);
}

/** What JSON.stringify writes for the member `key` holding `value`; undefined where it writes nothing. */
function stringifyMember(value: unknown, key: string): string | undefined {
  const object = (value !== null && typeof value === 'object') || typeof value === 'bigint';
  if (!object || typeof (value as { toJSON?: unknown }).toJSON !== 'function') return JSON.stringify(value);
  // toJSON is told the member's key: ask JSON.stringify for the member itself.
  const member = JSON.stringify({ [key]: value });
  return member === '{}' ? undefined : member.slice(JSON.stringify(key).length + 2, -1);
}

/** The parts written for one text, remembered only once the whole of it has been written. */
type Written = [Container, string][];

/** The text of `value` held under `key` at `depth`; undefined where JSON has none (undefined, a function). */
function write(value: unknown, key: string, depth: number, written: Written): string | undefined {
  const known = textOf(value);
  if (known !== undefined) return known;
  const text = opens(value, depth) ? writeContainer(value, depth, written) : stringifyMember(value, key);
  // Each part keeps a text of its own, not a slice of the record's: a small part kept for long
  // must not hold on to a large record's text.
  if (text !== undefined && keeps(value, depth)) written.push([value, text]);
  return text;
}

function writeContainer(value: Container, depth: number, written: Written): string {
  if (Array.isArray(value)) {
    let text = '[';
    for (let index = 0; index < value.length; index += 1) {
      text += `${index === 0 ? '' : ','}${write(value[index], String(index), depth + 1, written) ?? 'null'}`;
    }
    return `${text}]`;
  }
  let text = '{';
  let comma = '';
  for (const key of Object.keys(value)) {
    const member = write(value[key], key, depth + 1, written);
    if (member === undefined) continue;
    text += `${comma}${JSON.stringify(key)}:${member}`;
    comma = ',';
  }
  return `${text}}`;
}

/**
 * The JSON text of a value, equal to JSON.stringify(value) (undefined where that is), reusing the
 * text already made for any document in it and remembering the text of each part it writes.
 */
export function jsonText(value: unknown): string | undefined {
  const written: Written = [];
  const text = write(value, '', 0, written);
  for (const [part, partText] of written) texts.set(part, partText);
  return text;
}

/**
 * Remembers `text` as the text of `value`, a reply just parsed from it, and marks the reply's
 * parts down to DEPTH: the first time one of them is sent without the whole reply around it, the
 * texts of all of them are cut from the reply's text.
 */
export function rememberReply(value: unknown, text: string): void {
  if (!keeps(value, 1)) return;
  texts.set(value, text);
  const reply = new WeakRef(value);
  const mark = (container: Container, depth: number) => {
    for (const part of Object.values(container)) {
      if (!keeps(part, depth + 1)) continue;
      unread.set(part, reply);
      if (opens(part, depth + 1)) mark(part, depth + 1);
    }
  };
  if (opens(value, 1)) mark(value, 1);
}

/** The text remembered for a value, cutting it from the reply it came in when that has not been done. */
function textOf(value: unknown): string | undefined {
  if (value === null || typeof value !== 'object') return undefined;
  const known = texts.get(value);
  if (known !== undefined) return known;
  const reply = unread.get(value)?.deref();
  unread.delete(value);
  if (reply === undefined) return undefined;
  const text = texts.get(reply);
  if (text === undefined || !opens(reply, 1)) return undefined;
  cutParts(text, reply, skipSpace(text, 0), 1);
  return texts.get(value);
}

const QUOTE = 0x22;
const BACKSLASH = 0x5c;
const COMMA = 0x2c;
const OPEN_OBJECT = 0x7b;
const CLOSE_OBJECT = 0x7d;
const OPEN_ARRAY = 0x5b;
const CLOSE_ARRAY = 0x5d;

function isSpace(code: number): boolean {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

function skipSpace(text: string, at: number): number {
  let index = at;
  while (isSpace(text.charCodeAt(index))) index += 1;
  return index;
}

/** Where the string whose opening quotation mark is at `at` ends. */
function stringEnd(text: string, at: number): number {
  let close = text.indexOf('"', at + 1);
  for (;;) {
    let slashes = 0;
    while (text.charCodeAt(close - 1 - slashes) === BACKSLASH) slashes += 1;
    if (slashes % 2 === 0) return close + 1;
    close = text.indexOf('"', close + 1);
  }
}

/** Where the JSON value starting at `at` ends. */
function valueEnd(text: string, at: number): number {
  const first = text.charCodeAt(at);
  if (first === QUOTE) return stringEnd(text, at);
  let index = at;
  if (first !== OPEN_OBJECT && first !== OPEN_ARRAY) {
    for (let code = first; !Number.isNaN(code); code = text.charCodeAt(++index)) {
      if (code === COMMA || code === CLOSE_OBJECT || code === CLOSE_ARRAY || isSpace(code)) break;
    }
    return index;
  }
  let open = 0;
  for (;;) {
    const code = text.charCodeAt(index);
    if (code === QUOTE) {
      index = stringEnd(text, index);
      continue;
    }
    if (code === OPEN_OBJECT || code === OPEN_ARRAY) open += 1;
    else if ((code === CLOSE_OBJECT || code === CLOSE_ARRAY) && --open === 0) return index + 1;
    index += 1;
  }
}

/**
 * Walks the text of `value`, a container at `depth` starting at `at`, beside the value parsed from
 * it, and remembers the text of each part down to DEPTH; returns where the value's text ends.
 */
function cutParts(text: string, value: Container, at: number, depth: number): number {
  const list = Array.isArray(value);
  let index = skipSpace(text, at + 1);
  if (text.charCodeAt(index) === (list ? CLOSE_ARRAY : CLOSE_OBJECT)) return index + 1;
  for (let item = 0; ; item += 1) {
    let part: unknown;
    if (list) {
      part = value[item];
    } else {
      const keyEnd = stringEnd(text, index);
      const key = text.slice(index + 1, keyEnd - 1);
      part = value[key.includes('\\') ? (JSON.parse(text.slice(index, keyEnd)) as string) : key];
      index = skipSpace(text, skipSpace(text, keyEnd) + 1);
    }
    // A member named twice is parsed as its last value: the earlier text is cut in passing and
    // replaced, and only a text that opens as the value does is walked into.
    const opening = text.charCodeAt(index);
    const end =
      opens(part, depth + 1) && opening === (Array.isArray(part) ? OPEN_ARRAY : OPEN_OBJECT)
        ? cutParts(text, part, index, depth + 1)
        : valueEnd(text, index);
    if (keeps(part, depth + 1)) {
      texts.set(part, text.slice(index, end));
      unread.delete(part);
    }
    index = skipSpace(text, end);
    if (text.charCodeAt(index) !== COMMA) return index + 1;
    index = skipSpace(text, index + 1);
  }
}

/** A part of a sent record at least this long is looked for in the reply, and taken as it is where found. */
const REUSED = 1 << 20;

/** A document sent, which the reply may hold unchanged, with its text and the sent part it lies in. */
export interface SentPart {
  readonly value: object;
  readonly text: string;
  readonly within: SentPart | null;
}

/**
 * The parts of a sent record whose texts are known and run to REUSED characters or more, each
 * before the parts it holds. Only texts already at hand are looked at: nothing is cut or written.
 */
export function sentParts(record: unknown): SentPart[] {
  const found: SentPart[] = [];
  const visit = (container: Container, depth: number, within: SentPart | null) => {
    for (const part of Object.values(container)) {
      if (!keeps(part, depth + 1)) continue;
      const text = texts.get(part);
      // A text without a quotation mark (numbers only) could lie inside a string of the reply.
      const sent = text !== undefined && text.length >= REUSED && text.includes('"') ? { value: part, text, within } : null;
      if (sent !== null) found.push(sent);
      if (opens(part, depth + 1)) visit(part, depth + 1, sent ?? within);
    }
  };
  if (isPlain(record)) visit(record, 0, null);
  return found;
}

/** What stands in the reply's text for a sent part found in it. */
const STAND_IN = '\u0001sent part ';

/**
 * Parses a reply's text, taking each sent part found in it unchanged as the very object that was
 * sent: its text is not parsed again and the page holds one copy of it. The page never changes a
 * document in place, so sharing one is safe. Each part found keeps, from now on, its text within
 * this reply's, so that an older reply's text can go.
 */
export function parseWithSentParts(text: string, parts: readonly SentPart[]): unknown {
  if (parts.length === 0) return JSON.parse(text);
  // Where each part found stands in the reply; a smaller part inside a larger one found is not taken apart.
  const places: { start: number; end: number; taken: number }[] = [];
  const taken: object[] = [];
  const found = new Set<SentPart>();
  const largestFirst = [...parts].sort((a, b) => b.text.length - a.text.length);
  for (const part of largestFirst) {
    if (part.within !== null && covered(part.within, found)) continue;
    const length = part.text.length;
    for (let at = text.indexOf(part.text); at >= 0; at = text.indexOf(part.text, at + length)) {
      if (places.some((place) => at < place.end && place.start < at + length)) continue;
      if (!found.has(part)) {
        texts.set(part.value, text.slice(at, at + length));
        found.add(part);
        taken.push(part.value);
      }
      places.push({ start: at, end: at + length, taken: taken.length - 1 });
    }
  }
  if (places.length === 0) return JSON.parse(text);
  const nonce = Math.random().toString(36).slice(2);
  const prefix = `${STAND_IN}${nonce} `;
  places.sort((a, b) => a.start - b.start);
  const pieces: string[] = [];
  let from = 0;
  for (const place of places) {
    pieces.push(text.slice(from, place.start), JSON.stringify(`${prefix}${place.taken}`));
    from = place.end;
  }
  pieces.push(text.slice(from));
  const sentFor = (value: unknown) =>
    typeof value === 'string' && value.startsWith(prefix) ? taken[Number(value.slice(prefix.length))] : undefined;
  const restore = (container: Record<string, unknown>) => {
    for (const key of Object.keys(container)) {
      const member = container[key];
      const sent = sentFor(member);
      if (sent !== undefined) container[key] = sent;
      else if (member !== null && typeof member === 'object') restore(member as Record<string, unknown>);
    }
  };
  const parsed: unknown = JSON.parse(pieces.join(''));
  const whole = sentFor(parsed);
  if (whole !== undefined) return whole;
  if (parsed !== null && typeof parsed === 'object') restore(parsed as Record<string, unknown>);
  return parsed;
}

function covered(part: SentPart, found: ReadonlySet<SentPart>): boolean {
  for (let at: SentPart | null = part; at !== null; at = at.within) if (found.has(at)) return true;
  return false;
}
