import { memo, useMemo } from 'react';
import { formatCount, formatMoney } from '../../lib/money';
import { statusLabel } from '../../session/texts';
import type { SelectedItem } from '../../workingPaper/model';
import type { ExportSide } from './exportSides';
import { searchIndex, searchKey } from './sampleSearch';

const ABSENT = '—';

function shown(text: string | null): string {
  return text === null || text === '' ? ABSENT : text;
}

function whySelected(item: SelectedItem): string {
  return item.selectionReasons.length > 0 ? item.selectionReasons.join(' · ') : statusLabel(item.selectionMethod);
}

export function sideHeading(side: string, count: number, total: string): string {
  return `${side} · ${formatCount(count)} selected item${count === 1 ? '' : 's'} · ${formatMoney(total)} in total`;
}

export function matchLine(matching: number, count: number): string {
  return `${formatCount(matching)} of ${formatCount(count)} selected items match.`;
}

/**
 * One side of the latest run: its heading, what the search leaves of it, and the items as the export
 * prints them. Drawn again only when its side or the search changes: a step's busy label must not wait
 * behind every item of a large run being drawn again, unchanged, before the window paints it.
 */
export const SideSamples = memo(function SideSamples({ side, search }: { side: ExportSide; search: string }) {
  const matching = useMemo(() => (side.ok ? searchIndex(side.index, search) : []), [side, search]);
  const lower = side.side.toLowerCase();
  // A run over every line of the section samples no one side.
  const whole = side.side === 'All lines';
  if (!side.ok) {
    return (
      <p className="warning-line">
        {`${whole ? 'The run over all lines' : `The ${lower} side`} cannot be shown: ${side.message}`}
      </p>
    );
  }
  const headingId = `export-side-${lower.replace(/ /g, '-')}`;
  return (
    <div className="side-panel" role="group" aria-labelledby={headingId}>
      <h4 id={headingId}>{sideHeading(side.side, side.items.length, side.total)}</h4>
      {searchKey(search) !== '' ? <p role="status">{matchLine(matching.length, side.items.length)}</p> : null}
      <div className="table-wrap">
        <table>
          <caption className="visually-hidden">{`Selected items ${whole ? 'over all lines of the section' : `on the ${lower} side`}, as the export prints them`}</caption>
          <thead>
            <tr>
              <th className="num">#</th>
              <th>Item</th>
              <th>Date</th>
              <th>Account</th>
              <th>Description</th>
              <th>Reference</th>
              <th className="num">Amount</th>
              <th>Why selected</th>
            </tr>
          </thead>
          <tbody>
            {matching.map((item) => (
              <tr key={item.selectedItemId}>
                <td className="num">{item.selectionOrder}</td>
                <td className="mono">{item.sampleReference}</td>
                <td className="date">{shown(item.transactionDate)}</td>
                <td>{shown(item.account)}</td>
                <td>{shown(item.description)}</td>
                <td>{shown(item.reference)}</td>
                <td className="num">{formatMoney(item.amount)}</td>
                <td className="reasons">{whySelected(item)}</td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </div>
  );
});
