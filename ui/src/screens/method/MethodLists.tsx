// The amount-band strata (stratified method only) and the manual additions: each a small form
// of its own and the list of what was added, every entry removable.
import { useRef, type FormEvent } from 'react';
import { Field, reportedByForm } from '../../widgets/Field';
import { fieldChange, focusField, FormRefusal } from './fields';
import { builtUnitOf, findBuiltUnits, unitLabel } from './unitFinder';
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

/** Finds a unit of the last build by what the user knows of its line, and fills its id in the form. */
function UnitFinder({ stage }: { stage: MethodStageModel }) {
  const search = stage.manualForm.unitSearch;
  const found = findBuiltUnits(stage.builtUnits, search);
  if (stage.builtUnits.length === 0) {
    return <p>Build both sides on Populations &amp; preview first; their units can then be found here.</p>;
  }
  return (
    <div className="sample-search" role="group" aria-label="Find a unit">
      <Field label="Find a unit by GL row, reference or amount">
        <input
          type="search"
          name="unitSearch"
          value={search}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => stage.setManualField('unitSearch', event.target.value)}
        />
      </Field>
      {search.trim() === '' ? null : (
        <>
          <p role="status">
            {found.total === 0
              ? 'No unit of the last build matches.'
              : found.total > found.matches.length
                ? `${found.total} units match; the first ${found.matches.length} are listed.`
                : `${found.total} ${found.total === 1 ? 'unit matches' : 'units match'}.`}
          </p>
          <ul>
            {found.matches.map((unit) => (
              <li key={unit.unitId}>
                <button
                  type="button"
                  className="button"
                  aria-pressed={stage.manualForm.unitId === unit.unitId}
                  title={unit.unitId}
                  onClick={() => stage.setManualField('unitId', unit.unitId)}
                >
                  {unitLabel(unit)}
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

/**
 * Which ledger line a unit id stands for, as the finder lists it: the id alone says nothing to the
 * user, though it stays the key the evidence keeps.
 */
function lineOf(stage: MethodStageModel, unitId: string): string {
  const unit = builtUnitOf(stage.builtUnits, unitId);
  if (unit !== undefined) return unitLabel(unit);
  return stage.builtUnits.length === 0
    ? 'Its GL row shows once both sides are built.'
    : 'Not a unit of the last build.';
}

export function ManualSection({ stage }: { stage: MethodStageModel }) {
  const formRef = useRef<HTMLFormElement>(null);
  const form = stage.manualForm;
  const additions = stage.method.manualAdditions;
  const chosen = builtUnitOf(stage.builtUnits, form.unitId);

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    focusField(formRef.current, stage.addManualItem());
  };

  return (
    <section className="form-stack" aria-labelledby="manual-heading">
      <h3 id="manual-heading">Manual addition</h3>
      <p>Optional — force one specific item into the sample. The reason is disclosed on the paper next to the item.</p>
      <FormRefusal text={stage.refusalIn('manual')} />
      <UnitFinder stage={stage} />
      {chosen === undefined ? null : <p className="chosen-unit">Chosen: {unitLabel(chosen)}</p>}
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
        <ul className="manual-additions">
          {additions.map((addition, at) => (
            <li key={at}>
              <span className="manual-line">{lineOf(stage, addition.unitId)}</span>
              <span className="manual-key">
                {addition.unitId}: {addition.reason}
              </span>{' '}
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
