// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type {
  AuditProject,
  FinalisedSelectionSnapshot,
  ImportedRow,
  ProjectCommandResult,
  SelectedUnit,
} from '../../api/records';
import type { FakeScript } from '../../api/testing/fakeApi';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides } from '../../packet/packet';
import {
  fixtureFigures,
  importedRow,
  offWire,
  pairedStratifiedProject,
  paperFiguresOf,
  projectOf,
  singleRunRows,
  snapshotOf,
} from '../../testing/fixtures';
import type { Session } from '../../session/session';
import { renderWithSession } from '../../testing/renderWithSession';
import { buildWorkingPaper } from '../../workingPaper/workingPaper';
import { ExportStage } from './ExportStage';
import { EXPORT_CANCELLED, EXPORTING } from './useExportStage';
import { SKIPPED_SIDES } from '../../section/sectionMemory';
import { EXPORT_MEMORY } from './exportMemory';

afterEach(cleanup);
afterEach(() => {
  vi.useRealTimers();
});

const NOW = '2025-03-05T08:00:00.000Z';
const CLOCK = () => new Date(NOW);

/** The zip inside a workbook stamps its entries with the time of writing: two builds match only at one time. */
function stopTheTime() {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-01-02T03:04:05.000Z'));
}

const drawn = (unitId: string, exposure: string, drawIndex: number): SelectedUnit => ({
  unitId,
  primaryCategory: 'representative',
  categories: ['representative'],
  reasons: [{ reason_type: 'random_draw', algorithmVersion: 'sha256-counter-fisher-yates-v1', stratumId: offWire(null), drawIndex }],
  absoluteExposure: exposure,
  underlyingSourceRows: [],
});

function side(signScope: 'debits' | 'credits', runId: string, lines: ImportedRow[], selected: SelectedUnit[]) {
  return snapshotOf({
    runId,
    rows: singleRunRows(),
    units: lines.map((line, at) => ({ unitId: `U-${at + 1}`, groupKey: `U-${at + 1}`, underlyingLines: [line], metrics: {} })),
    selectedUnits: selected,
    signScope,
    pairId: 'PAIR-9',
    method: { method: 'random', requestedSize: selected.length },
  });
}

const withRevision = (snapshot: FinalisedSelectionSnapshot, revision: number): FinalisedSelectionSnapshot => ({
  ...snapshot,
  sampleRun: { ...snapshot.sampleRun, revision },
});

/** Both sides of one finalisation; the credit side's model fails when `brokenCredits`. */
function pairedProject(brokenCredits = false): AuditProject {
  const rows = singleRunRows();
  const debits = side('debits', 'RUN-DR', [rows[0]!, rows[3]!], [drawn('U-1', '1200.00', 1), drawn('U-2', '0.10', 2)]);
  const credits = side('credits', 'RUN-CR', [rows[1]!], [drawn(brokenCredits ? 'U-9' : 'U-1', '12.345', 1)]);
  return projectOf([debits, withRevision(credits, 3)]);
}

/** Waits until the action started by the last click has ended: building the workbook takes a while. */
const finished = (session: Session) => waitFor(() => expect(session.getState().busy).toBeNull(), { timeout: 10_000 });
const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const panel = (heading: string) => screen.getByRole('group', { name: heading });

function show(project: AuditProject, script: FakeScript = {}, available = true) {
  const rendered = renderWithSession(<ExportStage clock={CLOCK} />, {
    script: { deriveWorkingPaperFigures: (held) => paperFiguresOf(held), ...script },
    documents: { project },
    view: 'stages',
    available,
  });
  return rendered;
}

/** The bytes a build of the project gives at NOW, built apart from the stage. */
async function expectedBytes(project: AuditProject) {
  const { pairId, skippedSides, sides } = packetSides(project, paperFiguresOf(project), CLOCK);
  return {
    workbook: await buildWorkingPaper(fixtureFigures, project, CLOCK),
    packet: encodeAuditSamplePacket(buildAuditSamplePacket(NOW, pairId, skippedSides, sides)),
  };
}

const cells = (row: HTMLElement) => within(row).getAllByRole('cell').map((cell) => cell.textContent);

describe('the samples of the latest run', () => {
  it('shows each side with its count, exact sum and items as the export prints them', () => {
    show(pairedProject());
    const debits = panel('Debits · 2 selected items · 1 200.10 in total');
    const table = within(debits).getByRole('table', {
      name: 'Selected items on the debits side, as the export prints them',
    });
    expect(within(table).getAllByRole('row').slice(1).map(cells)).toEqual([
      ['1', 'RUN-DR-001', '2025-01-15', '4000', '=SUM(A1)', 'INV-2', '1 200.00', 'Draw 1 using sha256-counter-fisher-yates-v1'],
      ['2', 'RUN-DR-002', '2025-01-15', '4000', '@home', 'INV-5', '0.10', 'Draw 2 using sha256-counter-fisher-yates-v1'],
    ]);
    expect(panel('Credits · 1 selected item · 12.35 in total')).toBeTruthy();
    expect(screen.queryByText(/selected items match\.$/)).toBeNull();
  });

  it('shows "—" for what an item lacks, and the method when it has no reasons', () => {
    const bare = importedRow({ row: 9, amount: '5', date: '', account: null, document: null, description: null });
    const line = { ...bare, normalized: { ...bare.normalized, accountName: null } };
    const unit = { unitId: 'U-1', groupKey: 'U-1', underlyingLines: [line], metrics: {} };
    const selected = { ...drawn('U-1', '5', 1), reasons: [] };
    const snapshot = snapshotOf({
      runId: 'RUN-1',
      rows: [line],
      units: [unit],
      selectedUnits: [selected],
      method: { method: 'random', requestedSize: 1 },
    });
    show(projectOf([snapshot]));
    const table = screen.getByRole('table', { name: 'Selected items over all lines of the section, as the export prints them' });
    expect(cells(within(table).getAllByRole('row')[1]!)).toEqual(['1', 'RUN-1-001', '—', '—', '—', '—', '5.00', 'Random']);
  });

  it('filters each side while searching and counts what matches', async () => {
    const { session } = show(pairedProject());
    await userEvent.type(screen.getByRole('searchbox', { name: 'Find in the samples' }), 'nv-5');
    expect(session.read(EXPORT_MEMORY).sampleSearch).toBe('nv-5');
    const debits = panel('Debits · 2 selected items · 1 200.10 in total');
    expect(within(debits).getByText('1 of 2 selected items match.')).toBeTruthy();
    expect(within(debits).getAllByRole('row').slice(1).map((row) => cells(row)[1])).toEqual(['RUN-DR-002']);
    const credits = panel('Credits · 1 selected item · 12.35 in total');
    expect(within(credits).getByText('0 of 1 selected items match.')).toBeTruthy();
    expect(within(credits).getAllByRole('row')).toHaveLength(1);
  });

  it('names a side whose model cannot be built and still shows the other', () => {
    show(pairedProject(true));
    expect(
      screen.getByText(
        "The credits side cannot be shown: Finalised selected unit 'U-9' is absent from the frozen population.",
      ),
    ).toBeTruthy();
    expect(panel('Debits · 2 selected items · 1 200.10 in total')).toBeTruthy();
  });

  it('shows no samples and offers no export without a finalised run', () => {
    show({ ...pairedProject(), finalisedSnapshots: [] });
    expect(screen.queryByRole('searchbox')).toBeNull();
    expect(button('Choose new export file').disabled).toBe(true);
    expect(button('Save to Zelvik Folder').disabled).toBe(true);
  });
});

function exported(project: AuditProject, notice = ''): { path: string; workspace: ProjectCommandResult } {
  return { path: '/papers/proj-revenue-selection-run-3.xlsx', workspace: { project, validationIssues: [], notice } };
}

describe('exporting the working paper', () => {
  beforeEach(stopTheTime);

  it('sends the workbook and packet with the suggested name and the preparer, then keeps the reply’s project', async () => {
    const project = pairedProject();
    const recorded = { ...project, revision: 2 };
    const { fake, session } = show(project, {
      exportWorkbook: exported(recorded, 'Zelvik records population and selection evidence only.'),
    });
    await userEvent.click(button('Choose new export file'));
    await finished(session);
    const expected = await expectedBytes(project);
    expect(fake.callsTo('exportWorkbook')).toEqual([
      [project, expected.workbook, 'proj-revenue-selection-run-3.xlsx', 'Ana Preparer', expected.packet],
    ]);
    expect(session.getState().project).toBe(recorded);
    // Where the file went, then the evidence notice the reply carries.
    expect(session.getState().notice).toBe(
      'Exported a new workbook to /papers/proj-revenue-selection-run-3.xlsx. The JSON packet sits beside it. The source workbook was not overwritten. Zelvik records population and selection evidence only.',
    );
  });

  it('shows its busy label and disabled buttons in the frame painted before its own work starts', async () => {
    // The frame is driven by hand, as the session's own test drives it.
    const frames: FrameRequestCallback[] = [];
    vi.stubGlobal('requestAnimationFrame', (callback: FrameRequestCallback) => frames.push(callback));
    try {
      const project = pairedProject();
      const { fake, session } = show(project, { exportWorkbook: exported(project) });
      fireEvent.click(button('Choose new export file'));
      await act(async () => {
        for (let turn = 0; turn < 20; turn += 1) await Promise.resolve();
      });
      // What the frame paints: the label and every export button off; nothing of the export begun.
      expect(frames).toHaveLength(1);
      expect(session.getState().busy).toBe(EXPORTING);
      expect(button('Choose new export file').disabled).toBe(true);
      expect(button('Save to Zelvik Folder').disabled).toBe(true);
      expect(fake.callsTo('exportWorkbook')).toEqual([]);
      act(() => {
        for (const callback of frames.splice(0)) callback(0);
      });
      await finished(session);
      expect(fake.callsTo('exportWorkbook')).toHaveLength(1);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it('sends the same paper and packet of a one-sided pair before and after the page is loaded again', async () => {
    const { project, skippedSides } = pairedStratifiedProject();
    // Right after finalising, the page still holds the finalisation's skipped sides…
    const first = show(project, { exportWorkbook: exported(project) });
    act(() => first.session.change(SKIPPED_SIDES, skippedSides));
    await userEvent.click(button('Choose new export file'));
    await finished(first.session);
    cleanup();
    // …and once loaded again it holds none, only the stored project.
    const reloaded = JSON.parse(JSON.stringify(project)) as AuditProject;
    const again = show(reloaded, { exportWorkbook: exported(reloaded) });
    await userEvent.click(button('Choose new export file'));
    await finished(again.session);

    const [sentFirst] = first.fake.callsTo('exportWorkbook');
    const [sentAgain] = again.fake.callsTo('exportWorkbook');
    expect(sentAgain!.slice(1)).toEqual(sentFirst!.slice(1));
    const packet = JSON.parse(new TextDecoder().decode(sentAgain![4] as Uint8Array)) as { skippedSides: unknown };
    expect(packet.skippedSides).toEqual(skippedSides);
  });

  it('changes nothing when the dialog is cancelled', async () => {
    const project = pairedProject();
    const { session } = show(project, { exportWorkbook: null });
    await userEvent.click(button('Choose new export file'));
    await finished(session);
    expect(session.getState().project).toBe(project);
    expect(session.getState().notice).toBe(EXPORT_CANCELLED);
    expect(session.getState().failure).toBeNull();
  });

  it('refuses with the failing side’s message and sends nothing', async () => {
    const { fake, session } = show(pairedProject(true));
    await userEvent.click(button('Choose new export file'));
    await finished(session);
    expect(session.getState().failure?.lines).toEqual([
      "Finalised selected unit 'U-9' is absent from the frozen population.",
    ]);
    // Only the figures were asked for; nothing was sent to be written.
    expect(fake.calls.map((call) => call.operation)).toEqual(['deriveWorkingPaperFigures']);
  });

  it('names a reopened revision and offers neither the export nor the folder until it is finalised, still showing the last run', () => {
    const { session } = show({ ...pairedProject(), status: 'reopened', revision: 5 });
    // A choice of working paper left open before the reopening is not offered either.
    act(() => session.change(EXPORT_MEMORY, (held) => ({ ...held, choosingPaper: true })));
    expect(
      screen.getByText(
        "Revision 5 is reopened and not yet finalised: the samples below are the last finalised run's. Finalise revision 5 to export its working paper or save it to the Zelvik folder.",
      ),
    ).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Choose new export file' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Save to Zelvik Folder' })).toBeNull();
    expect(screen.queryByRole('group', { name: 'Which working paper' })).toBeNull();
    expect(panel('Debits · 2 selected items · 1 200.10 in total')).toBeTruthy();
  });

  it('is offered only inside the desktop window', () => {
    show(pairedProject(), {}, false);
    expect(button('Choose new export file').disabled).toBe(true);
    expect(button('Save to Zelvik Folder').disabled).toBe(true);
  });
});

const FOLDER = '/clients/Acme-Ltd-2025-02-28';
const SAVED_PACKET = {
  path: `${FOLDER}/audit-sample.v1.json`,
  section: 'Revenue',
  run: 'PAIR-9',
  replaced: null,
  notConfirmedOnDisk: null,
};

/** The pair of `pairedProject` finalised on another section. */
function costOfSalesProject(): AuditProject {
  const project = pairedProject();
  return {
    ...project,
    finalisedSnapshots: project.finalisedSnapshots.map((snapshot) => ({
      ...snapshot,
      projectDetails: { ...snapshot.projectDetails, accountOrCycle: 'Cost of sales' },
    })),
  };
}

describe('saving to the client’s folder', () => {
  beforeEach(stopTheTime);

  it('asks which working paper, then sends the export’s bytes for "revenue" and changes no project', async () => {
    const project = pairedProject();
    const { fake, session } = show(project, { saveToZelvikFolder: SAVED_PACKET, exportWorkbook: null });
    expect(screen.queryByRole('group', { name: 'Which working paper' })).toBeNull();
    await userEvent.click(button('Save to Zelvik Folder'));
    const choice = screen.getByRole('group', { name: 'Which working paper' });
    expect(session.read(EXPORT_MEMORY).choosingPaper).toBe(true);
    expect((within(choice).getByRole('button', { name: 'PPE (later)' }) as HTMLButtonElement).disabled).toBe(true);
    expect((within(choice).getByRole('button', { name: 'Expenses (later)' }) as HTMLButtonElement).disabled).toBe(true);

    await userEvent.click(within(choice).getByRole('button', { name: 'This is for the Revenue working paper' }));
    await finished(session);
    await userEvent.click(button('Choose new export file'));
    await finished(session);
    const [, workbook, , , packet] = fake.callsTo('exportWorkbook')[0]!;
    expect(fake.callsTo('saveToZelvikFolder')).toEqual([[packet, 'revenue', workbook]]);
    expect(fake.calls.map((call) => call.operation)).toEqual([
      'deriveWorkingPaperFigures',
      'saveToZelvikFolder',
      'deriveWorkingPaperFigures',
      'exportWorkbook',
    ]);
    expect(session.getState().project).toBe(project);
    expect(screen.queryByRole('group', { name: 'Which working paper' })).toBeNull();
  });

  it('names the section and run the choice sends', async () => {
    show(costOfSalesProject());
    await userEvent.click(button('Save to Zelvik Folder'));
    const choice = screen.getByRole('group', { name: 'Which working paper' });
    expect(within(choice).getByText('This sends the Cost of sales sample, run PAIR-9.')).toBeTruthy();
    // Before the press: the folder's one sample is Revenue's, and this one takes its place.
    expect(
      within(choice).getByText(
        'Cost of sales is not Revenue: the Revenue working paper will show this Cost of sales sample in place of its own.',
      ),
    ).toBeTruthy();
  });

  it('gives no such warning for a Revenue sample', async () => {
    show(pairedProject());
    await userEvent.click(button('Save to Zelvik Folder'));
    const choice = screen.getByRole('group', { name: 'Which working paper' });
    expect(within(choice).queryByText(/is not Revenue/)).toBeNull();
  });

  it('says where the sample went and that the Revenue paper picks it up', async () => {
    const { session } = show(pairedProject(), { saveToZelvikFolder: SAVED_PACKET });
    await userEvent.click(button('Save to Zelvik Folder'));
    await userEvent.click(button('This is for the Revenue working paper'));
    await finished(session);
    expect(session.getState().notice).toBe(
      "Saved the Revenue sample, run PAIR-9, to this client's Zelvik folder for the Revenue working paper. The Excel working paper sits beside the JSON. The Revenue working paper picks the sample up the next time it is opened.",
    );
    expect(session.read(EXPORT_MEMORY).choosingPaper).toBe(false);
    expect(session.getState().failure).toBeNull();
  });

  it('says so when the pair is in place but not confirmed on disk', async () => {
    const { session } = show(pairedProject(), {
      saveToZelvikFolder: { ...SAVED_PACKET, notConfirmedOnDisk: 'Input/output error' },
    });
    await userEvent.click(button('Save to Zelvik Folder'));
    await userEvent.click(button('This is for the Revenue working paper'));
    await finished(session);
    expect(session.getState().notice).toMatch(/^Saved the Revenue sample, run PAIR-9/);
    expect(session.getState().failure?.lines).toEqual([
      "The sample was saved to this client's Zelvik folder, but the system could not confirm that it reached the disk (Input/output error). Until a later save is confirmed, a power cut could lose it.",
    ]);
  });

  it('says which section’s sample it replaced and where that one is kept', async () => {
    const reply = {
      path: `${FOLDER}/audit-sample.v1.json`,
      section: 'Cost of sales',
      run: 'PAIR-9',
      replaced: {
        section: 'Revenue',
        run: 'REV-1',
        keptPath: `${FOLDER}/audit-sample.v1.kept.json`,
        keptWorkbookPath: `${FOLDER}/audit-sample.v1.kept.xlsx`,
        workbookRun: null,
      },
      notConfirmedOnDisk: null,
    };
    const { session } = show(costOfSalesProject(), { saveToZelvikFolder: reply });
    await userEvent.click(button('Save to Zelvik Folder'));
    await userEvent.click(button('This is for the Revenue working paper'));
    await finished(session);
    expect(session.getState().notice).toBe(
      "Saved the Cost of sales sample, run PAIR-9, to this client's Zelvik folder for the Revenue working paper." +
        ' The Excel working paper sits beside the JSON. The Revenue working paper picks the sample up the next time it is opened.' +
        ` It replaced the Revenue sample, run REV-1, which is kept at ${FOLDER}/audit-sample.v1.kept.json, its workbook at ${FOLDER}/audit-sample.v1.kept.xlsx.`,
    );
  });
});

describe('the method disclosure', () => {
  it('opens the printable view from the reply', async () => {
    const reply = {
      crateVersion: '0.1.4',
      selectionAlgorithmVersion: 'sha256-counter-fisher-yates-v1',
      sampleRunSchemaVersion: 'audit-sample-run-v2',
      riskFactorPolicy: { policyVersion: 'p-1', high: '2.78', medium: '1.74', low: '0.96' },
      disclaimer: 'No audit conclusion.',
      musSource: 'fn mus() {}',
      musSourceSha256: '1f'.repeat(32),
      samplingSource: 'fn draw() {}',
      samplingSourceSha256: 'c0'.repeat(32),
    };
    const { session } = show(pairedProject(), { getMethodDisclosure: reply });
    await userEvent.click(button('Method disclosure (print)'));
    await finished(session);
    expect(session.getState().disclosure).toEqual(reply);
  });
});
