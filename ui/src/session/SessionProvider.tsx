import { createContext, useCallback, useContext, useSyncExternalStore, type ReactNode } from 'react';
import { sliceOf, type Session, type SessionState } from './session';
import type { Slice, SliceChange } from './slices';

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

/** What a slice holds, read again whenever it is replaced. */
export function useSlice<T>(slice: Slice<T>): T {
  return useSessionState((state) => sliceOf(state, slice));
}

/** A slice and its setter, which takes a value or a function of the value held. */
export function useSliceState<T>(slice: Slice<T>): [T, (change: SliceChange<T>) => void] {
  const session = useSession();
  const change = useCallback((next: SliceChange<T>) => session.change(slice, next), [session, slice]);
  return [useSlice(slice), change];
}
