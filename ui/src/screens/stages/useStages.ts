// The stages' readiness and the current stage, read from the session.
import { useSessionState } from '../../session/SessionProvider';
import { stageEntry, stageReady, type Readiness, type StageEntry } from './stageTable';

/** What decides which stages are ready, as the session holds it now. */
export function useReadiness(): Readiness {
  const project = useSessionState((state) => state.project);
  const hasLedger = useSessionState((state) => (state.engagement?.ledger ?? null) !== null);
  const previewHeld = useSessionState((state) => state.preview !== null);
  const previewSetAside = useSessionState((state) => state.previewSetAside !== null);
  return { project, hasLedger, previewHeld, previewSetAside };
}

/** The stage the workspace shows, and whether it is ready (otherwise its locked panel shows). */
export function useCurrentStage(): { entry: StageEntry; ready: boolean } {
  const stage = useSessionState((state) => state.stage);
  const readiness = useReadiness();
  const entry = stageEntry(stage);
  return { entry, ready: stageReady(entry.id, readiness) };
}
