// One side of the paired preview: its population bridge from the source rows down to the side's
// own rows, its tiles, its issues, and its first selections with why each was selected.
import type {
  PopulationBridge,
  PopulationMetrics,
  SelectedUnit,
  SideSelectionPreview,
  SourceIdentity,
} from '../../api/records';
import { subtractDecimals } from '../../lib/decimal';
import { formatMoney } from '../../lib/money';
import { MetricTile } from '../../widgets/MetricTile';
import { NumHeading } from '../../widgets/NumHeading';
import { categoryOverlapText, categoryTiles, reasonsText, sideIssueNotices, sourceRowText } from './selectionTexts';

export type SideName = 'Debits' | 'Credits';

/** The bridge's seven lines, in order, by their members. */
export const BRIDGE_LINES: readonly { key: keyof PopulationBridge; label: string }[] = [
  { key: 'sourceRows', label: 'Source rows' },
  { key: 'structuralExclusions', label: '− Heading and balance rows' },
  { key: 'userExclusions', label: '− Rows excluded by decision' },
  { key: 'blockedRowsNotAdmitted', label: '− Rows that could not be read' },
  { key: 'outOfScopeAccounts', label: '− Accounts not tested' },
  { key: 'oppositeSignUnits', label: '− Other side of the ledger' },
  { key: 'eligibleRows', label: "= This side's rows" },
];

/** What the bridge counts as the other side's that moves neither side: a line of 0.00. */
export const NO_MOVEMENT_LINE = '− Lines of no movement (on neither side)';

interface BridgeLine {
  key: string;
  label: string;
  line: Partial<PopulationMetrics>;
}

/**
 * The bridge as the side states it. The native side tells the other side's lines from the lines of
 * no movement, which the bridge counts together; those are shown on a line of their own, since
 * neither side holds them.
 */
export function bridgeLines(side: SideSelectionPreview): BridgeLine[] {
  // A hand-made side may leave lines or their figures out; each shows as nothing.
  const bridge: Partial<Record<keyof PopulationBridge, Partial<PopulationMetrics>>> = side.population.bridge;
  const split = side.setAside ?? null;
  const lines: BridgeLine[] = [];
  for (const { key, label } of BRIDGE_LINES) {
    if (key === 'oppositeSignUnits' && split !== null) {
      lines.push({ key, label, line: split.otherSide });
      if (split.noMovement.rowCount > 0) lines.push({ key: 'noMovement', label: NO_MOVEMENT_LINE, line: split.noMovement });
      continue;
    }
    lines.push({ key, label, line: bridge[key] ?? {} });
  }
  return lines;
}

/**
 * A bridge line's net as the ledger moved: its debits less its credits. The stored net adds the
 * lines' signed amounts, which follow the sign the ledger's column printed, and so reads a debit
 * as negative on a ledger whose positive amounts are credits.
 */
export function bridgeNet(line: Partial<PopulationMetrics>): string {
  if (line.debitTotal === undefined || line.creditTotal === undefined) return line.netMovement ?? '0';
  return subtractDecimals(line.debitTotal, line.creditTotal);
}

export const FIRST_SHOWN = 5;

/** Each underlying row as its sheet and row number: "Ledger!12, 'GL Sep-Feb'!13". */
const sourceRowsText = (rows: readonly SourceIdentity[]) =>
  rows.map((row) => sourceRowText(row.sheetName, row.originalRowNumber)).join(', ');

/**
 * The side's selections in the order the table lists them: what a rule or the user drew first,
 * then the rest, each in the run's order, so that the cut to the first few never hides why this
 * side differs from a plain draw.
 */
export function listedOrder(selected: readonly SelectedUnit[]): SelectedUnit[] {
  const chosen = (unit: SelectedUnit) =>
    unit.categories.some((category) => category === 'risk_targeted' || category === 'manual_addition');
  return [...selected.filter(chosen), ...selected.filter((unit) => !chosen(unit))];
}

/** The side's count of selections beyond those shown; null when all are shown. */
export function showingText(count: number): string | null {
  if (count <= FIRST_SHOWN) return null;
  return `Showing ${FIRST_SHOWN} of ${count} selected items; the export carries every one.`;
}

export function SidePanel({ name, side }: { name: SideName; side: SideSelectionPreview }) {
  const { population, preview } = side;
  const lower = name.toLowerCase();
  const coverage = preview.coverage;
  const selected = preview.selectedUnits;
  const headingId = `populations-${lower}-heading`;
  const shown = listedOrder(selected).slice(0, FIRST_SHOWN);
  const showing = showingText(selected.length);
  const overlap = categoryOverlapText(preview);
  return (
    <section className="side-panel" aria-labelledby={headingId}>
      <h3 id={headingId}>{name}</h3>
      <div className="bridge" role="group" aria-label={`${name} population bridge`}>
        {bridgeLines(side).map(({ key, label, line }) => {
          return (
            <div key={key}>
              <span>{label}</span>
              <span>{`${line.rowCount ?? 0} rows`}</span>
              <span>{`Net ${formatMoney(bridgeNet(line))}`}</span>
              <span>{`Absolute ${formatMoney(line.absoluteMonetaryValue ?? '0')}`}</span>
            </div>
          );
        })}
      </div>
      <div className="metric-grid">
        <MetricTile label="Rows in play" value={population.units.length} />
        <MetricTile label="Selected" value={selected.length} />
        {categoryTiles(coverage).map((tile) => (
          <MetricTile key={tile.label} label={tile.label} value={tile.value} />
        ))}
      </div>
      {overlap !== null ? <p>{overlap}</p> : null}
      {sideIssueNotices(preview).map((issue, at) => (
        <p key={at} className={issue.tone === 'warning' ? 'warning-line' : 'notice'} role="status">
          {issue.text}
        </p>
      ))}
      <div className="table-wrap">
        <table>
          <caption className="visually-hidden">{`The first selected items on the ${lower} side`}</caption>
          <thead>
            <tr>
              <th scope="col">Item</th>
              <th scope="col">Why selected</th>
              <NumHeading>Amount</NumHeading>
              <th scope="col">Source rows</th>
            </tr>
          </thead>
          <tbody>
            {shown.map((unit) => (
              <tr key={unit.unitId}>
                <td className="mono">{unit.unitId}</td>
                <td className="reasons">{reasonsText(unit.reasons)}</td>
                <td className="num">{formatMoney(unit.absoluteExposure)}</td>
                <td>{sourceRowsText(unit.underlyingSourceRows)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {showing !== null ? <p>{showing}</p> : null}
    </section>
  );
}
