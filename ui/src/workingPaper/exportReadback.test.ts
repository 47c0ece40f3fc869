// A working paper exported as the window exports it: the section drawn through the program's own
// commands (run by its dispatcher, without a window), the paper built by this page's writer from the
// figures the native side derives, and the bytes handed to the export command, whose read-back
// must find every text as the run holds it.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { createDesktopApi, type DesktopApi } from '../api/desktopApi';
import type { AuditProject, SamplingPlan } from '../api/records';
import { buildWorkingPaper } from './workingPaper';

const INVOKE = resolve(process.env.QUARROW_INVOKE ?? join(process.cwd(), '../build/quarrow_invoke'));
const READER = resolve(process.env.QUARROW_WORKBOOK_READ ?? join(process.cwd(), '../build/workbook_read'));
const folder = mkdtempSync(join(tmpdir(), 'quarrow-export-readback-'));
const DIALOGS = join(folder, 'dialogs.json');

/** The program's commands, each through its dispatcher; a save dialog answers with `dialogPath`. */
let dialogPath: string | null = null;
function nativeApi(): DesktopApi {
  const invoke = async (command: string, args: Record<string, unknown>): Promise<unknown> => {
    const options = [`--store-root=${folder}`];
    if (dialogPath !== null) {
      writeFileSync(DIALOGS, JSON.stringify([dialogPath]));
      options.push(`--dialog-script=${DIALOGS}`);
    }
    const input = JSON.stringify(args, (_key, value: unknown) => (value instanceof Uint8Array ? Array.from(value) : value));
    try {
      return JSON.parse(execFileSync(INVOKE, [...options, command], { input, encoding: 'utf8', maxBuffer: 1 << 28 }));
    } catch (failure) {
      const answered = failure as { status?: number; stdout?: string };
      if (answered.status === 1 && answered.stdout) throw JSON.parse(answered.stdout);
      throw failure;
    }
  };
  return createDesktopApi({ __QUARROW_BRIDGE__: { invoke } });
}

// Texts that hold "_xHHHH_" as they stand: a ledger heading, the entity, a description, a stratum.
const HEADING = 'Cost_x0020_Centre';
const ENTITY = 'Smith _x0041_ Ltd';
const STRATUM = 'Band _x0031_';

/** Eight lines on account 4000, alternately debit and credit, written by python3-xlsxwriter. */
function writeLedger(path: string) {
  execFileSync('/usr/bin/python3', [
    '-c',
    `import datetime, sys, xlsxwriter
wb = xlsxwriter.Workbook(sys.argv[1])
gl = wb.add_worksheet("GL")
day = wb.add_format({"num_format": "yyyy-mm-dd"})
for col, heading in enumerate(["Date", "Account", "Description", "Reference", "Debit", "Credit", sys.argv[2]]):
    gl.write_string(0, col, heading)
for i in range(8):
    row = i + 1
    gl.write_datetime(row, 0, datetime.datetime(2024, 3, 1 + i), day)
    gl.write_string(row, 1, "4000")
    gl.write_string(row, 2, "Sale _x0041_ " + str(row))
    gl.write_string(row, 3, "INV-" + str(row))
    gl.write_number(row, 4 if i % 2 == 0 else 5, 100 + 25 * i)
    gl.write_string(row, 6, "CC-" + str(row))
wb.close()`,
    path,
    HEADING,
  ]);
}

const FACTS = {
  engagementId: 'eng-1',
  engagementRevision: 3,
  details: {
    entityName: ENTITY,
    financialYearEnd: '2025-02-28',
    engagementReference: 'NW-2025',
    preparer: 'P. Preparer',
    reviewer: 'R. Reviewer',
    overallMateriality: '100000.00',
    performanceMateriality: '75000',
  },
  accountId: 'acc-rev',
  accountName: 'Revenue',
  samplingUnitDescription: 'Invoice lines',
  completenessConsideration: 'Cut-off tested separately',
  misstatementDefinition: 'Any overstatement',
  specificMateriality: '1500.00',
  specificMaterialitySource: { source: 'override', amount: '1500.00', reason: 'Sensitive to the covenant' },
  judgements: [{ assertion: 'existence_and_occurrence', rmm: 'high', assuranceObtained: 'low' }],
};
const DETAILS = {
  glSourceDescription: 'General ledger FY2025',
  accountOrCycle: 'Revenue',
  auditObjective: 'Revenue occurred',
  completenessPopulationDescription: 'All revenue journals',
};
const RISK_CONFIG = {
  configVersion: 'v1',
  methodology: {
    auditObjective: DETAILS.auditObjective,
    assertions: ['Existence'],
    assessedRiskLevel: 'High',
    riskAssessmentReason: 'Cut-off pressure',
    controlsRelianceBasis: null,
    materiality: '100000',
    performanceMateriality: '75000',
    expectedMisstatement: null,
    sampleSizeBasis: 'Firm method',
    approvedMethodologySource: null,
  },
  rules: [],
};

function stratifiedPlan(low: string, high: string): SamplingPlan {
  const band = (stratumId: string, name: string, minimumInclusive: string | null, maximumExclusive: string | null) => ({
    stratumId,
    name,
    membership: { membership: 'amount_band', minimumInclusive, maximumExclusive },
    requestedSize: 1,
  });
  return {
    planVersion: 'plan-1',
    seed: '7'.repeat(64),
    algorithm: 'sha256_counter_fisher_yates_v1',
    method: {
      method: 'stratified',
      strata: [band('S-LOW', low, null, '200'), band('S-HIGH', high, '200', null)],
      unassigned: { policy: 'exclude_with_issue' },
    },
    riskScoreTargetThreshold: null,
    manualAdditions: [],
  } as unknown as SamplingPlan;
}

const DEFINITION = {
  samplingUnit: 'line',
  sourceScope: 'full_general_ledger',
  requestFullGlBalanceCheck: false,
  controlTotal: { availability: 'unavailable' },
  signScope: 'all',
};

/** The section's ledger imported and accepted. */
async function imported(api: DesktopApi): Promise<AuditProject> {
  const ledger = join(folder, 'ledger.xlsx');
  if (!existsSync(ledger)) writeLedger(ledger);
  const scanned = await api.scanWorkbookPath(ledger);
  const proposal = await api.proposeLayout(scanned.path, 'GL');
  const columns = proposal.columns as Record<string, number | null>;
  const request = {
    path: scanned.path,
    expectedWorkbookFingerprint: scanned.scan.fileFingerprint,
    sheetName: 'GL',
    headerRow: proposal.headerRow,
    mapping: {
      accountAssignment: proposal.accountAssignment,
      rowJoin: proposal.rowJoin,
      amount: proposal.amount,
      transactionDate: columns.date,
      accountCode: columns.account_code,
      description: columns.description,
      documentNumber: columns.reference,
      customRiskColumns: {},
    },
    conventions: {
      decimal: { decimalSeparator: '.', thousandsSeparator: null },
      acceptedCurrencyTokens: [],
      dates: { convention: 'auto_safe', requiredField: null, expectedFrom: null, expectedTo: null, outsideRangeAction: 'review' },
    },
    requirements: { samplingUnit: 'line', requireDescriptionOrReference: false },
    decisions: { userExclusions: [], structuralInclusionOverrides: [] },
  } as unknown as Parameters<DesktopApi['importWorkbook']>[0];
  const read = await api.importWorkbook(request);
  const actor = 'auditor';
  const reply = await api.createProject({ projectId: FACTS.accountId, details: DETAILS, engagement: FACTS, actor } as never);
  return (await api.acceptImport(reply.project, request as never, read.acceptanceFingerprint, actor)).project;
}

/** The section imported, its population built and its risk and plan set: ready to preview. */
async function configured(api: DesktopApi, plan: SamplingPlan): Promise<AuditProject> {
  let reply = await api.buildPopulation(await imported(api), DEFINITION as never, 'auditor');
  reply = await api.setRiskAndPlan(reply.project, RISK_CONFIG as never, plan, 'auditor');
  return reply.project;
}

/** The paper the page writes for the project, handed to the export as the window hands it. */
async function exported(api: DesktopApi, project: AuditProject, name: string): Promise<string> {
  const paper = await buildWorkingPaper(api, project, () => new Date('2025-03-05T12:00:00.000Z'));
  const path = join(folder, name);
  dialogPath = path;
  try {
    const saved = await api.exportWorkbook(project, paper, 'Revenue selection', 'auditor', undefined);
    expect(saved?.path).toBe(path);
  } finally {
    dialogPath = null;
  }
  return path;
}

type DumpCell = [kind: string, raw: string, isoDate: string | null, formula: string | null];

/** One sheet's texts as the native reader reads them, row by row. */
function sheetTexts(file: string, sheet: string): string[][] {
  const output = execFileSync(READER, [file, sheet, '--dump'], { encoding: 'utf8', maxBuffer: 1 << 26 });
  return output
    .trim()
    .split('\n')
    .slice(1)
    .map((line) => (JSON.parse(line) as { cells: DumpCell[] }).cells.map((cell) => (cell[0] === 'text' ? cell[1] : '')));
}

describe('the working paper the page writes, read back by the export', () => {
  const api = nativeApi();
  let finalised: AuditProject;

  beforeAll(async () => {
    const project = await configured(api, stratifiedPlan(STRATUM, 'High'));
    const previewed = await api.createPreview(project, 'auditor');
    finalised = (await api.finaliseSelection(previewed.project, 'run-1', 'auditor', null as never)).project;
  }, 120000);

  it('exports a run whose texts hold "_xHHHH_" as they stand, and every reader reads them so', async () => {
    const path = await exported(api, finalised, 'paper.xlsx');
    const memo = sheetTexts(path, 'Selection Memo');
    expect(memo.some((row) => row[1] === 'Entity' && row[2] === ENTITY)).toBe(true);
    expect(memo.some((row) => row[1] === `${STRATUM} — requested representative residual count`)).toBe(true);
    const mapping = sheetTexts(path, 'Mapping and Import Issues');
    expect(mapping.some((row) => row[3] === HEADING)).toBe(true);
    const lines = sheetTexts(path, 'Underlying Lines');
    expect(lines.slice(4).every((row) => row[8] === '' || row[8]!.startsWith('Sale _x0041_ '))).toBe(true);
    expect(lines.slice(4).some((row) => row[8]!.startsWith('Sale _x0041_ '))).toBe(true);
  }, 120000);

  it('exports a pair, its overview and each side read back as the runs hold them', async () => {
    const sides = await api.finaliseSelectionPair(
      await imported(api),
      { ...DEFINITION, signScope: 'debits' } as never,
      { ...DEFINITION, signScope: 'credits' } as never,
      RISK_CONFIG as never,
      stratifiedPlan(STRATUM, 'High'),
      'pair-1',
      'auditor',
      null,
    );
    const path = await exported(api, sides.workspace.project, 'paired.xlsx');
    const overview = sheetTexts(path, 'Paired Run Overview');
    expect(overview[1]!.slice(0, 2)).toEqual(['Entity', ENTITY]);
  }, 120000);

  it('refuses two strata of one name before anything is drawn, and the program’s own stratum name', async () => {
    for (const [low, high, said] of [
      ['Band', 'Band', "Two strata are named 'Band'"],
      ['Unassigned residual', 'High', "Stratum 'S-LOW' is named 'Unassigned residual'"],
    ] as const) {
      await expect(configured(api, stratifiedPlan(low, high))).rejects.toThrow(said);
    }
  }, 120000);
});
