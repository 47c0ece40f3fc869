// Stage 04: the latest run's evidence, the finalisation of the held paired preview, the reopening
// of a finalised project for a new revision, and every snapshot the project keeps.
import { useRef, type FormEvent } from 'react';
import type { FinalisedSelectionSnapshot } from '../../api/records';
import { FieldLabel } from '../../widgets/FieldLabel';
import { MetricTile } from '../../widgets/MetricTile';
import {
  controlTotalUnresolved,
  fieldText,
  fingerprintHead,
  isFinalised,
  latestSnapshot,
} from './finaliseRules';
import { useFinaliseStage } from './useFinaliseStage';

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
            <th scope="col" className="num">
              Revision
            </th>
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
  const { project, form, busy, available } = stage;
  const snapshots = project?.finalisedSnapshots ?? [];
  const latest = latestSnapshot(project);
  const finalised = project !== null && isFinalised(project);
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
            <label>
              <FieldLabel text="New run ID" tag="required" />
              <input
                name="runId"
                required
                autoComplete="off"
                spellCheck={false}
                value={fieldText(form, 'runId')}
                onChange={(event) => stage.setField('runId', event.target.value)}
              />
            </label>
            <label>
              <FieldLabel text="Finalised by" tag="required" />
              <input
                name="actor"
                required
                value={fieldText(form, 'actor')}
                onChange={(event) => stage.setField('actor', event.target.value)}
              />
            </label>
          </div>
          {snapshots.length > 0 ? (
            <p>This creates a new immutable revision linked to the prior run; it never rewrites that snapshot.</p>
          ) : null}
          {controlTotalUnresolved(project) ? (
            <div className="warning-card">
              <p>Unresolved control-total difference requires a documented firm-policy override.</p>
              <label>
                <FieldLabel text="Override reason" tag="required" />
                <textarea
                  name="overrideReason"
                  required
                  value={fieldText(form, 'overrideReason')}
                  onChange={(event) => stage.setField('overrideReason', event.target.value)}
                />
              </label>
              <label>
                <FieldLabel text="Policy reference" tag="required" />
                <input
                  name="policyReference"
                  required
                  value={fieldText(form, 'policyReference')}
                  onChange={(event) => stage.setField('policyReference', event.target.value)}
                />
              </label>
            </div>
          ) : null}
          <div className="button-cluster">
            <button type="submit" className="button danger" disabled={nativeOff || !stage.previewHeld}>
              Finalise both sides
            </button>
          </div>
        </form>
      ) : null}

      {latest !== null && finalised ? (
        <form className="compact-form" aria-labelledby="reopen-heading" onSubmit={reopen}>
          <h3 id="reopen-heading">Reopen for a new revision</h3>
          <label>
            <FieldLabel text="Actor" tag="required" />
            <input
              name="actor"
              required
              value={fieldText(form, 'actor')}
              onChange={(event) => stage.setField('actor', event.target.value)}
            />
          </label>
          <label>
            <FieldLabel text="Reason" tag="required" />
            <input
              name="reopenReason"
              required
              value={fieldText(form, 'reopenReason')}
              onChange={(event) => stage.setField('reopenReason', event.target.value)}
            />
          </label>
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
