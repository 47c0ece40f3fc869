import { useDeferredValue, useLayoutEffect, useRef, type RefObject } from 'react';
import type { Clock } from '../../workingPaper/model';
import { Field } from '../../widgets/Field';
import { notRevenueWarning, sendingLine } from './folderTexts';
import { SideSamples } from './SideSamples';
import { reopenedLine, useExportStage } from './useExportStage';

/** The sheets of the paired working paper, as the export writes them. */
const SHEETS = [
  'Paired Run Overview',
  'Debit and credit sides, each with its Selection Memo, Population Summary, Selected Items, Underlying Lines and Risk Rules',
  'Mapping and Import Issues',
  'Exclusions and Blocked Rows',
  'Selection Run Audit Trail',
];

/**
 * Keeps the stage's buttons where they lie in the window while the tables above them follow the
 * search. The tables catch up a moment after the typing; a button moved under the pointer by that
 * would take the press meant for it somewhere else, and the export would silently not start. While
 * the buttons are in view, the page follows them, as far as it can scroll; out of view, nothing
 * moves.
 */
function useButtonsHeldInPlace(buttons: RefObject<HTMLElement | null>, search: string) {
  // Where the buttons lay on the page at the last commit, and for which search.
  const placed = useRef<{ search: string; top: number } | null>(null);
  useLayoutEffect(() => {
    const element = buttons.current;
    if (element === null) return;
    const box = element.getBoundingClientRect();
    const top = box.top + window.scrollY;
    const last = placed.current;
    placed.current = { search, top };
    if (last === null || last.search === search || top === last.top) return;
    // Where they lay in the window just before the tables changed: their last place on the
    // page, seen from where the page is scrolled now.
    const before = last.top - window.scrollY;
    if (before + box.height <= 0 || before >= window.innerHeight) return;
    window.scrollBy(0, top - last.top);
  });
}

export interface ExportStageProps {
  /** Stamps the working paper and the packet; the system's clock unless a test fixes one. */
  clock?: Clock;
}

/** Stage 05: every selected item of the latest run, and its working paper exported or saved to the client's folder. */
export function ExportStage({ clock }: ExportStageProps = {}) {
  const stage = useExportStage(clock);
  const { sides, latest, reopenedRevision, busy, available, choosingPaper } = stage;
  // The tables follow the typing a moment behind, so a long list never holds a keystroke back.
  const search = useDeferredValue(stage.search);
  const actionsOff = busy || !available || latest === null;
  const buttons = useRef<HTMLDivElement>(null);
  useButtonsHeldInPlace(buttons, search);

  return (
    <section className="export-stage" aria-labelledby="export-heading">
      <p className="stage-eyebrow">Stage 05 · new working paper</p>
      <h2 id="export-heading" tabIndex={-1}>
        Export the finalised testing workbook
      </h2>
      <p>
        The workbook is built from immutable native evidence, written only through a native save dialog, and never
        overwrites the source workbook.
      </p>

      {reopenedRevision !== null ? (
        <p className="stage-note" role="status">
          {reopenedLine(reopenedRevision)}
        </p>
      ) : null}

      {sides.length > 0 ? (
        <div className="result-panel" role="group" aria-labelledby="export-samples-heading">
          <h3 id="export-samples-heading">The samples this export carries</h3>
          <p>
            Every selected item of the finalised run, adapted through the same model the workbook prints from — what
            reads here is what exports.
          </p>
          <div className="sample-search">
            <Field label="Find in the samples">
              <input
                type="search"
                name="sampleSearch"
                placeholder="Account, description, reference, amount…"
                value={stage.search}
                onChange={(event) => stage.setSearch(event.target.value)}
              />
            </Field>
          </div>
          <div className="sample-scope-list">
            {sides.map((side) => (
              <SideSamples key={side.side} side={side} search={search} />
            ))}
          </div>
        </div>
      ) : null}

      <ul className="sheet-list">
        {SHEETS.map((sheet) => (
          <li key={sheet}>{sheet}</li>
        ))}
      </ul>

      <div className="foundation-note">
        <h3>Testing columns stay blank</h3>
        <p>
          Evidence, procedure, result, exception, follow-up, preparer and review fields are supplied for the audit team to
          complete in Excel.
        </p>
      </div>
      <div className="foundation-note">
        <h3>Excel is the file</h3>
        <p>
          Choose new export file writes the workbook and a JSON beside it. It does not send the sample to a working paper.
        </p>
      </div>

      <div className="button-cluster" ref={buttons}>
        {reopenedRevision === null ? (
          <>
            <button type="button" className="button primary" disabled={actionsOff} onClick={() => void stage.exportPaper()}>
              Choose new export file
            </button>
            <button type="button" className="button" disabled={actionsOff} onClick={stage.chooseFolder}>
              Save to Zelvik Folder
            </button>
          </>
        ) : null}
      </div>

      {choosingPaper && reopenedRevision === null ? (
        <div className="preview-box" role="group" aria-label="Which working paper">
          <p>This packet will go to a working paper in this client's Zelvik folder. Which one?</p>
          {latest !== null ? <p>{sendingLine(latest)}</p> : null}
          {latest !== null && notRevenueWarning(latest) !== null ? (
            <p className="warning-line">{notRevenueWarning(latest)}</p>
          ) : null}
          <p>Only Revenue is live today. PPE and expenses will use this same choice later.</p>
          <div className="button-cluster">
            <button type="button" className="button primary" disabled={actionsOff} onClick={() => void stage.saveToFolder()}>
              This is for the Revenue working paper
            </button>
            <button type="button" className="button" disabled>
              PPE (later)
            </button>
            <button type="button" className="button" disabled>
              Expenses (later)
            </button>
          </div>
        </div>
      ) : null}

      <div className="foundation-note">
        <h3>Method disclosure for the reviewer</h3>
        <p>
          A printable sheet showing the sampling source code embedded in this build, the factor table, the algorithm and
          schema versions, and the no-conclusion disclaimer. Disclosure, not attestation.
        </p>
        <button type="button" className="button" disabled={busy} onClick={() => void stage.showDisclosure()}>
          Method disclosure (print)
        </button>
      </div>
    </section>
  );
}
