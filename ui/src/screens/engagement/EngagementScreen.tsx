import { useEffect, useRef, type ChangeEvent, type FormEvent, type ReactNode } from 'react';
import type { EngagementAccount } from '../../api/records';
import { useSessionState } from '../../session/SessionProvider';
import { formatMoney } from '../../lib/money';
import { DateInput } from '../../widgets/DateInput';
import { describedBy, Field, reportedByForm, type FieldMessage } from '../../widgets/Field';
import { MoneyInput } from '../../widgets/MoneyInput';
import { NumHeading } from '../../widgets/NumHeading';
import type { FieldErrors } from './rules';
import { useEngagement } from './useEngagement';

/** A form's refusals by field name, each with the id its control names in `aria-describedby`. */
function refusalsOf(form: string, errors: FieldErrors) {
  return (name: string): FieldMessage | undefined => {
    const text = errors[name];
    return text === undefined ? undefined : { id: `${form}-${name}-message`, text };
  };
}

/** Focuses the named control of a form, such as the one a refusal is about. */
function focusField(form: HTMLFormElement | null, name: string) {
  const control = form?.elements.namedItem(name);
  if (control instanceof HTMLElement) control.focus();
}

/** Every field of a form reports through it: its name and its text, or true or false. */
function fieldChange(set: (name: string, value: string) => void) {
  return (event: ChangeEvent<HTMLFormElement>) => {
    const target = event.target as unknown as HTMLInputElement;
    if (!target.name) return;
    set(target.name, target.type === 'checkbox' ? String(target.checked) : target.value);
  };
}

function materialityOf(account: EngagementAccount, performance: string) {
  const materiality = account.specificMateriality;
  if (materiality.source === 'inherited') {
    return (
      <>
        {formatMoney(performance)} <small>inherited</small>
      </>
    );
  }
  return (
    <>
      {formatMoney(materiality.amount)} <small>override — {materiality.reason}</small>
    </>
  );
}

export interface EngagementScreenProps {
  /** The general-ledger section, shown between the engagement and its sections; the shell provides it. */
  ledger?: ReactNode;
}

export function EngagementScreen({ ledger }: EngagementScreenProps = {}) {
  const screen = useEngagement();
  const path = useSessionState((state) => state.engagementPath);
  const { engagement, busy, available, details, detailErrors } = screen;
  const detailsForm = useRef<HTMLFormElement>(null);
  const sectionForm = useRef<HTMLFormElement>(null);
  const addForm = useRef<HTMLFormElement>(null);
  const rowButtons = useRef(new Map<string, HTMLButtonElement>());
  // After the section form opens, its first field takes the focus.
  const editing = screen.editing;
  useEffect(() => {
    if (editing !== null) focusField(sectionForm.current, 'samplingUnitDescription');
  }, [editing]);

  const nativeOff = busy || !available;
  const detailRefusal = refusalsOf('details', detailErrors);
  const sectionRefusal = refusalsOf('section', screen.sectionErrors);
  const addRefusal = refusalsOf('add', screen.addErrors);

  const submitDetails = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const refused = screen.submitDetails();
    if (refused !== null) focusField(detailsForm.current, refused);
  };

  const submitNewSection = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const refused = screen.submitNewSection();
    if (refused !== null) focusField(addForm.current, refused);
  };

  const returnToRow = (accountId: string) => {
    // The row's "Edit" is rendered again after the form closes.
    requestAnimationFrame(() => rowButtons.current.get(accountId)?.focus());
  };

  const saveSection = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    const accountId = screen.editing;
    const outcome = await screen.saveSection();
    if (typeof outcome === 'string') focusField(sectionForm.current, outcome);
    else if (outcome === null && accountId !== null) returnToRow(accountId);
  };

  const cancelSection = () => {
    const accountId = screen.editing;
    screen.closeEdit();
    if (accountId !== null) returnToRow(accountId);
  };

  const editedAccount = engagement?.accounts.find((account) => account.accountId === screen.editing);

  return (
    <div className="engagement-screen">
      <section className="engagement-section" aria-labelledby="engagement-heading">
        <h2 id="engagement-heading" tabIndex={-1}>
          {engagement ? engagement.details.entityName : 'Start a new engagement'}
        </h2>
        <p>Entered once. Every account below inherits these, so a client fact is never typed twice.</p>
        {engagement ? (
          <div className="status-strip engagement-status">
            <span>{path ?? 'Kept in memory until the engagement is saved'}</span>
            {path === null ? (
              <button type="button" className="button" disabled={nativeOff} onClick={() => void screen.saveNow()}>
                Save engagement
              </button>
            ) : null}
          </div>
        ) : (
          <div className="button-cluster">
            <button type="button" className="button" disabled={nativeOff} onClick={() => void screen.openExisting()}>
              Open an existing engagement
            </button>
          </div>
        )}
        <form
          ref={detailsForm}
          className="form-stack"
          aria-label="Engagement details"
          onChange={fieldChange(screen.setDetail)}
          onSubmit={submitDetails}
        >
          <div className="form-grid three">
            <Field label="Entity name" required message={detailRefusal('entityName')}>
              <input name="entityName" value={details.entityName} required onChange={reportedByForm} />
            </Field>
            <Field label="Engagement reference" required message={detailRefusal('engagementReference')}>
              <input name="engagementReference" value={details.engagementReference} required onChange={reportedByForm} />
            </Field>
            <Field label="Preparer" required message={detailRefusal('preparer')}>
              <input name="preparer" value={details.preparer} required onChange={reportedByForm} />
            </Field>
            <Field label="Reviewer" message={detailRefusal('reviewer')}>
              <input name="reviewer" value={details.reviewer} onChange={reportedByForm} />
            </Field>
            <Field label="Financial year end" required message={detailRefusal('financialYearEnd')}>
              <DateInput
                name="financialYearEnd"
                value={details.financialYearEnd}
                required
                {...describedBy(detailRefusal('financialYearEnd'))}
              />
            </Field>
            <Field label="Overall materiality" required message={detailRefusal('overallMateriality')}>
              <MoneyInput
                name="overallMateriality"
                value={details.overallMateriality}
                onValue={(text) => screen.setDetail('overallMateriality', text)}
                required
                disabled={nativeOff}
                {...describedBy(detailRefusal('overallMateriality'))}
              />
            </Field>
            <Field label="Performance materiality" required message={detailRefusal('performanceMateriality')}>
              <MoneyInput
                name="performanceMateriality"
                value={details.performanceMateriality}
                onValue={(text) => screen.setDetail('performanceMateriality', text)}
                required
                disabled={nativeOff}
                {...describedBy(detailRefusal('performanceMateriality'))}
              />
            </Field>
          </div>
          <div className="button-cluster">
            <button type="submit" className="button primary" disabled={nativeOff}>
              {engagement ? 'Update engagement details' : 'Create engagement'}
            </button>
          </div>
        </form>
      </section>

      {engagement ? ledger : null}

      {engagement ? (
        <section className="sections" aria-labelledby="sections-heading">
          <h3 id="sections-heading">Sections</h3>
          <p>
            A section — Revenue, Repairs, Trade receivables — is sampled on its own and covers the accounts you tick for
            it. Specific materiality inherits the engagement’s performance materiality unless it is overridden, because
            that figure is what divides into the sampling interval.
          </p>
          {engagement.accounts.length === 0 ? (
            <p className="notice">No sections yet. Add the first one you intend to test — Revenue, say.</p>
          ) : (
            <div className="table-wrap">
              <table>
                <caption className="visually-hidden">
                  Accounts under this engagement, their specific materiality and how many assertions are graded
                </caption>
                <thead>
                  <tr>
                    <th scope="col">Section</th>
                    <NumHeading>Specific materiality</NumHeading>
                    <NumHeading>Assertions graded</NumHeading>
                    <th scope="col">Actions</th>
                  </tr>
                </thead>
                <tbody>
                  {engagement.accounts.map((account) => (
                    <tr key={account.accountId}>
                      <td>{account.accountName}</td>
                      <td className="num">{materialityOf(account, engagement.details.performanceMateriality)}</td>
                      <td className="num">{account.judgements.length}</td>
                      <td>
                        <div className="button-cluster">
                          <button
                            type="button"
                            className="button"
                            aria-label={`Open ${account.accountName}`}
                            disabled={busy}
                            onClick={() => void screen.openSection(account)}
                          >
                            Open
                          </button>
                          <button
                            type="button"
                            className="button"
                            aria-label={`Edit ${account.accountName}`}
                            disabled={busy}
                            ref={(button) => {
                              if (button) rowButtons.current.set(account.accountId, button);
                              else rowButtons.current.delete(account.accountId);
                            }}
                            onClick={() => screen.startEdit(account)}
                          >
                            Edit
                          </button>
                          <button
                            type="button"
                            className="button danger"
                            aria-label={`Remove ${account.accountName}`}
                            disabled={busy}
                            onClick={() => void screen.removeSection(account)}
                          >
                            Remove
                          </button>
                        </div>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          )}

          {editedAccount && screen.section ? (
            <form
              ref={sectionForm}
              className="form-stack section-form"
              aria-label={`Working paper details for ${editedAccount.accountName}`}
              onChange={fieldChange(screen.setSectionField)}
              onSubmit={(event) => void saveSection(event)}
            >
              <h3>{editedAccount.accountName} — working paper details</h3>
              <Field label="What one sampling unit is" required message={sectionRefusal('samplingUnitDescription')}>
                <input
                  name="samplingUnitDescription"
                  value={screen.section.samplingUnitDescription}
                  required
                  onChange={reportedByForm}
                />
              </Field>
              <Field
                label="How completeness of the population was considered"
                message={sectionRefusal('completenessConsideration')}
              >
                <textarea
                  name="completenessConsideration"
                  value={screen.section.completenessConsideration}
                  onChange={reportedByForm}
                />
              </Field>
              <Field label="What will be treated as a misstatement" message={sectionRefusal('misstatementDefinition')}>
                <textarea name="misstatementDefinition" value={screen.section.misstatementDefinition} onChange={reportedByForm} />
              </Field>
              <fieldset className="choice-group">
                <legend>Specific materiality for this section</legend>
                <label className="inline-check">
                  <input
                    type="radio"
                    name="materialitySource"
                    value="inherited"
                    checked={screen.section.materialitySource === 'inherited'}
                    onChange={reportedByForm}
                  />
                  Inherit the engagement's performance materiality
                </label>
                <label className="inline-check">
                  <input
                    type="radio"
                    name="materialitySource"
                    value="override"
                    checked={screen.section.materialitySource === 'override'}
                    onChange={reportedByForm}
                  />
                  Use a different figure for this section
                </label>
              </fieldset>
              {screen.section.materialitySource === 'override' ? (
                <div className="form-grid">
                  <Field label="Amount" required message={sectionRefusal('overrideAmount')}>
                    <MoneyInput
                      name="overrideAmount"
                      value={screen.section.overrideAmount}
                      onValue={(text) => screen.setSectionField('overrideAmount', text)}
                      required
                      {...describedBy(sectionRefusal('overrideAmount'))}
                    />
                  </Field>
                  <Field label="Why this section differs" required message={sectionRefusal('overrideReason')}>
                    <input name="overrideReason" value={screen.section.overrideReason} required onChange={reportedByForm} />
                  </Field>
                </div>
              ) : null}
              <div className="codes-entry">
                <h4>
                  GL account codes for this section
                  {screen.section.codes.length > 0 ? ` — ${screen.section.codes.length}` : ''}
                </h4>
                <p>
                  {screen.section.codes.length > 0
                    ? screen.section.codes.join(', ')
                    : 'None yet. They can also be ticked off the import on the population stage.'}
                </p>
                {available ? (
                  <button type="button" className="button" disabled={nativeOff} onClick={() => void screen.importCodes()}>
                    Import codes from a sheet
                  </button>
                ) : null}
              </div>
              <div className="button-cluster">
                <button type="submit" className="button primary" disabled={nativeOff}>
                  Save working paper details
                </button>
                <button type="button" className="button" onClick={cancelSection}>
                  Cancel
                </button>
              </div>
            </form>
          ) : null}

          <form
            ref={addForm}
            className="compact-form add-section"
            aria-label="Add a section"
            onChange={fieldChange(screen.setAddField)}
            onSubmit={submitNewSection}
          >
            <Field label="New account name" message={addRefusal('accountName')}>
              <input
                name="accountName"
                value={screen.adding.accountName}
                onChange={reportedByForm}
                {...describedBy(addRefusal('accountName'))}
              />
            </Field>
            <Field label="Audit objective" required message={addRefusal('auditObjective')}>
              <input name="auditObjective" value={screen.adding.auditObjective} required onChange={reportedByForm} />
            </Field>
            <div className="button-cluster add-section-actions">
              <button type="submit" className="button primary" disabled={nativeOff}>
                Add account
              </button>
            </div>
          </form>
        </section>
      ) : null}
    </div>
  );
}
