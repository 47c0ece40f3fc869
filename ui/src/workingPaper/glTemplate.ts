// The empty general-ledger workbook the user pastes a client ledger into before importing it.

import { loadExcel, mergeKeepingStyles, solid } from './writer';

const HEADINGS = ['Date', 'Account code', 'Account name', 'Description', 'Reference', 'Debit', 'Credit'];
const WIDTHS = [14, 14, 28, 40, 16, 14, 14];
const PASTE_ROWS = 10;

export async function buildGlTemplateWorkbook(): Promise<Uint8Array> {
  const ExcelJS = await loadExcel();
  const workbook = new ExcelJS.Workbook();
  workbook.creator = 'Zelvik Quarrow';
  const sheet = workbook.addWorksheet('GL');
  const heading = sheet.getRow(1);
  HEADINGS.forEach((text, index) => {
    const cell = heading.getCell(index + 1);
    cell.value = text;
    cell.font = { bold: true, color: { argb: 'FFFFFFFF' } };
    cell.fill = solid('FF10243E');
    cell.border = { bottom: { style: 'thin', color: { argb: 'FFCBD5E1' } } };
  });
  const note = sheet.getCell('A2');
  note.value =
    'Paste the ledger here: one row per GL line, dates as real Excel dates or day/month/year, amounts in the ' +
    'Debit and Credit columns. Delete nothing above this row.';
  note.font = { italic: true, size: 9 };
  mergeKeepingStyles(sheet, 'A2:G2');
  WIDTHS.forEach((width, index) => {
    sheet.getColumn(index + 1).width = width;
  });
  // Column styles first: the paste rows' cells made below take them over.
  sheet.getColumn(1).numFmt = 'yyyy-mm-dd';
  sheet.getColumn(6).numFmt = '#,##0.00';
  sheet.getColumn(7).numFmt = '#,##0.00';
  for (let r = 3; r < 3 + PASTE_ROWS; r += 1) {
    const row = sheet.getRow(r);
    for (let c = 1; c <= HEADINGS.length; c += 1) row.getCell(c).fill = solid('FFFFF7D6');
  }
  const buffer = await workbook.xlsx.writeBuffer();
  return new Uint8Array(buffer as ArrayBuffer);
}
