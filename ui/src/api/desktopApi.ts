// The page's only door to the native side. Every screen goes through a DesktopApi; none
// touches the bridge itself, so a substitute with the same operations can stand in for it.
// The operations, their commands, argument keys and the types of their arguments and replies
// come from the generated command table; every failure reaches the caller as a DesktopError.
import { OPERATIONS, type DesktopOperations, type OperationEntry, type OperationName } from './commandTable';
import { DesktopError } from './desktopError';
import { DocumentTexts } from './documentText';

export { OPERATIONS } from './commandTable';
export type { Bytes, OperationEntry, OperationName } from './commandTable';
export { DesktopError, invokeErrorMessage, type DesktopIssue } from './desktopError';

/** Name of the global object that the desktop shell injects into its pages. */
export const BRIDGE_PROPERTY = '__QUARROW_BRIDGE__';

export const BROWSER_MODE_MESSAGE =
  'This action requires the private Zelvik Quarrow desktop app. Browser mode cannot open, import, calculate, save, finalise or export client work.';

/**
 * What the shell's bridge offers. `send` takes one named command with the JSON text of its
 * argument record, the byte arguments apart as `[key, bytes]`, and resolves to the reply's
 * envelope text: `{"ok":true,"value":…}` or `{"ok":false,"error":…}`; it rejects only when the
 * transport itself fails. `invoke` takes the record itself and resolves to the reply (a stand-in
 * may offer it alone). `closeWindow` closes the window once the page has let its work go (the
 * shell asks the page first).
 */
export interface DesktopBridge {
  send?(command: string, payload: string, parts: [string, Uint8Array][]): Promise<string>;
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  closeWindow?(): void;
  report?(busy: string | null, unsaved: readonly string[], held?: readonly HeldFact[]): void;
}

/**
 * One piece of work the page holds that no file does, as a fact: its kind, the engagement's or
 * section's name, and a detail (what the engagement's file lacks, empty when it never had one; a
 * saved method in brief). Once the page has gone, the window says from these what went with it.
 * A paired preview held (built, not finalised) is one too, so that the window names a preview as
 * lost only when one was.
 */
export type HeldFact = readonly ['engagement' | 'method_entries' | 'saved_method' | 'preview', string, string];

/** The event the shell dispatches on the page's window when the user asks to close it; cancelled, the window stays. */
export const CLOSE_REQUEST_EVENT = 'quarrow-close-request';

/** The positional arguments of one operation. */
export type OperationArgs<Op extends OperationName> = Parameters<DesktopOperations[Op]>;
/** What one operation's promise resolves to: the command's reply. */
export type OperationReply<Op extends OperationName> = Awaited<ReturnType<DesktopOperations[Op]>>;

/** The record the screens receive: whether the desktop host is there, and one operation per command. */
export interface DesktopApi extends DesktopOperations {
  readonly available: boolean;
  /** Closes the window without asking the page again; nothing outside the desktop host. */
  closeWindow(): void;
  /**
   * Tells the window the page's busy label (null when no action runs) and what it holds that no
   * file does, a paragraph each and as facts: the window says them when the page is too busy or
   * stuck to, and what went with it once it has gone.
   */
  tellWindow?(busy: string | null, unsaved: readonly string[], held: readonly HeldFact[]): void;
}

/** The bytes of a byte argument as they stand, without a copy where they are already bytes. */
function toBytes(given: unknown): unknown {
  if (given instanceof ArrayBuffer) return new Uint8Array(given);
  if (ArrayBuffer.isView(given)) return new Uint8Array(given.buffer, given.byteOffset, given.byteLength);
  if (given !== null && typeof given === 'object' && 'length' in given) {
    return Uint8Array.from(given as ArrayLike<number>);
  }
  return given;
}

/** One call's arguments: every one under its key; and apart, the byte arguments and the record of the rest. */
export interface CallArguments {
  readonly args: Record<string, unknown>;
  readonly parts: [string, Uint8Array][];
  readonly values: Record<string, unknown>;
}

/**
 * Places positional arguments under their keys. An argument left undefined is not sent at
 * all (so `exportWorkbook` without JSON bytes has no `jsonBytes` key); an explicit null is sent.
 * Bytes travel as bytes: a byte argument is a Uint8Array in the record and one of the parts.
 */
export function buildArguments(entry: OperationEntry, positional: readonly unknown[]): CallArguments {
  const args: Record<string, unknown> = {};
  const parts: [string, Uint8Array][] = [];
  const values: Record<string, unknown> = {};
  entry.args.forEach((arg, index) => {
    const given = positional[index];
    if (given === undefined && arg.kind !== 'nullable') return;
    const value = arg.kind === 'bytes' ? toBytes(given) : (given ?? null);
    args[arg.key] = value;
    if (value instanceof Uint8Array) parts.push([arg.key, value]);
    else values[arg.key] = value;
  });
  return { args, parts, values };
}

const ANSWERED = '{"ok":true,"value":';

/** How many of the page's timings the page's timeline keeps before it starts them again. */
const KEPT_MEASURES = 1000;

/**
 * Puts one stretch of a call on the page's performance timeline (`call <command> <stretch>`), where
 * a benchmark reads where a click's time went.
 */
function measure(command: string, stretch: string, start: number, end: number): void {
  if (typeof performance?.measure !== 'function') return;
  if (performance.getEntriesByType('measure').length >= KEPT_MEASURES) performance.clearMeasures();
  performance.measure(`call ${command} ${stretch}`, { start, end });
}

/**
 * Sends one call over `send`: the record's text without its byte arguments, which go as parts.
 * The envelope is parsed once, taking each large document sent that it holds unchanged as the
 * object sent; the reply keeps its own text, so that sending it back costs no second
 * serialisation.
 */
async function sendCall(
  bridge: Required<DesktopBridge>,
  documents: DocumentTexts,
  command: string,
  call: CallArguments,
): Promise<unknown> {
  let envelope: string;
  let answer: { ok: boolean; value?: unknown; error?: unknown };
  const started = performance.now();
  let written = started;
  let carried = started;
  try {
    const payload = documents.jsonText(call.values)!;
    const sent = documents.sentParts(call.values);
    written = performance.now();
    envelope = await bridge.send(command, payload, call.parts);
    carried = performance.now();
    answer = documents.parseReply(envelope, sent) as typeof answer;
  } catch (failure) {
    throw DesktopError.fromFailure(failure);
  }
  const parsed = performance.now();
  if (!answer.ok) throw DesktopError.fromFailure(answer.error);
  if (envelope.startsWith(ANSWERED) && envelope.endsWith('}')) {
    documents.rememberReply(answer.value, envelope.slice(ANSWERED.length, -1));
  }
  measure(command, 'write', started, written);
  measure(command, 'carry', written, carried);
  measure(command, 'parse', carried, parsed);
  return answer.value;
}

/** True exactly when the given window carries the shell's bridge object. */
export function detectDesktopHost(host: object | undefined): boolean {
  return host !== undefined && host !== null && BRIDGE_PROPERTY in host;
}

/**
 * Builds the record once for the given window; `available` is fixed at this moment. The texts of
 * the documents it sends and receives are its own: another record remembers none of them.
 */
export function createDesktopApi(host: object | undefined): DesktopApi {
  const available = detectDesktopHost(host);
  const documents = new DocumentTexts();
  const api: Record<string, unknown> = {
    available,
    closeWindow: () => {
      if (available) ((host as Record<string, unknown>)[BRIDGE_PROPERTY] as DesktopBridge).closeWindow?.();
    },
    tellWindow: (busy: string | null, unsaved: readonly string[], held: readonly HeldFact[]) => {
      if (available) {
        ((host as Record<string, unknown>)[BRIDGE_PROPERTY] as DesktopBridge).report?.(busy, unsaved, held);
      }
    },
  };
  for (const entry of OPERATIONS) {
    api[entry.operation] = async (...positional: unknown[]): Promise<unknown> => {
      const call = buildArguments(entry, positional);
      if (!available) throw new DesktopError(BROWSER_MODE_MESSAGE);
      const bridge = (host as Record<string, unknown>)[BRIDGE_PROPERTY] as DesktopBridge;
      if (typeof bridge?.send === 'function')
        return sendCall(bridge as Required<DesktopBridge>, documents, entry.command, call);
      try {
        return await bridge.invoke(entry.command, call.args);
      } catch (failure) {
        throw DesktopError.fromFailure(failure);
      }
    };
  }
  return api as unknown as DesktopApi;
}

export const desktopApi: DesktopApi = createDesktopApi(typeof window === 'undefined' ? undefined : window);
