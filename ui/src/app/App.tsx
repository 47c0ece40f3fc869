import { useEffect, useRef } from 'react';
import { EngagementScreen } from '../screens/engagement/EngagementScreen';
import { AdjustReadPanel } from '../screens/ledger/AdjustReadPanel';
import { GeneralLedgerSection } from '../screens/ledger/GeneralLedgerSection';
import { useLedgerViewUpkeep } from '../screens/ledger/useLedgerImport';
import { WelcomeScreen } from '../screens/welcome/WelcomeScreen';
import { useSession, useSessionState } from '../session/SessionProvider';
import { LAUNCH_LABEL } from '../session/session';
import { statusLabel } from '../session/texts';
import { BusyOverlay } from '../widgets/BusyOverlay';
import { ErrorPanel } from '../widgets/ErrorPanel';

const BROWSER_BANNER =
  'Desktop app required. Browser mode is read-only and cannot open, calculate, persist, finalise or export client work.';

/** The section workspace's frame; its stages come with the workspace screens. */
function StagesView() {
  const openSection = useSessionState((state) => state.openSection);
  const engagement = useSessionState((state) => state.engagement);
  const issues = useSessionState((state) => state.validationIssues);
  const account = engagement?.accounts.find((held) => held.accountId === openSection);
  return (
    <section className="stage-panel" aria-labelledby="stage-heading">
      <h2 id="stage-heading" tabIndex={-1}>
        {account?.accountName ?? openSection}
      </h2>
      {issues.length > 0 ? (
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
      ) : null}
    </section>
  );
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
  const available = session.api.available;

  // Runs once for the session, however often the shell mounts (StrictMode mounts it twice).
  useEffect(() => session.launch(), [session]);
  // Here rather than on the engagement screen: the sections read the ledger's accounts in every view.
  useLedgerViewUpkeep();

  // A change of view puts the focus on the new view's heading.
  const shownView = useRef(view);
  useEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    document.querySelector<HTMLElement>('#main-panel h2')?.focus();
  }, [view]);

  // A failure can come from a form far below the panel: it is scrolled into sight, the focus left
  // where the user was typing.
  const errorList = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (failure !== null) errorList.current?.scrollIntoView?.({ block: 'nearest' });
  }, [failure]);

  const overlay = launching ? LAUNCH_LABEL : busy !== null && busy !== '' ? busy : null;
  const toggle =
    view === 'stages' ? 'Engagement' : view === 'engagement' && project !== null ? 'Back to account' : null;

  return (
    <div className="app-shell">
      <a className="skip-link" href="#main-panel">
        Skip to current stage
      </a>
      <header className="app-header">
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
        {failure ? (
          <div className="error-list" ref={errorList}>
            <ErrorPanel lines={failure.lines} issues={failure.issues} onDismiss={session.clearFailure} />
          </div>
        ) : null}
        {notice ? (
          <p className="notice" role="status">
            {notice}
          </p>
        ) : null}
        {view === 'welcome' ? (
          <WelcomeScreen />
        ) : view === 'engagement' ? (
          <>
            <AdjustReadPanel />
            <EngagementScreen ledger={<GeneralLedgerSection />} />
          </>
        ) : (
          <StagesView />
        )}
      </main>
      <footer className="app-footer">
        <span>Selection evidence only · no audit conclusion</span>
        <span>Local files · deterministic rules · immutable runs</span>
      </footer>
      {overlay !== null ? <BusyOverlay label={overlay} /> : null}
    </div>
  );
}
