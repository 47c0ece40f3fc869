import { METHOD_ENTRIES } from '../../section/methodEntries';
import { useSession, useSessionState, useSlice } from '../../session/SessionProvider';
import { STAGES, railDescription, stageEntry, stageState } from './stageTable';
import { useReadiness } from './useStages';

/**
 * The workflow rail. Every stage stays a live button, locked or not: choosing a locked one
 * shows why it is locked rather than nothing at all.
 */
export function StageRail() {
  const session = useSession();
  const current = stageEntry(useSessionState((state) => state.stage)).id;
  const readiness = useReadiness();
  const method = useSlice(METHOD_ENTRIES).form.method;
  return (
    <aside className="stage-rail">
      <p className="rail-kicker">Workflow</p>
      <nav aria-label="Quarrow stages">
        <ol>
          {STAGES.map((entry) => {
            const active = entry.id === current;
            const state = stageState(entry.id, readiness);
            return (
              <li key={entry.id}>
                <button
                  type="button"
                  className={active ? 'stage-link stage-link--active' : 'stage-link'}
                  aria-current={active ? 'step' : undefined}
                  onClick={() => session.update({ stage: entry.id })}
                >
                  <span className="stage-number">{entry.number}</span>
                  <span>
                    <span className="stage-label">{entry.label}</span>
                    <span className="stage-description">{railDescription(entry, method, readiness)}</span>
                  </span>
                  <span className={state === 'Ready' ? 'stage-state stage-state--ready' : 'stage-state'}>{state}</span>
                </button>
              </li>
            );
          })}
        </ol>
      </nav>
    </aside>
  );
}
