// ExcelJS streaming reader: visits every cell of the sheet.
const ExcelJS = require("exceljs");
const [file, sheetName] = process.argv.slice(2);
(async () => {
  const reader = new ExcelJS.stream.xlsx.WorkbookReader(file, {
    sharedStrings: "cache", hyperlinks: "ignore", styles: "cache", worksheets: "emit",
  });
  let cells = 0;
  for await (const ws of reader) {
    if (ws.name !== undefined && ws.name !== sheetName) continue;
    for await (const row of ws) {
      row.eachCell(() => { cells++; });
    }
  }
  console.log(`exceljs cells ${cells}`);
})();
