import type { Ref } from 'react';
import type { LedgerView } from '../../api/records';
import {
  ADJUST_READING,
  blockedLine,
  blockedMoreText,
  blockedText,
  headline,
  periodText,
  setAsideText,
  usableText,
} from './ledgerTexts';

export interface LedgerCardProps {
  view: LedgerView;
  canReplace: boolean;
  canRemove: boolean;
  /** The stored reading can be opened on the panel; the button shows only for a ledger that has one. */
  canAdjust: boolean;
  replaceRef?: Ref<HTMLButtonElement>;
  onReplace(): void;
  onRemove(): void;
  onAdjust(): void;
}

/** The stored ledger: what it holds, the period it covers, how it was read, the rows it could not read. */
export function LedgerCard(props: LedgerCardProps) {
  const { view, canReplace, canRemove, canAdjust, replaceRef, onReplace, onRemove, onAdjust } = props;
  const { fileName, rest } = headline(view);
  const counts = [setAsideText(view), usableText(view)].filter((text) => text !== null).join(' ');
  const blocked = blockedText(view);
  const more = blockedMoreText(view);
  const period = periodText(view);
  return (
    <div className="ledger-card">
      <p className="ledger-headline">
        <strong>{fileName}</strong>
        {rest}
      </p>
      {period !== null ? <p className="ledger-period">{period}</p> : null}
      {view.periodWarning != null ? (
        <p className="warning-line" role="note">
          {view.periodWarning}
        </p>
      ) : null}
      <details className="ledger-read">
        <summary>How this file was read</summary>
        <ul>
          {view.disclosure.map((text, index) => (
            <li key={index}>{text}</li>
          ))}
        </ul>
      </details>
      <p>{counts}</p>
      {blocked !== null ? (
        <details className="ledger-blocked" open>
          <summary>{blocked}</summary>
          <ul>
            {view.blocked.map((note, index) => (
              <li key={index}>{blockedLine(note)}</li>
            ))}
            {more !== null ? <li>{more}</li> : null}
          </ul>
        </details>
      ) : null}
      <div className="ledger-actions">
        <button ref={replaceRef} type="button" className="button" disabled={!canReplace} onClick={onReplace}>
          Replace GL
        </button>
        {view.reading != null ? (
          <button type="button" className="button" disabled={!canAdjust} onClick={onAdjust}>
            {ADJUST_READING}
          </button>
        ) : null}
        <button type="button" className="button danger" disabled={!canRemove} onClick={onRemove}>
          Remove
        </button>
      </div>
    </div>
  );
}
