// The ledger fields a rule reads, so that the rule list says as soon as a rule is added that the
// ledger has no column for one, rather than the build finding it later. Which fields the ledger
// has comes from the native side's view of the stored ledger.
import type { DateField, MappedField, RiskRuleConfig, RiskRuleDefinition } from '../../api/records';
import { fieldLabel } from '../../session/fieldLabels';

const dateMapped = (field: DateField): MappedField => `${field}_date`;

/** The fields an active rule reads, in the order the build tests them. */
export function fieldsReadBy(definition: RiskRuleDefinition): MappedField[] {
  switch (definition.kind) {
    case 'period_end_window':
    case 'weekend':
    case 'date_comparison':
      return [dateMapped(definition.dateField)];
    case 'exact_set':
      return [definition.field];
    case 'keywords':
      return [...definition.fields];
    case 'duplicate_references':
      return ['document_number'];
    case 'blank_description':
      return ['description'];
    case 'custom_column':
      return [{ custom_risk: definition.column }];
    case 'reversal_pair':
      return [
        dateMapped(definition.dateField),
        ...(definition.requireSameAccount ? ['account_code' as const] : []),
        ...(definition.requireSameDocumentReference
          ? ['document_number' as const]
          : []),
      ];
    case 'rare_counterparty':
      return [
        definition.field === 'name' ? 'counterparty' : 'counterparty_code',
      ];
    default:
      return [];
  }
}

const sameField = (a: MappedField, b: MappedField) =>
  typeof a === 'string' || typeof b === 'string' ? a === b : a.custom_risk === b.custom_risk;

/**
 * What the rule list says under an active rule that reads a field the ledger has no column for:
 * the rule is kept (the column may be mapped next), and the build would refuse it. Null when
 * every field is there, the rule is inactive or the ledger is not known here.
 */
export function missingFieldNote(rule: RiskRuleConfig, mappedFields: readonly MappedField[] | null): string | null {
  if (!rule.control.active || mappedFields === null) return null;
  const missing = fieldsReadBy(rule.definition).filter(
    (field) => !mappedFields.some((held) => sameField(held, field)),
  );
  if (missing.length === 0) return null;
  const labels = [...new Set(missing.map(fieldLabel))];
  return (
    `The ledger has no column mapped as ${labels.join(' or ')}: building the populations refuses this rule ` +
    'until one is mapped under Adjust the reading, or the rule is removed.'
  );
}
