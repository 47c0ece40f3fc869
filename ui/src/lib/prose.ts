// Lists said in a sentence, as both the window's questions and the working paper's notes say them.

/** "Revenue", "Revenue and Repairs", "Revenue, Repairs and Payroll". */
export function namesInProse(names: readonly string[]): string {
  if (names.length <= 1) return names.join('');
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}
