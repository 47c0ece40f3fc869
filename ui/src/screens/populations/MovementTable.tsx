// What the section's ledger moved, per account, with the section total to compare to the leadsheet.
import { formatMoney } from '../../lib/money';
import { movementAccountText, movementBlockedNote, movementNote, type SectionMovement } from './movement';
import { NumHeading } from '../../widgets/NumHeading';

export function MovementTable({ movement }: { movement: SectionMovement }) {
  const note = movementNote(movement);
  const { totals } = movement;
  return (
    <section className="result-panel" aria-labelledby="populations-movement-heading">
      <h3 id="populations-movement-heading">What the section’s ledger moved</h3>
      <p>
        Every row of the accounts being tested, exactly as imported — including any later excluded from the
        population, because the trial balance contains them too. The net at the foot is the figure to compare to the
        leadsheet.
      </p>
      <div className="table-wrap">
        <table>
          <caption className="visually-hidden">
            Each tested account’s debit and credit rows, totals and net movement, with the section total at the foot
          </caption>
          <thead>
            <tr>
              <th scope="col">Account</th>
              <NumHeading>Debit rows</NumHeading>
              <NumHeading>Debits</NumHeading>
              <NumHeading>Credit rows</NumHeading>
              <NumHeading>Credits</NumHeading>
              <NumHeading>Net movement</NumHeading>
            </tr>
          </thead>
          <tbody>
            {movement.accounts.map((line) => (
              <tr key={line.code}>
                <td>
                  {movementAccountText(line)}
                  {movementBlockedNote(line) !== null ? (
                    <span className="figures-note">{movementBlockedNote(line)}</span>
                  ) : null}
                </td>
                <td className="num">{line.debitRows}</td>
                <td className="num">{formatMoney(line.debitTotal)}</td>
                <td className="num">{line.creditRows}</td>
                <td className="num">{formatMoney(line.creditTotal)}</td>
                <td className="num">{formatMoney(line.netMovement)}</td>
              </tr>
            ))}
          </tbody>
          <tfoot>
            <tr>
              <th scope="row">Section total — compare to the leadsheet</th>
              <td className="num">{totals.debitRows}</td>
              <td className="num">{formatMoney(totals.debitTotal)}</td>
              <td className="num">{totals.creditRows}</td>
              <td className="num">{formatMoney(totals.creditTotal)}</td>
              <td className="num">{formatMoney(totals.netMovement)}</td>
            </tr>
          </tfoot>
        </table>
      </div>
      {note !== null ? <p>{note}</p> : null}
    </section>
  );
}
