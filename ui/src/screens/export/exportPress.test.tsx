// @vitest-environment jsdom
// A press of "Choose new export file" right after the search is cleared, while the tables are still
// catching up with it. The page here lays the stage out as a window would, in outline: the buttons
// sit under the table rows shown, one row a fixed height, so a table that grows pushes them down.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { SelectedUnit } from '../../api/records';
import { importedRow, offWire, paperFiguresOf, projectOf, snapshotOf } from '../../testing/fixtures';
import { renderWithSession } from '../../testing/renderWithSession';
import { ExportStage } from './ExportStage';
import { EXPORT_CANCELLED } from './useExportStage';

const ROW = 40;
const ABOVE = 300;
let scrolled = 0;

/** Where the buttons lie on the page: under every table row the stage shows now. */
const buttonsOnPage = () => ABOVE + document.querySelectorAll('table tbody tr').length * ROW;

beforeEach(() => {
  scrolled = 0;
  vi.spyOn(window, 'scrollY', 'get').mockImplementation(() => scrolled);
  window.scrollBy = ((_x: number, y: number) => {
    scrolled = Math.max(0, scrolled + y);
  }) as typeof window.scrollBy;
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
    const top = this.classList.contains('button-cluster') ? buttonsOnPage() - scrolled : 0;
    return { top, bottom: top + ROW, height: ROW, left: 0, right: 0, width: 0, x: 0, y: top, toJSON: () => ({}) };
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** A finalised run of `count` items, each found by its own reference. */
function runOf(count: number) {
  const lines = Array.from({ length: count }, (_, at) => importedRow({ row: at + 2, amount: `${at + 1}00.00` }));
  const selected: SelectedUnit[] = lines.map((_, at) => ({
    unitId: `U-${at + 1}`,
    primaryCategory: 'representative',
    categories: ['representative'],
    reasons: [
      {
        reason_type: 'random_draw',
        algorithmVersion: 'sha256-counter-fisher-yates-v1',
        stratumId: offWire(null),
        drawIndex: at + 1,
      },
    ],
    absoluteExposure: `${at + 1}00.00`,
    underlyingSourceRows: [],
  }));
  return projectOf([
    snapshotOf({
      runId: 'RUN-1',
      rows: lines,
      units: lines.map((line, at) => ({
        unitId: `U-${at + 1}`,
        groupKey: `U-${at + 1}`,
        underlyingLines: [line],
        metrics: {},
      })),
      selectedUnits: selected,
      method: { method: 'random', requestedSize: count },
    }),
  ]);
}

const press = () => screen.getByRole('button', { name: 'Choose new export file' });
const inWindow = () => press().parentElement!.getBoundingClientRect().top;

describe('the export button while the tables follow the search', () => {
  it('stays where it lay in the window, so a press at once after clearing the search starts the export', async () => {
    const { session, fake } = renderWithSession(<ExportStage clock={() => new Date('2025-03-05T08:00:00Z')} />, {
      script: { exportWorkbook: null, deriveWorkingPaperFigures: (held) => paperFiguresOf(held) },
      documents: { project: runOf(30) },
      view: 'stages',
    });
    const search = screen.getByRole('searchbox', { name: 'Find in the samples' });
    await userEvent.type(search, 'INV-7');
    await waitFor(() => expect(document.querySelectorAll('table tbody tr')).toHaveLength(1));
    // The user scrolls the buttons into view, under the one row left.
    act(() => window.scrollBy(0, 100));
    const before = inWindow();
    expect(before).toBeGreaterThan(0);
    expect(before).toBeLessThan(window.innerHeight);

    await userEvent.clear(search);
    await userEvent.click(press());
    await waitFor(() => expect(document.querySelectorAll('table tbody tr')).toHaveLength(30));
    // Thirty rows came in above the buttons; the page followed them, so the place pressed is theirs.
    expect(inWindow()).toBe(before);
    await waitFor(() => expect(session.getState().busy).toBeNull());
    expect(fake.callsTo('exportWorkbook')).toHaveLength(1);
    expect(session.getState().notice).toBe(EXPORT_CANCELLED);
  });

  it('leaves the page alone while the buttons are out of view', async () => {
    renderWithSession(<ExportStage />, { documents: { project: runOf(30) }, view: 'stages' });
    const search = screen.getByRole('searchbox', { name: 'Find in the samples' });
    await userEvent.type(search, 'INV-7');
    await waitFor(() => expect(document.querySelectorAll('table tbody tr')).toHaveLength(1));
    act(() => window.scrollBy(0, 2000));
    await userEvent.clear(search);
    await waitFor(() => expect(document.querySelectorAll('table tbody tr')).toHaveLength(30));
    expect(window.scrollY).toBe(2000);
  });
});
