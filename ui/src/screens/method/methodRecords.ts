// The method stage's own records, apart from React: the rules, strata and manual additions added
// to the method entries one at a time, each checked before it is added. The risk configuration
// and sampling plan they end up in are built in section/planRecords.ts.
import type {
  AuditProject,
  CustomColumnPredicate,
  KeywordField,
  ManualAddition,
  RiskRuleConfig,
  RiskRuleDefinition,
  RuleControl,
  StratumDefinition,
} from '../../api/records';
import { readDate } from '../../lib/dates';
import { canonicalDecimal } from '../../lib/decimal';
import {
  amount,
  built,
  refuse,
  wholeNumber,
  wholeNumberRefused,
  type Built,
  type Step,
} from '../../section/planRecords';
import { STARTING_RULE_FORM, type ManualForm, type RuleForm, type RuleKind, type StratumForm } from './methodMemory';

export const RULE_KINDS: readonly { kind: RuleKind; label: string }[] = [
  { kind: 'individually_significant', label: 'Individually significant threshold' },
  { kind: 'period_end_window', label: 'Period-end window' },
  { kind: 'weekend', label: 'Weekend posting' },
  { kind: 'exact_set', label: 'Exact value set' },
  { kind: 'keywords', label: 'Keywords' },
  { kind: 'duplicate_rows', label: 'Probable duplicate rows' },
  { kind: 'duplicate_references', label: 'Duplicate document references' },
  { kind: 'unusual_sign', label: 'Unusual sign' },
  { kind: 'blank_description', label: 'Blank/short description' },
  { kind: 'round_amount', label: 'Round amount' },
  { kind: 'custom_column', label: 'Custom risk column' },
  { kind: 'date_comparison', label: 'Date comparison' },
  { kind: 'reversal_pair', label: 'Reversal pair' },
  { kind: 'rare_counterparty', label: 'Rare counterparty' },
];

const KEYWORD_FIELDS: readonly KeywordField[] = ['description', 'counterparty', 'source_type'];
const isKeywordField = (field: string): field is KeywordField => (KEYWORD_FIELDS as readonly string[]).includes(field);

/** A comma-separated list: items trimmed, empty ones dropped, repeats dropped keeping the first. */
export function listOf(text: string): string[] {
  const items = text
    .split(',')
    .map((item) => item.trim())
    .filter((item) => item !== '');
  return [...new Set(items)];
}

const dateRefused = (label: string) => `${label} must be a date written yyyy-mm-dd.`;

const preparerOf = (project: AuditProject | null) => project?.engagement.details.preparer ?? '';

// ---------------------------------------------------------------------------------------------
// Rules.

/** A required rule date: present, then a real calendar date. */
function ruleDate(text: string, required: string, label: string, field: string): Step<string> {
  const trimmed = text.trim();
  if (trimmed === '') return refuse(`${required} is required.`, field);
  if (readDate(trimmed) === null) return refuse(dateRefused(label), field);
  return built(trimmed);
}

function predicateOf(form: RuleForm): Step<CustomColumnPredicate> {
  const caseSensitive = form.caseSensitive;
  switch (form.customPredicate) {
    case 'is_blank':
    case 'is_not_blank':
      return built({ predicate: form.customPredicate });
    case 'in_set': {
      const values = listOf(form.keywords);
      if (values.length === 0) return refuse('Custom in-set predicate values are required.', 'keywords');
      return built({ predicate: 'in_set', values, caseSensitive });
    }
    case 'equals':
    case 'contains': {
      const value = form.parameter.trim();
      if (value === '') return refuse('Custom predicate value is required.', 'parameter');
      return built({ predicate: form.customPredicate, value, caseSensitive });
    }
  }
}

function definitionOf(form: RuleForm, project: AuditProject | null): Step<RiskRuleDefinition> {
  const kind = form.kind;
  switch (kind) {
    case 'individually_significant': {
      const typed = amount(form.parameter, 'Absolute threshold', 'parameter');
      if (!typed.ok) return typed;
      // Left blank, the threshold is the section's specific materiality.
      const absoluteThreshold = typed.value ?? canonicalDecimal(project?.engagement.specificMateriality ?? '');
      if (absoluteThreshold === '') return refuse('Absolute threshold is required.', 'parameter');
      return built({ kind, absoluteThreshold });
    }
    case 'period_end_window': {
      const from = ruleDate(form.fromDate, 'Window start', 'Window start', 'fromDate');
      if (!from.ok) return from;
      const to = ruleDate(form.toDate, 'Window end', 'Window end', 'toDate');
      if (!to.ok) return to;
      return built({ kind, dateField: form.dateField, from: from.value, to: to.value });
    }
    case 'weekend':
      return built({ kind, dateField: form.dateField });
    case 'exact_set': {
      const values = listOf(form.keywords);
      if (values.length === 0) return refuse('Exact-match values are required.', 'keywords');
      return built({ kind, field: form.exactField, values, caseSensitive: form.caseSensitive });
    }
    case 'keywords': {
      const fields = listOf(form.keywordFields);
      if (fields.length === 0 || !fields.every(isKeywordField)) {
        return refuse('Keyword fields must contain one or more of description, counterparty, source_type.', 'keywordFields');
      }
      const keywords = listOf(form.keywords);
      if (keywords.length === 0) return refuse('At least one keyword is required.', 'keywords');
      return built({
        kind,
        fields,
        keywords,
        caseSensitive: form.caseSensitive,
      });
    }
    case 'duplicate_rows':
    case 'duplicate_references':
      return built({ kind });
    case 'unusual_sign':
      return built({ kind, expectedSign: form.expectedSign, includeZero: form.includeZero });
    case 'blank_description': {
      const minimumTrimmedLength = wholeNumber(form.parameter);
      if (minimumTrimmedLength === null) return refuse(wholeNumberRefused('Minimum description length'), 'parameter');
      return built({ kind, minimumTrimmedLength });
    }
    case 'round_amount': {
      const multiple = amount(form.parameter, 'Round-amount multiple', 'parameter');
      if (!multiple.ok) return multiple;
      if (multiple.value === null) return refuse('Round-amount multiple is required.', 'parameter');
      const minimumAbsolute = amount(form.secondaryParameter, 'Minimum absolute amount', 'secondaryParameter');
      if (!minimumAbsolute.ok) return minimumAbsolute;
      return built({ kind, multiple: multiple.value, minimumAbsolute: minimumAbsolute.value });
    }
    case 'custom_column': {
      const predicate = predicateOf(form);
      if (!predicate.ok) return predicate;
      const column = form.customColumn.trim();
      if (column === '') return refuse('Custom risk column name is required.', 'customColumn');
      return built({ kind, column, predicate: predicate.value });
    }
    case 'date_comparison': {
      const boundary = ruleDate(form.boundary, 'Comparison boundary', 'Boundary date', 'boundary');
      if (!boundary.ok) return boundary;
      return built({ kind, dateField: form.dateField, comparison: form.dateComparison, boundary: boundary.value });
    }
    case 'reversal_pair': {
      const from = ruleDate(form.fromDate, 'Reversal window start', 'Reversal window start', 'fromDate');
      if (!from.ok) return from;
      const to = ruleDate(form.toDate, 'Reversal window end', 'Reversal window end', 'toDate');
      if (!to.ok) return to;
      return built({
        kind,
        dateField: form.dateField,
        from: from.value,
        to: to.value,
        requireSameAccount: form.requireSameAccount,
        requireSameDocumentReference: form.requireSameDocumentReference,
      });
    }
    case 'rare_counterparty': {
      const maximumPopulationOccurrences = wholeNumber(form.maximumPopulationOccurrences);
      if (maximumPopulationOccurrences === null) {
        return refuse(wholeNumberRefused('Maximum counterparty occurrences'), 'maximumPopulationOccurrences');
      }
      return built({ kind, field: form.counterpartyField, maximumPopulationOccurrences, caseSensitive: form.caseSensitive });
    }
    default:
      return refuse(`Unsupported risk-rule kind '${String(kind)}'.`, 'kind');
  }
}

export function buildRule(
  form: RuleForm,
  context: { project: AuditProject | null; rules: readonly RiskRuleConfig[]; now: string },
): Built<RiskRuleConfig> {
  const ruleId = form.ruleId.trim();
  const name = form.name.trim();
  const purpose = form.purpose.trim();
  const blank = [
    ['ruleId', ruleId],
    ['name', name],
    ['purpose', purpose],
  ].find(([, text]) => text === '');
  if (blank) return refuse('Rule ID, name and purpose are required.', blank[0]);
  // The risk engine requires distinct ids within a configuration.
  if (context.rules.some((rule) => rule.control.ruleId.trim() === ruleId)) {
    return refuse(`Rule ID '${ruleId}' is already used in this section.`, 'ruleId');
  }
  const points = wholeNumber(form.points);
  if (points === null) return refuse(wholeNumberRefused('Rule points'), 'points');
  const priority = wholeNumber(form.priority);
  if (priority === null) return refuse(wholeNumberRefused('Rule priority'), 'priority');

  const definition = definitionOf(form, context.project);
  if (!definition.ok) return definition;

  const changedBy = form.changedBy.trim();
  const control: RuleControl = {
    ruleId,
    version: '1',
    name,
    purpose,
    active: form.active,
    points,
    priority,
    selectionBehavior: form.selectionBehavior,
    changedBy: changedBy === '' ? preparerOf(context.project) : changedBy,
    changedAt: context.now,
  };
  return built({ control, definition: definition.value });
}

/** The rule form after an add: starting values, with who set the rules up carried over. */
export function ruleAfterAdd(form: RuleForm, project: AuditProject | null): RuleForm {
  const changedBy = form.changedBy.trim() === '' ? preparerOf(project) : form.changedBy;
  return { ...STARTING_RULE_FORM, changedBy };
}

// ---------------------------------------------------------------------------------------------
// Strata and manual additions.

export function buildStratum(form: StratumForm, strata: readonly StratumDefinition[]): Built<StratumDefinition> {
  const stratumId = form.stratumId.trim();
  const name = form.name.trim();
  if (stratumId === '' || name === '') {
    return refuse('Stratum ID and name are required.', stratumId === '' ? 'stratumId' : 'name');
  }
  if (strata.some((stratum) => stratum.stratumId.trim() === stratumId)) {
    return refuse(`Stratum ID '${stratumId}' is already used.`, 'stratumId');
  }
  const minimumInclusive = amount(form.minimumInclusive, 'Minimum inclusive', 'minimumInclusive');
  if (!minimumInclusive.ok) return minimumInclusive;
  const maximumExclusive = amount(form.maximumExclusive, 'Maximum exclusive', 'maximumExclusive');
  if (!maximumExclusive.ok) return maximumExclusive;
  const requestedSize = wholeNumber(form.requestedSize);
  if (requestedSize === null) {
    return refuse(wholeNumberRefused('Requested representative residual stratum count'), 'requestedSize');
  }
  return built({
    stratumId,
    name,
    membership: {
      membership: 'amount_band',
      minimumInclusive: minimumInclusive.value,
      maximumExclusive: maximumExclusive.value,
    },
    requestedSize,
  });
}

export function buildManualAddition(
  form: ManualForm,
  context: {
    project: AuditProject | null;
    knownUnitIds: readonly string[];
    manualAdditions: readonly ManualAddition[];
    now: string;
  },
): Built<ManualAddition> {
  const unitId = form.unitId.trim();
  const reason = form.reason.trim();
  if (unitId === '' || reason === '') {
    return refuse('Manual unit ID and reason are required.', unitId === '' ? 'unitId' : 'reason');
  }
  if (context.knownUnitIds.length === 0) {
    return refuse('Build the debit and credit populations first, then find the unit by its GL row, reference or amount.', 'unitId');
  }
  if (!context.knownUnitIds.includes(unitId)) {
    return refuse('That unit ID is not in this population. Find the unit by its GL row, reference or amount and pick it from the list.', 'unitId');
  }
  if (context.manualAdditions.some((addition) => addition.unitId === unitId)) {
    return refuse(`Unit '${unitId}' is already a manual addition.`, 'unitId');
  }
  return built({ unitId, actor: preparerOf(context.project), reason, addedAt: context.now });
}
