import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DocumentTexts, type SentPart } from './documentText';

// Each test starts from nothing remembered, as a newly made DesktopApi does.
let documents = new DocumentTexts();
beforeEach(() => {
  documents = new DocumentTexts();
});
afterEach(() => {
  vi.restoreAllMocks();
});
const jsonText = (value: unknown) => documents.jsonText(value);
const rememberReply = (value: unknown, text: string) => documents.rememberReply(value, text);
const sentParts = (record: unknown) => documents.sentParts(record);
const parseReply = (text: string, parts: readonly SentPart[]) => documents.parseReply(text, parts);

/** Nested `levels` deep in records of one member, the innermost holding `leaf`. */
function nested(levels: number, leaf: unknown): unknown {
  let value = leaf;
  for (let level = 0; level < levels; level += 1) value = { level, value };
  return value;
}

class Point {
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}
}

class Tagged {
  toJSON(key: string) {
    return `tagged under '${key}'`;
  }
}

const holey = [1, , 3];
const withGetter = {
  get computed() {
    return { made: true };
  },
};
const hidden = Object.defineProperty({ shown: 1 }, 'hidden', { value: 2, enumerable: false });
const nullPrototype = Object.assign(Object.create(null) as Record<string, unknown>, { a: 1, b: [2] });
const ownProto = JSON.parse('{"__proto__":{"x":1},"y":2}') as unknown;
const arraySubclass = new (class extends Array<number> {})();
arraySubclass.push(1, 2);

/** Values whose text JSON.stringify writes in its own particular way; the writer must match each. */
const AWKWARD: [string, unknown][] = [
  ['a plain record', { a: 1, b: 'two', c: [true, null] }],
  ['text needing escapes', { quote: 'a "b" \\ c\n\t\u0001', unicode: 'é ☃ 😀', lone: '\ud800 x \udc00' }],
  [
    'numbers JSON has no text for',
    { nan: NaN, inf: Infinity, negInf: -Infinity, negZero: -0, big: 1e21, tiny: 5e-324 },
  ],
  ['members left undefined, functions and symbols dropped', { a: undefined, b: () => 1, c: Symbol('s'), d: 1 }],
  ['array items undefined, functions, symbols and holes as null', [undefined, () => 1, Symbol('s'), holey]],
  ['symbol keys and hidden members left out', { [Symbol('k')]: 1, hidden }],
  ['integer-like keys first, as the object lists them', { b: 1, 10: 2, a: 3, 2: 4 }],
  ['an own __proto__ member', { parsed: ownProto }],
  ['a record without a prototype', { nullPrototype }],
  ['a getter read as its value', { withGetter }],
  ['a date inside a record, written by its toJSON', { at: new Date(Date.UTC(2025, 2, 4, 9)) }],
  ['toJSON told the key it is held under', { outer: { inner: new Tagged() }, list: [new Tagged()] }],
  [
    'toJSON answering undefined, dropped or null',
    { gone: { toJSON: () => undefined }, list: [{ toJSON: () => undefined }] },
  ],
  ['toJSON called once, not on what it answers', { once: { toJSON: () => ({ toJSON: () => 'twice', kept: 1 }) } }],
  ['instances of classes by their own members', { point: new Point(1, 2) }],
  [
    'maps, sets and typed arrays as JSON.stringify has them',
    { map: new Map([[1, 2]]), set: new Set([1]), bytes: new Uint8Array([1, 2]) },
  ],
  ['wrapped primitives unwrapped', [new Number(3), new String('s'), new Boolean(false)]],
  ['an array of a subclass', { arraySubclass }],
  ['nesting deeper than the parts kept one by one', nested(9, { deepest: [1, { x: undefined }] })],
  [
    'an array too long to write item by item',
    { rows: Array.from({ length: 300 }, (_, i) => ({ i, skip: undefined })) },
  ],
  [
    'the same record twice in one value',
    (() => {
      const shared = { s: 1 };
      return { a: shared, b: [shared, shared] };
    })(),
  ],
  ['a top-level text', 'plain'],
  ['a top-level number', 42],
  ['a top-level null', null],
  ['a top-level undefined', undefined],
  ['a top-level function', () => 1],
  ['a top-level date', new Date(0)],
  ['an empty record and array', { a: {}, b: [] }],
];

describe('the writer', () => {
  it.each(AWKWARD)('writes %s as JSON.stringify does, again when it has kept the parts', (_name, value) => {
    const expected = JSON.stringify(value);
    expect(jsonText(value)).toBe(expected);
    expect(jsonText(value)).toBe(expected);
    expect(jsonText({ wrapped: value })).toBe(JSON.stringify({ wrapped: value }));
  });

  it.each<[string, () => unknown]>([
    ['a BigInt', () => ({ a: { b: 1n } })],
    [
      'a cycle',
      () => {
        const cycle: Record<string, unknown> = { a: 1 };
        cycle.self = { back: cycle };
        return { cycle };
      },
    ],
  ])('refuses %s as JSON.stringify does', (_name, make) => {
    expect(() => JSON.stringify(make())).toThrow(TypeError);
    expect(() => jsonText(make())).toThrow(TypeError);
  });

  it('writes a part it has written before from its text, not anew', () => {
    const project = { projectId: 'p', rows: [{ a: 1 }, { a: 2 }] };
    const account = { accountId: 'acc', project };
    jsonText({ engagement: { accounts: [account] } });
    const stringify = vi.spyOn(JSON, 'stringify');
    const text = jsonText({ engagement: { accounts: [account, { accountId: 'new' }] } });
    expect(stringify.mock.calls.map(([value]) => value)).not.toContain(project);
    expect(stringify.mock.calls.map(([value]) => value)).not.toContain(account);
    expect(stringify.mock.calls.map(([value]) => value)).not.toContain(project.rows);
    stringify.mockRestore();
    expect(text).toBe(JSON.stringify({ engagement: { accounts: [account, { accountId: 'new' }] } }));
  });
});

describe('a reply kept with its own text', () => {
  // The native side's text, spaced and escaped unlike JSON.stringify, so that its reuse shows:
  // strings holding brackets, quotation marks and backslashes, an escaped key and a key named twice.
  const REPLY = `{ "engagementId": "e-1",
  "accounts": [
    { "accountId": "a\\"1", "project": { "projectId": "p1", "rows": [ {"x": "[{\\\\"}, {"x": "\\u00e9"} ] } },
    { "accountId": "a2", "project": { "projectId": "p2", "rows": [] }, "notes": ["}", "\\\\"] }
  ],
  "d\\u0075p": { "first": true },
  "dup": { "last": [1, 2.50, -3e2] },
  "empty": {}, "list": [ ]
}`;
  const slice = (from: string, to: string) => REPLY.slice(REPLY.indexOf(from), REPLY.indexOf(to) + to.length);

  it('is sent back in that text, whole and in parts', () => {
    const reply = JSON.parse(REPLY) as {
      accounts: { project: object; notes?: string[] }[];
      dup: object;
      empty: object;
      list: unknown[];
    };
    rememberReply(reply, REPLY);
    const stringify = vi.spyOn(JSON, 'stringify');
    expect(jsonText({ engagement: reply })).toBe(`{"engagement":${REPLY}}`);
    expect(jsonText({ project: reply.accounts[0].project })).toBe(
      `{"project":${slice('{ "projectId": "p1"', '"\\u00e9"} ] }')}}`,
    );
    expect(jsonText({ account: reply.accounts[1] })).toBe(`{"account":${slice('{ "accountId": "a2"', '"\\\\"] }')}}`);
    expect(jsonText({ notes: reply.accounts[1].notes })).toBe(`{"notes":${slice('["}"', '"\\\\"]')}}`);
    expect(jsonText({ dup: reply.dup, empty: reply.empty, list: reply.list })).toBe(
      `{"dup":${slice('{ "last"', '-3e2] }')},"empty":{},"list":[ ]}`,
    );
    const stringified = stringify.mock.calls.map(([value]) => value);
    expect(stringified.filter((value) => value !== null && typeof value === 'object')).toEqual([]);
  });

  it('lends its unchanged parts to a document built around a changed one', () => {
    const reply = JSON.parse(REPLY) as { accounts: { accountId: string; project: object }[] };
    rememberReply(reply, REPLY);
    const [first, second] = reply.accounts;
    const rebuilt = { ...reply, accounts: [first, { ...second, accountId: 'renamed' }] };
    const stringify = vi.spyOn(JSON, 'stringify');
    const text = jsonText({ engagement: rebuilt });
    const stringified = stringify.mock.calls.map(([value]) => value);
    for (const part of [first, first.project, second.project]) expect(stringified).not.toContain(part);
    stringify.mockRestore();
    expect(text).toContain(slice('{ "accountId": "a\\"1"', '"\\u00e9"} ] } }'));
    expect(JSON.parse(text!)).toEqual({ engagement: rebuilt });
  });

  it('keeps nothing for a reply that is not a document', () => {
    for (const value of ['text', 3, null, true]) rememberReply(value, '"other"');
    expect(jsonText({ value: 'text' })).toBe('{"value":"text"}');
  });
});

describe('a reply holding documents sent', () => {
  /** A document of about `rows` × 60 characters, big enough to be looked for in a reply. */
  const document = (name: string, rows = 20000) => ({
    name,
    rows: Array.from({ length: rows }, (_, row) => ({ row, text: `line ${row} of ${name}`, amount: '12.50' })),
  });
  /** The document as a reply handed it over: parsed from its own text, which it keeps. */
  const replied = <T>(value: T): T => {
    const text = JSON.stringify(value);
    const parsed = JSON.parse(text) as T;
    rememberReply(parsed, text);
    return parsed;
  };

  it('takes each document sent unchanged as the object sent, wherever and however often it stands', () => {
    const project = replied(document('project'));
    const other = replied(document('other'));
    const record = { engagement: { accounts: [] }, project, other };
    jsonText(record);
    const reply = {
      accounts: [
        { id: 'a', project },
        { id: 'b', project },
      ],
      changed: { ...other, name: 'renamed' },
    };
    const parsed = parseReply(JSON.stringify(reply), sentParts(record)) as typeof reply;
    expect(parsed.accounts[0]!.project).toBe(project);
    expect(parsed.accounts[1]!.project).toBe(project);
    expect(parsed.changed).not.toBe(other);
    expect(parsed).toEqual(reply);
    // The text sent back is the reply's own, and the same.
    expect(jsonText({ project })).toBe(`{"project":${JSON.stringify(project)}}`);
  });

  it('takes a part of a document sent when the document itself changed', () => {
    const project = replied({ revision: 1, acceptedImport: document('import'), population: document('units') });
    const record = { project };
    jsonText(record);
    // The texts of a reply's parts are cut once one of them is sent apart; here the project's own.
    jsonText({ part: project.acceptedImport });
    const reply = { project: { ...project, revision: 2, population: document('units', 10) } };
    const parsed = parseReply(JSON.stringify(reply), sentParts(record)) as typeof reply;
    expect(parsed.project).not.toBe(project);
    expect(parsed.project.acceptedImport).toBe(project.acceptedImport);
    expect(parsed).toEqual(reply);
  });

  it('leaves alone a text of the reply that only looks like a part sent or its stand-in', () => {
    const numbers = replied({ list: Array.from({ length: 300000 }, (_, at) => at) });
    const project = replied(document('project'));
    const record = { numbers: numbers.list, project };
    jsonText(record);
    const inside = JSON.stringify(numbers.list);
    const reply = {
      note: `copied: ${inside}`,
      standIn: '\u0001sent part 0 0',
      project: { ...project, name: 'changed' },
    };
    const parsed = parseReply(JSON.stringify(reply), sentParts(record));
    expect(parsed).toEqual(reply);
  });

  it('takes a document sent that stands in a long list, and parses the list around it with the rest', () => {
    const project = replied(document('project'));
    const record = { project };
    jsonText(record);
    const reply = { units: [project, { unit: 2 }], rows: [{ holds: [project] }], project };
    const parsed = parseReply(JSON.stringify(reply), sentParts(record)) as typeof reply;
    expect(parsed.units[0]).toBe(project);
    expect(parsed.rows[0]!.holds[0]).toBe(project);
    expect(parsed.project).toBe(project);
    expect(parsed).toEqual(reply);
  });

  it('parses a reply as it stands when nothing large was sent', () => {
    const record = { small: replied({ a: 1 }) };
    jsonText(record);
    expect(sentParts(record)).toEqual([]);
    expect(parseReply('{"ok":true,"value":{"a":1}}', sentParts(record))).toEqual({ ok: true, value: { a: 1 } });
  });
});

describe("a reply's long lists", () => {
  /** A list of import rows long enough to be left as text. */
  const rows = (name: string, length = 2000) =>
    Array.from({ length }, (_, row) => ({ row, line: `${name} [${row}] "q" é` }));
  const project = (length = 2000) => ({
    projectId: 'p1',
    acceptedImport: { import: { rows: rows('import', length) } },
    population: { units: rows('unit', length), note: 'units' },
    finalisedSnapshots: [{ acceptedImport: { import: { rows: rows('import', length) } } }],
    small: { rows: [{ row: 1 }] },
  });
  /** JSON.parse, counting the calls given a text as long as a list. */
  const countLongParses = () => {
    const parse = vi.spyOn(JSON, 'parse');
    return () => parse.mock.calls.filter(([text]) => text.length > 50000).length;
  };

  it('parses the rest of the reply, and a list only when it is read, once', () => {
    const reply = { engagement: { accounts: [{ accountId: 'a', project: project() }] } };
    const text = JSON.stringify(reply);
    const longParses = countLongParses();
    const parsed = parseReply(text, []) as typeof reply;
    expect(longParses()).toBe(0);
    const held = parsed.engagement.accounts[0]!.project;
    expect(held.small.rows).toEqual([{ row: 1 }]);
    expect(held.population.note).toBe('units');
    expect(held.acceptedImport.import.rows).toBe(held.acceptedImport.import.rows);
    // The same rows in a finalised run are the same text, parsed once.
    expect(held.finalisedSnapshots[0]!.acceptedImport.import.rows).toBe(held.acceptedImport.import.rows);
    expect(longParses()).toBe(1);
    expect(parsed).toEqual(reply);
  });

  it('sends an unread list back in its text, cut from the reply or inside a record built around it', () => {
    const reply = { engagement: { accounts: [{ accountId: 'a', project: project() }] } };
    const text = JSON.stringify(reply);
    const parsed = parseReply(text, []) as typeof reply;
    rememberReply(parsed, text);
    const held = parsed.engagement.accounts[0]!.project;
    const expectedProject = `{"project":${JSON.stringify(project())}}`;
    const expectedRevised = JSON.stringify({
      engagement: {
        accounts: [
          {
            accountId: 'a',
            project: {
              ...project(),
              projectId: 'p2',
              acceptedImport: { ...project().acceptedImport, note: 'changed' },
              population: { units: rows('unit'), note: 'changed' },
            },
          },
        ],
      },
    });
    const longParses = countLongParses();
    const stringify = vi.spyOn(JSON, 'stringify');
    const stringified = (value: unknown) => stringify.mock.calls.some(([argument]) => argument === value);
    // The project lies deeper than parts are cut by depth; its lists make it cut all the same.
    expect(jsonText({ project: held })).toBe(expectedProject);
    expect(stringified(held)).toBe(false);
    // Spreading a record that holds a list reads the list; spreading one that holds its holder does not.
    const revised = {
      ...held,
      projectId: 'p2',
      acceptedImport: { ...held.acceptedImport, note: 'changed' },
      population: { ...held.population, note: 'changed' },
    };
    expect(longParses()).toBe(1);
    expect(jsonText({ engagement: { accounts: [{ accountId: 'a', project: revised }] } })).toBe(expectedRevised);
    for (const part of [held.acceptedImport.import, revised.population.units, held.finalisedSnapshots]) {
      expect(stringified(part)).toBe(false);
    }
    stringify.mockRestore();
    expect(longParses()).toBe(1);
  });

  it('keeps a sent part holding unread lists as it was sent when the reply holds it unchanged', () => {
    // Large enough to be looked for in the reply.
    const sent = project(10000);
    const first = parseReply(JSON.stringify({ project: sent }), []) as { project: typeof sent };
    const record = { project: first.project };
    jsonText(record);
    // The reply's text, written from the plain project the sent one was parsed from.
    const reply = { engagement: { accounts: [{ project: sent }, { project: { ...sent, projectId: 'p2' } }] } };
    const text = JSON.stringify(reply);
    const longParses = countLongParses();
    const parsed = parseReply(text, sentParts(record)) as typeof reply;
    expect(parsed.engagement.accounts[0]!.project).toBe(first.project);
    expect(longParses()).toBe(0);
    expect(jsonText({ again: parsed })).toBe(JSON.stringify({ again: reply }));
    expect(longParses()).toBe(0);
    expect(parsed).toEqual(reply);
  });

  it.each<[string, unknown]>([
    [
      'a key that only looks like a list inside a string',
      { note: `x \\"rows\\":[${'1,'.repeat(40000)}1]`, ['a"rows']: [1] },
    ],
    ['a list too short to leave', { rows: [1, 2, 3], units: [] }],
    ['a list of something else under the name', { rows: { nested: { units: rows('deep') } }, last: true }],
  ])('parses %s as JSON.parse does', (_name, value) => {
    const text = JSON.stringify(value);
    expect(parseReply(text, [])).toEqual(JSON.parse(text));
  });

  it('refuses a reply whose long list never closes, without hanging', () => {
    const text = JSON.stringify({ rows: rows('open') }).slice(0, -2);
    expect(() => parseReply(text, [])).toThrow(SyntaxError);
    expect(() => parseReply(`{"rows":["${'x'.repeat(70000)}`, [])).toThrow(SyntaxError);
  });
});

describe('a reply parsed against JSON.parse', () => {
  /** A seeded generator (mulberry32): a failing case is made again from its seed. */
  function generator(seed: number) {
    let state = seed >>> 0;
    const next = () => {
      state = (state + 0x6d2b79f5) >>> 0;
      let mixed = Math.imul(state ^ (state >>> 15), state | 1);
      mixed ^= mixed + Math.imul(mixed ^ (mixed >>> 7), mixed | 61);
      return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
    };
    const below = (count: number) => Math.floor(next() * count);
    return {
      below,
      chance: (odds: number) => next() < odds,
      pick: <T>(items: readonly T[]) => items[below(items.length)]!,
    };
  }
  type Random = ReturnType<typeof generator>;

  /** A number as the native side may write it, which JSON.stringify would write otherwise. */
  class NumberText {
    constructor(readonly text: string) {}
  }
  type Node = null | boolean | string | NumberText | Node[] | { [key: string]: Node };

  // Keys that are a long list's, and keys whose text holds a list key's text without being one.
  const KEYS = ['rows', 'units', 'rows', 'units', 'a', 'note', 'a"rows', 'a\\"units', 'x\\', 'rows"', 'Rows', 'ünits'];
  // Pieces of strings: brackets, quotation marks and backslashes, a list key's text, escapes.
  const PIECES = [
    'plain',
    '"',
    '\\',
    '\\"',
    '"rows":[',
    '\\"units\\":[',
    '"units":',
    ']',
    '}',
    '{',
    '[',
    ',',
    'é',
    '😀',
    '\n',
    '\u0001',
    '\u2028',
  ];
  const NUMBERS = ['0', '-0', '7', '-12', '2.50', '-3e2', '1E+2', '0.1e-1', '12345678901234567890'];
  /** Long enough to make a part holding it one that is looked for in a reply. */
  const PAD = 'p'.repeat(1 << 20);

  /** What one document may still take: parts made, parts used again, parts long enough to be looked for. */
  interface Budget {
    parts: number;
    again: number;
    pads: number;
  }

  /** A random document; `pool` holds the parts made so far and the parts of an earlier one, to be used again. */
  function make(random: Random, pool: Node[], depth: number, budget: Budget): Node {
    const leaf = (): Node => {
      const kind = random.below(4);
      if (kind === 0) return random.pick([null, true, false]);
      if (kind === 1) return new NumberText(random.pick(NUMBERS));
      return Array.from({ length: random.below(5) }, () => random.pick(PIECES)).join('');
    };
    const pad = () => budget.pads > 0 && random.chance(0.1) && budget.pads-- > 0;
    const list = (): Node[] => {
      const shape = random.below(4);
      const items: Node[] =
        shape === 0
          ? // Either side of the length from which a list is left as text.
            [`${'x'.repeat(4060 + random.below(60))}${random.pick(PIECES)}`]
          : shape === 1
            ? Array.from({ length: 40 + random.below(120) }, () => ({ row: leaf(), note: leaf() }))
            : Array.from({ length: random.below(4) }, () => make(random, pool, depth + 1, budget));
      if (pad()) items.push(PAD);
      return items;
    };
    if (depth > 7 || budget.parts <= 0 || random.chance(0.2)) return leaf();
    if (pool.length > 0 && budget.again > 0 && random.chance(0.15)) {
      budget.again -= 1;
      return random.pick(pool);
    }
    budget.parts -= 1;
    let node: Node;
    if (random.chance(0.2)) {
      node = list();
    } else {
      const record: Record<string, Node> = {};
      for (let member = random.below(5); member >= 0; member -= 1) {
        const key = random.pick(KEYS);
        const listed = (key === 'rows' || key === 'units') && random.chance(0.8);
        record[key] = listed ? list() : make(random, pool, depth + 1, budget);
      }
      if (pad()) record.pad = PAD;
      node = record;
    }
    pool.push(node);
    return node;
  }

  /**
   * Writes a document as a native side might: mostly compact, at times spaced, a key at times
   * escaped or named twice (the last value counting). A part with a text in `verbatim` is mostly
   * written in that text; the text of each part written is put there.
   */
  function write(random: Random, node: Node, verbatim: Map<object, string>): string {
    if (node instanceof NumberText) return node.text;
    if (node === null || typeof node !== 'object') {
      const text = JSON.stringify(node);
      // At times every character outside printable ASCII as an escape, each UTF-16 unit apart.
      return random.chance(0.1)
        ? text.replace(/[^\x20-\x7e]/g, (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, '0')}`)
        : text;
    }
    const kept = verbatim.get(node);
    if (kept !== undefined && random.chance(0.8)) return kept;
    let text: string;
    const space = () => (random.chance(0.1) ? random.pick([' ', '\n  ', '\t', '\r\n']) : '');
    if (Array.isArray(node)) {
      text = `[${space()}${node.map((item) => write(random, item, verbatim)).join(`${space()},${space()}`)}${space()}]`;
    } else {
      const members: string[] = [];
      for (const [key, value] of Object.entries(node)) {
        const name = random.chance(0.1)
          ? `"\\u${key.charCodeAt(0).toString(16).padStart(4, '0')}${JSON.stringify(key).slice(2)}`
          : JSON.stringify(key);
        if (random.chance(0.05))
          members.push(`${name}:${write(random, random.pick([[], ['x'.repeat(5000)], 'first']), verbatim)}`);
        members.push(`${name}${space()}:${space()}${write(random, value, verbatim)}`);
      }
      text = `{${space()}${members.join(',')}${space()}}`;
    }
    if (!verbatim.has(node)) verbatim.set(node, text);
    return text;
  }

  /** Each container of a parsed reply and its path, not reading a list left unread. */
  function containers(value: unknown, path: string[] = [], found: [unknown, string[]][] = []): [unknown, string[]][] {
    if (value === null || typeof value !== 'object') return found;
    found.push([value, path]);
    for (const key of Object.keys(value)) {
      const member = Object.getOwnPropertyDescriptor(value, key)!;
      if (member.get === undefined) containers(member.value, [...path, key], found);
    }
    return found;
  }
  const at = (value: unknown, path: string[]) =>
    path.reduce((part, key) => (part as Record<string, unknown>)[key], value);

  it('gives what JSON.parse gives, and sends back texts that parse to it, over random replies', () => {
    let unreadLists = 0;
    let partsTaken = 0;
    for (let seed = 1; seed <= 120; seed += 1) {
      documents = new DocumentTexts();
      const random = generator(seed);
      // An earlier reply, parsed and kept, some of its lists read and some of its parts cut.
      const earlierPool: Node[] = [];
      const earlier = make(random, earlierPool, 0, { parts: 80, again: 3, pads: seed % 5 === 0 ? 1 : 0 });
      const verbatim = new Map<object, string>();
      const earlierText = write(random, { project: earlier }, verbatim);
      const kept = documents.parseReply(earlierText, []);
      documents.rememberReply(kept, earlierText);
      for (const [part] of containers(kept)) {
        if (random.chance(0.05)) documents.jsonText({ part });
        for (const key of ['rows', 'units']) if (random.chance(0.5)) void (part as Record<string, unknown>)[key];
      }
      const sent = { project: (kept as { project: unknown }).project, more: random.pick(containers(kept))[0] };
      documents.jsonText(sent);
      const parts = documents.sentParts(sent);
      // The reply: new parts around parts of the earlier one, mostly in their earlier texts.
      const pool = [...earlierPool, earlier];
      const reply = make(random, pool, 0, { parts: 80, again: 4, pads: 0 });
      const around = random.chance(0.3) ? { project: { ...(earlier as object), changed: true }, reply } : reply;
      const text = write(random, around, verbatim);
      const expected: unknown = JSON.parse(text);
      const parsed = documents.parseReply(text, parts);
      documents.rememberReply(parsed, text);
      const found = containers(parsed);
      partsTaken += parts.filter((part) => found.some(([value]) => value === part.value)).length;
      for (const [value] of found) {
        unreadLists += Object.values(Object.getOwnPropertyDescriptors(value)).filter((member) => member.get).length;
      }
      // Through JSON.stringify on both sides, which writes -0 as 0 as the writer does.
      const again = (text: string) => JSON.stringify(JSON.parse(text));
      for (let check = 0; check < 4 && found.length > 0; check += 1) {
        const [value, path] = random.pick(found);
        const want = at(expected, path);
        expect(again(documents.jsonText(value)!), `seed ${seed} at ${path.join('.')}`).toBe(JSON.stringify(want));
        if (!Array.isArray(value)) {
          const built = { ...(value as object), built: 1 };
          expect(again(documents.jsonText(built)!), `seed ${seed} around ${path.join('.')}`).toBe(
            JSON.stringify({ ...(want as object), built: 1 }),
          );
        }
      }
      expect(JSON.stringify(parsed), `seed ${seed}`).toBe(JSON.stringify(expected));
    }
    // The cases reached what they are for: lists left as text and sent parts taken as sent.
    expect(unreadLists).toBeGreaterThan(50);
    expect(partsTaken).toBeGreaterThan(5);
  });
});
