// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cleanup, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DesktopError } from '../../api/desktopError';
import type {
  ColumnMapping,
  ImportFileRequest,
  LayoutProposal,
  LedgerReadingInForce,
  LedgerReadResult,
  ReadQuestion,
  ScanReply,
} from '../../api/records';
import type { FakeScript } from '../../api/testing/fakeApi';
import type { Session, SessionDocuments } from '../../session/session';
import {
  deferred,
  engagementOf,
  engagementWithLedger,
  ledgerViewOf,
  heldPreviewOf,
  importedOutcome,
  projectFor,
  removedOutcome,
  saved,
} from '../../testing/engagements';
import { renderWithSession } from '../../testing/renderWithSession';
import { AdjustReadPanel } from './AdjustReadPanel';
import { GeneralLedgerSection } from './GeneralLedgerSection';
import { ROW_DECISIONS } from './ledgerDrafts';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const PATH = '/papers/audit-engagement.json';
const LEDGER_REMOVED_NOTICE = 'Ledger reference removed. The evidence file stays on disk beside the engagement.';
const GL = '/client/gl.xlsx';

const proposal: LayoutProposal = {
  sheetName: 'GL',
  headerRow: 3,
  accountAssignment: { mode: 'columns' },
  rowJoin: { mode: 'one_row_per_transaction' },
  amount: { mode: 'debit_credit', debitColumn: 5, creditColumn: 6, sign: 'debit_positive' },
  columns: { date: 0, account_code: 1, description: 3 },
  confidence: 'low',
  observations: ['Headings on row 3.'],
  unresolved: [],
};

function readOf(questions: ReadQuestion[]): LedgerReadResult {
  return {
    path: GL,
    fileName: 'gl.xlsx',
    read: {
      sheetName: 'GL',
      headerRow: 3,
      proposal,
      mapping: null,
      conventions: {
        decimal: { decimalSeparator: '.', thousandsSeparator: ',' },
        acceptedCurrencyTokens: ['ZAR', 'R'],
        dates: {
          convention: 'day_month_year',
          requiredField: 'transaction',
          expectedFrom: null,
          expectedTo: null,
          outsideRangeAction: 'review',
        },
      },
      requirements: { samplingUnit: 'line', requireDescriptionOrReference: true },
      disclosure: [],
      questions,
    },
  };
}

const DATE_ORDER: ReadQuestion = {
  id: 'date_order',
  prompt: 'Are the dates written day first or month first?',
  options: [
    { id: 'day_first', label: 'Day first' },
    { id: 'month_first', label: 'Month first' },
  ],
};
const SHEET: ReadQuestion = {
  id: 'sheet',
  prompt: 'Which sheet holds the ledger?',
  options: [
    { id: 'GL', label: 'GL' },
    { id: 'Notes', label: 'Notes' },
  ],
};
const NO_HEADER: ReadQuestion = {
  id: 'no_header',
  prompt: 'No heading row could be found in this workbook.',
  options: [],
};

const scanned: ScanReply = {
  path: GL,
  scan: {
    fileName: 'gl.xlsx',
    fileFingerprint: 'wb-1',
    sheets: [
      {
        name: 'GL',
        visibility: 'visible',
        rowCount: 40,
        columnCount: 7,
        likelyHeaders: [{ rowNumber: 3, score: 1, recognizedFields: [], nonEmptyCells: 7 }],
        preview: [{ originalRowNumber: 3, values: ['Datum', 'Konto', '', 'Text'] }],
      },
      {
        name: 'Notes',
        visibility: 'hidden',
        rowCount: 5,
        columnCount: 2,
        likelyHeaders: [{ rowNumber: 2, score: 1, recognizedFields: [], nonEmptyCells: 2 }],
        preview: [],
      },
    ],
    capabilities: { sheetVisibility: true, mergedCells: false, filteredRows: false },
    warnings: [
      { code: 'merged_cells' as never, sheetName: 'GL', message: 'Merged cells were read as their first cell.' },
    ],
  },
};

function Ledger() {
  return (
    <>
      <AdjustReadPanel />
      <GeneralLedgerSection />
    </>
  );
}

function show(script: FakeScript = {}, documents: Partial<SessionDocuments> = {}) {
  return renderWithSession(<Ledger />, {
    script,
    documents: { engagement: engagementOf(2), engagementPath: PATH, ...documents },
    view: 'engagement',
  });
}

const button = (name: string) => screen.getByRole('button', { name }) as HTMLButtonElement;
const named = (name: string) => document.querySelector(`[name="${name}"]`) as HTMLInputElement;

/** Clicks, then waits until the action the click began has ended. */
async function press(session: Session, name: string) {
  await userEvent.click(button(name));
  await waitFor(() => expect(session.getState().busy).toBeNull());
}

async function retype(name: string, text: string) {
  await userEvent.clear(named(name));
  if (text !== '') await userEvent.type(named(name), text);
}

/** Opens the hand-layout panel from a question without options. */
async function describeByHand(session: Session) {
  await press(session, 'Import GL');
  await press(session, 'Describe the layout by hand');
}

async function addDecision(kind: 'exclude' | 'restore', row: string, reason: string) {
  await userEvent.selectOptions(named('decisionKind'), kind);
  await retype('decisionRow', row);
  await retype('decisionReason', reason);
  await userEvent.click(button('Add decision'));
}

const decisionLines = () =>
  [...document.querySelectorAll('.decision-list li')].map((item) => item.textContent?.replace(/Remove$/, '').trim());

describe('the question loop', () => {
  it('asks two questions in turn, and the second read and the import carry both answers', async () => {
    const imported = engagementWithLedger(3, 'fp-new');
    const { fake, session } = show({
      pickAndReadEngagementLedger: readOf([DATE_ORDER]),
      readEngagementLedgerPath: (_path, answers) => readOf('sheet' in answers ? [] : [SHEET]),
      importEngagementLedger: importedOutcome(imported, ledgerViewOf('fp-new', { readyRows: 12345 })),
    });
    await press(session, 'Import GL');
    const group = screen.getByRole('group', { name: 'One question about this ledger' });
    expect(within(group).getByText('One question before importing')).toBeTruthy();
    expect(document.activeElement?.textContent).toBe(DATE_ORDER.prompt);

    await press(session, 'Day first');
    expect(document.activeElement?.textContent).toBe(SHEET.prompt);
    await press(session, 'GL');

    // Each read is given the engagement's year end, against which the dates' years are judged.
    expect(fake.callsTo('pickAndReadEngagementLedger')).toEqual([['2026-02-28']]);
    expect(fake.callsTo('readEngagementLedgerPath')).toEqual([
      [GL, { date_order: 'day_first' }, '2026-02-28'],
      [GL, { date_order: 'day_first', sheet: 'GL' }, '2026-02-28'],
    ]);
    expect(fake.callsTo('importEngagementLedger')).toEqual([
      [engagementOf(2), PATH, GL, 'JS', { date_order: 'day_first', sheet: 'GL' }, null],
    ]);
    // The import wrote the engagement file itself: kept, not saved again.
    expect(fake.callsTo('saveEngagement')).toEqual([]);
    expect(session.getState()).toMatchObject({
      engagement: imported,
      notice: 'Imported gl.xlsx: 12 345 rows across 2 accounts.',
    });
    expect(screen.queryByRole('group', { name: 'One question about this ledger' })).toBeNull();
    expect(screen.getByText('gl.xlsx').closest('p')?.textContent).toBe(
      'gl.xlsx — 12 345 rows across 2 accounts · imported by JS',
    );
    expect(document.activeElement).toBe(button('Replace GL'));
  });

  it('offers only a hand description for a question without options, and Cancel sends nothing', async () => {
    const { fake, session } = show({ pickAndReadEngagementLedger: readOf([NO_HEADER]) });
    await press(session, 'Import GL');
    const group = screen.getByRole('group', { name: 'One question about this ledger' });
    expect(within(group).getAllByRole('button').map((item) => item.textContent)).toEqual([
      'Describe the layout by hand',
      'Cancel',
    ]);
    await userEvent.click(button('Cancel'));
    expect(fake.calls.map((call) => call.operation)).toEqual(['pickAndReadEngagementLedger']);
    expect(session.getState().ledgerReading.pending).toBeNull();
    expect(document.activeElement).toBe(button('Import GL'));
  });

  it('leaves everything as it was when the file is not chosen', async () => {
    const { fake, session } = show({ pickAndReadEngagementLedger: null });
    await press(session, 'Import GL');
    expect(session.getState().notice).toBe('GL selection cancelled; nothing was imported.');
    expect(fake.calls).toHaveLength(1);
    expect(button('Import GL')).toBeTruthy();
  });

  it('keeps the question and its answers when a read fails, so it can be answered again', async () => {
    const { fake, session } = show({
      pickAndReadEngagementLedger: readOf([DATE_ORDER]),
      readEngagementLedgerPath: new DesktopError('The workbook changed since it was read.'),
    });
    await press(session, 'Import GL');
    await press(session, 'Day first');
    expect(session.getState().failure?.lines).toEqual(['The workbook changed since it was read.']);
    expect(session.getState().ledgerReading.answers).toEqual({});
    expect(screen.getByText(DATE_ORDER.prompt)).toBeTruthy();
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
  });

  it('cannot import without the engagement’s file, and says to save it first', () => {
    show({}, { engagementPath: null });
    expect(button('Import GL').disabled).toBe(true);
    expect(screen.getByText('Save the engagement first — the ledger is kept next to its file.')).toBeTruthy();
    expect(button('Download GL template').disabled).toBe(false);
  });
});

describe('the engagement file', () => {
  it('is named where the import kept another document aside, and the error panel says what the disk did not confirm', async () => {
    const imported = engagementWithLedger(3, 'fp-new');
    const { session } = show({
      pickAndReadEngagementLedger: readOf([]),
      importEngagementLedger: importedOutcome(imported, ledgerViewOf('fp-new', { readyRows: 12345 }), {
        keptAside: ['audit-engagement.ledger.json.kept', 'audit-engagement.ledger.json.bak.kept'],
        notConfirmedOnDisk: 'Input/output error',
      }),
    });
    await press(session, 'Import GL');
    expect(session.getState()).toMatchObject({
      engagement: imported,
      storedEngagement: imported,
      notice:
        'Imported gl.xlsx: 12 345 rows across 2 accounts. Files holding another document stood where the import ' +
        'writes; each was kept aside whole, as audit-engagement.ledger.json.kept, audit-engagement.ledger.json.bak.kept.',
      failure: {
        lines: [
          'The ledger was imported, but the system could not confirm that it reached the disk (Input/output error). ' +
            'Until a later save is confirmed, a power cut could lose it.',
        ],
      },
    });
  });

  it('names the earlier versions an import could not let go of, where they stay', async () => {
    const { session } = show({
      pickAndReadEngagementLedger: readOf([]),
      importEngagementLedger: importedOutcome(
        engagementWithLedger(3, 'fp-new'),
        ledgerViewOf('fp-new', { readyRows: 12 }),
        { leftHeld: ['audit-engagement.json.bak.kept', 'audit-engagement.ledger.json.bak.kept'] },
      ),
    });
    await press(session, 'Import GL');
    expect(session.getState().notice).toBe(
      'Imported gl.xlsx: 12 rows across 2 accounts. The import held earlier versions aside while it wrote and could ' +
        'not remove them afterwards; they stay whole beside the engagement as audit-engagement.json.bak.kept, ' +
        'audit-engagement.ledger.json.bak.kept.',
    );
    expect(session.getState().failure).toBeNull();
  });

  it.each([
    ['confirmed on disk', {}, LEDGER_REMOVED_NOTICE, null],
    [
      'not confirmed on disk',
      { notConfirmedOnDisk: 'Input/output error' },
      LEDGER_REMOVED_NOTICE,
      [
        'The engagement was saved, but the system could not confirm that it reached the disk (Input/output error). ' +
          'Until a later save is confirmed, a power cut could lose it.',
      ],
    ],
    [
      'over a damaged file',
      { corruptActivePreservedAs: 'audit-engagement.json.corrupt' },
      `${LEDGER_REMOVED_NOTICE} The engagement file it replaced could not be read as an engagement; it is kept as ` +
        'audit-engagement.json.corrupt.',
      null,
    ],
  ] as const)('says what the removal’s save reported, as a save does: %s', async (_name, report, notice, lines) => {
    const { session } = show(
      { removeEngagementLedger: removedOutcome(engagementOf(3), report) },
      { engagement: engagementWithLedger(2, 'fp-old'), ledgerView: ledgerViewOf('fp-old') },
    );
    await press(session, 'Remove');
    expect(session.getState().notice).toBe(notice);
    expect(session.getState().failure?.lines ?? null).toEqual(lines);
    expect(session.getState().storedEngagement).toEqual(engagementOf(3));
  });

  it('is written by an import only after the save queued before it, from the newest engagement', async () => {
    const save = deferred<ReturnType<typeof saved>>();
    const { fake, session } = show({
      saveEngagement: () => save.promise,
      pickAndReadEngagementLedger: readOf([]),
      importEngagementLedger: importedOutcome(engagementWithLedger(4, 'fp-new'), ledgerViewOf('fp-new')),
    });
    session.adoptEngagement(engagementOf(3));
    await userEvent.click(button('Import GL'));
    await waitFor(() => expect(fake.callsTo('pickAndReadEngagementLedger')).toHaveLength(1));
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
    expect(session.getState().busy).toBe('Importing the ledger…');

    save.resolve(saved(PATH));
    await waitFor(() => expect(session.getState().busy).toBeNull());
    expect(fake.callsTo('importEngagementLedger')[0]![0]).toEqual(engagementOf(3));
    expect(fake.callsTo('saveEngagement')).toHaveLength(1);
    expect(session.getState().engagement).toEqual(engagementWithLedger(4, 'fp-new'));
  });

  const project = projectFor('acc-revenue', 4);
  const held = heldPreviewOf(project);

  it.each([
    [
      'replacing',
      'Replace GL',
      {
        pickAndReadEngagementLedger: readOf([]),
        importEngagementLedger: importedOutcome(engagementWithLedger(3, 'fp-new'), ledgerViewOf('fp-new')),
      },
      engagementWithLedger(3, 'fp-new'),
      'fp-new',
    ],
    ['removing', 'Remove', { removeEngagementLedger: removedOutcome(engagementOf(3)) }, engagementOf(3), null],
  ] as const)('%s the ledger drops the section’s paired preview and keeps the reply unsaved', async (...row) => {
    const [, action, script, engagement, fingerprint] = row;
    const { fake, session } = show(script as FakeScript, {
      engagement: engagementWithLedger(2, 'fp-old'),
      ledgerView: ledgerViewOf('fp-old'),
      project,
      preview: held,
    });
    expect(session.getState().preview).toBe(held);
    await press(session, action);
    expect(session.getState()).toMatchObject({ preview: null, engagement });
    expect(session.getState().ledgerView?.ledger.ledgerFingerprint ?? null).toBe(fingerprint);
    expect(fake.callsTo('saveEngagement')).toEqual([]);
    if (fingerprint === null) {
      expect(session.getState().notice).toBe(
        'Ledger reference removed. The evidence file stays on disk beside the engagement.',
      );
      expect(fake.callsTo('removeEngagementLedger')).toEqual([[engagementWithLedger(2, 'fp-old'), PATH]]);
      expect(button('Import GL')).toBeTruthy();
    }
  });
});

describe('the ledger card', () => {
  it('shows how the file was read, what can be sampled, and the blocked rows beyond those listed', () => {
    const blocked = Array.from({ length: 20 }, (_, index) => ({
      rowNumber: index + 10,
      message: 'The date 13/13/2025 could not be read.',
    }));
    const view = ledgerViewOf('fp-a', {
      disclosure: ['Dates read day first, as the file’s own dates show.'],
      readyRows: 12000,
      setAsideRows: 4,
      setAside: [{ kind: 'balance_brought_forward', rows: 4 }],
      reviewRows: 5,
      blockedRows: 30,
      blocked,
      blockedCauses: [{ code: 'invalid_date', rows: 30 }],
    });
    show({}, { engagement: engagementWithLedger(2, 'fp-a'), ledgerView: view });
    expect(screen.getByText('How this file was read').closest('details')?.open).toBe(false);
    expect(
      screen.getByText(
        '4 balances brought forward were set aside — they are labels, not transactions. 12 005 rows can be sampled (12 000 clean; 5 flagged for review — they still go into the sample).',
      ),
    ).toBeTruthy();
    const list = screen
      .getByText('30 rows have dates that could not be read and are left out of the sample.')
      .closest('details')!;
    expect(list.open).toBe(true);
    const items = within(list).getAllByRole('listitem');
    expect(items).toHaveLength(21);
    expect(items[0]!.textContent).toBe('Row 10: The date 13/13/2025 could not be read.');
    expect(items[20]!.textContent).toBe('…and 10 more, listed in full on the export’s exclusions sheet.');
  });
});

describe('describing the layout by hand', () => {
  const script: FakeScript = {
    pickAndReadEngagementLedger: readOf([NO_HEADER]),
    scanWorkbookPath: scanned,
    // The layout leaves nothing open.
    readEngagementLedgerPath: readOf([]),
  };

  it('opens the panel from the read’s proposal, with its focus on the heading', async () => {
    const { fake, session } = show(script);
    await describeByHand(session);
    expect(fake.callsTo('scanWorkbookPath')).toEqual([[GL]]);
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Describe the layout by hand' }));
    // The question waits while the panel is open.
    expect(screen.queryByRole('group', { name: 'One question about this ledger' })).toBeNull();
    expect(screen.getByText('Merged cells were read as their first cell.')).toBeTruthy();
    expect(screen.getByText('Read as low confidence — a flat ledger, account read from a column')).toBeTruthy();
    expect(screen.getByText('GL · heading row 3 · account from a column — adjust mapping')).toBeTruthy();
    expect(screen.getByText('GL preview · 40 rows × 7 columns')).toBeTruthy();
    expect(screen.getByRole('row', { name: 'Row 3 Datum Konto · Text' })).toBeTruthy();
    expect(
      ['sheetName', 'headerRow', 'debitColumn', 'creditColumn', 'transactionDateColumn', 'descriptionColumn'].map(
        (name) => named(name).value,
      ),
    ).toEqual(['GL', '3', '6', '7', '1', '4']);
    // The read's own conventions, not the form's defaults.
    expect(named('dateConvention').value).toBe('day_month_year');
  });

  it('sends the request of the typed form with the row decisions, the preparer as their actor', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-03-02T09:30:00.000Z'));
    const imported = engagementWithLedger(3, 'fp-new');
    // An open section's project has a preparer of its own; the decisions take the engagement's.
    const { fake, session } = show(
      { ...script, importEngagementLedger: importedOutcome(imported, ledgerViewOf('fp-new')) },
      { project: projectFor('acc-revenue', 1, { engagement: { details: { preparer: 'Someone else' } } }) },
    );
    await describeByHand(session);
    await retype('debitColumn', '8');
    await retype('customRiskColumns', 'approval:11, channel:12');
    await retype('thousandsSeparator', '');
    await addDecision('exclude', '7', ' Duplicate posting ');
    await addDecision('restore', '4', 'A real line');
    expect(decisionLines()).toEqual(['Row 7: Duplicate posting · JS', 'Row 4: A real line · JS']);
    expect(screen.getByText('Exclude or restore a specific row · 2 recorded')).toBeTruthy();
    await press(session, 'Import with this mapping');

    const [engagement, path, file, actor, answers, manual] = fake.callsTo('importEngagementLedger')[0]!;
    expect([engagement, path, file, actor, answers]).toEqual([engagementOf(2), PATH, GL, 'JS', {}]);
    const decision = (rowNumber: number, reason: string) => ({
      rowNumber,
      reason,
      actor: 'JS',
      decidedAt: '2026-03-02T09:30:00.000Z',
    });
    expect(manual).toMatchObject({
      path: GL,
      expectedWorkbookFingerprint: 'wb-1',
      sheetName: 'GL',
      headerRow: 3,
      mapping: {
        amount: { mode: 'debit_credit', debitColumn: 7, creditColumn: 6 },
        transactionDate: 0,
        accountCode: 1,
        description: 3,
        customRiskColumns: { approval: 10, channel: 11 },
      },
      conventions: { decimal: { decimalSeparator: '.', thousandsSeparator: null } },
      decisions: {
        userExclusions: [decision(7, 'Duplicate posting')],
        structuralInclusionOverrides: [decision(4, 'A real line')],
      },
    } satisfies Partial<Record<keyof ImportFileRequest, unknown>>);
    expect(screen.queryByRole('heading', { name: 'Describe the layout by hand' })).toBeNull();
    expect(document.activeElement).toBe(button('Replace GL'));
    // Recorded with this import, they name rows of this file only: the next file starts without them.
    expect(session.read(ROW_DECISIONS)).toEqual({ userExclusions: [], structuralInclusionOverrides: [] });
  });

  it('refuses a form it cannot send with its one message, sending nothing and keeping what was typed', async () => {
    const { fake, session } = show(script);
    await describeByHand(session);
    await retype('customRiskColumns', 'approval');
    await userEvent.click(button('Import with this mapping'));
    expect(session.getState().failure?.lines).toEqual([
      "Custom risk mapping 'approval' must use the format stable name:column number.",
    ]);
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
    expect(named('customRiskColumns').value).toBe('approval');
  });

  it('keeps the panel, the read and the form when the import fails', async () => {
    const { session } = show({
      ...script,
      importEngagementLedger: new DesktopError('No transaction rows could be read with this mapping.'),
    });
    await describeByHand(session);
    await retype('debitColumn', '9');
    await press(session, 'Import with this mapping');
    expect(session.getState().failure?.lines).toEqual(['No transaction rows could be read with this mapping.']);
    expect(session.getState().ledgerReading.pending).toEqual(readOf([NO_HEADER]));
    expect(screen.getByRole('heading', { name: 'Describe the layout by hand' })).toBeTruthy();
    expect(named('debitColumn').value).toBe('9');
  });

  it('reads another sheet’s proposal, starting from its likely heading row', async () => {
    const notes: LayoutProposal = {
      ...proposal,
      sheetName: 'Notes',
      headerRow: null,
      amount: { mode: 'signed', amountColumn: 1, positiveIs: 'credit_positive' },
      columns: {},
      unresolved: ['Which column holds the account?'],
    };
    const { fake, session } = show({ ...script, proposeLayout: notes });
    await describeByHand(session);
    await userEvent.selectOptions(named('sheetName'), 'Notes');
    await waitFor(() => expect(session.getState().busy).toBeNull());
    expect(fake.callsTo('proposeLayout')).toEqual([[GL, 'Notes']]);
    const fields = ['sheetName', 'headerRow', 'amountMode', 'amountColumn', 'sign', 'descriptionColumn'];
    expect(fields.map((name) => named(name).value)).toEqual(['Notes', '2', 'signed', '2', 'credit_positive', '']);
    expect(screen.getByText('Which column holds the account?').closest('.warning-card')).toBeTruthy();
  });

  it('keeps the form for the next hand description, and Cancel closes the panel back to Import GL', async () => {
    const { session } = show(script);
    await describeByHand(session);
    await retype('counterpartyCodeColumn', '9');
    await userEvent.click(button('Cancel'));
    expect(session.getState().ledgerReading.panel).toBeNull();
    expect(document.activeElement).toBe(button('Import GL'));
    await describeByHand(session);
    expect(named('counterpartyCodeColumn').value).toBe('9');
  });
});

describe('the questions a layout described by hand leaves open', () => {
  const MARK: ReadQuestion = {
    id: 'indicator_mark:p',
    prompt: "2 rows carry the debit/credit indicator 'P'. Which side does 'P' mark?",
    options: [
      { id: 'debit', label: "'P' marks a debit" },
      { id: 'credit', label: "'P' marks a credit" },
    ],
  };
  const SIGN: ReadQuestion = {
    id: 'account_sign:4000',
    prompt: 'Account 4000 moves against the stated sign. Which way are its amounts signed?',
    options: [
      { id: 'as_stated', label: 'As the layout states' },
      { id: 'reversed', label: 'The other way' },
    ],
  };
  const UNANSWERABLE: ReadQuestion = { id: 'unresolved_0', prompt: 'Which column holds the account?', options: [] };
  const group = () => screen.queryByRole('group', { name: 'One question about this ledger' });

  /** Opens the panel on a read that asked the date order, which was answered before. */
  async function describeAnswered(script: FakeScript) {
    const shown = show({
      pickAndReadEngagementLedger: readOf([DATE_ORDER]),
      scanWorkbookPath: scanned,
      ...script,
    });
    await press(shown.session, 'Import GL');
    shown.session.update({
      ledgerReading: { ...shown.session.getState().ledgerReading, answers: { date_order: 'day_first' } },
    });
    await press(shown.session, 'Adjust the reading');
    return shown;
  }

  it('asks each before Import, on the panel, and imports the layout with every answer carried', async () => {
    const imported = engagementWithLedger(3, 'fp-new');
    const { fake, session } = await describeAnswered({
      readEngagementLedgerPath: (_path, answers) =>
        readOf(!('indicator_mark:p' in answers) ? [MARK, SIGN] : !('account_sign:4000' in answers) ? [SIGN] : []),
      importEngagementLedger: importedOutcome(imported, ledgerViewOf('fp-new')),
    });
    await press(session, 'Import with this mapping');
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
    // The read's own card, shown with the prompt and options the read sent, and the focus on it.
    expect(within(group()!).getAllByRole('button').map((item) => item.textContent)).toEqual([
      "'P' marks a debit",
      "'P' marks a credit",
      'Back to the layout',
    ]);
    expect(document.activeElement?.textContent).toBe(MARK.prompt);
    expect(screen.getByRole('heading', { name: 'Adjust the reading' })).toBeTruthy();

    await press(session, "'P' marks a credit");
    expect(document.activeElement?.textContent).toBe(SIGN.prompt);
    await press(session, 'The other way');

    const reads = fake.callsTo('readEngagementLedgerPath');
    // Every read is of the panel's layout, with the answers so far and the engagement's year end.
    expect(reads.map(([path, answers, yearEnd]) => [path, answers, yearEnd])).toEqual([
      [GL, { date_order: 'day_first' }, '2026-02-28'],
      [GL, { date_order: 'day_first', 'indicator_mark:p': 'credit' }, '2026-02-28'],
      [GL, { date_order: 'day_first', 'indicator_mark:p': 'credit', 'account_sign:4000': 'reversed' }, '2026-02-28'],
    ]);
    const [, , , , answers, manual] = fake.callsTo('importEngagementLedger')[0]!;
    expect(answers).toEqual({ date_order: 'day_first', 'indicator_mark:p': 'credit', 'account_sign:4000': 'reversed' });
    expect(manual).toEqual(reads[2]![3]);
    expect(manual).toMatchObject({ path: GL, expectedWorkbookFingerprint: 'wb-1', sheetName: 'GL', headerRow: 3 });
    expect(session.getState()).toMatchObject({ engagement: imported, ledgerReading: { panel: null, answers: {} } });
  });

  it('takes a question back once the layout changes, and asks again of the changed layout', async () => {
    const { fake, session } = await describeAnswered({ readEngagementLedgerPath: readOf([MARK]) });
    await press(session, 'Import with this mapping');
    expect(group()).toBeTruthy();
    await retype('debitColumn', '8');
    expect(group()).toBeNull();
    await press(session, 'Import with this mapping');
    expect(fake.callsTo('readEngagementLedgerPath')[1]![3]).toMatchObject({ mapping: { amount: { debitColumn: 7 } } });
    // Back to the layout: the question goes, the panel and its form stay, nothing is sent.
    await userEvent.click(button('Back to the layout'));
    expect(group()).toBeNull();
    expect(named('debitColumn').value).toBe('8');
    expect(fake.callsTo('readEngagementLedgerPath')).toHaveLength(2);
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
  });

  it('says to change the layout for a question no option answers', async () => {
    const { fake, session } = await describeAnswered({ readEngagementLedgerPath: readOf([UNANSWERABLE]) });
    await press(session, 'Import with this mapping');
    expect(within(group()!).getByText(UNANSWERABLE.prompt)).toBeTruthy();
    expect(within(group()!).getAllByRole('button').map((item) => item.textContent)).toEqual(['Back to the layout']);
    expect(within(group()!).getByText(/change the layout above/)).toBeTruthy();
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
  });

  it('keeps the question and the answers as they were when a read under the layout fails', async () => {
    const CHANGED = 'The source workbook changed after its structure was reviewed.';
    let reads = 0;
    const { fake, session } = await describeAnswered({
      readEngagementLedgerPath: () => (++reads === 1 ? readOf([MARK]) : new DesktopError(CHANGED)),
    });
    await press(session, 'Import with this mapping');
    await press(session, "'P' marks a credit");
    expect(session.getState().failure?.lines).toEqual([CHANGED]);
    expect(session.getState().ledgerReading.answers).toEqual({ date_order: 'day_first' });
    expect(within(group()!).getByText(MARK.prompt)).toBeTruthy();
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
  });
});

describe('row decisions', () => {
  async function panelWithDecisions() {
    const rendered = show({ pickAndReadEngagementLedger: readOf([NO_HEADER]), scanWorkbookPath: scanned });
    await describeByHand(rendered.session);
    return rendered;
  }

  it('removes the one chosen, the rest keeping their order', async () => {
    await panelWithDecisions();
    await addDecision('exclude', '7', 'Duplicate');
    await addDecision('exclude', '9', 'Test posting');
    await addDecision('exclude', '12', 'Reversal');
    await addDecision('restore', '3', 'A real line');
    await userEvent.click(button('Remove decision for row 9'));
    expect(decisionLines()).toEqual(['Row 7: Duplicate · JS', 'Row 12: Reversal · JS', 'Row 3: A real line · JS']);
    expect(screen.getByText('Exclude or restore a specific row · 3 recorded')).toBeTruthy();
  });

  it.each([
    ['a row already decided in the same list', '7', 'Again', 'Row 7 already has a decision in this list.'],
    ['a row of 0', '0', 'Zero', 'Source row must be a whole number of at least 1.'],
    ['an empty reason', '8', '   ', 'A row-decision reason is required.'],
  ])('refuses %s, keeping what was typed', async (_name, row, reason, message) => {
    const { fake, session } = await panelWithDecisions();
    await addDecision('exclude', '7', 'Duplicate');
    await addDecision('exclude', row, reason);
    expect(session.getState().failure?.lines).toEqual([message]);
    expect(decisionLines()).toEqual(['Row 7: Duplicate · JS']);
    expect([named('decisionRow').value, named('decisionReason').value]).toEqual([row, reason]);
    expect(fake.callsTo('importEngagementLedger')).toEqual([]);
  });
});

describe('adjusting the reading', () => {
  const mapped: ColumnMapping = {
    accountAssignment: { mode: 'columns' },
    rowJoin: { mode: 'one_row_per_transaction' },
    transactionDate: 0,
    postingDate: null,
    documentDate: null,
    journalNumber: null,
    documentNumber: 2,
    batchNumber: null,
    description: 3,
    accountCode: 1,
    accountName: 4,
    counterparty: null,
    counterpartyCode: null,
    preparer: null,
    sourceType: null,
    branch: null,
    costCentre: null,
    currency: null,
    runningBalance: null,
    customGroupKey: null,
    customRiskColumns: {},
    amount: { mode: 'debit_credit', debitColumn: 5, creditColumn: 6, sign: 'debit_positive' },
  };
  const exclusion = { rowNumber: 9, reason: 'Opening balance', actor: 'JS', decidedAt: '2026-03-01T08:00:00.000Z' };
  const inForce: LedgerReadingInForce = {
    sheetName: 'GL',
    headerRow: 3,
    mapping: mapped,
    conventions: {
      decimal: { decimalSeparator: '.', thousandsSeparator: null },
      acceptedCurrencyTokens: ['R', 'ZAR'],
      dates: {
        convention: 'day_month_year',
        requiredField: 'transaction',
        expectedFrom: null,
        expectedTo: null,
        outsideRangeAction: 'review',
      },
    },
    requirements: { samplingUnit: 'line', requireDescriptionOrReference: true },
    decisions: { userExclusions: [exclusion], structuralInclusionOverrides: [] },
  };
  const WARNING =
    'The postings run from 2024-03-01 to 2024-08-31, but the financial year runs from 2024-03-01 to 2025-02-28: ' +
    'nothing is posted from 2024-09-01 to 2025-02-28.';
  const stored = ledgerViewOf('fp-a', {
    periodFrom: '2024-03-01',
    periodTo: '2024-08-31',
    periodWarning: WARNING,
    reading: inForce,
  });
  const readNoQuestion: LedgerReadResult = {
    path: GL,
    fileName: 'gl.xlsx',
    read: { ...readOf([]).read, mapping: mapped, conventions: inForce.conventions, requirements: inForce.requirements },
  };

  it('shows the period the postings cover and the warning that they cover less of the year', () => {
    show({}, { engagement: engagementWithLedger(2, 'fp-a'), ledgerView: stored });
    expect(screen.getByText('Postings dated 2024-03-01 to 2024-08-31.')).toBeTruthy();
    expect(screen.getByRole('note').textContent).toBe(WARNING);
    expect(button('Adjust the reading').disabled).toBe(false);
  });

  it('is not offered for a ledger without a reading to adjust, such as an interchange file', () => {
    show({}, { engagement: engagementWithLedger(2, 'fp-a'), ledgerView: ledgerViewOf('fp-a', { reading: null }) });
    expect(screen.queryByRole('button', { name: 'Adjust the reading' })).toBeNull();
    expect(screen.queryByRole('note')).toBeNull();
  });

  it('opens on the file just imported, prefilled with the reading in force, and imports the change', async () => {
    const first = engagementWithLedger(3, 'fp-a');
    const second = engagementWithLedger(4, 'fp-b');
    let imports = 0;
    const { fake, session } = show({
      pickAndReadEngagementLedger: readNoQuestion,
      scanWorkbookPath: scanned,
      readEngagementLedgerPath: readNoQuestion,
      importEngagementLedger: () =>
        ++imports === 1 ? importedOutcome(first, stored) : importedOutcome(second, ledgerViewOf('fp-b')),
    });
    await press(session, 'Import GL');
    await press(session, 'Adjust the reading');
    // The file of this window's import: no dialog.
    expect(fake.callsTo('scanWorkbookPath')).toEqual([[GL]]);
    expect(fake.callsTo('pickWorkbook')).toEqual([]);
    expect(document.activeElement).toBe(screen.getByRole('heading', { name: 'Adjust the reading' }));
    expect(screen.getByText(/^The form holds the reading in force/)).toBeTruthy();
    const shown = ['accountColumn', 'accountNameColumn', 'documentColumn', 'dateConvention', 'thousandsSeparator'];
    expect([...shown, 'preparerColumn'].map((name) => named(name).value)).toEqual([
      '2',
      '5',
      '3',
      'day_month_year',
      '',
      '',
    ]);
    expect(decisionLines()).toEqual(['Row 9: Opening balance · JS']);

    await retype('preparerColumn', '8');
    await retype('customRiskColumns', 'region:9');
    await press(session, 'Import with this mapping');
    const [, , file, , , manual] = fake.callsTo('importEngagementLedger')[1]!;
    expect(file).toBe(GL);
    expect(manual).toMatchObject({
      path: GL,
      expectedWorkbookFingerprint: 'wb-1',
      sheetName: 'GL',
      headerRow: 3,
      mapping: { ...mapped, preparer: 7, customRiskColumns: { region: 8 } },
      conventions: inForce.conventions,
      decisions: inForce.decisions,
    } satisfies Partial<Record<keyof ImportFileRequest, unknown>>);
    expect(session.getState().engagement).toEqual(second);
    expect(screen.queryByRole('heading', { name: 'Adjust the reading' })).toBeNull();
  });

  // What the auditor answered for the import in force is not asked again when another column is
  // mapped; a convention retyped on the panel is asked about afresh.
  it.each([
    ['a date column mapped: the answers stand', 'postingDateColumn', '2', { decimal_convention: 'comma' }],
    ['the decimal mark retyped: asked afresh', 'decimalSeparator', '.', {}],
  ])('reads the adjusted layout with the answers of the import in force (%s)', async (_case, field, value, sent) => {
    const DECIMAL: ReadQuestion = {
      id: 'decimal_convention',
      prompt: 'Which does this ledger use?',
      options: [
        { id: 'point', label: 'Point decimal' },
        { id: 'comma', label: 'Comma decimal' },
      ],
    };
    let imports = 0;
    const { fake, session } = show({
      pickAndReadEngagementLedger: { ...readNoQuestion, read: { ...readNoQuestion.read, questions: [DECIMAL] } },
      readEngagementLedgerPath: readNoQuestion,
      scanWorkbookPath: scanned,
      importEngagementLedger: () =>
        ++imports === 1
          ? importedOutcome(engagementWithLedger(3, 'fp-a'), stored)
          : importedOutcome(engagementWithLedger(4, 'fp-b'), ledgerViewOf('fp-b')),
    });
    await press(session, 'Import GL');
    await press(session, 'Comma decimal');
    await press(session, 'Adjust the reading');
    if (field === 'decimalSeparator') await userEvent.selectOptions(named(field), value);
    else await retype(field, value);
    await press(session, 'Import with this mapping');
    const reads = fake.callsTo('readEngagementLedgerPath');
    expect(reads.at(-1)![1]).toEqual(sent);
    expect(fake.callsTo('importEngagementLedger')[1]![4]).toEqual(sent);
  });

  it('asks for the file of a ledger imported in another window, and a cancelled choice opens nothing', async () => {
    let picks = 0;
    const { fake, session } = show(
      { pickWorkbook: () => (++picks === 1 ? null : scanned) },
      { engagement: engagementWithLedger(2, 'fp-a'), ledgerView: stored },
    );
    await press(session, 'Adjust the reading');
    expect(session.getState().notice).toBe('GL selection cancelled; nothing was imported.');
    expect(session.getState().ledgerReading.panel).toBeNull();
    await press(session, 'Adjust the reading');
    expect(fake.callsTo('pickWorkbook')).toHaveLength(2);
    expect(fake.callsTo('scanWorkbookPath')).toEqual([]);
    expect(named('accountColumn').value).toBe('2');
    // The file the ledger was read from: nothing to warn of.
    expect(session.getState().notice).toBeNull();
  });

  it('says so when the file chosen is not the one the stored ledger was read from', async () => {
    const other: ScanReply = { ...scanned, scan: { ...scanned.scan, fileName: 'other.xlsx', fileFingerprint: 'wb-2' } };
    const { session } = show(
      { pickWorkbook: other },
      { engagement: engagementWithLedger(2, 'fp-a'), ledgerView: stored },
    );
    await press(session, 'Adjust the reading');
    expect(session.getState().notice).toBe(
      'other.xlsx is not the file the stored ledger was read from (gl.xlsx); importing with this mapping replaces ' +
        'the ledger with it.',
    );
    expect(screen.getByRole('heading', { name: 'Adjust the reading' })).toBeTruthy();
  });

  it('opens on a read that asks a question, instead of answering it', async () => {
    const { fake, session } = show({
      pickAndReadEngagementLedger: { ...readNoQuestion, read: { ...readNoQuestion.read, questions: [DATE_ORDER] } },
      scanWorkbookPath: scanned,
    });
    await press(session, 'Import GL');
    await press(session, 'Adjust the reading');
    expect(fake.callsTo('scanWorkbookPath')).toEqual([[GL]]);
    expect(screen.getByRole('heading', { name: 'Adjust the reading' })).toBeTruthy();
    // The read's proposal is shown; its mapping, not only the proposal, fills the form.
    expect(screen.getByText('Read as low confidence — a flat ledger, account read from a column')).toBeTruthy();
    expect([named('accountNameColumn').value, named('dateConvention').value]).toEqual(['5', 'day_month_year']);
  });
});

describe('the GL template', () => {
  const SAVED =
    'Template saved to /client/GL template.xlsx. Paste the ledger into it — a template import can never fail.';
  it.each([
    ['saved', { path: '/client/GL template.xlsx', notConfirmedOnDisk: null }, SAVED, null],
    [
      'saved, not confirmed on disk',
      { path: '/client/GL template.xlsx', notConfirmedOnDisk: 'Input/output error' },
      SAVED,
      'The template was saved, but the system could not confirm that it reached the disk (Input/output error). Until a later save is confirmed, a power cut could lose it.',
    ],
    ['cancelled', null, 'Template save cancelled.', null],
  ])('is built and saved (%s)', async (_case, reply, notice, failure) => {
    const { fake, session } = show({ saveGlTemplate: reply });
    await press(session, 'Download GL template');
    const [bytes] = fake.callsTo('saveGlTemplate')[0]!;
    // An xlsx is a zip: it starts with PK.
    expect([...(bytes as Uint8Array).slice(0, 2)]).toEqual([0x50, 0x4b]);
    expect(session.getState().notice).toBe(notice);
    expect(session.getState().failure?.lines ?? null).toEqual(failure === null ? null : [failure]);
  });
});
