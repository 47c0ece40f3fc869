// The amount-band strata (stratified method only) and the manual additions: each a small form
// of its own and the list of what was added, every entry removable.
import { useRef, type FormEvent } from 'react';
import { Field, reportedByForm } from '../../widgets/Field';
import { fieldChange, focusField, FormRefusal } from './fields';
import type { MethodStageModel } from './useMethodStage';

export function StratumSection({ stage }: { stage: MethodStageModel }) {
  const formRef = useRef<HTMLFormElement>(null);
  const form = stage.stratumForm;
  const strata = stage.method.strata;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    focusField(formRef.current, stage.addStratum());
  };

  return (
    <section className="form-stack" aria-labelledby="stratum-heading">
      <h3 id="stratum-heading">Add amount-band stratum</h3>
      <p>Only the stratified method uses these: each band draws its own requested count from rows whose amounts fall inside it.</p>
      <FormRefusal text={stage.refusalIn('stratum')} />
      <form
        ref={formRef}
        className="compact-form"
        aria-label="Add amount-band stratum"
        onChange={fieldChange(stage.setStratumField)}
        onSubmit={submit}
      >
        <Field label="Stratum ID">
          <input name="stratumId" value={form.stratumId} autoComplete="off" onChange={reportedByForm} />
        </Field>
        <Field label="Name">
          <input name="name" value={form.name} autoComplete="off" onChange={reportedByForm} />
        </Field>
        <Field label="Minimum inclusive">
          <input
            name="minimumInclusive"
            value={form.minimumInclusive}
            inputMode="decimal"
            autoComplete="off"
            onChange={reportedByForm}
          />
        </Field>
        <Field label="Maximum exclusive">
          <input
            name="maximumExclusive"
            value={form.maximumExclusive}
            inputMode="decimal"
            autoComplete="off"
            onChange={reportedByForm}
          />
        </Field>
        <Field label="Requested representative residual count">
          <input
            name="requestedSize"
            value={form.requestedSize}
            inputMode="numeric"
            autoComplete="off"
            onChange={reportedByForm}
          />
        </Field>
        <div className="button-cluster">
          <button type="submit" className="button">
            Add stratum
          </button>
        </div>
      </form>
      {strata.length > 0 ? (
        <ul>
          {strata.map((stratum, at) => (
            <li key={at}>
              {stratum.name}: request {stratum.requestedSize}{' '}
              <button
                type="button"
                className="button"
                aria-label={`Remove stratum ${stratum.stratumId}`}
                onClick={() => stage.removeStratum(at)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}

export function ManualSection({ stage }: { stage: MethodStageModel }) {
  const formRef = useRef<HTMLFormElement>(null);
  const form = stage.manualForm;
  const additions = stage.method.manualAdditions;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    focusField(formRef.current, stage.addManualItem());
  };

  return (
    <section className="form-stack" aria-labelledby="manual-heading">
      <h3 id="manual-heading">Manual addition</h3>
      <p>Optional — force one specific item into the sample. The reason is disclosed on the paper next to the item.</p>
      <FormRefusal text={stage.refusalIn('manual')} />
      <form
        ref={formRef}
        className="compact-form"
        aria-label="Manual addition"
        onChange={fieldChange(stage.setManualField)}
        onSubmit={submit}
      >
        <Field label="Stable unit ID">
          <input name="unitId" value={form.unitId} autoComplete="off" spellCheck={false} onChange={reportedByForm} />
        </Field>
        <Field label="Required reason">
          <input name="reason" value={form.reason} autoComplete="off" onChange={reportedByForm} />
        </Field>
        <div className="button-cluster">
          <button type="submit" className="button">
            Add manual item
          </button>
        </div>
      </form>
      {additions.length > 0 ? (
        <ul>
          {additions.map((addition, at) => (
            <li key={at}>
              {addition.unitId}: {addition.reason}{' '}
              <button
                type="button"
                className="button"
                aria-label={`Remove manual item ${addition.unitId}`}
                onClick={() => stage.removeManualItem(at)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </section>
  );
}
