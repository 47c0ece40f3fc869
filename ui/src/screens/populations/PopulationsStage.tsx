// Stage 03: one button builds both sides of the section, then each side's bridge and first
// selections, what the section's ledger moved, and the reconciliation to the trial balance.
import { MovementTable } from './MovementTable';
import { blockedRowsNotice, scopeListing } from './selectionTexts';
import { SidePanel } from './SidePanel';
import { TrialBalanceBlock } from './TrialBalanceBlock';
import { REOPEN_FIRST, usePopulationsStage } from './usePopulationsStage';

export function PopulationsStage() {
  const stage = usePopulationsStage();
  const { project, ledgerView, preview, movement } = stage;
  const scope = ledgerView === null ? null : scopeListing(ledgerView.accounts, stage.tickedCodes);
  const blocked = preview === null ? null : blockedRowsNotice([preview.debit?.preview, preview.credit?.preview]);

  return (
    <section className="populations-stage" aria-labelledby="populations-heading">
      <p className="stage-eyebrow">Stage 03 · both sides, one pass</p>
      <h2 id="populations-heading" tabIndex={-1}>
        Build the populations and see the selections
      </h2>
      <p>
        One button: the section’s accounts are pulled from the engagement ledger, split into debits and credits,
        reconciled, planned with the grid’s interval, and selected — each side with its own sample size.
      </p>

      <div className="button-cluster">
        <button type="button" className="button primary" disabled={stage.buildOff} onClick={() => void stage.build()}>
          {preview === null ? 'Build both sides' : 'Rebuild both sides'}
        </button>
      </div>
      {ledgerView === null ? <p>No GL imported yet — import it once on the engagement screen.</p> : null}
      {stage.finalised ? <p className="warning-line">{REOPEN_FIRST}</p> : null}

      {stage.skippedSides.map((skipped, at) => (
        <p key={at} className="notice" role="status">
          {skipped.reason}
        </p>
      ))}

      {scope !== null ? (
        <div className="preview-box" role="group" aria-labelledby="populations-scope-sentence">
          <p id="populations-scope-sentence">{scope.sentence}</p>
          <ul className="sample-scope-list">
            {scope.accounts.map((account, at) => (
              <li key={at}>{account}</li>
            ))}
          </ul>
        </div>
      ) : null}

      {blocked !== null ? (
        <p className="notice" role="status">
          {blocked}
        </p>
      ) : null}

      {preview?.debit ? <SidePanel name="Debits" side={preview.debit} /> : null}
      {preview?.credit ? <SidePanel name="Credits" side={preview.credit} /> : null}

      {movement !== null && movement.accounts.length > 0 ? <MovementTable movement={movement} /> : null}

      {project?.acceptedImport ? (
        <TrialBalanceBlock
          result={stage.trialBalance}
          disabled={stage.reconcileOff}
          onChoose={() => void stage.reconcile()}
        />
      ) : null}
    </section>
  );
}
