// The page's only door to the native side. Every screen goes through a DesktopApi; none
// touches the bridge itself, so a substitute with the same operations can stand in for it.

/** Name of the global object that the desktop shell injects into its pages. */
export const BRIDGE_PROPERTY = '__QUARROW_BRIDGE__';

export const BROWSER_MODE_MESSAGE =
  'This action requires the private Zelvik Quarrow desktop app. Browser mode cannot open, import, calculate, save, finalise or export client work.';

/** What the shell's bridge offers: one named command with one JSON argument record. */
export interface DesktopBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
}

export type Bytes = Uint8Array | ArrayLike<number>;
type Doc = unknown;

export interface DesktopApi {
  readonly available: boolean;
  createProject(input: Doc): Promise<unknown>;
  updateProjectDetails(project: Doc, details: Doc, actor: string): Promise<unknown>;
  pickWorkbook(): Promise<unknown>;
  scanWorkbookPath(path: string): Promise<unknown>;
  importWorkbook(request: Doc): Promise<unknown>;
  acceptImport(project: Doc, request: Doc, expectedAcceptanceFingerprint: string, actor: string): Promise<unknown>;
  buildPopulation(project: Doc, definition: Doc, actor: string): Promise<unknown>;
  setRiskAndPlan(project: Doc, riskConfig: Doc, samplingPlan: Doc, actor: string): Promise<unknown>;
  generateSeed(): Promise<unknown>;
  createPreview(project: Doc, actor: string): Promise<unknown>;
  finaliseSelection(project: Doc, runId: string, actor: string, firmPolicyOverride?: Doc): Promise<unknown>;
  reviseSelection(project: Doc, runId: string, actor: string, firmPolicyOverride?: Doc): Promise<unknown>;
  reopenProject(project: Doc, actor: string, reason: string): Promise<unknown>;
  createEngagement(engagementId: string, details: Doc): Promise<unknown>;
  updateEngagementDetails(engagement: Doc, details: Doc): Promise<unknown>;
  upsertEngagementAccount(engagement: Doc, account: Doc): Promise<unknown>;
  removeEngagementAccount(engagement: Doc, accountId: string): Promise<unknown>;
  deriveAccountFactor(engagement: Doc, accountId: string, judgements?: Doc): Promise<unknown>;
  planAccountSample(engagement: Doc, accountId: string, populationAmount: string, judgements?: Doc): Promise<unknown>;
  saveEngagement(engagement: Doc, currentPath: string | null | undefined, suggestedName: string): Promise<unknown>;
  openEngagement(): Promise<unknown>;
  openLaunchEngagement(): Promise<unknown>;
  setAccountProject(engagement: Doc, accountId: string, project: Doc): Promise<unknown>;
  syncEngagementFacts(project: Doc, engagement: Doc, actor: string): Promise<unknown>;
  summariseImportAccounts(project: Doc): Promise<unknown>;
  reconcileTrialBalance(project: Doc, accountCodes?: string[] | null): Promise<unknown>;
  readAccountCodes(): Promise<unknown>;
  resolveAccountFacts(engagement: Doc, accountId: string): Promise<unknown>;
  proposeLayout(path: string, sheetName: string): Promise<unknown>;
  confirmLedger(sources: Doc, appendMode: string): Promise<unknown>;
  exportWorkbook(project: Doc, bytes: Bytes, suggestedName: string, actor: string, jsonBytes?: Bytes): Promise<unknown>;
  saveToZelvikFolder(jsonBytes: Bytes, destination: string, xlsxBytes: Bytes): Promise<unknown>;
  getMethodDisclosure(): Promise<unknown>;
  pickAndReadEngagementLedger(): Promise<unknown>;
  readEngagementLedgerPath(path: string, answers: Record<string, string>): Promise<unknown>;
  importEngagementLedger(
    engagement: Doc,
    engagementPath: string,
    path: string,
    actor: string,
    answers: Record<string, string>,
    manual?: Doc,
  ): Promise<unknown>;
  getEngagementLedgerView(engagement: Doc, engagementPath: string): Promise<unknown>;
  removeEngagementLedger(engagement: Doc, engagementPath: string): Promise<unknown>;
  saveGlTemplate(bytes: Bytes): Promise<unknown>;
  sliceEngagementLedgerToSection(
    engagement: Doc,
    engagementPath: string,
    project: Doc,
    codes: string[],
    actor: string,
  ): Promise<unknown>;
  previewSelectionPair(
    project: Doc,
    debitDefinition: Doc,
    creditDefinition: Doc,
    riskConfig: Doc,
    samplingPlan: Doc,
    actor: string,
  ): Promise<unknown>;
  finaliseSelectionPair(
    project: Doc,
    debitDefinition: Doc,
    creditDefinition: Doc,
    riskConfig: Doc,
    samplingPlan: Doc,
    runId: string,
    actor: string,
    firmPolicyOverride?: Doc,
  ): Promise<unknown>;
}

export type OperationName = Exclude<keyof DesktopApi, 'available'>;

/**
 * How one argument travels: `value` as it stands, `bytes` as an array of numbers,
 * `nullable` as null when the caller gives none.
 */
type ArgKind = 'value' | 'bytes' | 'nullable';
interface ArgumentEntry {
  key: string;
  kind: ArgKind;
}
export interface OperationEntry {
  operation: OperationName;
  command: string;
  args: readonly ArgumentEntry[];
}

const v = (key: string): ArgumentEntry => ({ key, kind: 'value' });
const b = (key: string): ArgumentEntry => ({ key, kind: 'bytes' });
const n = (key: string): ArgumentEntry => ({ key, kind: 'nullable' });

/** The whole command surface of the native side, in the order of the record. */
export const OPERATIONS: readonly OperationEntry[] = [
  { operation: 'createProject', command: 'create_audit_project', args: [v('input')] },
  { operation: 'updateProjectDetails', command: 'update_audit_project_details', args: [v('project'), v('details'), v('actor')] },
  { operation: 'pickWorkbook', command: 'pick_and_scan_audit_workbook', args: [] },
  { operation: 'scanWorkbookPath', command: 'scan_audit_workbook_path', args: [v('path')] },
  { operation: 'importWorkbook', command: 'run_audit_import_from_file', args: [v('request')] },
  {
    operation: 'acceptImport',
    command: 'accept_audit_import',
    args: [v('project'), v('request'), v('expectedAcceptanceFingerprint'), v('actor')],
  },
  { operation: 'buildPopulation', command: 'build_audit_population', args: [v('project'), v('definition'), v('actor')] },
  {
    operation: 'setRiskAndPlan',
    command: 'configure_audit_risk_and_plan',
    args: [v('project'), v('riskConfig'), v('samplingPlan'), v('actor')],
  },
  { operation: 'generateSeed', command: 'generate_audit_selection_seed', args: [] },
  { operation: 'createPreview', command: 'preview_audit_selection', args: [v('project'), v('actor')] },
  {
    operation: 'finaliseSelection',
    command: 'finalise_audit_selection',
    args: [v('project'), v('runId'), v('actor'), v('firmPolicyOverride')],
  },
  {
    operation: 'reviseSelection',
    command: 'revise_audit_selection',
    args: [v('project'), v('runId'), v('actor'), v('firmPolicyOverride')],
  },
  { operation: 'reopenProject', command: 'reopen_audit_project', args: [v('project'), v('actor'), v('reason')] },
  { operation: 'createEngagement', command: 'create_audit_engagement', args: [v('engagementId'), v('details')] },
  { operation: 'updateEngagementDetails', command: 'update_audit_engagement_details', args: [v('engagement'), v('details')] },
  { operation: 'upsertEngagementAccount', command: 'upsert_audit_engagement_account', args: [v('engagement'), v('account')] },
  { operation: 'removeEngagementAccount', command: 'remove_audit_engagement_account', args: [v('engagement'), v('accountId')] },
  {
    operation: 'deriveAccountFactor',
    command: 'derive_audit_account_factor',
    args: [v('engagement'), v('accountId'), n('judgements')],
  },
  {
    operation: 'planAccountSample',
    command: 'plan_audit_account_sample',
    args: [v('engagement'), v('accountId'), v('populationAmount'), n('judgements')],
  },
  { operation: 'saveEngagement', command: 'save_audit_engagement', args: [v('engagement'), v('currentPath'), v('suggestedName')] },
  { operation: 'openEngagement', command: 'open_audit_engagement', args: [] },
  { operation: 'openLaunchEngagement', command: 'open_launch_engagement', args: [] },
  { operation: 'setAccountProject', command: 'set_audit_account_project', args: [v('engagement'), v('accountId'), v('project')] },
  { operation: 'syncEngagementFacts', command: 'sync_audit_engagement_facts', args: [v('project'), v('engagement'), v('actor')] },
  { operation: 'summariseImportAccounts', command: 'summarise_audit_import_accounts', args: [v('project')] },
  { operation: 'reconcileTrialBalance', command: 'pick_and_reconcile_trial_balance', args: [v('project'), v('accountCodes')] },
  { operation: 'readAccountCodes', command: 'pick_and_read_account_codes', args: [] },
  { operation: 'resolveAccountFacts', command: 'resolve_audit_account_facts', args: [v('engagement'), v('accountId')] },
  { operation: 'proposeLayout', command: 'propose_audit_layout', args: [v('path'), v('sheetName')] },
  { operation: 'confirmLedger', command: 'confirm_audit_ledger', args: [v('sources'), v('appendMode')] },
  {
    operation: 'exportWorkbook',
    command: 'export_audit_selection_workbook',
    args: [v('project'), b('bytes'), v('suggestedName'), v('actor'), b('jsonBytes')],
  },
  {
    operation: 'saveToZelvikFolder',
    command: 'save_audit_sample_to_zelvik_folder',
    args: [b('jsonBytes'), v('destination'), b('xlsxBytes')],
  },
  { operation: 'getMethodDisclosure', command: 'get_audit_method_disclosure', args: [] },
  { operation: 'pickAndReadEngagementLedger', command: 'pick_and_read_engagement_ledger', args: [] },
  { operation: 'readEngagementLedgerPath', command: 'read_engagement_ledger_path', args: [v('path'), v('answers')] },
  {
    operation: 'importEngagementLedger',
    command: 'import_engagement_ledger',
    args: [v('engagement'), v('engagementPath'), v('path'), v('actor'), v('answers'), v('manual')],
  },
  { operation: 'getEngagementLedgerView', command: 'get_engagement_ledger_view', args: [v('engagement'), v('engagementPath')] },
  { operation: 'removeEngagementLedger', command: 'remove_engagement_ledger', args: [v('engagement'), v('engagementPath')] },
  { operation: 'saveGlTemplate', command: 'save_gl_template', args: [b('bytes')] },
  {
    operation: 'sliceEngagementLedgerToSection',
    command: 'slice_engagement_ledger_to_section',
    args: [v('engagement'), v('engagementPath'), v('project'), v('codes'), v('actor')],
  },
  {
    operation: 'previewSelectionPair',
    command: 'preview_audit_selection_pair',
    args: [v('project'), v('debitDefinition'), v('creditDefinition'), v('riskConfig'), v('samplingPlan'), v('actor')],
  },
  {
    operation: 'finaliseSelectionPair',
    command: 'finalise_audit_selection_pair',
    args: [
      v('project'),
      v('debitDefinition'),
      v('creditDefinition'),
      v('riskConfig'),
      v('samplingPlan'),
      v('runId'),
      v('actor'),
      v('firmPolicyOverride'),
    ],
  },
];

function toNumberArray(bytes: unknown): unknown {
  if (bytes instanceof ArrayBuffer) return Array.from(new Uint8Array(bytes));
  if (ArrayBuffer.isView(bytes)) {
    return Array.from(new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength));
  }
  if (bytes !== null && typeof bytes === 'object' && 'length' in bytes) {
    return Array.from(bytes as ArrayLike<number>);
  }
  return bytes;
}

/**
 * Places positional arguments under their keys. An argument left undefined is not sent at
 * all (so `exportWorkbook` without JSON bytes has no `jsonBytes` key); an explicit null is sent.
 */
export function buildArguments(entry: OperationEntry, positional: readonly unknown[]): Record<string, unknown> {
  const record: Record<string, unknown> = {};
  entry.args.forEach((arg, index) => {
    const given = positional[index];
    if (arg.kind === 'nullable') {
      record[arg.key] = given === undefined ? null : given;
    } else if (given !== undefined) {
      record[arg.key] = arg.kind === 'bytes' ? toNumberArray(given) : given;
    }
  });
  return record;
}

/**
 * Turns whatever the bridge rejected with into one plain-text message, one line per
 * distinct problem, in the order the native side reported them.
 */
export function invokeErrorMessage(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure !== null && typeof failure === 'object') {
    const record = failure as { message?: unknown; issues?: unknown };
    const parts: string[] = [record.message === undefined || record.message === null ? '' : String(record.message)];
    if (Array.isArray(record.issues)) {
      for (const issue of record.issues) {
        if (issue === null || issue === undefined) continue;
        const message = (issue as { message?: unknown }).message;
        if (message === undefined || message === null) continue;
        parts.push(String(message));
      }
    }
    const lines: string[] = [];
    for (const part of parts) {
      if (part !== '' && !lines.includes(part)) lines.push(part);
    }
    const joined = lines.join('\n');
    if (joined !== '') return joined;
  }
  return `Operation failed: ${String(failure)}`;
}

/** True exactly when the given window carries the shell's bridge object. */
export function detectDesktopHost(host: object | undefined): boolean {
  return host !== undefined && host !== null && BRIDGE_PROPERTY in host;
}

/** Builds the record once for the given window; `available` is fixed at this moment. */
export function createDesktopApi(host: object | undefined): DesktopApi {
  const available = detectDesktopHost(host);
  const api: Record<string, unknown> = { available };
  for (const entry of OPERATIONS) {
    api[entry.operation] = async (...positional: unknown[]): Promise<unknown> => {
      const args = buildArguments(entry, positional);
      if (!available) throw new Error(BROWSER_MODE_MESSAGE);
      const bridge = (host as Record<string, unknown>)[BRIDGE_PROPERTY] as DesktopBridge;
      try {
        return await bridge.invoke(entry.command, args);
      } catch (failure) {
        throw new Error(invokeErrorMessage(failure));
      }
    };
  }
  return api as unknown as DesktopApi;
}

export const desktopApi: DesktopApi = createDesktopApi(typeof window === 'undefined' ? undefined : window);
