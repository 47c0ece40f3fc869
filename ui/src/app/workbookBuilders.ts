// The page's workbook and packet builders in one place, for the export stage and for the window's
// automation. The XLSX writer itself loads on first use. The paper and the packet are laid out
// from the figures the native side derives, which the builders fetch through the given api.

import type { AuditProject } from '../api/records';
import { buildGlTemplateWorkbook } from '../workingPaper/glTemplate';
import { buildAuditSamplePacket, encodeAuditSamplePacket, packetSides } from '../packet/packet';
import { checkSelectionWorkbookModel, runIdRefusal } from '../workingPaper/check';
import { buildSelectionWorkbookModel, type Clock } from '../workingPaper/model';
import type { WorkingPaperFigures } from '../api/records';
import {
  buildWorkingPaper,
  fetchWorkingPaperFigures,
  sideFigures,
  workingPaperModels,
  workingPaperSnapshots,
  writeWorkingPaper,
  type FiguresSource,
} from '../workingPaper/workingPaper';
import { writePairedSelectionWorkbook, writeSelectionWorkbook } from '../workingPaper/writer';

export function workbookBuilders(api: FiguresSource) {
  return Object.freeze({
    fetchWorkingPaperFigures: (project: AuditProject) => fetchWorkingPaperFigures(api, project),
    sideFigures,
    buildSelectionWorkbookModel,
    checkSelectionWorkbookModel,
    runIdRefusal,
    writeSelectionWorkbook,
    writePairedSelectionWorkbook,
    workingPaperSnapshots,
    buildWorkingPaper: (project: AuditProject, clock?: Clock) => buildWorkingPaper(api, project, clock),
    packetSides: async (project: AuditProject, clock?: Clock) =>
      packetSides(project, await fetchWorkingPaperFigures(api, project), clock),
    // The same from figures already in hand, for records the native side is not asked about.
    workingPaperFromFigures: (project: AuditProject, figures: WorkingPaperFigures, clock?: Clock) =>
      writeWorkingPaper(workingPaperModels(project, figures, clock)),
    packetSidesFromFigures: packetSides,
    buildAuditSamplePacket,
    encodeAuditSamplePacket,
    buildGlTemplateWorkbook,
  });
}
