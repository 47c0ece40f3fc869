// Stage 04: the latest run's evidence, the finalisation of the held paired preview, the reopening
// of a finalised project for a new revision, and every snapshot the project keeps.
import { useRef, type FormEvent } from 'react';
import type { FinalisedSelectionSnapshot } from '../../api/records';
import { isFinalised } from '../../session/projectState';
import { latestSnapshot } from '../../workingPaper/workingPaper';
import { Field } from '../../widgets/Field';
import { MetricTile } from '../../widgets/MetricTile';
import { NumHeading } from '../../widgets/NumHeading';
import {
  controlTotalUnresolved,
  fieldText,
  fingerprintHead,
  NEEDS_PREVIEW,
  type FinaliseField,
} from './finaliseRules';
import { useFinaliseStage, type FinaliseStageModel } from './useFinaliseStage';

/** A required text of the finalise or reopen form, kept in the session's memory as it is typed. */
function RequiredText({
  label,
  name,
  stage,
  multiline = false,
  plain = false,
}: {
  label: string;
  name: FinaliseField;
  stage: FinaliseStageModel;
  multiline?: boolean;
  /** An identifier, typed as it is: no autocompletion, no spelling marks. */
  plain?: boolean;
}) {
  const shared = {
    name,
    required: true,
    value: fieldText(stage.form, name),
    onChange: (event: { target: { value: string } }) => stage.setField(name, event.target.value),
  };
  return (
    <Field label={label} required>
      {multiline ? (
        <textarea {...shared} />
      ) : (
        <input {...shared} {...(plain ? { autoComplete: 'off', spellCheck: false } : {})} />
      )}
    </Field>
  );
}

function LatestRun({ snapshot }: { snapshot: FinalisedSelectionSnapshot }) {
  return (
    <div className="side-panel">
      <div className="metric-grid">
        <MetricTile label="Run ID" value={snapshot.sampleRun.runId} />
        <MetricTile label="Revision" value={snapshot.sampleRun.revision} />
        <MetricTile label="Finalised by" value={snapshot.finalisedBy} />
        <MetricTile label="Record fingerprint" value={fingerprintHead(snapshot.sampleRun.recordFingerprint)} />
      </div>
      <p>This snapshot is immutable. Reopening preserves it and starts mutable revision work.</p>
    </div>
  );
}

function SnapshotTable({ snapshots }: { snapshots: readonly FinalisedSelectionSnapshot[] }) {
  return (
    <div className="table-wrap">
      <table>
        <thead>
          <tr>
            <th scope="col">Snapshot</th>
            <th scope="col">Run</th>
            <NumHeading>Revision</NumHeading>
            <th scope="col">Finalised</th>
            <th scope="col">Population fingerprint</th>
          </tr>
        </thead>
        <tbody>
          {snapshots.map((snapshot, index) => (
            // Snapshot ids are the native side's; the position keeps a repeated one apart.
            <tr key={`${index}:${snapshot.snapshotId}`}>
              <td className="mono">{snapshot.snapshotId}</td>
              <td>{snapshot.sampleRun.runId}</td>
              <td className="num">{snapshot.sampleRun.revision}</td>
              <td>{snapshot.finalisedAt}</td>
              <td className="mono">{fingerprintHead(snapshot.population.populationFingerprint)}</td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

export function FinaliseStage() {
  const stage = useFinaliseStage();
  const heading = useRef<HTMLHeadingElement>(null);
  const { project, busy, available } = stage;
  const snapshots = project?.finalisedSnapshots ?? [];
  const latest = latestSnapshot(project);
  const finalised = isFinalised(project);
  const nativeOff = busy || !available;

  const finalise = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    // The stage stays the same, so the shell moves no focus: the heading takes it from the
    // finalise button, which goes with its form.
    if (await stage.finalise()) heading.current?.focus();
  };

  const reopen = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void stage.reopen();
  };

  return (
    <section className="form-stack" aria-labelledby="finalise-heading">
      <p className="stage-eyebrow">Stage 04 · immutable run evidence</p>
      <h2 id="finalise-heading" ref={heading} tabIndex={-1}>
        Finalise or reopen the paired run
      </h2>

      {latest !== null ? <LatestRun snapshot={latest} /> : null}

      {project !== null && !finalised ? (
        <form className="form-stack" aria-label="Finalise both sides" onSubmit={(event) => void finalise(event)}>
          <div className="form-grid">
            <RequiredText label="New run ID" name="runId" stage={stage} plain />
            <RequiredText label="Finalised by" name="actor" stage={stage} />
          </div>
          {snapshots.length > 0 ? (
            <p>This creates a new immutable revision linked to the prior run; it never rewrites that snapshot.</p>
          ) : null}
          {controlTotalUnresolved(project) ? (
            <div className="warning-card">
              <p>Unresolved control-total difference requires a documented firm-policy override.</p>
              <RequiredText label="Override reason" name="overrideReason" stage={stage} multiline />
              <RequiredText label="Policy reference" name="policyReference" stage={stage} />
            </div>
          ) : null}
          <div className="button-cluster">
            <button
              type="submit"
              className="button danger"
              disabled={nativeOff || !stage.previewHeld}
              aria-describedby={stage.previewHeld ? undefined : 'finalise-needs-preview'}
            >
              Finalise both sides
            </button>
          </div>
          {stage.previewHeld ? null : (
            <p className="warning-line" id="finalise-needs-preview">
              {stage.previewSetAside ?? NEEDS_PREVIEW}
            </p>
          )}
        </form>
      ) : null}

      {latest !== null && finalised ? (
        <form className="compact-form" aria-labelledby="reopen-heading" onSubmit={reopen}>
          <h3 id="reopen-heading">Reopen for a new revision</h3>
          <RequiredText label="Actor" name="actor" stage={stage} />
          <RequiredText label="Reason" name="reopenReason" stage={stage} />
          <div className="button-cluster">
            <button type="submit" className="button" disabled={nativeOff}>
              Reopen project
            </button>
          </div>
        </form>
      ) : null}

      {snapshots.length > 0 ? <SnapshotTable snapshots={snapshots} /> : null}
    </section>
  );
}
