// A stand-in DesktopApi for the page's tests: it answers each operation from a script written
// by the test and keeps every call, so a test can say what a screen sent and what it got back.
// A call the script does not answer fails loudly instead of returning something made up.
import { OPERATIONS, type OperationName } from '../commandTable';
import { BROWSER_MODE_MESSAGE, type DesktopApi, type OperationArgs, type OperationReply } from '../desktopApi';
import { DesktopError } from '../desktopError';

/**
 * How the fake answers one operation: a reply (returned as it is, not copied), a DesktopError
 * (rejected with), or a function of the call's arguments giving either (thrown errors reject).
 */
export type FakeAnswer<Op extends OperationName> =
  | OperationReply<Op>
  | DesktopError
  | ((...args: OperationArgs<Op>) => OperationReply<Op> | DesktopError | Promise<OperationReply<Op> | DesktopError>);

export type FakeScript = { [Op in OperationName]?: FakeAnswer<Op> };

/** One call as the screen made it: the operation and its positional arguments as given. */
export interface FakeCall {
  readonly operation: OperationName;
  readonly args: readonly unknown[];
}

/** The rejection of a call the script does not answer; never a DesktopError, so no screen mistakes it for one. */
export class UnscriptedCallError extends Error {
  constructor(readonly operation: OperationName) {
    super(`The fake desktop api has no answer scripted for ${operation}.`);
    this.name = 'UnscriptedCallError';
  }
}

export interface FakeApi extends DesktopApi {
  /** Every call in the order made, unscripted ones included. */
  readonly calls: readonly FakeCall[];
  /** The calls that found no answer in the script. */
  readonly unscripted: readonly OperationName[];
  /** The arguments of each call of one operation, in order. */
  callsTo<Op extends OperationName>(operation: Op): OperationArgs<Op>[];
  /** Sets or replaces the answer of one operation. */
  answer<Op extends OperationName>(operation: Op, answer: FakeAnswer<Op>): void;
  /** Throws when any call went unanswered, naming them; for the end of a test whose screen swallows failures. */
  expectAllScripted(): void;
  /** How many times the page asked the window to close. */
  windowCloses(): number;
}

export interface FakeApiOptions {
  /** False makes every operation fail as in browser mode (the default is true). */
  readonly available?: boolean;
}

export function createFakeApi(script: FakeScript = {}, options: FakeApiOptions = {}): FakeApi {
  const available = options.available ?? true;
  const answers = new Map<OperationName, unknown>(Object.entries(script) as [OperationName, unknown][]);
  const calls: FakeCall[] = [];
  const unscripted: OperationName[] = [];
  let closes = 0;

  const respond = async (operation: OperationName, args: unknown[]): Promise<unknown> => {
    calls.push({ operation, args });
    if (!available) throw new DesktopError(BROWSER_MODE_MESSAGE);
    if (!answers.has(operation)) {
      unscripted.push(operation);
      throw new UnscriptedCallError(operation);
    }
    const answer = answers.get(operation);
    const reply = typeof answer === 'function' ? await (answer as (...a: unknown[]) => unknown)(...args) : answer;
    if (reply instanceof DesktopError) throw reply;
    return reply;
  };

  const fake: Record<string, unknown> = {
    available,
    calls,
    unscripted,
    callsTo: (operation: OperationName) => calls.filter((c) => c.operation === operation).map((c) => [...c.args]),
    answer: (operation: OperationName, answer: unknown) => {
      answers.set(operation, answer);
    },
    closeWindow: () => {
      closes += 1;
    },
    windowCloses: () => closes,
    expectAllScripted: () => {
      if (unscripted.length > 0) {
        throw new Error(`Unscripted desktop calls: ${unscripted.join(', ')}`);
      }
    },
  };
  for (const entry of OPERATIONS) {
    fake[entry.operation] = (...args: unknown[]) => respond(entry.operation, args);
  }
  return fake as unknown as FakeApi;
}
