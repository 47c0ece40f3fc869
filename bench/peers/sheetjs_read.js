// SheetJS: reads the whole workbook, then visits every cell of the sheet.
const XLSX = require("xlsx");
const [file, sheetName] = process.argv.slice(2);
const wb = XLSX.readFile(file, { dense: true, sheets: sheetName });
const ws = wb.Sheets[sheetName];
let cells = 0;
for (const row of ws["!data"] || []) {
  if (!row) continue;
  for (const cell of row) if (cell && cell.v !== undefined) cells++;
}
console.log(`sheetjs cells ${cells}`);
