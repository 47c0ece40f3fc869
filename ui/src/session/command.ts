// The one way the page calls a command: the busy label while it runs, the failure to the error
// panel, the reply in place of the document it replaces. A call that changes the documents
// runs alone; a second one started meanwhile is refused, not queued, because it was built from
// the documents as they stood before the first reply and would undo that reply's change.
import { DesktopError, type DesktopApi } from '../api/desktopApi';
import type { DocumentChange, FailureLines, Session } from './session';

/** How a call ended: its reply, its failure (already on the error panel), or refused unrun. */
export type CommandOutcome<R> =
  | { readonly kind: 'done'; readonly reply: R }
  | { readonly kind: 'failed'; readonly error: Error }
  | { readonly kind: 'refused' };

export interface ReadRequest<R> {
  /** What the busy overlay says while the call runs. */
  readonly busy: string;
  readonly call: (api: DesktopApi) => Promise<R>;
}

export interface ChangeRequest<R> extends ReadRequest<R> {
  /** The documents the reply replaces. */
  readonly adopt: (reply: R) => DocumentChange;
}

/** One command of a flow; the flow holds the change, so a step is never refused. */
export type FlowStep = <R>(request: ReadRequest<R> & Partial<ChangeRequest<R>>) => Promise<StepOutcome<R>>;
export type StepOutcome<R> = Exclude<CommandOutcome<R>, { kind: 'refused' }>;

/** The error panel's form of a failure: its message line by line, and a DesktopError's code and findings. */
export function failureLines(error: Error): FailureLines {
  const lines = error.message.split('\n').filter((line) => line !== '');
  if (error instanceof DesktopError) return { lines, code: error.code, issues: error.issues };
  return { lines, code: undefined, issues: [] };
}

function asError(thrown: unknown): Error {
  return thrown instanceof Error ? thrown : new Error(String(thrown));
}

async function attempt<R>(
  session: Session,
  request: ReadRequest<R> & Partial<ChangeRequest<R>>,
): Promise<StepOutcome<R>> {
  const end = session.beginCall(request.busy);
  try {
    const reply = await request.call(session.api);
    if (request.adopt) session.replace(request.adopt(reply));
    return { kind: 'done', reply };
  } catch (thrown) {
    const error = asError(thrown);
    session.showFailure(failureLines(error));
    return { kind: 'failed', error };
  } finally {
    end();
  }
}

/** A call that changes nothing the session holds; it may run beside any other. */
export function runRead<R>(session: Session, request: ReadRequest<R>): Promise<StepOutcome<R>> {
  return attempt(session, request);
}

/**
 * Several commands as one change, such as finalising and then storing the project in its
 * engagement: no other change starts until the flow ends, and the flow's steps decide what
 * follows a failed one. The label shows for the whole flow, each step's beside it while it runs.
 */
export async function runFlow<T>(
  session: Session,
  busy: string,
  flow: (step: FlowStep) => Promise<T>,
): Promise<CommandOutcome<T>> {
  const end = session.beginChange(busy);
  if (end === null) return { kind: 'refused' };
  session.clearFailure();
  try {
    return { kind: 'done', reply: await flow((request) => attempt(session, request)) };
  } catch (thrown) {
    const error = asError(thrown);
    session.showFailure(failureLines(error));
    return { kind: 'failed', error };
  } finally {
    end();
  }
}

/** A call that replaces documents: refused while another change runs. */
export async function runChange<R>(session: Session, request: ChangeRequest<R>): Promise<CommandOutcome<R>> {
  const outcome = await runFlow(session, request.busy, (step) => step(request));
  return outcome.kind === 'done' ? outcome.reply : outcome;
}
