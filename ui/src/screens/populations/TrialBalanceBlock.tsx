// The section reconciled to the client's trial balance: the button that picks the workbook, and
// for the last result its verdict, the comparison per account and the totals.
import type { TrialBalanceAccount, TrialBalanceReconciliation } from '../../api/records';
import { formatMoney } from '../../lib/money';
import { incompleteFiguresNote } from '../../section/figuresNote';
import { statusLabel } from '../../session/texts';
import { MetricTile } from '../../widgets/MetricTile';
import { NumHeading } from '../../widgets/NumHeading';
import { trialBalanceLine } from './selectionTexts';

const accountText = (account: TrialBalanceAccount) =>
  account.accountName ? `${account.accountCode} · ${account.accountName}` : account.accountCode;
const amountOrDash = (amount: string | null) => (amount === null ? '—' : formatMoney(amount));

function Comparison({ result }: { result: TrialBalanceReconciliation }) {
  const line = trialBalanceLine(result);
  const { report } = result;
  return (
    <>
      <p className={line.tone === 'warning' ? 'warning-line' : 'notice'} role="status">
        {line.text}
      </p>
      <div className="table-wrap">
        <table>
          <caption className="visually-hidden">
            Each account code, what the trial balance states, what the ledger moved, and the difference
          </caption>
          <thead>
            <tr>
              <th scope="col">Account</th>
              <NumHeading>Trial balance</NumHeading>
              <NumHeading>Ledger moved</NumHeading>
              <NumHeading>Difference</NumHeading>
              <th scope="col">Outcome</th>
            </tr>
          </thead>
          <tbody>
            {report.accounts.map((account) => {
              const note = incompleteFiguresNote(account.blockedRows);
              return (
                <tr key={account.accountCode}>
                  <td>
                    {accountText(account)}
                    {note !== null ? <span className="figures-note">{note}</span> : null}
                  </td>
                  <td className="num">{amountOrDash(account.trialBalance)}</td>
                  <td className="num">{amountOrDash(account.ledgerMovement)}</td>
                  <td className="num">{amountOrDash(account.difference)}</td>
                  <td>{statusLabel(account.outcome)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
      </div>
      <div className="metric-grid">
        <MetricTile label="Trial balance total" value={formatMoney(report.trialBalanceTotal)} />
        <MetricTile label="Ledger moved" value={formatMoney(report.ledgerMovementTotal)} />
        <MetricTile label="Difference" value={formatMoney(report.differenceTotal)} />
        <MetricTile label="Source" value={result.sheetName} />
      </div>
    </>
  );
}

export interface TrialBalanceBlockProps {
  result: TrialBalanceReconciliation | null;
  disabled: boolean;
  onChoose: () => void;
}

export function TrialBalanceBlock({ result, disabled, onChoose }: TrialBalanceBlockProps) {
  return (
    <section className="result-panel" aria-labelledby="populations-trial-balance-heading">
      <h3 id="populations-trial-balance-heading">Reconcile to the trial balance</h3>
      <p>
        Import the trial balance for this section's accounts. Each code is compared with what the ledger actually moved,
        so a section drawn from a ledger missing one of its accounts is caught rather than sampled.
      </p>
      <div className="button-cluster">
        <button type="button" className="button" disabled={disabled} onClick={onChoose}>
          Choose trial balance
        </button>
      </div>
      {result !== null ? <Comparison result={result} /> : null}
    </section>
  );
}
