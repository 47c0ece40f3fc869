import type { Ref } from 'react';
import type { LedgerView } from '../../api/records';
import { blockedLine, blockedMoreText, blockedText, headline, setAsideText, usableText } from './ledgerTexts';

export interface LedgerCardProps {
  view: LedgerView;
  canReplace: boolean;
  canRemove: boolean;
  replaceRef?: Ref<HTMLButtonElement>;
  onReplace(): void;
  onRemove(): void;
}

/** The stored ledger: what it holds, how it was read, the rows it could not read. */
export function LedgerCard({ view, canReplace, canRemove, replaceRef, onReplace, onRemove }: LedgerCardProps) {
  const { fileName, rest } = headline(view);
  const counts = [setAsideText(view), usableText(view)].filter((text) => text !== null).join(' ');
  const blocked = blockedText(view);
  const more = blockedMoreText(view);
  return (
    <div className="ledger-card">
      <p className="ledger-headline">
        <strong>{fileName}</strong>
        {rest}
      </p>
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
        <button type="button" className="button danger" disabled={!canRemove} onClick={onRemove}>
          Remove
        </button>
      </div>
    </div>
  );
}
