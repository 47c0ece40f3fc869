import { createContext, useCallback, useContext, useMemo, useSyncExternalStore, type ReactNode } from 'react';
import {
  runChange,
  runFlow,
  runRead,
  type ChangeRequest,
  type CommandOutcome,
  type FlowStep,
  type ReadRequest,
  type StepOutcome,
} from './command';
import type { DesktopApi } from '../api/desktopApi';
import type { Session, SessionState } from './session';

const SessionContext = createContext<Session | null>(null);

export function SessionProvider({ session, children }: { session: Session; children?: ReactNode }) {
  return <SessionContext.Provider value={session}>{children}</SessionContext.Provider>;
}

export function useSession(): Session {
  const session = useContext(SessionContext);
  if (session === null) throw new Error('useSession is used outside a SessionProvider.');
  return session;
}

/**
 * One part of the session's state. The selector picks what the component shows, such as
 * `(state) => state.project`; it returns what is held, never a new object, so that a component
 * renders again only when what it shows was replaced.
 */
export function useSessionState<T>(select: (state: SessionState) => T): T {
  const session = useSession();
  return useSyncExternalStore(session.subscribe, () => select(session.getState()));
}

/**
 * A screen's draft kept in the session under `key`, so that it outlives the screen: `initial`
 * until the first change. The setter takes a value or a function of the value held.
 */
export function useSessionDraft<T>(key: string, initial: T): [T, (next: T | ((held: T) => T)) => void] {
  const session = useSession();
  const held = useSyncExternalStore(session.subscribe, () => session.getState().drafts.get(key)) as T | undefined;
  const change = useCallback(
    (next: T | ((held: T) => T)) => {
      const from = session.getDraft<T>(key) ?? initial;
      session.setDraft(key, typeof next === 'function' ? (next as (held: T) => T)(from) : next);
    },
    // The initial value only stands in until the first change, so a new one need not rebind.
    [session, key],
  );
  return [held ?? initial, change];
}

export interface Commands {
  /** One user action of several commands; see Session.runAction. */
  action(label: string | null, action: (api: DesktopApi) => Promise<void>): Promise<boolean>;
  read<R>(request: ReadRequest<R>): Promise<StepOutcome<R>>;
  change<R>(request: ChangeRequest<R>): Promise<CommandOutcome<R>>;
  flow<T>(busy: string, flow: (step: FlowStep) => Promise<T>): Promise<CommandOutcome<T>>;
}

/** The screens' way to call commands, bound to the session they are in. */
export function useCommand(): Commands {
  const session = useSession();
  return useMemo(
    () => ({
      action: (label, action) => session.runAction(label, () => action(session.api)),
      read: (request) => runRead(session, request),
      change: (request) => runChange(session, request),
      flow: (busy, flow) => runFlow(session, busy, flow),
    }),
    [session],
  );
}
