// What the page keeps in memory between views, in one place: the engagement and its file, the
// open project, the paired preview made from it, what is running and what last failed. Screens
// read it through useSyncExternalStore and change it only through the commands and flows here.
//
// The documents are held as the native side sent them and replaced whole by the next reply:
// never cloned, serialised or compared member by member, since an engagement with a large
// ledger section runs to hundreds of megabytes of JSON.
import type { DesktopApi, DesktopIssue } from '../api/desktopApi';
import type { AuditProject, Engagement, PairedSelectionPreview } from '../api/records';

/** A paired preview and the revision of the project it was made from. */
export interface HeldPreview {
  readonly preview: PairedSelectionPreview;
  readonly projectRevision: number;
}

/** What the error panel shows: the failure's lines, its code and the findings behind them. */
export interface FailureLines {
  readonly lines: readonly string[];
  readonly code: string | undefined;
  readonly issues: readonly DesktopIssue[];
}

export interface SessionState {
  readonly engagement: Engagement | null;
  /** Where the engagement was opened from or saved to; null until it has a file. */
  readonly engagementPath: string | null;
  readonly project: AuditProject | null;
  /** Only ever a preview of the project's current revision. */
  readonly preview: HeldPreview | null;
  /** The label of the running call, for the busy overlay; null when nothing runs. */
  readonly busy: string | null;
  readonly failure: FailureLines | null;
}

/** A replacement of some of the documents, as a reply or a flow brings it. */
export interface DocumentChange {
  readonly engagement?: Engagement | null;
  readonly engagementPath?: string | null;
  readonly project?: AuditProject | null;
  readonly preview?: HeldPreview | null;
}

export type SessionDocuments = Pick<SessionState, 'engagement' | 'engagementPath' | 'project' | 'preview'>;

export interface Session {
  /** The door every command of this session goes through. */
  readonly api: DesktopApi;
  getState(): SessionState;
  subscribe(listener: () => void): () => void;
  /** Replaces the documents named; a project of another revision drops the preview. */
  replace(change: DocumentChange): void;
  showFailure(failure: FailureLines): void;
  clearFailure(): void;
  /** Marks a call as running under `label` until the returned function is called. */
  beginCall(label: string): () => void;
  /**
   * Like beginCall for a call that changes the documents, of which one runs at a time: null,
   * and nothing marked, while another runs.
   */
  beginChange(label: string): (() => void) | null;
}

const EMPTY: SessionState = {
  engagement: null,
  engagementPath: null,
  project: null,
  preview: null,
  busy: null,
  failure: null,
};

/** The preview that may stand beside `project`: the held one only when made from its revision. */
function previewFor(project: AuditProject | null, preview: HeldPreview | null): HeldPreview | null {
  if (preview === null || project === null) return null;
  return preview.projectRevision === project.revision ? preview : null;
}

export function createSession(api: DesktopApi, documents: Partial<SessionDocuments> = {}): Session {
  let state: SessionState = { ...EMPTY, ...documents };
  state = { ...state, preview: previewFor(state.project, state.preview) };
  const listeners = new Set<() => void>();
  // Running calls by a number of their own, in the order they began; the latest one names the overlay.
  const running = new Map<number, string>();
  let nextCall = 0;
  let changing = false;

  const set = (next: SessionState) => {
    state = next;
    for (const listener of [...listeners]) listener();
  };
  const busyLabel = () => {
    let label: string | null = null;
    for (const began of running.values()) label = began;
    return label;
  };

  function beginCall(label: string): () => void {
    const id = nextCall;
    nextCall += 1;
    running.set(id, label);
    set({ ...state, busy: busyLabel() });
    return () => {
      if (!running.delete(id)) return;
      set({ ...state, busy: busyLabel() });
    };
  }

  return {
    api,
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },
    replace(change) {
      // A member left undefined replaces nothing; null empties it.
      const given = Object.entries(change).filter(([, value]) => value !== undefined);
      const next: SessionState = { ...state, ...Object.fromEntries(given) };
      set({ ...next, preview: previewFor(next.project, next.preview) });
    },
    showFailure(failure) {
      set({ ...state, failure });
    },
    clearFailure() {
      if (state.failure !== null) set({ ...state, failure: null });
    },
    beginCall: (label) => beginCall(label),
    beginChange(label) {
      if (changing) return null;
      changing = true;
      const end = beginCall(label);
      let ended = false;
      return () => {
        if (ended) return;
        ended = true;
        changing = false;
        end();
      };
    },
  };
}
