import { afterEach, describe, expect, it, vi } from 'vitest';
import { jsonText, parseWithSentParts, rememberReply, sentParts } from './documentText';

afterEach(() => {
  vi.restoreAllMocks();
});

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
    const reply = { accounts: [{ id: 'a', project }, { id: 'b', project }], changed: { ...other, name: 'renamed' } };
    const parsed = parseWithSentParts(JSON.stringify(reply), sentParts(record)) as typeof reply;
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
    const parsed = parseWithSentParts(JSON.stringify(reply), sentParts(record)) as typeof reply;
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
    const reply = { note: `copied: ${inside}`, standIn: '\u0001sent part 0 0', project: { ...project, name: 'changed' } };
    const parsed = parseWithSentParts(JSON.stringify(reply), sentParts(record));
    expect(parsed).toEqual(reply);
  });

  it('parses a reply as it stands when nothing large was sent', () => {
    const record = { small: replied({ a: 1 }) };
    jsonText(record);
    expect(sentParts(record)).toEqual([]);
    expect(parseWithSentParts('{"ok":true,"value":{"a":1}}', sentParts(record))).toEqual({ ok: true, value: { a: 1 } });
  });
});
