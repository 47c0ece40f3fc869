// The question asked before the window lets go of work that only it holds (method entries, or an
// engagement its file does not hold, a method saved for a reopened revision not yet stored): when
// the window is closing, or another engagement is opening. Staying is the first choice and takes
// the focus, so that a stray Enter keeps the work; where a save keeps the work, it is offered.
import { useEffect, useRef, type KeyboardEvent } from 'react';
import { useSession, useSessionState } from '../session/SessionProvider';
import { STAY, leaveLabel, leavingHeading, leavingText, saveKeeps, saveLabel } from '../session/unsavedWork';

export function LeavingDialog() {
  const session = useSession();
  const leaving = useSessionState((state) => state.leaving);
  const busy = useSessionState((state) => state.busy !== null);
  const stay = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (leaving !== null) stay.current?.focus();
  }, [leaving]);
  if (leaving === null) return null;

  const escape = (event: KeyboardEvent) => {
    if (event.key === 'Escape') session.answerLeaving(false);
  };

  return (
    <div className="leaving-layer" onKeyDown={escape}>
      <div
        className="leaving-dialog"
        role="alertdialog"
        aria-modal="true"
        aria-labelledby="leaving-heading"
        aria-describedby="leaving-text"
      >
        <h2 id="leaving-heading">{leavingHeading(leaving)}</h2>
        <div id="leaving-text">
          {leavingText(leaving).map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
        <div className="button-cluster">
          <button
            type="button"
            className="button"
            ref={stay}
            disabled={busy}
            onClick={() => session.answerLeaving(false)}
          >
            {STAY}
          </button>
          {saveKeeps(leaving) && (
            <button type="button" className="button" disabled={busy} onClick={() => void session.saveAndLeave()}>
              {saveLabel(leaving.kind)}
            </button>
          )}
          <button
            type="button"
            className="button danger"
            disabled={busy}
            onClick={() => session.answerLeaving(true)}
          >
            {leaveLabel(leaving.kind)}
          </button>
        </div>
      </div>
    </div>
  );
}
