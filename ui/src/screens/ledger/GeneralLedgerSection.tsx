import { useEffect, useRef } from 'react';
import { LedgerCard } from './LedgerCard';
import { LedgerQuestion } from './LedgerQuestion';
import { LEDGER_HINT, LEDGER_INTRO, SAVE_ENGAGEMENT_FIRST } from './ledgerTexts';
import { useLedgerImport } from './useLedgerImport';

/**
 * The engagement's general ledger: the way in when none is stored, the question the reader asks
 * about a file, and the card of the stored ledger (with the question above it while a
 * replacement is read).
 */
export function GeneralLedgerSection() {
  const ledger = useLedgerImport();
  const { view, question, busy, available } = ledger;
  const importButton = useRef<HTMLButtonElement>(null);
  const replaceButton = useRef<HTMLButtonElement>(null);

  // When a read closes (cancelled, or imported) the focus returns to the button that began it,
  // once the action has ended: a disabled button cannot take it.
  const reading = ledger.pending !== null || ledger.panel !== null;
  const wasReading = useRef(reading);
  const returnFocus = useRef(false);
  useEffect(() => {
    if (wasReading.current && !reading) returnFocus.current = true;
    wasReading.current = reading;
    if (!returnFocus.current || busy) return;
    returnFocus.current = false;
    (replaceButton.current ?? importButton.current)?.focus();
  }, [reading, busy]);

  const nativeOff = busy || !available;

  return (
    <section className="ledger-section" aria-labelledby="ledger-heading">
      <h3 id="ledger-heading">General ledger</h3>
      {question !== null ? (
        <LedgerQuestion
          question={question}
          disabled={nativeOff}
          onAnswer={(option) => void ledger.answer(question, option)}
          onDescribe={() => void ledger.describeByHand()}
          onAdjust={() => void ledger.adjustReading()}
          onCancel={ledger.cancelRead}
        />
      ) : null}
      {view !== null ? (
        <LedgerCard
          view={view}
          canReplace={ledger.canImport}
          canRemove={!nativeOff && ledger.hasFile}
          canAdjust={ledger.canAdjust}
          replaceRef={replaceButton}
          onReplace={() => void ledger.importGl()}
          onRemove={() => void ledger.removeLedger()}
          onAdjust={() => void ledger.adjustReading()}
        />
      ) : ledger.pending === null ? (
        <>
          <p>{LEDGER_INTRO}</p>
          <div className="ledger-actions">
            <button
              ref={importButton}
              type="button"
              className="button primary"
              disabled={!ledger.canImport}
              onClick={() => void ledger.importGl()}
            >
              Import GL
            </button>
            <button
              type="button"
              className="button"
              disabled={nativeOff}
              onClick={() => void ledger.downloadTemplate()}
            >
              Download GL template
            </button>
          </div>
          {!ledger.hasFile ? <p className="notice">{SAVE_ENGAGEMENT_FIRST}</p> : null}
          <p className="ledger-hint">{LEDGER_HINT}</p>
        </>
      ) : null}
    </section>
  );
}
