import { createContext, useCallback, useContext, useSyncExternalStore, type ReactNode } from 'react';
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
