import { readFileSync } from 'node:fs';
import { afterEach, describe, expect, expectTypeOf, it, vi } from 'vitest';
import {
  BRIDGE_PROPERTY,
  BROWSER_MODE_MESSAGE,
  DesktopError,
  OPERATIONS,
  createDesktopApi,
  invokeErrorMessage,
  type DesktopApi,
  type OperationArgs,
  type OperationName,
  type OperationReply,
} from './desktopApi';
import type {
  AccountSummary,
  AssertionJudgement,
  AuditProject,
  Engagement,
  EngagementOpenResult,
  ImportResult,
  LedgerAppendMode,
  PopulationDefinition,
  ProjectCommandResult,
  TemplateSaveReply,
} from './records';

/** The commands of the registry the table is generated from; the table must hold each once. */
const REGISTERED = (
  JSON.parse(readFileSync(new URL('../../../src/commands/commands.json', import.meta.url), 'utf8')) as {
    commands: unknown[];
  }
).commands.length;

/** A stand-in document: the api sends a record as it stands, so its members are the test's choice. */
function stub<T>(value: object): T {
  return value as T;
}

interface Call {
  command: string;
  /** The argument record without its byte arguments, as sent. */
  args: Record<string, unknown>;
  text: string;
  parts: [string, Uint8Array][];
}

type Answer = (command: string) => Promise<unknown>;

/**
 * A stand-in for the shell's bridge that records each call and answers as told, in the envelope
 * the shell sends: a thrown value is the native side's error.
 */
function fakeHost(answer: Answer = async () => 'ok') {
  const calls: Call[] = [];
  const send = async (command: string, payload: string, parts: [string, Uint8Array][]) => {
    calls.push({ command, args: JSON.parse(payload) as Record<string, unknown>, text: payload, parts });
    try {
      return JSON.stringify({ ok: true, value: await answer(command) });
    } catch (error) {
      return JSON.stringify({ ok: false, error });
    }
  };
  return {
    host: { [BRIDGE_PROPERTY]: { send, invoke: () => Promise.reject(new Error('invoke is not the way')) } },
    calls,
  };
}

/** A stand-in as the page's older tests have it: the argument record itself, no envelope. */
function invokeHost(answer: Answer = async () => 'ok') {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const host = {
    [BRIDGE_PROPERTY]: {
      invoke(command: string, args: Record<string, unknown>) {
        calls.push({ command, args });
        return answer(command);
      },
    },
  };
  return { host, calls };
}

function call(api: DesktopApi, operation: OperationName, ...args: unknown[]): Promise<unknown> {
  return (api[operation] as (...a: unknown[]) => Promise<unknown>)(...args);
}

describe('the operation table', () => {
  it('holds one distinct operation on a distinct command for every registered command', () => {
    expect(REGISTERED).toBeGreaterThan(0);
    expect(OPERATIONS).toHaveLength(REGISTERED);
    expect(new Set(OPERATIONS.map((o) => o.operation)).size).toBe(REGISTERED);
    expect(new Set(OPERATIONS.map((o) => o.command)).size).toBe(REGISTERED);
  });

  it('sends each operation to its command with its keys in order, the byte arguments apart', async () => {
    const { host, calls } = fakeHost();
    const api = createDesktopApi(host);
    for (const entry of OPERATIONS) {
      const positional = entry.args.map((arg, i) => (arg.kind === 'bytes' ? new Uint8Array([i, 255]) : `value-${i}`));
      await call(api, entry.operation, ...positional);
      const sent = calls.at(-1)!;
      const keys = (kind: 'bytes' | 'other') =>
        entry.args.filter((arg) => (arg.kind === 'bytes') === (kind === 'bytes')).map((arg) => arg.key);
      expect(sent.command).toBe(entry.command);
      expect(Object.keys(sent.args)).toEqual(keys('other'));
      expect(sent.parts.map(([key]) => key)).toEqual(keys('bytes'));
    }
    expect(calls).toHaveLength(OPERATIONS.length);
  });
});

// Checked by tsc (the page's typecheck covers the tests): the generated table gives each reply
// kind its own type, so a screen cannot treat a nullable reply as always present.
describe('the typed operations', () => {
  it('resolve to the reply the registry names, null only where a dialog may be cancelled', () => {
    expectTypeOf<OperationReply<'createPreview'>>().toEqualTypeOf<ProjectCommandResult>();
    expectTypeOf<OperationReply<'openEngagement'>>().toEqualTypeOf<EngagementOpenResult | null>();
    expectTypeOf<OperationReply<'summariseImportAccounts'>>().toEqualTypeOf<AccountSummary[]>();
    expectTypeOf<OperationReply<'generateSeed'>>().toEqualTypeOf<string>();
    expectTypeOf<OperationReply<'saveGlTemplate'>>().toEqualTypeOf<TemplateSaveReply | null>();
  });

  it('take typed arguments, an optional one as null or left out', () => {
    expectTypeOf<OperationArgs<'confirmLedger'>>().toEqualTypeOf<[ImportResult[], LedgerAppendMode]>();
    expectTypeOf<OperationArgs<'deriveAccountFactor'>>().toEqualTypeOf<
      [engagement: Engagement, accountId: string, judgements?: AssertionJudgement[] | null]
    >();
    expectTypeOf<OperationArgs<'saveEngagement'>>().toEqualTypeOf<
      [
        engagement: Engagement,
        currentPath: string | null | undefined,
        suggestedName: string,
        openedFingerprint?: string | null,
      ]
    >();
  });
});

describe('argument records', () => {
  it.each([
    ['generateSeed', 'generate_audit_selection_seed'],
    ['openEngagement', 'open_audit_engagement'],
    ['pickAndReadEngagementLedger', 'pick_and_read_engagement_ledger'],
  ] as const)('%s sends an empty record', async (operation, command) => {
    const { host, calls } = fakeHost();
    await call(createDesktopApi(host), operation);
    expect(calls).toEqual([{ command, args: {}, text: '{}', parts: [] }]);
  });

  it('exportWorkbook sends its bytes as parts, over the same memory, and no jsonBytes without JSON bytes', async () => {
    const { host, calls } = fakeHost();
    const api = createDesktopApi(host);
    const bytes = new Uint8Array([0, 1, 2, 253, 254, 255]);
    const jsonBytes = new TextEncoder().encode('{"a":1}');
    await api.exportWorkbook(stub<AuditProject>({ id: 'p' }), bytes, 'Revenue', 'AB');
    await api.exportWorkbook(stub<AuditProject>({}), bytes, 'Revenue', 'AB', jsonBytes);
    expect(calls[0].text).toBe('{"project":{"id":"p"},"suggestedName":"Revenue","actor":"AB"}');
    expect(calls[0].parts).toEqual([['bytes', bytes]]);
    expect(calls[1].parts.map(([key]) => key)).toEqual(['bytes', 'jsonBytes']);
    expect(calls[1].parts[0][1].buffer).toBe(bytes.buffer);
    expect(calls[1].parts[1][1]).toEqual(jsonBytes);
  });

  it.each<[string, () => unknown]>([
    ['a view on part of a buffer as just its own bytes', () => new Uint8Array([9, 9, 1, 2, 255, 9]).subarray(2, 5)],
    ['an ArrayBuffer', () => new Uint8Array([1, 2, 255]).buffer],
    ['another typed view by its bytes', () => new Int8Array([1, 2, -1])],
    ['a DataView', () => new DataView(new Uint8Array([7, 1, 2, 255]).buffer, 1)],
    ['an array of numbers', () => [1, 2, 255]],
  ])('sends %s', async (_name, make) => {
    const { host, calls } = fakeHost();
    await createDesktopApi(host).saveGlTemplate(make() as Uint8Array);
    expect(calls[0].text).toBe('{}');
    expect(calls[0].parts).toEqual([['bytes', new Uint8Array([1, 2, 255])]]);
    expect(calls[0].parts[0][1]).toBeInstanceOf(Uint8Array);
  });

  it('sends judgements as null when none are given', async () => {
    const { host, calls } = fakeHost();
    const api = createDesktopApi(host);
    await api.deriveAccountFactor(stub<Engagement>({ engagementId: 'e' }), 'acc-1');
    await api.planAccountSample(stub<Engagement>({}), 'acc-1', '1000.00');
    await api.deriveAccountFactor(
      stub<Engagement>({}),
      'acc-1',
      stub<AssertionJudgement[]>([{ assertion: 'existence' }]),
    );
    expect(calls[0].text).toBe('{"engagement":{"engagementId":"e"},"accountId":"acc-1","judgements":null}');
    expect(calls[1].args.judgements).toBeNull();
    expect(calls[2].args.judgements).toEqual([{ assertion: 'existence' }]);
  });

  it('leaves an undefined argument out but sends an explicit null', async () => {
    const { host, calls } = fakeHost();
    const api = createDesktopApi(host);
    await api.saveEngagement(stub<Engagement>({}), undefined, 'audit-engagement.json');
    await api.saveEngagement(stub<Engagement>({}), null, 'audit-engagement.json');
    expect('currentPath' in calls[0].args).toBe(false);
    expect(calls[1].text).toBe('{"engagement":{},"currentPath":null,"suggestedName":"audit-engagement.json"}');
  });
});

describe('answers', () => {
  it('returns the result unchanged, null included', async () => {
    const seed = 'ab'.repeat(32);
    const { host } = fakeHost(async (command) => (command === 'generate_audit_selection_seed' ? seed : null));
    const api = createDesktopApi(host);
    await expect(api.generateSeed()).resolves.toBe(seed);
    await expect(api.openEngagement()).resolves.toBeNull();
  });

  it('rejects with the flattened message of whatever the bridge rejected with', async () => {
    const { host } = fakeHost(async () => {
      throw { code: 'AUDIT_PROJECT_ERROR', message: 'A', issues: [{ message: 'A' }, { message: 'B' }] };
    });
    await expect(createDesktopApi(host).createPreview(stub<AuditProject>({}), 'AB')).rejects.toHaveProperty(
      'message',
      'A\nB',
    );
  });

  it('rejects with a DesktopError carrying the native code and findings', async () => {
    const { host } = fakeHost(async () => {
      throw { code: 'AUDIT_PROJECT_ERROR', message: 'A', issues: [{ code: 'X', field: 'actor', message: 'A' }] };
    });
    const failure = await createDesktopApi(host)
      .createPreview(stub<AuditProject>({}), 'AB')
      .catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DesktopError);
    expect(failure).toMatchObject({
      message: 'A',
      code: 'AUDIT_PROJECT_ERROR',
      issues: [{ code: 'X', field: 'actor', message: 'A' }],
    });
  });

  it('rejects a plain-text failure as a DesktopError without a code', async () => {
    const { host } = fakeHost(async () => {
      throw 'invalid args';
    });
    const failure = await createDesktopApi(host)
      .generateSeed()
      .catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DesktopError);
    expect(failure).toMatchObject({ message: 'invalid args', code: undefined, issues: [] });
  });

  it.each<[string, () => Promise<string>, string]>([
    [
      'a transport failure with its reason',
      () => Promise.reject('the shared buffer could not be mapped'),
      'the shared buffer could not be mapped',
    ],
    ['an envelope that is not JSON', () => Promise.resolve('{"ok":true,"value":'), 'JSON'],
  ])('rejects %s as a DesktopError', async (_name, send, message) => {
    const host = { [BRIDGE_PROPERTY]: { send, invoke: () => Promise.resolve('not this way') } };
    const failure = await createDesktopApi(host)
      .generateSeed()
      .catch((error: unknown) => error);
    expect(failure).toBeInstanceOf(DesktopError);
    expect((failure as DesktopError).message).toContain(message);
  });
});

describe('a bridge that offers invoke alone', () => {
  it('is handed the whole record, bytes as Uint8Array in their place', async () => {
    const { host, calls } = invokeHost();
    const bytes = new Uint8Array([80, 75, 3]);
    await createDesktopApi(host).exportWorkbook(stub<AuditProject>({ id: 'p' }), bytes, 'Revenue', 'AB');
    expect(calls).toEqual([
      {
        command: 'export_audit_selection_workbook',
        args: { project: { id: 'p' }, bytes, suggestedName: 'Revenue', actor: 'AB' },
      },
    ]);
    expect(Object.keys(calls[0].args)).toEqual(['project', 'bytes', 'suggestedName', 'actor']);
  });

  it('resolves to what it answers and rejects with a DesktopError', async () => {
    const { host } = invokeHost(async (command) => {
      if (command === 'generate_audit_selection_seed') return 'seed';
      throw { code: 'AUDIT_PROJECT_ERROR', message: 'A' };
    });
    const api = createDesktopApi(host);
    await expect(api.generateSeed()).resolves.toBe('seed');
    await expect(api.openEngagement()).rejects.toMatchObject({ message: 'A', code: 'AUDIT_PROJECT_ERROR' });
  });
});

describe('documents sent back', () => {
  afterEach(() => {
    vi.restoreAllMocks();
  });

  /** A bridge answering each command with the given native text, recording what it is sent. */
  function nativeHost(replies: Record<string, string>) {
    const payloads: string[] = [];
    const send = async (command: string, payload: string) => {
      payloads.push(payload);
      return `{"ok":true,"value":${replies[command]}}`;
    };
    return { host: { [BRIDGE_PROPERTY]: { send, invoke: () => Promise.reject(new Error('not this way')) } }, payloads };
  }

  // The native side's texts, spaced unlike JSON.stringify, so that a text sent back shows whose it is.
  const PROJECT = '{ "projectId": "p-1", "revision": 2, "history": [ {"event": "preview"} ] }';
  const RESULT = `{"project": ${PROJECT}, "validationIssues": [], "notice": "Saved."}`;
  const STORED = `{ "engagementId": "e-1", "revision": 4, "accounts": [ {"accountId": "acc", "project": ${PROJECT}} ] }`;
  const HELD = '{ "engagementId": "e-1", "revision": 3, "accounts": [ {"accountId": "acc"} ] }';

  it('are sent in the text they came in, none of them turned into text again', async () => {
    const { host, payloads } = nativeHost({
      open_launch_engagement: `{"engagement": ${HELD}, "path": "/e.json"}`,
      update_audit_project_details: RESULT,
      set_audit_account_project: STORED,
      save_audit_engagement: '{"path": "/e.json"}',
    });
    const api = createDesktopApi(host);
    const opened = (await api.openLaunchEngagement())!;
    // One change as the session stores it: the project command, then the project placed in the
    // engagement held, then the engagement that answered saved.
    const result = await api.updateProjectDetails(stub<AuditProject>(JSON.parse(PROJECT)), stub({}), 'AB');
    const stringify = vi.spyOn(JSON, 'stringify');
    const stored = await api.setAccountProject(opened.engagement, 'acc', result.project);
    await api.saveEngagement(stored, '/e.json', 'audit-engagement.json');
    const documents = stringify.mock.calls.map(([value]) => value).filter((value) => typeof value === 'object');
    expect(documents).toEqual([]);
    expect(stored).toEqual(JSON.parse(STORED));
    stringify.mockRestore();
    expect(payloads.slice(2)).toEqual([
      `{"engagement":${HELD},"accountId":"acc","project":${PROJECT}}`,
      `{"engagement":${STORED},"currentPath":"/e.json","suggestedName":"audit-engagement.json"}`,
    ]);
  });
});

describe('long lists in replies', () => {
  /** A population unit of a few hundred characters, as the native side writes one. */
  const unit = (at: number) => ({
    unitId: `unit-${String(at).padStart(6, '0')}`,
    groupKey: `JE-${at} "posted" [batch ${at % 7}]`,
    underlyingLines: [
      {
        identity: { sheetName: 'General ledger', rowNumber: at + 2 },
        normalized: { accountCode: '4000', amount: `${at}.50`, description: `Line ${at} of the ledger, é` },
      },
    ],
    metrics: {
      underlyingLineCount: 1,
      netAmount: `${at}.50`,
      absoluteExposure: `${at}.50`,
      accountsAffected: ['4000'],
    },
  });
  const population = (status: string, units: unknown[]) => ({
    populationFingerprint: 'f'.repeat(64),
    controlTotal: { status },
    units,
  });
  const result = (project: object) => ({ project, validationIssues: [], notice: 'Population built.' });

  it('takes back the units it read and sent, under a population whose control total changed', async () => {
    const units = Array.from({ length: 4000 }, (_, at) => unit(at));
    // Large enough for the page to look for the units sent in the reply.
    expect(JSON.stringify(units).length).toBeGreaterThan(1 << 20);
    let answer = result({ projectId: 'p-1', revision: 1, population: population('no_control_total_available', units) });
    const { host, calls } = fakeHost(async () => answer);
    const api = createDesktopApi(host);
    const built = await api.buildPopulation(stub<AuditProject>({}), stub<PopulationDefinition>({}), 'AB');
    const read = built.project.population!.units;
    expect(read).toHaveLength(4000);
    const changed = population('difference_unresolved', units);
    answer = result({ projectId: 'p-1', revision: 2, population: changed });
    const again = await api.buildPopulation(built.project, stub<PopulationDefinition>({}), 'AB');
    expect(calls[1]!.args.project).toEqual(built.project);
    expect(again.project.population!.units).toBe(read);
    expect(again).toEqual(answer);
  });

  it('answers with a units list holding long rows lists, and sends it back in its text', async () => {
    const units = Array.from({ length: 3 }, (_, at) => ({
      ...unit(at),
      rows: Array.from({ length: 200 }, (_, row) => ({ row, line: `unit ${at} row ${row}` })),
    }));
    expect(JSON.stringify(units[0]!.rows).length).toBeGreaterThan(1 << 12);
    const answer = result({ projectId: 'p-1', population: population('reconciled', units) });
    const { host, calls } = fakeHost(async () => answer);
    const api = createDesktopApi(host);
    const built = await api.buildPopulation(stub<AuditProject>({}), stub<PopulationDefinition>({}), 'AB');
    await api.createPreview(built.project, 'AB');
    expect(calls[1]!.text).toBe(JSON.stringify({ project: answer.project, actor: 'AB' }));
    expect(built).toEqual(answer);
  });
});

describe('error flattening', () => {
  it.each<[string, unknown, string]>([
    [
      'a plain text unchanged',
      'invalid args `actor` for command `x`: missing',
      'invalid args `actor` for command `x`: missing',
    ],
    [
      'repeated, null and message-less issues dropped',
      { code: 'C', message: 'A', issues: [{ message: 'A' }, { message: 'B' }, null, { code: 'X' }] },
      'A\nB',
    ],
    ['issues only, when the message is empty', { message: '', issues: [{ message: 'B' }, { message: 'C' }] }, 'B\nC'],
    ['a missing message', { issues: [{ message: 'B' }] }, 'B'],
    ['messages turned into text', { message: 42, issues: [{ message: 7 }] }, '42\n7'],
    ['issues that are not an array ignored', { message: 'A', issues: 'B' }, 'A'],
    ['an empty object', { message: '', issues: [] }, 'Operation failed: [object Object]'],
    ['null', null, 'Operation failed: null'],
    ['undefined', undefined, 'Operation failed: undefined'],
    ['a number', 404, 'Operation failed: 404'],
  ])('%s', (_name, failure, expected) => {
    expect(invokeErrorMessage(failure)).toBe(expected);
  });
});

describe('browser mode', () => {
  it('is not available without a window or without the bridge', () => {
    expect(createDesktopApi(undefined).available).toBe(false);
    expect(createDesktopApi({}).available).toBe(false);
    expect(createDesktopApi({ [BRIDGE_PROPERTY]: undefined }).available).toBe(true);
  });

  it('fails every operation at once with the browser-mode message and reaches no bridge', async () => {
    const api = createDesktopApi({});
    for (const entry of OPERATIONS) {
      const failure = await call(api, entry.operation).catch((error: unknown) => error);
      expect(failure).toBeInstanceOf(DesktopError);
      expect(failure).toMatchObject({ message: BROWSER_MODE_MESSAGE, code: undefined });
    }
  });

  it('keeps the answer of detection made when the record was built', async () => {
    const host: Record<string, unknown> = {};
    const api = createDesktopApi(host);
    host[BRIDGE_PROPERTY] = { invoke: async () => 'late' };
    await expect(api.openLaunchEngagement()).rejects.toThrow(BROWSER_MODE_MESSAGE);
  });
});
