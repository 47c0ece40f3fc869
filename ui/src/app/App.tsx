import { useEffect, useLayoutEffect, useRef } from 'react';
import { EngagementScreen } from '../screens/engagement/EngagementScreen';
import { AdjustReadPanel } from '../screens/ledger/AdjustReadPanel';
import { GeneralLedgerSection } from '../screens/ledger/GeneralLedgerSection';
import { useLedgerViewUpkeep } from '../screens/ledger/useLedgerImport';
import { ExportStage } from '../screens/export/ExportStage';
import { FinaliseStage } from '../screens/finalise/FinaliseStage';
import { MethodStage } from '../screens/method/MethodStage';
import { MethodDisclosureView, PRINTING_DISCLOSURE_CLASS } from '../screens/methodDisclosure/MethodDisclosureView';
import { PopulationsStage } from '../screens/populations/PopulationsStage';
import { ScopeStage } from '../screens/scope/ScopeStage';
import { LockedStage } from '../screens/stages/LockedStage';
import { StageRail } from '../screens/stages/StageRail';
import { useCurrentStage } from '../screens/stages/useStages';
import { WelcomeScreen } from '../screens/welcome/WelcomeScreen';
import { CLOSE_REQUEST_EVENT } from '../api/desktopApi';
import { answerCloseRequest } from '../session/flows';
import { useSession, useSessionState } from '../session/SessionProvider';
import { LAUNCH_LABEL, type FailureLines } from '../session/session';
import { statusLabel } from '../session/texts';
import { BusyOverlay } from '../widgets/BusyOverlay';
import { ErrorPanel } from '../widgets/ErrorPanel';
import { LeavingDialog } from './LeavingDialog';

const BROWSER_BANNER =
  'Desktop app required. Browser mode is read-only and cannot open, calculate, persist, finalise or export client work.';

/** The project's findings from the last command, under the error panel and notice. */
function ValidationPanel() {
  const issues = useSessionState((state) => state.validationIssues);
  if (issues.length === 0) return null;
  return (
    <details className="validation-panel" open>
      <summary>
        {issues.length} current project validation check{issues.length === 1 ? '' : 's'}
      </summary>
      <ul>
        {issues.map((issue, index) => (
          <li key={index}>
            {issue.code}: {issue.message}
          </li>
        ))}
      </ul>
    </details>
  );
}

interface StepMessagesProps {
  readonly failure: FailureLines | null;
  readonly notice: string | null;
  onDismissFailure(): void;
  onDismissNotice(): void;
}

/**
 * A step's confirmation, its evidence notice and its failure, seen where the step was started
 * however far down the page its button sits: while one shows, they stay pinned below the header
 * over the page. The notice's region is always there, so that what comes into it is announced
 * (politely); a failure is an alert.
 */
function StepMessages({ failure, notice, onDismissFailure, onDismissNotice }: StepMessagesProps) {
  // Their own place is at the top of the view. While the page is scrolled past it, a change of
  // their height would move everything under the user's eyes (and at the foot of the page, a
  // shorter page pulls the view up): the page follows the content just below them, read before
  // the change and again once it is laid out, so the user's place stays where it was.
  const below = useRef<HTMLDivElement>(null);
  const shown = useRef({ failure, notice });
  const belowBefore = useRef<number | null>(null);
  if (shown.current.failure !== failure || shown.current.notice !== notice) {
    shown.current = { failure, notice };
    belowBefore.current = below.current?.getBoundingClientRect().top ?? null;
  }
  useLayoutEffect(() => {
    const before = belowBefore.current;
    belowBefore.current = null;
    if (before === null || below.current === null) return;
    const headerBottom = document.querySelector('.app-header')?.getBoundingClientRect().bottom ?? 0;
    if (before >= headerBottom) return;
    const moved = below.current.getBoundingClientRect().top - before;
    if (moved !== 0) window.scrollBy(0, moved);
  }, [failure, notice]);

  const holding = failure !== null || notice !== null;
  return (
    <>
      <div className={holding ? 'step-messages holding' : 'step-messages'}>
        {failure ? (
          <div className="error-list">
            <ErrorPanel lines={failure.lines} issues={failure.issues} onDismiss={onDismissFailure} />
          </div>
        ) : null}
        <div className="notice-line">
          <div className="notice-region" role="status">
            {notice ? <p className="notice">{notice}</p> : null}
          </div>
          {notice ? (
            <button type="button" className="button notice-dismiss" aria-label="Dismiss notice" onClick={onDismissNotice}>
              Dismiss
            </button>
          ) : null}
        </div>
      </div>
      <div ref={below} />
    </>
  );
}

/** The current stage when it is ready, else its locked panel. */
function CurrentStage() {
  const { entry, ready } = useCurrentStage();
  if (!ready) return <LockedStage entry={entry} />;
  if (entry.id === 'project') return <ScopeStage />;
  if (entry.id === 'risk') return <MethodStage />;
  if (entry.id === 'population') return <PopulationsStage />;
  if (entry.id === 'finalise') return <FinaliseStage />;
  return <ExportStage />;
}

/** The page's root: header, the view of the moment, the error panel and notice above it, the footer. */
export function App() {
  const session = useSession();
  const view = useSessionState((state) => state.view);
  const busy = useSessionState((state) => state.busy);
  const launching = useSessionState((state) => state.launching);
  const failure = useSessionState((state) => state.failure);
  const notice = useSessionState((state) => state.notice);
  const project = useSessionState((state) => state.project);
  const disclosure = useSessionState((state) => state.disclosure);
  const available = session.api.available;

  // Runs once for the session, however often the shell mounts (StrictMode mounts it twice).
  useEffect(() => session.launch(), [session]);
  // The shell asks the page before its window closes; work only this window holds is asked about.
  useEffect(() => {
    const answer = (event: Event) => answerCloseRequest(session, event);
    window.addEventListener(CLOSE_REQUEST_EVENT, answer);
    return () => window.removeEventListener(CLOSE_REQUEST_EVENT, answer);
  }, [session]);
  // Here rather than on the engagement screen: the sections read the ledger's accounts in every view.
  useLedgerViewUpkeep();

  // A change of view puts the focus on the new view's heading.
  const shownView = useRef(view);
  useEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    document.querySelector<HTMLElement>('#main-panel h2')?.focus();
  }, [view]);

  // So does a change of stage: the new stage's heading takes the focus.
  const stage = useSessionState((state) => state.stage);
  const shownStage = useRef(stage);
  useEffect(() => {
    if (shownStage.current === stage) return;
    shownStage.current = stage;
    document.querySelector<HTMLElement>('#main-panel .stage-panel h2')?.focus();
  }, [stage]);

  const messages = (
    <StepMessages
      failure={failure}
      notice={notice}
      onDismissFailure={session.clearFailure}
      onDismissNotice={() => session.update({ notice: null })}
    />
  );

  // The stage rail sticks just below the header, and whatever is scrolled into sight stops below
  // it; its height changes with the window's width.
  const header = useRef<HTMLElement>(null);
  useEffect(() => {
    const measured = header.current;
    if (measured === null || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() =>
      document.documentElement.style.setProperty('--header-height', `${measured.offsetHeight}px`),
    );
    observer.observe(measured);
    return () => observer.disconnect();
  }, []);

  const overlay = launching ? LAUNCH_LABEL : busy !== null && busy !== '' ? busy : null;
  const toggle =
    view === 'stages' ? 'Engagement' : view === 'engagement' && project !== null ? 'Back to account' : null;

  return (
    <div className={disclosure !== null ? `app-shell ${PRINTING_DISCLOSURE_CLASS}` : 'app-shell'}>
      <a className="skip-link" href="#main-panel">
        Skip to current stage
      </a>
      <header className="app-header" ref={header}>
        <div className="brand-lockup">
          <span className="brand-rule" aria-hidden="true" />
          <div>
            <span className="brand-suite">Zelvik Tools</span>
            <span className="brand-product">Quarrow</span>
          </div>
        </div>
        <div className="header-state">
          {toggle !== null ? (
            <button
              type="button"
              className="button"
              onClick={() => session.update({ view: view === 'stages' ? 'engagement' : 'stages' })}
            >
              {toggle}
            </button>
          ) : null}
          <span className="project-status">
            {project ? `${statusLabel(project.status)} · revision ${project.revision}` : 'No project'}
          </span>
        </div>
      </header>
      {!available ? (
        <div className="native-banner" role="alert">
          {BROWSER_BANNER}
        </div>
      ) : null}
      <main id="main-panel" className="app-main" tabIndex={-1} aria-busy={busy !== null || launching}>
        {view === 'stages' ? (
          <div className="workspace">
            <StageRail />
            <div className="stage-panel">
              {messages}
              <ValidationPanel />
              <CurrentStage />
            </div>
          </div>
        ) : (
          <>
            {messages}
            {view === 'welcome' ? (
              <WelcomeScreen />
            ) : (
              <>
                <AdjustReadPanel />
                <EngagementScreen ledger={<GeneralLedgerSection />} />
              </>
            )}
          </>
        )}
      </main>
      <footer className="app-footer">
        <span>Selection evidence only · no audit conclusion</span>
        <span>Local files · deterministic rules · immutable runs</span>
      </footer>
      {disclosure !== null ? (
        <MethodDisclosureView disclosure={disclosure} onClose={() => session.update({ disclosure: null })} />
      ) : null}
      {overlay !== null ? <BusyOverlay label={overlay} /> : null}
      <LeavingDialog />
    </div>
  );
}
