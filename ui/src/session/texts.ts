// The shell's own texts of a value: the error panel's lines of a failure, and a status read aloud.

/** The lines the error panel shows for a failure: trimmed, blank ones dropped. */
export function errorLines(value: unknown): string[] {
  let text: string;
  if (typeof value === 'string') text = value;
  else if (value !== null && typeof value === 'object' && 'message' in value) {
    text = String((value as { message: unknown }).message);
  } else text = `Operation failed: ${String(value)}`;
  return text
    .split(/\r?\n/)
    .map((line) => line.trim())
    .filter((line) => line !== '');
}

/** A status code as words: "in_progress" reads "In progress". */
export function statusLabel(value: string): string {
  const spaced = value.replaceAll('_', ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}
