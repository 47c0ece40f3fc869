// The page's workbook and packet builders in one place, for the export stage and for the window's
// automation. The XLSX writer itself loads on first use.

import { buildGlTemplateWorkbook } from '../workingPaper/glTemplate';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides } from '../packet/packet';
import { checkSelectionWorkbookModel, runIdRefusal } from '../workingPaper/check';
import { buildSelectionWorkbookModel } from '../workingPaper/model';
import { buildWorkingPaper, workingPaperSnapshots } from '../workingPaper/workingPaper';
import { writePairedSelectionWorkbook, writeSelectionWorkbook } from '../workingPaper/writer';

export const workbookBuilders = Object.freeze({
  buildSelectionWorkbookModel,
  checkSelectionWorkbookModel,
  runIdRefusal,
  writeSelectionWorkbook,
  writePairedSelectionWorkbook,
  workingPaperSnapshots,
  buildWorkingPaper,
  packetSides,
  buildAuditSamplePacket,
  encodeAuditSamplePacket,
  buildGlTemplateWorkbook,
});
