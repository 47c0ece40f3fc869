import { useEffect, useRef, type ChangeEvent, type FormEvent } from 'react';
import type { RowDecision } from '../../api/records';
import type { HandLayout } from '../../session/session';
import { statusLabel } from '../../session/texts';
import { DateInput } from '../../widgets/DateInput';
import { Field, reportedByForm } from '../../widgets/Field';
import {
  ADJUST_INTRO,
  ADJUST_READING,
  BACK_TO_THE_LAYOUT,
  DESCRIBE_BY_HAND,
  DESCRIBE_INTRO,
  mappingSummary,
  proposalLine,
} from './ledgerTexts';
import { LedgerQuestion } from './LedgerQuestion';
import { decisionLine, type DecisionForm } from './rowDecisions';
import { useLedgerImport, type LedgerImport } from './useLedgerImport';

const PREVIEW_COLUMNS = 8;

type Options = readonly (readonly [value: string, label: string])[];

const ACCOUNT_LAYOUTS: Options = [
  ['columns', 'Account in a column on every row'],
  ['section_headers', 'Account from section headings'],
];
const SAMPLING_UNITS: Options = [
  ['line', 'Individual GL line'],
  ['journal', 'Whole journal'],
  ['document', 'Whole document'],
  ['custom', 'Custom group key'],
];
const AMOUNT_LAYOUTS: Options = [
  ['debit_credit', 'Separate debit and credit'],
  ['signed', 'One signed amount'],
  ['amount_and_indicator', 'Amount plus D/C indicator'],
];
const SIGNS: Options = [
  ['debit_positive', 'Debit positive'],
  ['credit_positive', 'Credit positive'],
];
const DATE_CONVENTIONS: Options = [
  ['auto_safe', 'Auto-safe; block ambiguity'],
  ['day_month_year', 'Day-month-year'],
  ['month_day_year', 'Month-day-year'],
  ['iso_only', 'ISO only'],
];
const REQUIRED_DATES: Options = [
  ['', 'None'],
  ['transaction', 'Transaction date'],
  ['posting', 'Posting date'],
  ['document', 'Document date'],
];
const OUTSIDE_RANGE: Options = [
  ['review', 'Review required'],
  ['structural_exclude', 'Set the row aside'],
];
const DECIMAL_SEPARATORS: Options = [
  ['.', 'Point (.)'],
  [',', 'Comma (,)'],
];
const DECISION_KINDS: Options = [
  ['exclude', 'Exclude by user decision'],
  ['restore', 'Restore a set-aside row for review'],
];

/** The optional column fields after the amount, in the panel's order. */
const COLUMN_FIELDS = [
  ['transactionDateColumn', 'Transaction date column'],
  ['postingDateColumn', 'Posting date column'],
  ['documentDateColumn', 'Document date column'],
  ['journalColumn', 'Journal number column'],
  ['documentColumn', 'Document number column'],
  ['descriptionColumn', 'Description column'],
  ['accountColumn', 'Account code column'],
  ['accountNameColumn', 'Account name column'],
  ['counterpartyColumn', 'Counterparty name column'],
  ['counterpartyCodeColumn', 'Counterparty code column'],
  ['preparerColumn', 'Preparer/user column'],
  ['sourceTypeColumn', 'Source/type column'],
] as const;

function Choices({ name, value, options }: { name: string; value: string; options: Options }) {
  return (
    <select name={name} value={value} onChange={reportedByForm}>
      {options.map(([option, label]) => (
        <option key={option} value={option}>
          {label}
        </option>
      ))}
    </select>
  );
}

/** A column position typed as the spreadsheet shows it: A = 1. */
function ColumnInput({ name, value, required }: { name: string; value: string; required?: boolean }) {
  return <input name={name} value={value} inputMode="numeric" required={required} onChange={reportedByForm} />;
}

function MappingFields({ ledger, panel }: { ledger: LedgerImport; panel: HandLayout }) {
  const { form } = ledger;
  return (
    <div className="form-grid three">
      <Field label="Sheet">
        <select name="sheetName" value={form.sheetName} onChange={reportedByForm}>
          {panel.scan.scan.sheets.map((sheet) => (
            <option key={sheet.name} value={sheet.name}>
              {sheet.name} · {statusLabel(sheet.visibility)}
            </option>
          ))}
        </select>
      </Field>
      <Field label="Heading row" required>
        <input name="headerRow" type="number" min={1} value={form.headerRow} required onChange={reportedByForm} />
      </Field>
      <Field label="Account layout">
        <Choices name="accountAssignment" value={form.accountAssignment} options={ACCOUNT_LAYOUTS} />
      </Field>
      <Field label="Running balance column">
        <ColumnInput name="runningBalanceColumn" value={form.runningBalanceColumn} />
      </Field>
      <Field label="Sampling unit">
        <Choices name="samplingUnit" value={form.samplingUnit} options={SAMPLING_UNITS} />
      </Field>
      <Field label="Amount layout">
        <Choices name="amountMode" value={form.amountMode} options={AMOUNT_LAYOUTS} />
      </Field>
      <Field label="Positive sign means">
        <Choices name="sign" value={form.sign} options={SIGNS} />
      </Field>
      {form.amountMode === 'debit_credit' ? (
        <>
          <Field label="Debit column">
            <ColumnInput name="debitColumn" value={form.debitColumn} />
          </Field>
          <Field label="Credit column">
            <ColumnInput name="creditColumn" value={form.creditColumn} />
          </Field>
        </>
      ) : (
        <Field label="Amount column" required>
          <ColumnInput name="amountColumn" value={form.amountColumn} required />
        </Field>
      )}
      {form.amountMode === 'signed' ? (
        <Field label="Accounts signed the other way">
          <input
            name="oppositeSignAccounts"
            value={form.oppositeSignAccounts}
            placeholder="4000, 2100"
            onChange={reportedByForm}
          />
        </Field>
      ) : null}
      {form.amountMode === 'amount_and_indicator' ? (
        <>
          <Field label="Indicator column" required>
            <ColumnInput name="indicatorColumn" value={form.indicatorColumn} required />
          </Field>
          <Field label="Debit indicators" required>
            <input name="debitIndicators" value={form.debitIndicators} required onChange={reportedByForm} />
          </Field>
          <Field label="Credit indicators" required>
            <input name="creditIndicators" value={form.creditIndicators} required onChange={reportedByForm} />
          </Field>
        </>
      ) : null}
      {COLUMN_FIELDS.map(([name, label]) => (
        <Field key={name} label={label}>
          <ColumnInput name={name} value={form[name]} />
        </Field>
      ))}
      <label className="inline-check">
        <input type="checkbox" name="contraPostings" checked={form.contraPostings} onChange={reportedByForm} />
        Each row is two postings: the counterparty code column&apos;s account takes the other side
      </label>
      {form.samplingUnit === 'custom' ? (
        <Field label="Custom group-key column" required>
          <ColumnInput name="customGroupColumn" value={form.customGroupColumn} required />
        </Field>
      ) : null}
      <Field label="Custom risk columns">
        <input
          name="customRiskColumns"
          value={form.customRiskColumns}
          placeholder="approval:11, channel:12"
          onChange={reportedByForm}
        />
      </Field>
      <Field label="Date interpretation">
        <Choices name="dateConvention" value={form.dateConvention} options={DATE_CONVENTIONS} />
      </Field>
      <Field label="Required date field">
        <Choices name="requiredDateField" value={form.requiredDateField} options={REQUIRED_DATES} />
      </Field>
      <Field label="Expected from">
        <DateInput name="dateFrom" value={form.dateFrom} />
      </Field>
      <Field label="Expected to">
        <DateInput name="dateTo" value={form.dateTo} />
      </Field>
      <Field label="Outside range">
        <Choices name="outsideDateRangeAction" value={form.outsideDateRangeAction} options={OUTSIDE_RANGE} />
      </Field>
      <Field label="Decimal separator">
        <Choices name="decimalSeparator" value={form.decimalSeparator} options={DECIMAL_SEPARATORS} />
      </Field>
      <Field label="Thousands separator">
        <input name="thousandsSeparator" value={form.thousandsSeparator} maxLength={1} onChange={reportedByForm} />
      </Field>
      <Field label="Accepted currency tokens">
        <input name="currencies" value={form.currencies} onChange={reportedByForm} />
      </Field>
      <label className="inline-check">
        <input
          type="checkbox"
          name="requireDescriptionOrReference"
          checked={form.requireDescriptionOrReference}
          onChange={reportedByForm}
        />
        Require a description or stable reference
      </label>
    </div>
  );
}

function SheetPreview({ panel, sheetName }: { panel: HandLayout; sheetName: string }) {
  const sheet = panel.scan.scan.sheets.find((candidate) => candidate.name === sheetName);
  if (sheet === undefined) return null;
  const caption = `${sheet.name} preview · ${sheet.rowCount} rows × ${sheet.columnCount} columns`;
  return (
    <div className="preview-box">
      <div className="table-wrap">
        <table>
          <caption>{caption}</caption>
          <tbody>
            {sheet.preview.map((row) => (
              <tr key={row.originalRowNumber}>
                <th scope="row">Row {row.originalRowNumber}</th>
                {row.values.slice(0, PREVIEW_COLUMNS).map((value, index) => (
                  <td key={index}>{value === '' ? '·' : value}</td>
                ))}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
}

function RowDecisionsBlock({ ledger }: { ledger: LedgerImport }) {
  const rowField = useRef<HTMLInputElement>(null);
  const { decisions, decisionForm } = ledger;
  const count = decisions.userExclusions.length + decisions.structuralInclusionOverrides.length;
  // Exclusions first, each with the list and place its removal needs.
  const listed: { kind: DecisionForm['kind']; index: number; decision: RowDecision }[] = [
    ...decisions.userExclusions.map((decision, index) => ({ kind: 'exclude' as const, index, decision })),
    ...decisions.structuralInclusionOverrides.map((decision, index) => ({ kind: 'restore' as const, index, decision })),
  ];

  const change = (event: ChangeEvent<HTMLFormElement>) => {
    const target = event.target as unknown as HTMLInputElement;
    const field = { decisionKind: 'kind', decisionRow: 'rowNumber', decisionReason: 'reason' }[target.name];
    if (field !== undefined) ledger.setDecisionField(field, target.value);
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    ledger.addDecision();
    rowField.current?.focus();
  };

  const remove = (kind: DecisionForm['kind'], index: number) => {
    ledger.removeDecision(kind, index);
    // The pressed button goes with its decision.
    rowField.current?.focus();
  };

  return (
    <details className="row-decisions">
      <summary>
        Exclude or restore a specific row{count > 0 ? ` · ${count} recorded` : ''}
      </summary>
      <form className="compact-form" aria-label="Row decision" onChange={change} onSubmit={submit}>
        <Field label="Decision">
          <Choices name="decisionKind" value={decisionForm.kind} options={DECISION_KINDS} />
        </Field>
        <Field label="Source row">
          <input
            ref={rowField}
            name="decisionRow"
            value={decisionForm.rowNumber}
            inputMode="numeric"
            onChange={reportedByForm}
          />
        </Field>
        <Field label="Reason">
          <input name="decisionReason" value={decisionForm.reason} onChange={reportedByForm} />
        </Field>
        <div className="button-cluster">
          <button type="submit" className="button">
            Add decision
          </button>
        </div>
      </form>
      {listed.length > 0 ? (
        <ul className="decision-list">
          {listed.map(({ kind, index, decision }) => (
            <li key={`${kind}-${decision.rowNumber}`}>
              {decisionLine(decision)}{' '}
              <button
                type="button"
                className="button"
                aria-label={`Remove decision for row ${decision.rowNumber}`}
                onClick={() => remove(kind, index)}
              >
                Remove
              </button>
            </li>
          ))}
        </ul>
      ) : null}
    </details>
  );
}

function OpenPanel({ ledger, panel }: { ledger: LedgerImport; panel: HandLayout }) {
  const heading = useRef<HTMLHeadingElement>(null);
  // Opening the panel takes the focus to its heading.
  useEffect(() => heading.current?.focus(), []);
  const { proposal } = panel;
  const unresolved = proposal !== null && proposal.unresolved.length > 0;
  // Opened on a reading in force, the panel says so: its form holds that reading, not a guess.
  const adjusting = panel.adjusting === true;
  // What the read under this layout left open, asked before its import.
  const asked = ledger.handQuestion;

  const change = (event: ChangeEvent<HTMLFormElement>) => {
    const target = event.target as unknown as HTMLInputElement;
    if (!target.name) return;
    if (target.name === 'sheetName') void ledger.chooseSheet(target.value);
    else ledger.setField(target.name, target.type === 'checkbox' ? target.checked : target.value);
  };

  const submit = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void ledger.importWithMapping();
  };

  return (
    <section className="adjust-read" aria-labelledby="adjust-read-heading">
      <p className="stage-eyebrow">Adjust how this file is read</p>
      <h2 id="adjust-read-heading" ref={heading} tabIndex={-1}>
        {adjusting ? ADJUST_READING : DESCRIBE_BY_HAND}
      </h2>
      <p>{adjusting ? ADJUST_INTRO : DESCRIBE_INTRO}</p>
      {panel.scan.scan.warnings.map((warning, index) => (
        <p key={index} className="warning-line">
          {warning.message}
        </p>
      ))}
      {proposal !== null ? (
        <div className={unresolved ? 'warning-card' : 'preview-box'}>
          <p>{proposalLine(proposal)}</p>
          {proposal.observations.length > 0 ? (
            <ul>
              {proposal.observations.map((text, index) => (
                <li key={index}>{text}</li>
              ))}
            </ul>
          ) : null}
          {unresolved ? (
            <>
              <p>
                Decide these before importing. The engine will not guess them, because a wrong guess here produces a
                plausible population that is quietly the wrong one.
              </p>
              <ul>
                {proposal.unresolved.map((text, index) => (
                  <li key={index}>{text}</li>
                ))}
              </ul>
            </>
          ) : null}
        </div>
      ) : null}
      <form className="form-stack" aria-label="Layout of the ledger file" onChange={change} onSubmit={submit}>
        <details className="mapping-details" open={unresolved || adjusting || proposal === null}>
          <summary>{mappingSummary(ledger.form, proposal)}</summary>
          <MappingFields ledger={ledger} panel={panel} />
        </details>
        <SheetPreview panel={panel} sheetName={ledger.form.sheetName} />
        {asked !== null ? (
          <LedgerQuestion
            question={asked}
            disabled={ledger.busy || !ledger.available}
            onAnswer={(option) => void ledger.answerByHand(asked, option)}
            onCancel={ledger.dropHandQuestion}
            cancelLabel={BACK_TO_THE_LAYOUT}
          />
        ) : null}
        <div className="button-cluster">
          <button type="submit" className="button primary" disabled={ledger.busy || !ledger.available}>
            Import with this mapping
          </button>
          <button type="button" className="button" onClick={ledger.cancelRead}>
            Cancel
          </button>
        </div>
      </form>
      <RowDecisionsBlock ledger={ledger} />
    </section>
  );
}

/** The hand-described layout of a file the reader cannot settle by itself; shown while open. */
export function AdjustReadPanel() {
  const ledger = useLedgerImport();
  if (ledger.panel === null) return null;
  return <OpenPanel ledger={ledger} panel={ledger.panel} />;
}
