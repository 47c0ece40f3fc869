// What the rule list says under a rule that reads a field the ledger has no column for, so that it
// is said as soon as the rule is added rather than found by the build. Which fields a rule lacks is
// the native side's answer, by the test the build refuses the rule with.

/**
 * The note under a rule lacking `fields` (their names on the screens): the rule is kept (the column
 * may be mapped next), and the build would refuse it. Null when it lacks none.
 */
export function missingFieldNote(fields: readonly string[]): string | null {
  if (fields.length === 0) return null;
  return (
    `The ledger has no column mapped as ${fields.join(' or ')}: building the populations refuses this rule ` +
    'until one is mapped under Adjust the reading, or the rule is removed.'
  );
}
