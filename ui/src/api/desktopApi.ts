// The page's only door to the native side. Every screen goes through a DesktopApi; none
// touches the bridge itself, so a substitute with the same operations can stand in for it.
// The operations, their commands, argument keys and the types of their arguments and replies
// come from the generated command table; every failure reaches the caller as a DesktopError.
import { OPERATIONS, type DesktopOperations, type OperationEntry, type OperationName } from './commandTable';
import { DesktopError } from './desktopError';

export { OPERATIONS } from './commandTable';
export type { Bytes, OperationEntry, OperationName } from './commandTable';
export { DesktopError, invokeErrorMessage, type DesktopIssue } from './desktopError';

/** Name of the global object that the desktop shell injects into its pages. */
export const BRIDGE_PROPERTY = '__QUARROW_BRIDGE__';

export const BROWSER_MODE_MESSAGE =
  'This action requires the private Zelvik Quarrow desktop app. Browser mode cannot open, import, calculate, save, finalise or export client work.';

/**
 * What the shell's bridge offers: one named command with one JSON argument record, and the
 * closing of the window once the page has let its work go (the shell asks the page first).
 */
export interface DesktopBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  closeWindow?(): void;
}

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
}

function toNumberArray(bytes: unknown): unknown {
  if (bytes instanceof ArrayBuffer) return Array.from(new Uint8Array(bytes));
  if (ArrayBuffer.isView(bytes)) {
    return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  }
  if (bytes !== null && typeof bytes === 'object' && 'length' in bytes) {
    return Array.from(bytes as ArrayLike<number>);
  }
  return bytes;
}

/**
 * Places positional arguments under their keys. An argument left undefined is not sent at
 * all (so `exportWorkbook` without JSON bytes has no `jsonBytes` key); an explicit null is sent.
 */
export function buildArguments(entry: OperationEntry, positional: readonly unknown[]): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  entry.args.forEach((arg, index) => {
    const given = positional[index];
    if (arg.kind === 'nullable') {
      record[arg.key] = given === undefined ? null : given;
    } else if (given !== undefined) {
      record[arg.key] = arg.kind === 'bytes' ? toNumberArray(given) : given;
    }
  });
  return record;
}

/** True exactly when the given window carries the shell's bridge object. */
export function detectDesktopHost(host: object | undefined): boolean {
  return host !== undefined && host !== null && BRIDGE_PROPERTY in host;
}

/** Builds the record once for the given window; `available` is fixed at this moment. */
export function createDesktopApi(host: object | undefined): DesktopApi {
  const available = detectDesktopHost(host);
  const api: Record<string, unknown> = {
    available,
    closeWindow: () => {
      if (available) ((host as Record<string, unknown>)[BRIDGE_PROPERTY] as DesktopBridge).closeWindow?.();
    },
  };
  for (const entry of OPERATIONS) {
    api[entry.operation] = async (...positional: unknown[]): Promise<unknown> => {
      const args = buildArguments(entry, positional);
      if (!available) throw new DesktopError(BROWSER_MODE_MESSAGE);
      const bridge = (host as Record<string, unknown>)[BRIDGE_PROPERTY] as DesktopBridge;
      try {
        return await bridge.invoke(entry.command, args);
      } catch (failure) {
        throw DesktopError.fromFailure(failure);
      }
    };
  }
  return api as unknown as DesktopApi;
}

export const desktopApi: DesktopApi = createDesktopApi(typeof window === 'undefined' ? undefined : window);
