import { useSessionState } from '../../session/SessionProvider';
import { InkSpot } from '../../widgets/InkSpot';
import type { StageEntry } from './stageTable';

/**
 * What a stage shows until the stage before it has produced its evidence. The finalised run,
 * locked because an edit set the preview aside, says which edit.
 */
export function LockedStage({ entry }: { entry: StageEntry }) {
  const heading = `locked-stage-${entry.id}`;
  const setAside = useSessionState((state) => (entry.id === 'finalise' ? state.previewSetAside : null));
  return (
    <section className="locked-panel" aria-labelledby={heading}>
      <InkSpot kind="padlock" />
      <div>
        <p className="stage-eyebrow">Stage {entry.number}</p>
        <h2 id={heading} tabIndex={-1}>
          {entry.label}
        </h2>
        <p>{entry.description}</p>
        <p>
          <strong>Complete the preceding stage first.</strong>
        </p>
        <p>The Quarrow does not infer or skip missing audit evidence.</p>
        {setAside !== null ? <p className="warning-line">{setAside}</p> : null}
      </div>
    </section>
  );
}
