import { type FormEvent } from 'react';
import type { AuditProject } from '../../api/records';
import { formatCount, formatMoney } from '../../lib/money';
import { Field } from '../../widgets/Field';
import { MetricTile } from '../../widgets/MetricTile';
import { NumHeading } from '../../widgets/NumHeading';
import { JudgementGrid } from './JudgementGrid';
import {
  NOT_SAVED_YET,
  accountText,
  blockedFiguresNote,
  hasRiskConfig,
  includeLabel,
  statusLine,
} from './scopeRules';
import { isFinalised } from '../../session/projectState';
import { useScopeStage } from './useScopeStage';

function InheritedPanel({ project }: { project: AuditProject }) {
  const facts = project.engagement;
  const details = facts.details;
  return (
    <div className="side-panel" role="group" aria-labelledby="scope-inherited-heading">
      <h3 id="scope-inherited-heading">Inherited from the engagement — entered once, not retyped here</h3>
      <div className="metric-grid">
        <MetricTile label="Entity" value={details.entityName} />
        <MetricTile label="Year end" value={details.financialYearEnd} />
        <MetricTile label="Reference" value={details.engagementReference} />
        <MetricTile label="Preparer" value={details.preparer} />
        <MetricTile label="Overall materiality" value={formatMoney(details.overallMateriality)} />
        <MetricTile
          label="Specific materiality"
          value={`${formatMoney(facts.specificMateriality)} (${facts.specificMaterialitySource.source})`}
        />
      </div>
      <p>
        Specific materiality is the figure that divides into the sampling interval, so it is the number that decides how
        many items you test. Change it on the engagement, not here.
      </p>
    </div>
  );
}

/** Stage 01: the section's accounts ticked from the ledger, its graded assertions, and their save. */
export function ScopeStage() {
  const stage = useScopeStage();
  const { project, engagement, ledgerView, scope, tickedCodes, judgements, busy, available } = stage;
  const finalised = isFinalised(project);
  const riskConfigured = project !== null && hasRiskConfig(project);
  const ticked = tickedCodes;
  const filtering = scope.accountFilter.trim() !== '';
  const objective = project?.details.auditObjective.trim() ?? '';
  const saveOff =
    busy || !available || project === null || finalised || (riskConfigured && !scope.invalidationConfirmed);

  const addCodes = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    stage.addEntered();
  };

  const save = (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    void stage.save();
  };

  return (
    <section className="scope-stage" aria-labelledby="scope-heading">
      <p className="stage-eyebrow">Stage 01 · the section's scope and judgement</p>
      <h2 id="scope-heading" tabIndex={-1}>
        Which accounts, and how risky
      </h2>
      <p>
        Tick the accounts this section covers and grade the assertions. Zelvik documents selection evidence; it makes no
        audit conclusion.
      </p>

      {project !== null ? (
        <div className="status-strip">
          <span>{project.engagement.details.entityName}</span>
          <span>{statusLine(project)}</span>
          <span>{stage.engagementPath ?? NOT_SAVED_YET}</span>
        </div>
      ) : null}

      {project !== null ? <InheritedPanel project={project} /> : null}

      <div className="account-scope" role="group" aria-labelledby="scope-accounts-heading">
        <h3 id="scope-accounts-heading">This section’s accounts</h3>
        {ledgerView === null ? (
          <p>No GL imported yet — import it once on the engagement screen, and every section picks its accounts from it.</p>
        ) : ledgerView.accounts.length === 0 ? (
          <p>The imported ledger carries no account codes, so this section tests every eligible row.</p>
        ) : (
          <>
            <p>
              Tick the accounts this section is drawn from, or type the codes, paste a list, or read them from a sheet.
              Ticking none tests every account in the ledger. The search filters the table, so you can tick every name
              that matches.
              {ticked.length > 0 ? ` ${formatCount(ticked.length)} ticked.` : ''}
            </p>
            <div className="account-search">
              <Field label="Find an account">
                <input
                  type="search"
                  name="accountFilter"
                  placeholder="Filter by code or name"
                  value={scope.accountFilter}
                  onChange={(event) => stage.setFilter(event.target.value)}
                />
              </Field>
              {filtering ? (
                <button type="button" className="button" onClick={() => stage.setFilter('')}>
                  Clear filter
                </button>
              ) : null}
            </div>
            <form className="codes-entry" aria-label="Add account codes" onSubmit={addCodes}>
              <Field label="Add account codes">
                <textarea
                  name="codeEntry"
                  placeholder="1010/100, 1010/101 — comma, space or newline separated"
                  value={scope.codeEntry}
                  onChange={(event) => stage.setCodeEntry(event.target.value)}
                />
              </Field>
              <div className="button-cluster">
                <button type="submit" className="button">
                  Add codes
                </button>
                <button
                  type="button"
                  className="button"
                  disabled={busy || !available}
                  onClick={() => void stage.readSheet()}
                >
                  Read codes from a sheet
                </button>
                {ticked.length > 0 ? (
                  <button type="button" className="button" onClick={stage.untickAll}>
                    Untick all
                  </button>
                ) : null}
                {filtering && stage.shown.length > 0 ? (
                  <button type="button" className="button" onClick={stage.tickAllShown}>
                    Tick all shown
                  </button>
                ) : null}
              </div>
            </form>
            <div className="table-wrap">
              <table>
                <caption className="visually-hidden">
                  Accounts in the imported ledger, with the rows and movement each one carries
                </caption>
                <thead>
                  <tr>
                    <th scope="col">Tested</th>
                    <th scope="col">Account</th>
                    <NumHeading>Rows</NumHeading>
                    <NumHeading>Debit</NumHeading>
                    <NumHeading>Credit</NumHeading>
                    <NumHeading>Net movement</NumHeading>
                  </tr>
                </thead>
                <tbody>
                  {stage.shown.map((account) => (
                    <tr key={account.accountCode}>
                      <td>
                        <input
                          type="checkbox"
                          aria-label={includeLabel(account)}
                          checked={ticked.includes(account.accountCode)}
                          onChange={(event) => stage.toggle(account.accountCode, event.target.checked)}
                        />
                      </td>
                      <td>
                        {accountText(account)}
                        {blockedFiguresNote(account) !== null ? (
                          <span className="figures-note">{blockedFiguresNote(account)}</span>
                        ) : null}
                      </td>
                      <td className="num">{formatCount(account.rowCount)}</td>
                      <td className="num">{formatMoney(account.debitTotal)}</td>
                      <td className="num">{formatMoney(account.creditTotal)}</td>
                      <td className="num">{formatMoney(account.netMovement)}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </div>
          </>
        )}
      </div>

      <form className="form-stack" aria-label="Judgement and project details" onSubmit={save}>
        {project !== null && engagement !== null ? (
          <JudgementGrid
            engagement={engagement}
            accountId={project.engagement.accountId}
            judgements={judgements}
            populationAmount={stage.population.amount}
            residual={stage.population.residual}
            nothingLeft={stage.population.nothingLeft}
            pairedPreviewHeld={stage.previewHeld}
            onChange={stage.setJudgements}
            derive={stage.derive}
            plan={stage.plan}
            disabled={busy || !available || finalised}
          />
        ) : null}

        {judgements.some((judgement) => judgement.assertion === 'completeness') ? (
          <div className="warning-card">
            <p>A recorded GL sample does not ordinarily test omitted transactions.</p>
            <Field label="Actual completeness population or alternative procedure" required>
              <textarea
                name="completenessPopulationDescription"
                required
                value={scope.detailsForm.completenessPopulationDescription}
                onChange={(event) => stage.setCompleteness(event.target.value)}
              />
            </Field>
          </div>
        ) : null}

        {project !== null ? (
          <div className="side-panel">
            <div className="metric-grid">
              <MetricTile label="Section" value={project.details.accountOrCycle} />
              <MetricTile label="Section ID" value={project.projectId} />
            </div>
            <p>
              <strong>Audit objective</strong> {objective !== '' ? objective : 'Not yet stated — set it on the section.'}
            </p>
          </div>
        ) : null}

        {riskConfigured ? (
          <label className="inline-check invalidation">
            <input
              type="checkbox"
              name="invalidationConfirmed"
              checked={scope.invalidationConfirmed}
              onChange={(event) => stage.setInvalidation(event.target.checked)}
            />
            Changing the judgement or project details keeps the accepted import and population, but clears the current
            risk plan and preview. Finalised snapshots remain immutable.
          </label>
        ) : null}

        {finalised ? <p className="warning-line">Reopen the finalised project before changing its judgement or details.</p> : null}

        <div className="button-cluster">
          <button type="submit" className="button primary" disabled={saveOff}>
            Save judgement and details
          </button>
        </div>
      </form>
    </section>
  );
}
