// What the page keeps in memory between views, in one place: the engagement and its file, the
// open project, the paired preview made from it, what is running and what last failed, and the
// features' slices (slices.ts), which the page hands in: the session knows none of their forms.
// Screens read it through useSyncExternalStore and change it only through the commands and flows
// here.
//
// The documents are held as the native side sent them and replaced whole by the next reply:
// never cloned, serialised or compared member by member, since an engagement with a large
// ledger section runs to hundreds of megabytes of JSON.
import { DesktopError, type DesktopApi, type DesktopIssue, type HeldFact } from '../api/desktopApi';
import type {
  AuditProject,
  Engagement,
  EngagementAccount,
  EngagementSaveResult,
  LayoutProposal,
  LedgerReadResult,
  LedgerView,
  MethodDisclosure,
  PairedSelectionPreview,
  PopulationDefinition,
  ProjectCommandResult,
  ReadQuestion,
  RiskConfig,
  SamplingPlan,
  ScanReply,
  ValidationIssue,
  WorkingMethod,
} from '../api/records';
import { sameCodes } from './projectState';
import { createSaveQueue } from './saveQueue';
import {
  sectionKey,
  startingMemory,
  type AnySlice,
  type Slice,
  type SliceChange,
  type SliceMemory,
} from './slices';
import type { StageId } from './stageId';
import { errorLines, joinNotices, openNotConfirmed, projectNotSaved, saveNotConfirmed } from './texts';
import {
  engagementLoss,
  heldFacts,
  leavingText,
  type EngagementLoss,
  type LeavingKind,
  type LeavingQuestion,
} from './unsavedWork';

/**
 * A paired preview with what it was made from: the very project (any later project result drops
 * it, the build's own coming before it), the two definitions and the two records sent, so that
 * a finalisation sends exactly what was previewed.
 */
export interface HeldPreview {
  readonly preview: PairedSelectionPreview;
  readonly project: AuditProject;
  readonly debitDefinition: PopulationDefinition;
  readonly creditDefinition: PopulationDefinition;
  readonly riskConfig: RiskConfig;
  readonly samplingPlan: SamplingPlan;
}

/** What the error panel shows: the failure's lines, its code and the findings behind them. */
export interface FailureLines {
  readonly lines: readonly string[];
  readonly code: string | undefined;
  readonly issues: readonly DesktopIssue[];
}

export type View = 'welcome' | 'engagement' | 'stages';

/** What the user is told when a held paired preview goes because what it was built from changed. */
export function previewSetAside(what: string): string {
  return (
    `The paired preview was set aside: ${what} changed after both sides were built. ` +
    'Build both sides again on Populations & preview before finalising.'
  );
}

/**
 * The hand-layout panel while open: the workbook scan it describes, the layout proposal shown (none
 * when it opened on a stored ledger's reading), and whether it opened on a reading in force to
 * adjust rather than on a sheet the reader could not describe; and the first question the read under
 * the described layout left open, asked before its import.
 */
export interface HandLayout {
  readonly scan: ScanReply;
  readonly proposal: LayoutProposal | null;
  readonly adjusting?: boolean;
  readonly asked?: ReadQuestion | null;
  /** The answers held were given to the stored ledger's import, not on this panel. */
  readonly carried?: boolean;
}

/**
 * A ledger file on its way in: the read that still has questions, the answers given so far and
 * the hand-layout panel. It belongs to the engagement it is read for.
 */
export interface LedgerReading {
  readonly pending: LedgerReadResult | null;
  readonly answers: Readonly<Record<string, string>>;
  readonly panel: HandLayout | null;
}

export const NO_LEDGER_READING: LedgerReading = { pending: null, answers: {}, panel: null };

export const ENGAGEMENT_NOT_SAVED = 'The engagement was not saved; this window still holds it.';
export const SAVE_CANCELLED = 'Engagement save cancelled; it is kept in this window only.';
export const LAUNCH_LABEL = "Opening this client's engagement…";
export const SAVING_HELD_WORK = 'Saving the engagement before leaving…';

/**
 * A save of the engagement that failed, said as the step that asked for it: first what the file
 * lacks and this window still holds, then the save's own lines, with its code and findings.
 */
/** The refusal of a save to a file that another window or program has saved since this one saw it. */
export const ENGAGEMENT_CHANGED_CODE = 'AUDIT_ENGAGEMENT_CHANGED_SINCE_OPENED';

export class EngagementNotSaved extends Error {
  readonly saveFailure: unknown;

  constructor(held: string, saveFailure: unknown) {
    super([held, ...errorLines(saveFailure)].join('\n'));
    this.name = 'EngagementNotSaved';
    this.saveFailure = saveFailure;
  }
}

export interface SessionState {
  readonly view: View;
  readonly notice: string | null;
  /** The account id of the section in the workspace. */
  readonly openSection: string | null;
  readonly stage: StageId;
  readonly validationIssues: readonly ValidationIssue[];
  /** The features' slices, by name (see slices.ts); read with `sliceOf`. */
  readonly memory: SliceMemory;
  /**
   * What this window last held of the slices kept per section, for each section of the open
   * engagement, by `sectionKey` (engagement and section); emptied when another engagement comes in.
   */
  readonly heldSections: ReadonlyMap<string, SliceMemory>;
  /** Why the last held paired preview was set aside, until another is built or another section opens. */
  readonly previewSetAside: string | null;
  /** The question asked before the window's unsaved work is let go, while it is on screen. */
  readonly leaving: LeavingQuestion | null;
  /**
   * Methods saved on a reopened revision's method stage that the engagement held does not carry
   * yet, by section (account id). Saving the engagement for them alone would write the whole file
   * a moment before the build writes it again, so they wait with the page's unsaved work: the
   * next store of the section's project carries them, and a close asks to save them.
   */
  readonly savedMethods: ReadonlyMap<string, WorkingMethod>;
  /** True until the launch has answered (false when no launch runs). */
  readonly launching: boolean;
  readonly engagement: Engagement | null;
  /** Where the engagement was opened from or saved to; null until it has a file. */
  readonly engagementPath: string | null;
  /**
   * The engagement as its file last held it, as far as this window knows: the one last opened,
   * saved, or written by a command that writes the file itself; null when none has a file.
   */
  readonly storedEngagement: Engagement | null;
  readonly project: AuditProject | null;
  /** Only ever a preview of the project's current revision. */
  readonly preview: HeldPreview | null;
  /** What the page shows of the engagement's stored ledger; its accounts feed the sections. */
  readonly ledgerView: LedgerView | null;
  readonly ledgerReading: LedgerReading;
  /** The printable method disclosure while it is shown in place of the view. */
  readonly disclosure: MethodDisclosure | null;
  /** The label of the running call, for the busy overlay; null when nothing runs. */
  readonly busy: string | null;
  readonly failure: FailureLines | null;
}

/** A replacement of some of the documents, as a reply or a flow brings it. */
export interface DocumentChange {
  readonly engagement?: Engagement | null;
  readonly engagementPath?: string | null;
  /** Given with an engagement that its file holds as it comes (opened, or written by the command). */
  readonly storedEngagement?: Engagement | null;
  readonly project?: AuditProject | null;
  readonly preview?: HeldPreview | null;
  readonly ledgerView?: LedgerView | null;
}

export type SessionDocuments = Pick<
  SessionState,
  'engagement' | 'engagementPath' | 'storedEngagement' | 'project' | 'preview' | 'ledgerView'
>;

/** The shell's state besides the documents. */
export type ShellChange = Partial<
  Pick<
    SessionState,
    | 'view'
    | 'notice'
    | 'openSection'
    | 'stage'
    | 'validationIssues'
    | 'memory'
    | 'heldSections'
    | 'savedMethods'
    | 'previewSetAside'
    | 'ledgerReading'
    | 'disclosure'
  >
>;

export interface Session {
  /** The door every command of this session goes through. */
  readonly api: DesktopApi;
  getState(): SessionState;
  subscribe(listener: () => void): () => void;
  /** Replaces the documents named; a project of another revision drops the preview. */
  replace(change: DocumentChange): void;
  showFailure(failure: FailureLines): void;
  /** Adds lines under what the error panel already shows, as a background failure does. */
  addFailure(lines: readonly string[]): void;
  clearFailure(): void;
  /** What a slice holds now. */
  read<T>(slice: Slice<T>): T;
  /**
   * Changes what a slice holds. A change to what a paired preview is built from (see the slice's
   * `previewBuiltFrom`) drops the preview held, with a word.
   */
  change<T>(slice: Slice<T>, change: NoInfer<SliceChange<T>>): void;
  /** Marks a call as running under `label` until the returned function is called. */
  beginCall(label: string): () => void;
  /**
   * Like beginCall for a call that changes the documents, of which one runs at a time: null,
   * and nothing marked, while another runs.
   */
  beginChange(label: string): (() => void) | null;
  /** Replaces the shell's state named. */
  update(change: ShellChange): void;
  /**
   * One user action, the screens' way to call commands (`api` inside it): the busy flag (and the
   * overlay when `label` is given, painted before the action starts), the error list and notice
   * cleared, and any failure on the error panel. One runs at a time: a second is refused unrun,
   * not queued, since it was built from documents the first may be replacing. Resolves true when
   * the action ran to its end; false when it failed or another ran.
   */
  runAction(label: string | null, action: () => Promise<void>): Promise<boolean>;
  /**
   * Keeps a changed engagement and saves it: resolves true once its file holds it, false when its
   * save dialog was cancelled (the cancellation is the notice); a failed save rejects with
   * `notSaved` (what the window still holds) before the save's own lines, the engagement kept.
   */
  adoptEngagement(engagement: Engagement, notSaved?: string): Promise<boolean>;
  /** The sections whose entries only this window holds (no finalised run carries them). */
  unsavedSections(): string[];
  /** The engagement held when its file does not hold it as held (never saved, or changed since). */
  unstoredEngagement(): EngagementLoss | null;
  /**
   * Keeps the method saved for a reopened revision of a section with the page's unsaved work,
   * until the next store of the section's project or a save carries it into the engagement.
   */
  keepSavedMethod(accountId: string, method: WorkingMethod): void;
  /** In engagement order, by name: the sections whose saved method the engagement does not carry yet. */
  unstoredMethods(): string[];
  /** True when a close would let go of work no file holds: unsaved entries, engagement or saved methods. */
  holdsWork(): boolean;
  /** A section as this window holds it: with the method saved for it that the engagement does not carry yet. */
  sectionAsHeld(account: EngagementAccount): EngagementAccount;
  /**
   * Asks before work no file holds is let go (method entries, naming their sections; the
   * engagement itself, naming what its file lacks): resolves true at once when there is none,
   * else once the user answers (true to go on, false to stay).
   */
  confirmLeaving(kind: LeavingKind): Promise<boolean>;
  /** The user's answer to the question on screen. */
  answerLeaving(leave: boolean): void;
  /**
   * The user's answer "save, then go" to the question on screen: the saved methods go into the
   * engagement and it is saved; the question is answered true once its file holds it, false (stay)
   * when the save was cancelled or failed, the failure on the error panel.
   */
  saveAndLeave(): Promise<void>;
  /** Resolves once no action runs and every queued save has answered. */
  quiet(): Promise<void>;
  /** True while nothing runs and no save waits. */
  isQuiet(): boolean;
  /**
   * Stores a project in its section of the newest engagement and saves it: false when the save
   * dialog was cancelled, true otherwise; failures throw, a failed save naming what the window holds.
   */
  storeProjectInEngagement(project: AuditProject, accountId: string | null): Promise<boolean>;
  /**
   * Keeps a project command's result and its issues, and stores the project. Once the file holds
   * it, the notice is the step's own confirmation followed by the reply's evidence notice; a
   * failed store says only that it failed.
   */
  applyProjectResult(result: ProjectCommandResult, stepNotice: string, accountId?: string | null): Promise<AuditProject>;
  /** Saves the newest engagement through the queue and waits for it; failures throw. */
  saveEngagement(): Promise<EngagementSaveResult | null>;
  /** Resolves once every queued save has answered. */
  savesSettled(): Promise<void>;
  /** Opens the launch client's engagement, once per session, outside any action. */
  launch(): void;
  /** Enters a section in the workspace with the memory its stages start from. */
  enterSection(account: EngagementAccount, project: AuditProject): void;
  /**
   * Brings the ledger view in line with the engagement's ledger and file: dropped when either
   * is missing, fetched when the view held is for another ledger. It leaves the notice and the
   * error list alone, adding only its own failure, and asks once for each ledger.
   */
  keepLedgerView(busyLabel: string): void;
}

const EMPTY: SessionState = {
  view: 'welcome',
  notice: null,
  openSection: null,
  stage: 'project',
  validationIssues: [],
  memory: new Map(),
  heldSections: new Map(),
  previewSetAside: null,
  leaving: null,
  savedMethods: new Map(),
  launching: false,
  engagement: null,
  engagementPath: null,
  storedEngagement: null,
  project: null,
  preview: null,
  ledgerView: null,
  ledgerReading: NO_LEDGER_READING,
  disclosure: null,
  busy: null,
  failure: null,
};

/** The preview that may stand beside `project`: the held one only when made from that very project. */
function previewFor(project: AuditProject | null, preview: HeldPreview | null): HeldPreview | null {
  if (preview === null || project === null) return null;
  return preview.project === project ? preview : null;
}

function codesOf(engagement: Engagement | null, accountId: string): readonly string[] | undefined {
  const account = engagement?.accounts.find((candidate) => candidate.accountId === accountId);
  return account === undefined ? undefined : (account.glAccountCodes ?? []);
}

/**
 * The open section's codes changed in the engagement (edited on the engagement screen): the
 * workspace follows the section as it now stands, so the next build does not write the old list
 * back; a preview built from the old list goes.
 */
function followSectionCodes(slices: readonly AnySlice[], held: SessionState, next: SessionState): SessionState {
  const section = next.openSection;
  if (section === null || section !== held.openSection || next.engagement === held.engagement) return next;
  const before = codesOf(held.engagement, section);
  const after = codesOf(next.engagement, section);
  if (before === undefined || after === undefined || sameCodes(before, after)) return next;
  const memory = remember(next.memory, slices, (slice, value) =>
    slice.followCodes === undefined ? value : slice.followCodes(value, after),
  );
  if (memory === next.memory) return next;
  if (next.preview === null) return { ...next, memory };
  return { ...next, memory, preview: null, previewSetAside: previewSetAside('the section’s account codes') };
}

/** `memory` with each slice's value as `next` gives it; the very map when none changed. */
function remember(
  memory: SliceMemory,
  slices: readonly AnySlice[],
  next: (slice: AnySlice, value: unknown) => unknown,
): SliceMemory {
  let changed: Map<string, unknown> | null = null;
  for (const slice of slices) {
    const value = memory.get(slice.name);
    const after = next(slice, value);
    if (after === value) continue;
    changed ??= new Map(memory);
    changed.set(slice.name, after);
  }
  return changed ?? memory;
}

/** What `slice` holds in `state`; a slice the session was not handed is a fault of the page's wiring. */
export function sliceOf<T>(state: SessionState, slice: Slice<T>): T {
  if (!state.memory.has(slice.name)) throw new Error(`The session was not handed the slice '${slice.name}'.`);
  return state.memory.get(slice.name) as T;
}

/**
 * Resolves once a frame has been painted with what was just set. A frame's callbacks run before
 * its paint, so resolving in one would start the step's own work (turning its documents to text,
 * building its arguments) ahead of that paint, holding it back for as long as the work takes: the
 * step goes on in a task of its own, queued from the frame and so run after it.
 */
function framePainted(): Promise<void> {
  return new Promise((resolve) => {
    const after = () => setTimeout(resolve, 0);
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(after);
    else after();
  });
}

/**
 * True when `next` holds another engagement than `held`: another id, or the same id from another
 * file. A never-saved engagement getting its first file is still the same one.
 */
function anotherEngagement(held: SessionState, next: SessionState): boolean {
  if (next.engagement === held.engagement || next.engagement === null) return false;
  if (held.engagement === null) return true;
  if (next.engagement.engagementId !== held.engagement.engagementId) return true;
  return held.engagementPath !== null && next.engagementPath !== held.engagementPath;
}

/** Two small records alike field by field (their texts compared). */
function sameRecord(a: WorkingMethod, b: WorkingMethod): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

function failureOf(thrown: unknown): FailureLines {
  const lines = errorLines(thrown);
  const cause = thrown instanceof EngagementNotSaved ? thrown.saveFailure : thrown;
  if (cause instanceof DesktopError) return { lines, code: cause.code, issues: cause.issues };
  return { lines, code: undefined, issues: [] };
}

export interface SessionOptions {
  /** The view shown first. */
  readonly initialView?: View;
  /** The features' slices of memory: the page hands every one it has. */
  readonly slices?: readonly AnySlice[];
}

export function createSession(
  api: DesktopApi,
  documents: Partial<SessionDocuments> = {},
  options: SessionOptions = {},
): Session {
  const slices = options.slices ?? [];
  const names = new Set(slices.map((slice) => slice.name));
  if (names.size !== slices.length) throw new Error('Two slices handed to the session share a name.');
  const perSection = slices.filter((slice) => slice.keptPerSection !== undefined);
  let state: SessionState = { ...EMPTY, view: options.initialView ?? 'welcome', ...documents };
  // An engagement handed in counts as the one its file holds, unless told otherwise.
  if (documents.storedEngagement === undefined) state = { ...state, storedEngagement: state.engagement };
  state = { ...state, memory: startingMemory(slices), preview: previewFor(state.project, state.preview) };
  const listeners = new Set<() => void>();
  // Running calls by a number of their own, in the order they began; the latest one names the overlay.
  const running = new Map<number, string>();
  let nextCall = 0;
  let changing = false;

  const set = (next: SessionState) => {
    // Another engagement starts without the last one's ledger and without a file half read for it.
    // What the same change sets for the new one stays.
    // So do its sections: no method entry, tick or form of the last client's stays in memory.
    if (anotherEngagement(state, next)) {
      next = {
        ...next,
        ledgerView: next.ledgerView === state.ledgerView ? null : next.ledgerView,
        ledgerReading: next.ledgerReading === state.ledgerReading ? NO_LEDGER_READING : next.ledgerReading,
        heldSections: next.heldSections === state.heldSections ? new Map() : next.heldSections,
        savedMethods: next.savedMethods === state.savedMethods ? new Map() : next.savedMethods,
        memory: next.memory === state.memory ? startingMemory(slices, state.memory) : next.memory,
        openSection: next.openSection === state.openSection ? null : next.openSection,
        previewSetAside: null,
      };
    } else {
      next = followSectionCodes(slices, state, next);
    }
    // What a build made (its unit ids) stands only for the ledger it was built from.
    if (next.engagement?.ledger?.ledgerFingerprint !== state.engagement?.ledger?.ledgerFingerprint) {
      const memory = remember(next.memory, slices, (slice, value) => (slice.ledgerBound ? slice.initial : value));
      if (memory !== next.memory) next = { ...next, memory };
    }
    state = next;
    for (const listener of [...listeners]) listener();
    tellWindow();
  };
  // The window speaks for a page too busy or stuck to answer: it is told the busy label and what
  // the page holds that no file does, each time either changes.
  let toldFrom: readonly unknown[] = [];
  let told = '';
  function tellWindow() {
    if (api.tellWindow === undefined) return;
    const { engagement, storedEngagement, memory, heldSections, openSection, savedMethods, preview } = state;
    const busy = busyLabel();
    const basis = [busy, engagement, storedEngagement, memory, heldSections, openSection, savedMethods, preview];
    if (basis.every((item, index) => item === toldFrom[index])) return;
    toldFrom = basis;
    const question = heldWork('close');
    const unsaved = question === null ? [] : leavingText(question);
    const held: HeldFact[] = question === null ? [] : heldFacts(question, unstoredMethodRecords());
    // No question is asked over a preview (building again makes it), but a page gone with one says so.
    const previewOf = engagement?.accounts.find((account) => account.accountId === openSection)?.accountName;
    if (preview !== null && previewOf !== undefined) held.push(['preview', previewOf, '']);
    const text = JSON.stringify([busy, unsaved, held]);
    if (text === told) return;
    told = text;
    api.tellWindow(busy, unsaved, held);
  }
  const busyLabel = () => {
    let label: string | null = null;
    for (const began of running.values()) label = began;
    return label;
  };

  let launched = false;
  // The ledger view being fetched, by engagement path and ledger fingerprint.
  let viewAsked: string | null = null;

  const showFailure = (failure: FailureLines) => set({ ...state, failure });
  // A background failure joins what the panel already shows rather than replacing it.
  const addFailure = (lines: readonly string[]) => {
    const held = state.failure;
    set({
      ...state,
      failure: {
        lines: [...(held?.lines ?? []), ...lines],
        code: held?.code,
        issues: held?.issues ?? [],
      },
    });
  };

  const saves = createSaveQueue({
    api,
    path: () => state.engagementPath,
    saved(reply, engagement) {
      if (reply !== null) {
        // Saved under a new name, the file took a ledger file of its own, which the engagement as
        // saved names: the page holds that engagement unless it has changed it since.
        const stored = reply.engagement ?? engagement;
        const held = state.engagement === engagement ? stored : state.engagement;
        set({ ...state, engagementPath: reply.path, engagement: held, storedEngagement: stored });
      }
      else if (state.engagementPath === null) set({ ...state, notice: SAVE_CANCELLED });
      // On the error panel, where no later notice replaces it.
      const unconfirmed = reply === null ? null : saveNotConfirmed(reply);
      if (unconfirmed !== null) addFailure([unconfirmed]);
    },
    openedFingerprint: () => state.storedEngagement?.fingerprint ?? null,
    failed(error) {
      // Another window or program saved the file since this one last saw it: this window lets go
      // of the file, so that its next save asks for a name of its own and both are kept.
      if (error instanceof DesktopError && error.code === ENGAGEMENT_CHANGED_CODE && state.engagementPath !== null)
        set({ ...state, engagementPath: null });
    },
  });

  const beginChange = (label: string): (() => void) | null => {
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
  };

  // In engagement order, by name: the sections holding a slice's value that no file holds.
  const unsavedSections = () => {
    const { engagement, openSection, memory, heldSections } = state;
    if (engagement === null) return [];
    return engagement.accounts
      .filter((account) => {
        const held =
          account.accountId === openSection
            ? memory
            : heldSections.get(sectionKey(engagement.engagementId, account.accountId));
        if (held === undefined) return false;
        const asHeld = sectionAsHeld(account);
        return perSection.some(
          (slice) => held.has(slice.name) && slice.keptPerSection!.unsaved(held.get(slice.name), asHeld),
        );
      })
      .map((account) => account.accountName);
  };
  let answerLeaving: ((leave: boolean) => void) | null = null;

  const sectionAsHeld = (account: EngagementAccount): EngagementAccount => {
    const saved = state.savedMethods.get(account.accountId);
    return saved === undefined ? account : { ...account, workingMethod: saved };
  };
  const unstoredMethods = () =>
    (state.engagement?.accounts ?? [])
      .filter((account) => state.savedMethods.has(account.accountId))
      .map((account) => account.accountName);
  // The saved methods themselves, in the order `unstoredMethods` names their sections.
  const unstoredMethodRecords = () =>
    (state.engagement?.accounts ?? []).flatMap((account) => {
      const method = state.savedMethods.get(account.accountId);
      return method === undefined ? [] : [method];
    });
  const forgetSavedMethod = (accountId: string): ReadonlyMap<string, WorkingMethod> => {
    if (!state.savedMethods.has(accountId)) return state.savedMethods;
    const savedMethods = new Map(state.savedMethods);
    savedMethods.delete(accountId);
    return savedMethods;
  };
  // What a close or another engagement would let go; null when nothing.
  const heldWork = (kind: LeavingKind): LeavingQuestion | null => {
    const sections = unsavedSections();
    const engagement = engagementLoss(state.storedEngagement, state.engagement);
    const methods = unstoredMethods();
    if (sections.length === 0 && engagement === null && methods.length === 0) return null;
    return methods.length === 0 ? { kind, sections, engagement } : { kind, sections, engagement, methods };
  };

  /**
   * Puts every saved method into the engagement held, one section at a time, for a save of the
   * engagement alone; a section whose project is finalised meanwhile carries its method in its run.
   */
  const carrySavedMethods = async () => {
    for (const id of [...state.savedMethods.keys()]) {
      const method = state.savedMethods.get(id);
      const engagement = state.engagement;
      if (method === undefined || engagement === null) continue;
      const account = engagement.accounts.find((candidate) => candidate.accountId === id);
      if (account === undefined || account.project?.status !== 'reopened') {
        set({ ...state, savedMethods: forgetSavedMethod(id) });
        continue;
      }
      const carried = await api.upsertEngagementAccount(engagement, { ...account, workingMethod: method });
      set({ ...state, engagement: carried, savedMethods: forgetSavedMethod(id) });
    }
  };

  // Resolves once no action runs and no save waits: what a running action has yet to store would
  // otherwise be lost with the window.
  const actionsEnded = () =>
    new Promise<void>((resolve) => {
      if (running.size === 0) return resolve();
      const listener = () => {
        if (running.size > 0) return;
        listeners.delete(listener);
        resolve();
      };
      listeners.add(listener);
    });
  const isQuiet = () => running.size === 0 && !saves.pending();
  const quiet = async (): Promise<void> => {
    while (!isQuiet()) {
      await actionsEnded();
      await saves.settled();
    }
  };

  // Waited for by the step that changed the engagement, which says it is done only once the file
  // holds it. A save that fails leaves the engagement held as it is; the next change saves it again.
  const saveSaying = async (engagement: Engagement, notSaved: string): Promise<EngagementSaveResult | null> => {
    try {
      return await saves.save(engagement);
    } catch (thrown) {
      throw new EngagementNotSaved(notSaved, thrown);
    }
  };

  const adoptEngagement = async (engagement: Engagement, notSaved: string = ENGAGEMENT_NOT_SAVED) => {
    set({ ...state, engagement });
    return (await saveSaying(engagement, notSaved)) !== null;
  };

  const storeProjectInEngagement = async (project: AuditProject, accountId: string | null) => {
    // Read at this moment: the action that stores may have awaited several replies since it began.
    const engagement = state.engagement;
    if (engagement === null || accountId === null) return true;
    // A revision still open takes its saved method into the section with the project, under the
    // same revision and in the same save; a finalised run carries the method it was drawn with.
    const method = project.status === 'finalised' ? undefined : state.savedMethods.get(accountId);
    const stored =
      method === undefined
        ? await api.setAccountProject(engagement, accountId, project)
        : await api.setAccountProject(engagement, accountId, project, method);
    set({ ...state, engagement: stored, savedMethods: forgetSavedMethod(accountId) });
    const section = stored.accounts.find((account) => account.accountId === accountId)?.accountName ?? accountId;
    return (await saveSaying(stored, projectNotSaved(section))) !== null;
  };

  const runAction = async (label: string | null, action: () => Promise<void>): Promise<boolean> => {
    const end = beginChange(label ?? '');
    if (end === null) return false;
    set({ ...state, failure: null, notice: null });
    try {
      // A labelled step is a long one: its label and the disabled controls are on screen before
      // its work begins. An unlabelled step is a quick one and starts at once.
      if (label !== null) await framePainted();
      await action();
      return true;
    } catch (thrown) {
      showFailure(failureOf(thrown));
      return false;
    } finally {
      end();
    }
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
    showFailure,
    addFailure,
    read: (slice) => sliceOf(state, slice),
    change<T>(slice: Slice<T>, change: SliceChange<T>) {
      const held = sliceOf(state, slice);
      const value = typeof change === 'function' ? (change as (held: T) => T)(held) : change;
      if (value === held) return;
      const memory = new Map(state.memory).set(slice.name, value);
      if (slice.previewBuiltFrom === undefined || state.preview === null) {
        set({ ...state, memory });
        return;
      }
      // The preview goes with a word: a finalisation sends exactly what was previewed.
      const why = previewSetAside(slice.previewBuiltFrom);
      set({ ...state, memory, preview: null, previewSetAside: why, notice: why });
    },
    clearFailure() {
      if (state.failure !== null) set({ ...state, failure: null });
    },
    beginCall: (label) => beginCall(label),
    beginChange,
    update(change) {
      const given = Object.entries(change).filter(([, value]) => value !== undefined);
      set({ ...state, ...Object.fromEntries(given) });
    },
    runAction,
    adoptEngagement,
    unsavedSections,
    unstoredEngagement: () => engagementLoss(state.storedEngagement, state.engagement),
    keepSavedMethod(accountId, method) {
      const account = state.engagement?.accounts.find((candidate) => candidate.accountId === accountId);
      if (account === undefined) return;
      // Saved again as the engagement already carries it: nothing waits to be stored.
      const carried = account.workingMethod !== undefined && sameRecord(account.workingMethod, method);
      const savedMethods = new Map(state.savedMethods);
      if (carried) savedMethods.delete(accountId);
      else savedMethods.set(accountId, method);
      set({ ...state, savedMethods });
    },
    unstoredMethods,
    holdsWork: () => heldWork('close') !== null,
    sectionAsHeld,
    confirmLeaving(kind) {
      const question = heldWork(kind);
      if (question === null) return Promise.resolve(true);
      // A question already on screen is answered for both askers.
      answerLeaving?.(false);
      return new Promise<boolean>((resolve) => {
        answerLeaving = (leave) => {
          answerLeaving = null;
          set({ ...state, leaving: null });
          resolve(leave);
        };
        set({ ...state, leaving: question });
      });
    },
    answerLeaving(leave) {
      answerLeaving?.(leave);
    },
    async saveAndLeave() {
      const answer = answerLeaving;
      if (answer === null) return;
      let stored = false;
      await runAction(SAVING_HELD_WORK, async () => {
        await carrySavedMethods();
        const engagement = state.engagement;
        if (engagement === null) return;
        stored = (await saveSaying(engagement, ENGAGEMENT_NOT_SAVED)) !== null;
      });
      // Another question may have taken its place meanwhile; this one is answered all the same.
      answer(stored);
    },
    quiet,
    isQuiet,
    storeProjectInEngagement,
    async applyProjectResult(result, stepNotice, accountId) {
      set({
        ...state,
        project: result.project,
        preview: previewFor(result.project, state.preview),
        validationIssues: result.validationIssues,
      });
      // Said once the file holds the project: the step's own confirmation first, then the evidence
      // notice every project reply carries. A cancelled save dialog leaves its own notice.
      const section = accountId === undefined ? state.openSection : accountId;
      const held = await storeProjectInEngagement(result.project, section);
      if (held) set({ ...state, notice: joinNotices(stepNotice, result.notice) });
      return result.project;
    },
    async saveEngagement() {
      if (state.engagement === null) return null;
      return saveSaying(state.engagement, ENGAGEMENT_NOT_SAVED);
    },
    savesSettled: () => saves.settled(),
    launch() {
      if (launched || !api.available) return;
      launched = true;
      set({ ...state, launching: true });
      const landed = (change: Partial<SessionState>) => set({ ...state, ...change, launching: false });
      saves
        .settled()
        .then(() => api.openLaunchEngagement())
        .then(
          (reply) => {
            if (reply === null) return landed({});
            landed({
              engagement: reply.engagement,
              engagementPath: reply.path,
              storedEngagement: reply.engagement,
              view: 'engagement',
              notice: reply.recoveryNotice ?? 'Opened this client from the Zelvik folder.',
            });
            const unconfirmed = openNotConfirmed(reply);
            if (unconfirmed !== null) addFailure([unconfirmed]);
          },
          (thrown: unknown) => landed({ failure: failureOf(thrown) }),
        );
    },
    keepLedgerView(busyLabel) {
      const { engagement, engagementPath, ledgerView } = state;
      const fingerprint = engagement?.ledger?.ledgerFingerprint;
      if (engagement === null || fingerprint === undefined || engagementPath === null) {
        if (ledgerView !== null) set({ ...state, ledgerView: null });
        return;
      }
      if (ledgerView?.ledger.ledgerFingerprint === fingerprint) return;
      const asked = `${engagementPath}\n${fingerprint}`;
      if (viewAsked === asked) return;
      viewAsked = asked;
      // A reply counts only while the engagement still holds that ledger in that file.
      const current = () =>
        state.engagement?.ledger?.ledgerFingerprint === fingerprint && state.engagementPath === engagementPath;
      const end = beginCall(busyLabel);
      api
        .getEngagementLedgerView(engagement, engagementPath)
        .then(
          (view) => {
            if (current()) set({ ...state, ledgerView: view });
          },
          (thrown: unknown) => {
            if (!current()) return;
            // The view held is of another ledger; it may not stand for this one.
            set({ ...state, ledgerView: null });
            addFailure(errorLines(thrown));
          },
        )
        .finally(() => {
          if (viewAsked === asked) viewAsked = null;
          end();
        });
    },
    enterSection(account, project) {
      const heldSections = new Map(state.heldSections);
      const engagementId = state.engagement?.engagementId ?? '';
      const keep = (memory: SliceMemory): SliceMemory =>
        new Map(perSection.map((slice) => [slice.name, memory.get(slice.name)]));
      // The section being left keeps its slices for when it is opened again.
      if (state.openSection !== null) heldSections.set(sectionKey(engagementId, state.openSection), keep(state.memory));
      const key = sectionKey(engagementId, account.accountId);
      const kept = heldSections.get(key);
      const memory = new Map(state.memory);
      const asHeld = sectionAsHeld(account);
      for (const slice of slices) {
        if (slice.lasts === 'window') continue;
        const keptValue = slice.keptPerSection !== undefined ? kept?.get(slice.name) : undefined;
        memory.set(
          slice.name,
          slice.enter === undefined ? slice.initial : slice.enter({ account: asHeld, project }, keptValue),
        );
      }
      heldSections.set(key, keep(memory));
      set({
        ...state,
        project,
        preview: null,
        previewSetAside: null,
        memory,
        heldSections,
        openSection: account.accountId,
        view: 'stages',
      });
    },
  };
}
