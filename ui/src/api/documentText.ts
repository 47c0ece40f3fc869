// The JSON text of the documents the page sends. A project runs to tens of megabytes and the
// engagement holds every section's project, so a document is turned into text at most once: a
// reply keeps the text it came in, a document the page built keeps the text written for it, and a
// new document around unchanged parts reuses their texts. This rests on the page never changing a
// document in place; a changed copy is a new object, written anew.
//
// What is written equals JSON.stringify of the same value, member for member; a remembered reply
// is sent back in the native side's own text of it.
//
// A reply is parsed into objects except for its long lists (an import's rows, a population's
// units), which make up nearly all of a large project and which few views read: each stays a
// stretch of the reply's text until it is read, and is sent back as that text.
//
// What is remembered belongs to one DocumentTexts, made with the DesktopApi that sends and
// receives the documents. A document met by another one is still written right, only anew.

/**
 * How deep the parts of a sent record are written one by one and remembered: the record is at 0,
 * an argument or a reply at 1, so an engagement's accounts (2), each account (3) and its project
 * (4) have their own texts. Anything deeper goes whole to JSON.stringify, unless it holds an
 * unread list.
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

/**
 * Members holding a document's long lists (an import's rows, a population's units): a reply leaves
 * them as text, and a list is parsed only when something reads it. Most are never read: a project
 * carries one copy of its import in each finalised run.
 */
const LONG_LISTS = ['rows', 'units'];

/** A list whose text is shorter than this (a few rows) is parsed with the rest of its reply. */
const LAZY = 1 << 12;

/** The text of a long list not read yet, held by the getter standing in for it. */
class UnreadList {
  constructor(public text: string) {}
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

/** A part of a sent record at least this long is looked for in the reply, and taken as it is where found. */
const REUSED = 1 << 20;

/** A document sent, which the reply may hold unchanged, with its text and the sent part it lies in. */
export interface SentPart {
  readonly value: object;
  readonly text: string;
  readonly within: SentPart | null;
}

/** What stands in the reply's text for a sent part found in it, or for a long list left unread. */
const STAND_IN = '\u0001sent part ';

/** A stretch of a reply's text parsed apart: a sent part found there, or a long list's text. */
interface Place {
  readonly start: number;
  readonly end: number;
  readonly stand: number;
}

/** The texts of the documents one DesktopApi sends and receives, and its replies' unread lists. */
export class DocumentTexts {
  /** The one text made for each document, and for its parts down to DEPTH. */
  private readonly texts = new WeakMap<object, string>();

  /**
   * The parts of a reply whose texts have not been cut from the reply's text yet, each to the reply
   * it came in. Held weakly both ways: a part kept after its reply is dropped does not keep the reply.
   */
  private readonly unread = new WeakMap<object, WeakRef<object>>();

  /** Each unread list by the getter standing in for it. */
  private readonly unreadLists = new WeakMap<object, UnreadList>();

  /** The records and lists holding an unread long list at any depth, which are therefore written and cut member by member. */
  private readonly listHolders = new WeakSet<object>();

  /** The parsed lists by their texts' lengths: two lists of one text (an import and its copy in a run) are parsed once. */
  private readonly parsedLists = new Map<number, WeakRef<object>>();

  /**
   * The JSON text of a value, equal to JSON.stringify(value) (undefined where that is), reusing the
   * text already made for any document in it and remembering the text of each part it writes.
   */
  jsonText(value: unknown): string | undefined {
    const written: Written = [];
    const text = this.write(value, '', 0, written);
    for (const [part, partText] of written) this.texts.set(part, partText);
    return text;
  }

  /**
   * Remembers `text` as the text of `value`, a reply just parsed from it, and marks the reply's
   * parts down to DEPTH: the first time one of them is sent without the whole reply around it, the
   * texts of all of them are cut from the reply's text.
   */
  rememberReply(value: unknown, text: string): void {
    if (!this.keeps(value, 1)) return;
    this.texts.set(value, text);
    const reply = new WeakRef(value);
    const mark = (container: Container, depth: number) => {
      for (const key of Object.keys(container)) {
        const part = this.memberOf(container, key);
        if (!this.keeps(part, depth + 1)) continue;
        this.unread.set(part, reply);
        if (this.opens(part, depth + 1)) mark(part, depth + 1);
      }
    };
    if (this.opens(value, 1)) mark(value, 1);
  }

  /**
   * The parts of a sent record whose texts are known and run to REUSED characters or more, each
   * before the parts it holds. Only texts already at hand are looked at: nothing is cut or written.
   */
  sentParts(record: unknown): SentPart[] {
    const found: SentPart[] = [];
    // Only down to DEPTH, whatever a part holds: a long list deeper down is cheaper left unread
    // again than looked for.
    const visit = (container: Container, depth: number, within: SentPart | null) => {
      for (const key of Object.keys(container)) {
        const part = this.memberOf(container, key);
        if (depth + 1 > DEPTH || !isPlain(part)) continue;
        const text = this.texts.get(part);
        // A text without a quotation mark (numbers only) could lie inside a string of the reply.
        const sent =
          text !== undefined && text.length >= REUSED && text.includes('"') ? { value: part, text, within } : null;
        if (sent !== null) found.push(sent);
        if (depth + 1 < DEPTH && this.opens(part, depth + 1)) visit(part, depth + 1, sent ?? within);
      }
    };
    if (isPlain(record)) visit(record, 0, null);
    return found;
  }

  /**
   * Parses a reply's text. Each sent part found in it unchanged is taken as the very object that was
   * sent: its text is not parsed again and the page holds one copy of it. The page never changes a
   * document in place, so sharing one is safe. Each part found keeps, from now on, its text within
   * this reply's, so that an older reply's text can go. Each long list elsewhere is left as its text
   * until something reads it.
   */
  parseReply(text: string, parts: readonly SentPart[]): unknown {
    const places: Place[] = [];
    // A sent part's object, or a long list's text, for each stand-in.
    const stands: (object | string)[] = [];
    this.findSentParts(text, parts, places, stands);
    findLists(text, places, stands);
    if (places.length === 0) return JSON.parse(text);
    const nonce = Math.random().toString(36).slice(2);
    const prefix = `${STAND_IN}${nonce} `;
    places.sort((a, b) => a.start - b.start);
    const pieces: string[] = [];
    let from = 0;
    for (const place of places) {
      pieces.push(text.slice(from, place.start), JSON.stringify(`${prefix}${place.stand}`));
      from = place.end;
    }
    pieces.push(text.slice(from));
    const standFor = (value: unknown) =>
      typeof value === 'string' && value.startsWith(prefix) ? stands[Number(value.slice(prefix.length))] : undefined;
    // The records from the root down to the one being restored, each a holder of any list found below it.
    const path: object[] = [];
    const holdList = () => {
      for (let at = path.length - 1; at >= 0 && !this.listHolders.has(path[at]!); at -= 1) {
        this.listHolders.add(path[at]!);
      }
    };
    const restore = (container: Record<string, unknown>) => {
      path.push(container);
      for (const key of Object.keys(container)) {
        const member = container[key];
        const stand = standFor(member);
        if (typeof stand === 'string') {
          this.leaveUnread(container, key, stand);
          holdList();
        } else if (stand !== undefined) {
          container[key] = stand;
          if (this.listHolders.has(stand)) holdList();
        } else if (member !== null && typeof member === 'object') {
          restore(member as Record<string, unknown>);
        }
      }
      path.pop();
    };
    const parsed: unknown = JSON.parse(pieces.join(''));
    const whole = standFor(parsed);
    if (typeof whole === 'object') return whole;
    if (parsed !== null && typeof parsed === 'object') restore(parsed as Record<string, unknown>);
    return parsed;
  }

  /** True when a value at `depth` is written, and cut from a reply, member by member. */
  private opens(value: unknown, depth: number): value is Container {
    return (
      isPlain(value) && (!Array.isArray(value) || value.length <= WIDE) && (depth < DEPTH || this.holdsList(value))
    );
  }

  /** True when a value at `depth` keeps its text. */
  private keeps(value: unknown, depth: number): value is Container {
    return isPlain(value) && (depth <= DEPTH || this.holdsList(value));
  }

  private unreadList(container: object, key: string): UnreadList | undefined {
    const getter = Object.getOwnPropertyDescriptor(container, key)?.get;
    return getter === undefined ? undefined : this.unreadLists.get(getter);
  }

  /** True when a value holds an unread long list, itself or in a member known to hold one. */
  private holdsList(value: Container): boolean {
    if (this.listHolders.has(value)) return true;
    if (Array.isArray(value)) return false;
    // A record the page built around parts of a reply ({...project, revision}) holds what they hold.
    for (const key of Object.keys(value)) {
      const { get, value: member } = Object.getOwnPropertyDescriptor(value, key) ?? {};
      if (get !== undefined && this.unreadLists.has(get)) return true;
      if (member !== null && typeof member === 'object' && this.listHolders.has(member)) return true;
    }
    return false;
  }

  /** A member's value, or its unread list left as it is. */
  private memberOf(container: Container, key: string): unknown {
    if (Array.isArray(container)) return container[Number(key)];
    return this.unreadList(container, key) ?? container[key];
  }

  private readList(list: UnreadList): unknown {
    const earlier = this.parsedLists.get(list.text.length)?.deref();
    if (earlier !== undefined && this.texts.get(earlier) === list.text) return earlier;
    const value = JSON.parse(list.text) as object;
    this.texts.set(value, list.text);
    this.parsedLists.set(list.text.length, new WeakRef(value));
    return value;
  }

  /** Puts an unread list under `key`, parsed on its first reading and from then on an ordinary member. */
  private leaveUnread(container: Record<string, unknown>, key: string, text: string): void {
    const list = new UnreadList(text);
    const settle = (value: unknown) =>
      Object.defineProperty(container, key, { value, writable: true, enumerable: true, configurable: true });
    const get = () => {
      const value = this.readList(list);
      settle(value);
      return value;
    };
    this.unreadLists.set(get, list);
    Object.defineProperty(container, key, { get, set: settle, enumerable: true, configurable: true });
  }

  /** The text of `value` held under `key` at `depth`; undefined where JSON has none (undefined, a function). */
  private write(value: unknown, key: string, depth: number, written: Written): string | undefined {
    const known = this.textOf(value);
    if (known !== undefined) return known;
    const text = this.opens(value, depth) ? this.writeContainer(value, depth, written) : stringifyMember(value, key);
    // Each part keeps a text of its own, not a slice of the record's: a small part kept for long
    // must not hold on to a large record's text.
    if (text !== undefined && this.keeps(value, depth)) written.push([value, text]);
    return text;
  }

  private writeContainer(value: Container, depth: number, written: Written): string {
    if (Array.isArray(value)) {
      let text = '[';
      for (let index = 0; index < value.length; index += 1) {
        text += `${index === 0 ? '' : ','}${this.write(value[index], String(index), depth + 1, written) ?? 'null'}`;
      }
      return `${text}]`;
    }
    let text = '{';
    let comma = '';
    for (const key of Object.keys(value)) {
      const member = this.unreadList(value, key)?.text ?? this.write(value[key], key, depth + 1, written);
      if (member === undefined) continue;
      text += `${comma}${JSON.stringify(key)}:${member}`;
      comma = ',';
    }
    return `${text}}`;
  }

  /** The text remembered for a value, cutting it from the reply it came in when that has not been done. */
  private textOf(value: unknown): string | undefined {
    if (value === null || typeof value !== 'object') return undefined;
    const known = this.texts.get(value);
    if (known !== undefined) return known;
    const reply = this.unread.get(value)?.deref();
    this.unread.delete(value);
    if (reply === undefined) return undefined;
    const text = this.texts.get(reply);
    if (text === undefined || !this.opens(reply, 1)) return undefined;
    this.cutParts(text, reply, skipSpace(text, 0), 1);
    return this.texts.get(value);
  }

  /**
   * Walks the text of `value`, a container at `depth` starting at `at`, beside the value parsed from
   * it, and remembers the text of each part down to DEPTH; returns where the value's text ends.
   */
  private cutParts(text: string, value: Container, at: number, depth: number): number {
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
        part = this.memberOf(value, key.includes('\\') ? (JSON.parse(text.slice(index, keyEnd)) as string) : key);
        index = skipSpace(text, skipSpace(text, keyEnd) + 1);
      }
      // A member named twice is parsed as its last value: the earlier text is cut in passing and
      // replaced, and only a text that opens as the value does is walked into. An unread list that
      // stands here in its own text is stepped over without being read.
      const opening = text.charCodeAt(index);
      let end: number;
      if (part instanceof UnreadList && text.startsWith(part.text, index)) end = index + part.text.length;
      else if (this.opens(part, depth + 1) && opening === (Array.isArray(part) ? OPEN_ARRAY : OPEN_OBJECT))
        end = this.cutParts(text, part, index, depth + 1);
      else end = valueEnd(text, index);
      if (this.keeps(part, depth + 1)) {
        this.texts.set(part, text.slice(index, end));
        this.unread.delete(part);
      }
      index = skipSpace(text, end);
      if (text.charCodeAt(index) !== COMMA) return index + 1;
      index = skipSpace(text, index + 1);
    }
  }

  /** Finds where each sent part stands unchanged in a reply; a smaller part inside a larger one found is not looked for. */
  private findSentParts(text: string, parts: readonly SentPart[], places: Place[], stands: (object | string)[]): void {
    const found = new Set<SentPart>();
    const largestFirst = [...parts].sort((a, b) => b.text.length - a.text.length);
    for (const part of largestFirst) {
      if (part.within !== null && covered(part.within, found)) continue;
      const length = part.text.length;
      let stand = -1;
      for (let at = text.indexOf(part.text); at >= 0; at = text.indexOf(part.text, at + length)) {
        if (places.some((place) => at < place.end && place.start < at + length)) continue;
        if (stand < 0) {
          this.moveTexts(part.value, text, at, 1);
          this.texts.set(part.value, text.slice(at, at + length));
          found.add(part);
          stand = stands.push(part.value) - 1;
        }
        places.push({ start: at, end: at + length, stand });
      }
    }
  }

  /**
   * Points the texts kept for the parts of a sent part found at `at`, and its unread lists, at
   * equal stretches of the new reply's text: a text cut from an older reply keeps that reply's
   * whole text alive.
   */
  private moveTexts(container: object, text: string, at: number, depth: number): void {
    if (!isPlain(container) || (Array.isArray(container) && container.length > WIDE)) return;
    const moved = (old: string) => {
      const found = text.indexOf(old, at);
      return found < 0 ? old : text.slice(found, found + old.length);
    };
    for (const key of Object.keys(container)) {
      const member = this.memberOf(container, key);
      if (member instanceof UnreadList) {
        member.text = moved(member.text);
        continue;
      }
      if (!this.keeps(member, depth + 1)) continue;
      const old = this.texts.get(member);
      if (old !== undefined) this.texts.set(member, moved(old));
      if (this.opens(member, depth + 1)) this.moveTexts(member, text, at, depth + 1);
    }
  }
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

/** True when the character at `at` follows an odd run of backslashes, which escape it. */
function escaped(text: string, at: number): boolean {
  let slashes = 0;
  while (text.charCodeAt(at - 1 - slashes) === BACKSLASH) slashes += 1;
  return slashes % 2 === 1;
}

/** Where the string whose opening quotation mark is at `at` ends. */
function stringEnd(text: string, at: number): number {
  let close = text.indexOf('"', at + 1);
  // An unclosed string runs to the end: the text is then no JSON, and its parse says so.
  while (close >= 0 && escaped(text, close)) close = text.indexOf('"', close + 1);
  return close < 0 ? text.length : close + 1;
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
  for (; index < text.length;) {
    const code = text.charCodeAt(index);
    if (code === QUOTE) {
      index = stringEnd(text, index);
      continue;
    }
    if (code === OPEN_OBJECT || code === OPEN_ARRAY) open += 1;
    else if ((code === CLOSE_OBJECT || code === CLOSE_ARRAY) && --open === 0) return index + 1;
    index += 1;
  }
  return text.length;
}

/**
 * Finds each long list of a reply's text outside the sent parts found there, and marks it to be
 * left as text. The lists are taken in the order they stand, so a list holding another is left
 * whole. A list that is a sent part found, or holds one, is parsed with the rest of the reply
 * (lists within it may still be left): no stretch of the text is cut out twice.
 */
function findLists(text: string, places: Place[], stands: (object | string)[]): void {
  // The sent parts found never overlap one another; by where they start, they also end in order.
  const sent = [...places].sort((a, b) => a.start - b.start);
  /** The first sent part ending after `at`. */
  const nextSent = (at: number): Place | undefined => {
    let low = 0;
    let high = sent.length;
    while (low < high) {
      const middle = (low + high) >>> 1;
      if (sent[middle]!.end <= at) low = middle + 1;
      else high = middle;
    }
    return sent[low];
  };
  const patterns = LONG_LISTS.map((key) => `"${key}":[`);
  // Where each key stands next, searched again only once passed: a long reply is read once.
  const ahead = patterns.map((pattern) => text.indexOf(pattern));
  /** The first list key at or after `from`, and where its list opens. */
  const next = (from: number) => {
    let found = -1;
    let length = 0;
    patterns.forEach((pattern, which) => {
      if (ahead[which]! >= 0 && ahead[which]! < from) ahead[which] = text.indexOf(pattern, from);
      const at = ahead[which]!;
      if (at >= 0 && (found < 0 || at < found)) [found, length] = [at, pattern.length];
    });
    return { at: found, start: found + length - 1 };
  };
  for (let { at, start } = next(0); at >= 0;) {
    const around = nextSent(at);
    // A key within a sent part found, or a list that is one, is passed over without a look inside.
    if (around !== undefined && around.start <= start) {
      ({ at, start } = next(around.end));
      continue;
    }
    // Only an unescaped quotation mark opens a key; an escaped one lies inside a string.
    const end = escaped(text, at) ? start : valueEnd(text, start);
    const overlaps = around !== undefined && around.start < end;
    if (end - start >= LAZY && !overlaps) {
      stands.push(text.slice(start, end));
      places.push({ start, end, stand: stands.length - 1 });
      ({ at, start } = next(end));
    } else {
      ({ at, start } = next(start));
    }
  }
}

function covered(part: SentPart, found: ReadonlySet<SentPart>): boolean {
  for (let at: SentPart | null = part; at !== null; at = at.within) if (found.has(at)) return true;
  return false;
}
