// The rule form and the rules added under it. The form is its own <form>, apart from the
// method form, and leaves its required texts to the page's own check so its messages show.
import { useRef, type FormEvent } from 'react';
import type { RuleKind, RuleForm } from './methodMemory';
import { statusLabel } from '../../session/texts';
import { EXACT_SET_FIELDS } from '../../session/fieldLabels';
import { DateInput } from '../../widgets/DateInput';
import { Field, reportedByForm } from '../../widgets/Field';
import { NumHeading } from '../../widgets/NumHeading';
import { Check, Choice, fieldChange, focusField, FormRefusal } from './fields';
import { RULE_KINDS } from './methodRecords';
import { missingFieldNote } from './ruleFields';
import type { MethodStageModel } from './useMethodStage';

const BEHAVIORS = [
  ['risk_targeted', 'Risk-targeted selection'],
  ['flag_only', 'Flag only'],
] as const;

const DATE_FIELDS = [
  ['transaction', 'Transaction'],
  ['posting', 'Posting'],
  ['document', 'Document'],
] as const;

const SIGNS = [
  ['debit', 'Debit'],
  ['credit', 'Credit'],
] as const;

const PREDICATES = [
  ['equals', 'Equals'],
  ['contains', 'Contains'],
  ['in_set', 'In set'],
  ['is_blank', 'Is blank'],
  ['is_not_blank', 'Is not blank'],
] as const;

const COMPARISONS = [
  ['before', 'Before'],
  ['after', 'After'],
] as const;

const COUNTERPARTY_FIELDS = [
  ['name', 'Name'],
  ['code', 'Code'],
] as const;

const KIND_OPTIONS = RULE_KINDS.map(({ kind, label }) => [kind, label] as const);

const WITH_DATE_FIELD: readonly RuleKind[] = ['period_end_window', 'weekend', 'date_comparison', 'reversal_pair'];
const CASE_SENSITIVE: readonly RuleKind[] = ['exact_set', 'keywords', 'custom_column', 'rare_counterparty'];

const text = (name: keyof RuleForm, value: string, placeholder?: string, inputMode?: 'decimal' | 'numeric') => (
  <input
    name={name}
    value={value}
    placeholder={placeholder}
    inputMode={inputMode}
    autoComplete="off"
    onChange={reportedByForm}
  />
);

/** The boxes the chosen kind needs, between the shared ones and "Changed by". */
function KindFields({ form, specificMateriality }: { form: RuleForm; specificMateriality: string | undefined }) {
  switch (form.kind) {
    case 'individually_significant':
      return (
        <Field label="Absolute threshold">{text('parameter', form.parameter, specificMateriality, 'decimal')}</Field>
      );
    case 'period_end_window':
      return (
        <>
          <Field label="Window start">
            <DateInput name="fromDate" value={form.fromDate} />
          </Field>
          <Field label="Window end">
            <DateInput name="toDate" value={form.toDate} />
          </Field>
        </>
      );
    case 'exact_set':
      return (
        <>
          <Field label="Match field">
            <Choice name="exactField" value={form.exactField} options={EXACT_SET_FIELDS} />
          </Field>
          <Field label="Exact values">{text('keywords', form.keywords, 'comma-separated')}</Field>
        </>
      );
    case 'keywords':
      return (
        <>
          <Field label="Keyword fields">{text('keywordFields', form.keywordFields)}</Field>
          <Field label="Keywords">{text('keywords', form.keywords, 'comma-separated')}</Field>
        </>
      );
    case 'unusual_sign':
      return (
        <>
          <Field label="Expected sign">
            <Choice name="expectedSign" value={form.expectedSign} options={SIGNS} />
          </Field>
          <Check name="includeZero" checked={form.includeZero}>
            Include zero amounts
          </Check>
        </>
      );
    case 'blank_description':
      return <Field label="Minimum description length">{text('parameter', form.parameter, undefined, 'numeric')}</Field>;
    case 'round_amount':
      return (
        <>
          <Field label="Round-amount multiple">{text('parameter', form.parameter, undefined, 'decimal')}</Field>
          <Field label="Minimum absolute amount">
            {text('secondaryParameter', form.secondaryParameter, undefined, 'decimal')}
          </Field>
        </>
      );
    case 'custom_column':
      return (
        <>
          <Field label="Custom risk column name">{text('customColumn', form.customColumn)}</Field>
          <Field label="Predicate">
            <Choice name="customPredicate" value={form.customPredicate} options={PREDICATES} />
          </Field>
          {form.customPredicate === 'in_set' ? (
            <Field label="Predicate values">{text('keywords', form.keywords, 'comma-separated')}</Field>
          ) : form.customPredicate === 'equals' || form.customPredicate === 'contains' ? (
            <Field label="Predicate value">{text('parameter', form.parameter)}</Field>
          ) : null}
        </>
      );
    case 'date_comparison':
      return (
        <>
          <Field label="Comparison">
            <Choice name="dateComparison" value={form.dateComparison} options={COMPARISONS} />
          </Field>
          <Field label="Boundary date">
            <DateInput name="boundary" value={form.boundary} />
          </Field>
        </>
      );
    case 'reversal_pair':
      return (
        <>
          <Field label="Reversal window start">
            <DateInput name="fromDate" value={form.fromDate} />
          </Field>
          <Field label="Reversal window end">
            <DateInput name="toDate" value={form.toDate} />
          </Field>
          <Check name="requireSameAccount" checked={form.requireSameAccount}>
            Require same account
          </Check>
          <Check name="requireSameDocumentReference" checked={form.requireSameDocumentReference}>
            Require same document reference
          </Check>
        </>
      );
    case 'rare_counterparty':
      return (
        <>
          <Field label="Counterparty field">
            <Choice name="counterpartyField" value={form.counterpartyField} options={COUNTERPARTY_FIELDS} />
          </Field>
          <Field label="Maximum population occurrences">
            <input
              type="number"
              name="maximumPopulationOccurrences"
              min={1}
              value={form.maximumPopulationOccurrences}
              onChange={reportedByForm}
            />
          </Field>
        </>
      );
    default:
      return null;
  }
}

/** Said beside a rule as soon as it is added, so that the build does not find it first. */
function MissingFieldNote({ note }: { note: string | null }) {
  return note === null ? null : <p className="warning-line">{note}</p>;
}

export function RuleSection({ stage }: { stage: MethodStageModel }) {
  const formRef = useRef<HTMLFormElement>(null);
  const form = stage.ruleForm;
  const rules = stage.method.rules;

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    focusField(formRef.current, stage.addRule());
  };

  return (
    <section className="form-stack" aria-labelledby="rule-heading">
      <h3 id="rule-heading">Add transparent rule</h3>
      <p>
        Optional — the ordinary sample needs none. A rule carves risky rows into the sample ahead of the random draw
        (period-end postings, round amounts, duplicates…), and every rule is disclosed on the working paper.
      </p>
      <FormRefusal text={stage.refusalIn('rule')} />
      <form
        ref={formRef}
        className="compact-form rule-form"
        aria-label="Add transparent rule"
        onChange={fieldChange(stage.setRuleField)}
        onSubmit={submit}
      >
        <Field
          label="Rule type"
          help="What the rule looks for. Picking one shows the boxes that rule needs; the ones below are shared by every rule."
        >
          <Choice name="kind" value={form.kind} options={KIND_OPTIONS} />
        </Field>
        <Field
          label="Rule ID"
          help="Needed to add a rule: a short stable identifier for the paper and the export — e.g. 'period-end-14d'."
        >
          {text('ruleId', form.ruleId)}
        </Field>
        <Field label="Name" help="Needed to add a rule: its plain name as the working paper should print it.">
          {text('name', form.name)}
        </Field>
        <Field label="Purpose" help="Needed to add a rule: one sentence for the reviewer on what risk it targets.">
          {text('purpose', form.purpose)}
        </Field>
        <Field
          label="Points"
          help="How many risk points a matching row earns. Rows at or above the risk-score target threshold are selected as risk-targeted."
        >
          {text('points', form.points, undefined, 'numeric')}
        </Field>
        <Field
          label="Priority"
          help="Order of the rule on the paper and in tie-breaks; lower runs first. Cosmetic for most sections."
        >
          {text('priority', form.priority, undefined, 'numeric')}
        </Field>
        <Field
          label="Behavior"
          help="Risk-targeted: matching rows can be pulled into the sample. Flag only: matches are noted on the paper but the draw is left alone."
        >
          <Choice name="selectionBehavior" value={form.selectionBehavior} options={BEHAVIORS} />
        </Field>
        {WITH_DATE_FIELD.includes(form.kind) ? (
          <Field label="Date field">
            <Choice name="dateField" value={form.dateField} options={DATE_FIELDS} />
          </Field>
        ) : null}
        <KindFields form={form} specificMateriality={stage.project?.engagement.specificMateriality} />
        {CASE_SENSITIVE.includes(form.kind) ? (
          <Check name="caseSensitive" checked={form.caseSensitive}>
            Case-sensitive comparison
          </Check>
        ) : null}
        <Field
          label="Changed by"
          help="Who set this rule up, for the audit trail. Left blank, the engagement's preparer is recorded."
        >
          {text('changedBy', form.changedBy)}
        </Field>
        <Check name="active" checked={form.active}>
          Active
        </Check>
        <div className="button-cluster">
          <button type="submit" className="button">
            Add rule
          </button>
        </div>
      </form>
      {rules.length > 0 ? (
        <div className="table-wrap">
          <table>
            <thead>
              <tr>
                <th scope="col">Rule</th>
                <th scope="col">Purpose</th>
                <th scope="col">Behavior</th>
                <NumHeading>Points</NumHeading>
                <th scope="col">Status</th>
                <th scope="col">
                  <span className="visually-hidden">Remove</span>
                </th>
              </tr>
            </thead>
            <tbody>
              {rules.map((rule, at) => (
                <tr key={at}>
                  <td>
                    {rule.control.name}
                    <br />
                    <small className="mono">{rule.control.ruleId}</small>
                    <MissingFieldNote note={missingFieldNote(stage.fieldsLackedBy(at))} />
                  </td>
                  <td>{rule.control.purpose}</td>
                  <td>{statusLabel(rule.control.selectionBehavior)}</td>
                  <td className="num">{rule.control.points}</td>
                  <td>{rule.control.active ? 'Active' : 'Inactive'}</td>
                  <td>
                    <button
                      type="button"
                      className="button"
                      aria-label={`Remove rule ${rule.control.ruleId}`}
                      onClick={() => stage.removeRule(at)}
                    >
                      Remove
                    </button>
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : null}
    </section>
  );
}
