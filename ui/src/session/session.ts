// What the page keeps in memory between views, in one place: the engagement and its file, the
// open project, the paired preview made from it, what is running and what last failed. Screens
// read it through useSyncExternalStore and change it only through the commands and flows here.
//
// The documents are held as the native side sent them and replaced whole by the next reply:
// never cloned, serialised or compared member by member, since an engagement with a large
// ledger section runs to hundreds of megabytes of JSON.
import { DesktopError, type DesktopApi, type DesktopIssue } from '../api/desktopApi';
import type {
  AssertionJudgement,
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
  RiskConfig,
  SamplingPlan,
  ScanReply,
  SkippedSide,
  TrialBalanceReconciliation,
  ValidationIssue,
} from '../api/records';
import {
  methodFromProject,
  STARTING_MANUAL_FORM,
  STARTING_METHOD,
  STARTING_RULE_FORM,
  STARTING_STRATUM_FORM,
  type ManualForm,
  type MethodEntries,
  type RuleForm,
  type StratumForm,
} from './methodMemory';
import { sameCodes } from './projectState';
import { createSaveQueue } from './saveQueue';
import type { StageId } from './stageId';
import { errorLines, joinNotices } from './texts';
import { methodKey, unsavedMethodSections, type LeavingKind, type LeavingQuestion } from './unsavedWork';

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

/** The project-details form of the scope stage. */
export interface DetailsForm {
  readonly completenessPopulationDescription: string;
}

/** What the section workspace keeps between its stages for the open section. */
export interface StageMemory {
  readonly method: MethodEntries;
  readonly ruleForm: RuleForm;
  readonly stratumForm: StratumForm;
  readonly manualForm: ManualForm;
  /** The section's graded assertions, in the order they were ticked; saved only on request. */
  readonly judgements: readonly AssertionJudgement[];
  /** Distinct account codes in the order they were ticked. */
  readonly tickedCodes: readonly string[];
  readonly accountFilter: string;
  readonly codeEntry: string;
  readonly detailsForm: DetailsForm;
  /** The user's confirmation that saving clears the risk plan and preview; false after each save. */
  readonly invalidationConfirmed: boolean;
  /**
   * The unit ids of both sides of the last build, for manual additions: they outlive the preview
   * until another section is opened or the engagement's ledger changes.
   */
  readonly builtUnitIds: readonly string[];
  /** The finalise and reopen forms by field name; `actor` starts as the preparer. */
  readonly finaliseForm: Readonly<Record<string, string>>;
  readonly skippedSides: readonly SkippedSide[];
  readonly trialBalance: TrialBalanceReconciliation | null;
  /** The export stage's search over the selected items. */
  readonly sampleSearch: string;
  /** Whether the export stage shows the choice of working paper for the client's folder. */
  readonly choosingPaper: boolean;
  /** Bumped whenever a section is opened. */
  readonly opening: number;
}

/** The parts of the stage memory a paired preview is built from, each with how a notice names it: a change to one drops the preview. */
const BUILT_FROM: readonly (readonly [keyof StageMemory, string])[] = [
  ['method', 'the method entries'],
  ['judgements', 'the assertion grades'],
  ['tickedCodes', 'the ticked accounts'],
];

/** What the user is told when a held paired preview goes because what it was built from changed. */
export function previewSetAside(what: string): string {
  return (
    `The paired preview was set aside: ${what} changed after both sides were built. ` +
    'Build both sides again on Populations & preview before finalising.'
  );
}

export function detailsFormOf(project: AuditProject): DetailsForm {
  return { completenessPopulationDescription: project.details.completenessPopulationDescription ?? '' };
}

const EMPTY_STAGES: StageMemory = {
  method: STARTING_METHOD,
  ruleForm: STARTING_RULE_FORM,
  stratumForm: STARTING_STRATUM_FORM,
  manualForm: STARTING_MANUAL_FORM,
  judgements: [],
  tickedCodes: [],
  accountFilter: '',
  codeEntry: '',
  detailsForm: { completenessPopulationDescription: '' },
  invalidationConfirmed: false,
  builtUnitIds: [],
  finaliseForm: {},
  skippedSides: [],
  trialBalance: null,
  sampleSearch: '',
  choosingPaper: false,
  opening: 0,
};

/** The hand-layout panel while open: the workbook scan it describes and the layout proposal shown. */
export interface HandLayout {
  readonly scan: ScanReply;
  readonly proposal: LayoutProposal;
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

export interface SessionState {
  readonly view: View;
  readonly notice: string | null;
  /** The account id of the section in the workspace. */
  readonly openSection: string | null;
  readonly stage: StageId;
  readonly validationIssues: readonly ValidationIssue[];
  readonly stages: StageMemory;
  /**
   * The method entries this window last held for each section of the open engagement it has left,
   * by `methodKey` (engagement and section); emptied when another engagement comes in.
   */
  readonly heldMethods: ReadonlyMap<string, MethodEntries>;
  /** Why the last held paired preview was set aside, until another is built or another section opens. */
  readonly previewSetAside: string | null;
  /** The question asked before the window's unsaved work is let go, while it is on screen. */
  readonly leaving: LeavingQuestion | null;
  /** True until the launch has answered (false when no launch runs). */
  readonly launching: boolean;
  readonly engagement: Engagement | null;
  /** Where the engagement was opened from or saved to; null until it has a file. */
  readonly engagementPath: string | null;
  readonly project: AuditProject | null;
  /** Only ever a preview of the project's current revision. */
  readonly preview: HeldPreview | null;
  /** What the page shows of the engagement's stored ledger; its accounts feed the sections. */
  readonly ledgerView: LedgerView | null;
  readonly ledgerReading: LedgerReading;
  /** The printable method disclosure while it is shown in place of the view. */
  readonly disclosure: MethodDisclosure | null;
  /** Screens' drafts that outlive their screen, by a key of the screen's own. */
  readonly drafts: ReadonlyMap<string, unknown>;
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
  readonly ledgerView?: LedgerView | null;
}

export type SessionDocuments = Pick<
  SessionState,
  'engagement' | 'engagementPath' | 'project' | 'preview' | 'ledgerView'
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
    | 'stages'
    | 'heldMethods'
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
  getDraft<T>(key: string): T | undefined;
  setDraft<T>(key: string, value: T): void;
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
   * Changes the open section's stage memory. A change to what a paired preview is built from
   * (judgements, ticked codes, method entries) drops the preview held.
   */
  changeStages(change: Partial<StageMemory> | ((held: StageMemory) => Partial<StageMemory>)): void;
  /**
   * One user action, the screens' way to call commands (`api` inside it): the busy flag (and the
   * overlay when `label` is given, painted before the first command), the error list and notice
   * cleared, and any failure on the error panel. One runs at a time: a second is refused unrun,
   * not queued, since it was built from documents the first may be replacing. Resolves true when
   * the action ran to its end; false when it failed or another ran.
   */
  runAction(label: string | null, action: () => Promise<void>): Promise<boolean>;
  /** Keeps a changed engagement and saves it in the background. */
  adoptEngagement(engagement: Engagement): void;
  /** The sections whose method entries only this window holds (no finalised run carries them). */
  unsavedSections(): string[];
  /**
   * Asks before unsaved method entries are let go, naming their sections: resolves true at once
   * when there are none, else once the user answers (true to go on, false to stay).
   */
  confirmLeaving(kind: LeavingKind): Promise<boolean>;
  /** The user's answer to the question on screen. */
  answerLeaving(leave: boolean): void;
  /** Resolves once no action runs and every queued save has answered. */
  quiet(): Promise<void>;
  /** True while nothing runs and no save waits. */
  isQuiet(): boolean;
  /** Stores a project in its section of the newest engagement and saves it; failures throw. */
  storeProjectInEngagement(project: AuditProject, accountId: string | null): Promise<void>;
  /**
   * Keeps a project command's result and its issues, and stores the project. The notice is the
   * step's own confirmation followed by the reply's evidence notice.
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
  stages: EMPTY_STAGES,
  heldMethods: new Map(),
  previewSetAside: null,
  leaving: null,
  launching: false,
  engagement: null,
  engagementPath: null,
  project: null,
  preview: null,
  ledgerView: null,
  ledgerReading: NO_LEDGER_READING,
  disclosure: null,
  drafts: new Map(),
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
function followSectionCodes(held: SessionState, next: SessionState): SessionState {
  const section = next.openSection;
  if (section === null || section !== held.openSection || next.engagement === held.engagement) return next;
  const before = codesOf(held.engagement, section);
  const after = codesOf(next.engagement, section);
  if (before === undefined || after === undefined || sameCodes(before, after)) return next;
  if (sameCodes(after, next.stages.tickedCodes)) return next;
  const stages = { ...next.stages, tickedCodes: [...after] };
  if (next.preview === null) return { ...next, stages };
  return { ...next, stages, preview: null, previewSetAside: previewSetAside('the section’s account codes') };
}

/** Waits one frame, so that what was just set paints before a long call starts. */
function nextFrame(): Promise<void> {
  return new Promise((resolve) => {
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => resolve());
    else setTimeout(resolve, 0);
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

function failureOf(thrown: unknown): FailureLines {
  const lines = errorLines(thrown);
  if (thrown instanceof DesktopError) return { lines, code: thrown.code, issues: thrown.issues };
  return { lines, code: undefined, issues: [] };
}

export interface SessionOptions {
  /** The view shown first. */
  readonly initialView?: View;
}

export function createSession(
  api: DesktopApi,
  documents: Partial<SessionDocuments> = {},
  options: SessionOptions = {},
): Session {
  let state: SessionState = { ...EMPTY, view: options.initialView ?? 'welcome', ...documents };
  state = { ...state, preview: previewFor(state.project, state.preview) };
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
        heldMethods: next.heldMethods === state.heldMethods ? new Map() : next.heldMethods,
        stages: next.stages === state.stages ? { ...EMPTY_STAGES, opening: state.stages.opening } : next.stages,
        openSection: next.openSection === state.openSection ? null : next.openSection,
        previewSetAside: null,
      };
    } else {
      next = followSectionCodes(state, next);
    }
    // Unit ids of a build stand only for the ledger they were built from.
    if (
      next.engagement?.ledger?.ledgerFingerprint !== state.engagement?.ledger?.ledgerFingerprint &&
      next.stages.builtUnitIds.length > 0
    ) {
      next = { ...next, stages: { ...next.stages, builtUnitIds: [] } };
    }
    state = next;
    for (const listener of [...listeners]) listener();
  };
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
    saved(reply) {
      if (reply !== null) set({ ...state, engagementPath: reply.path });
      else if (state.engagementPath === null) set({ ...state, notice: SAVE_CANCELLED });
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

  const unsavedSections = () =>
    unsavedMethodSections({
      engagement: state.engagement,
      openSection: state.openSection,
      openMethod: state.stages.method,
      heldMethods: state.heldMethods,
    });
  let answerLeaving: ((leave: boolean) => void) | null = null;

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

  const adoptEngagement = (engagement: Engagement) => {
    set({ ...state, engagement });
    saves.save(engagement).catch((thrown: unknown) => addFailure([ENGAGEMENT_NOT_SAVED, ...errorLines(thrown)]));
  };

  const storeProjectInEngagement = async (project: AuditProject, accountId: string | null) => {
    // Read at this moment: the action that stores may have awaited several replies since it began.
    const engagement = state.engagement;
    if (engagement === null || accountId === null) return;
    const stored = await api.setAccountProject(engagement, accountId, project);
    set({ ...state, engagement: stored });
    await saves.save(stored);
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
    getDraft: <T,>(key: string) => state.drafts.get(key) as T | undefined,
    setDraft(key, value) {
      if (state.drafts.get(key) === value) return;
      set({ ...state, drafts: new Map(state.drafts).set(key, value) });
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
    changeStages(change) {
      const held = state.stages;
      const given = typeof change === 'function' ? change(held) : change;
      const stages: StageMemory = { ...held, ...given };
      const changed = BUILT_FROM.find(([key]) => key in given && given[key] !== held[key]);
      if (changed === undefined || state.preview === null) {
        set({ ...state, stages });
        return;
      }
      // The preview goes with a word: a finalisation sends exactly what was previewed.
      const why = previewSetAside(changed[1]);
      set({ ...state, stages, preview: null, previewSetAside: why, notice: why });
    },
    async runAction(label, action) {
      const end = beginChange(label ?? '');
      if (end === null) return false;
      set({ ...state, failure: null, notice: null });
      try {
        if (label !== null) await nextFrame();
        await action();
        return true;
      } catch (thrown) {
        showFailure(failureOf(thrown));
        return false;
      } finally {
        end();
      }
    },
    adoptEngagement,
    unsavedSections,
    confirmLeaving(kind) {
      const sections = unsavedSections();
      if (sections.length === 0) return Promise.resolve(true);
      // A question already on screen is answered for both askers.
      answerLeaving?.(false);
      return new Promise<boolean>((resolve) => {
        answerLeaving = (leave) => {
          answerLeaving = null;
          set({ ...state, leaving: null });
          resolve(leave);
        };
        set({ ...state, leaving: { kind, sections } });
      });
    },
    answerLeaving(leave) {
      answerLeaving?.(leave);
    },
    quiet,
    isQuiet,
    storeProjectInEngagement,
    async applyProjectResult(result, stepNotice, accountId) {
      // The step's own confirmation first, then the evidence notice every project reply carries.
      set({
        ...state,
        project: result.project,
        preview: previewFor(result.project, state.preview),
        validationIssues: result.validationIssues,
        notice: joinNotices(stepNotice, result.notice),
      });
      await storeProjectInEngagement(result.project, accountId === undefined ? state.openSection : accountId);
      return result.project;
    },
    async saveEngagement() {
      if (state.engagement === null) return null;
      return saves.save(state.engagement);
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
              view: 'engagement',
              notice: reply.recoveryNotice ?? 'Opened this client from the Zelvik folder.',
            });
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
      const held = new Map(state.heldMethods);
      const engagementId = state.engagement?.engagementId ?? '';
      // The section being left keeps its method entries for when it is opened again.
      if (state.openSection !== null) held.set(methodKey(engagementId, state.openSection), state.stages.method);
      const key = methodKey(engagementId, account.accountId);
      const stages: StageMemory = {
        ...EMPTY_STAGES,
        method: methodFromProject(held.get(key) ?? STARTING_METHOD, project),
        judgements: account.judgements,
        tickedCodes: account.glAccountCodes ?? [],
        detailsForm: detailsFormOf(project),
        finaliseForm: { actor: project.engagement?.details?.preparer ?? '' },
        opening: state.stages.opening + 1,
      };
      held.set(key, stages.method);
      set({
        ...state,
        project,
        preview: null,
        previewSetAside: null,
        stages,
        heldMethods: held,
        openSection: account.accountId,
        view: 'stages',
      });
    },
  };
}
