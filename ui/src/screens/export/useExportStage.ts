// Stage 05's actions: the working paper and its packet built in the page and handed to the export
// command or to the client's folder, and the method disclosure. The search and whether the
// choice of working paper is shown live in the session's memory.
import { useMemo } from 'react';
import type { AuditProject } from '../../api/records';
import { buildAuditSamplePacket, encodeAuditSamplePacket } from '../../packet/packet';
import { exportHeldFor } from '../../section/exportHold';
import { openMethodDisclosure } from '../../session/flows';
import { useSession, useSessionState, useSlice } from '../../session/SessionProvider';
import { joinNotices, notConfirmedOnDisk } from '../../session/texts';
import { systemClock, type Clock } from '../../workingPaper/model';
import {
  fetchWorkingPaperFigures,
  latestSnapshot,
  workingPaperModels,
  writeWorkingPaper,
  type FiguresSource,
} from '../../workingPaper/workingPaper';
import { EXPORT_MEMORY } from './exportMemory';
import { savedToFolderNotice } from './folderTexts';
import { exportSides, suggestedName } from './exportSides';

export const EXPORTING = 'Exporting the working paper…';
export const SAVING_TO_FOLDER = 'Saving the sample to the Zelvik folder…';
export const NOTHING_FINALISED = 'A finalised selection is required before a workbook can be built.';
export const EXPORT_CANCELLED = 'Export cancelled; no workbook was written and the source workbook was untouched.';
/** The only working paper that reads a client's folder today. */
export const REVENUE_PAPER = 'revenue';

/**
 * A reopened run still shows its last finalised samples, but only a finalised revision exports or
 * goes to the client's folder: the reopened revision would otherwise be answered by a run it
 * replaces.
 */
export function reopenedLine(revision: number): string {
  return `Revision ${revision} is reopened and not yet finalised: the samples below are the last finalised run's. Finalise revision ${revision} to export its working paper or save it to the Zelvik folder.`;
}

export function exportedNotice(path: string): string {
  return `Exported a new workbook to ${path}. The JSON packet sits beside it. The source workbook was not overwritten.`;
}

export interface ExportBytes {
  readonly workbook: Uint8Array;
  readonly packet: Uint8Array;
}

/**
 * The working paper and the packet of the latest run, each built once, both stamped by `clock`.
 * Everything they say comes from the stored project and the figures the native side derives of
 * it, the sides not sampled included, so the same finalised run exports alike before and after
 * the page is loaded again.
 */
export async function buildExportBytes(api: FiguresSource, project: AuditProject, clock: Clock): Promise<ExportBytes> {
  const latest = latestSnapshot(project);
  if (latest === null) throw new Error(NOTHING_FINALISED);
  // The workbook and the packet print the same models, so they are built once for both.
  const started = performance.now();
  const models = workingPaperModels(project, await fetchWorkingPaperFigures(api, project), clock);
  const modelled = performance.now();
  const workbook = await writeWorkingPaper(models);
  const written = performance.now();
  const sides = models.sides.map(({ side, model }) => ({ side, workbook: model }));
  const exportedAt = clock().toISOString();
  const packet = encodeAuditSamplePacket(buildAuditSamplePacket(exportedAt, latest.pairId ?? null, models.skippedSides, sides));
  // On the page's timeline, where a benchmark reads where the export's time went.
  performance.measure('export models', { start: started, end: modelled });
  performance.measure('export workbook', { start: modelled, end: written });
  performance.measure('export packet', { start: written });
  return { workbook, packet };
}

export function useExportStage(clock: Clock = systemClock) {
  const session = useSession();
  const project = useSessionState((state) => state.project);
  const { sampleSearch: search, choosingPaper } = useSlice(EXPORT_MEMORY);
  const busy = useSessionState((state) => state.busy !== null);
  const available = session.api.available;

  // Built once per project, not per keystroke: a side holds every selected item of the run.
  const sides = useMemo(() => exportSides(project), [project]);
  const latest = latestSnapshot(project);
  // The export and the folder take only a finalised project; a reopened one names its open revision instead.
  const reopenedRevision = exportHeldFor(project);

  const setSearch = (text: string) => session.change(EXPORT_MEMORY, (held) => ({ ...held, sampleSearch: text }));
  const chooseFolder = () => session.change(EXPORT_MEMORY, (held) => ({ ...held, choosingPaper: true }));

  /** The project and bytes of the moment the action starts; the project is read afresh. */
  const build = async () => {
    const held = session.getState().project;
    if (held === null) throw new Error(NOTHING_FINALISED);
    return { held, bytes: await buildExportBytes(session.api, held, clock) };
  };

  const exportPaper = () =>
    session.runAction(EXPORTING, async () => {
      const { held, bytes } = await build();
      const reply = await session.api.exportWorkbook(
        held,
        bytes.workbook,
        suggestedName(held, latestSnapshot(held)!),
        held.engagement.details.preparer,
        bytes.packet,
      );
      if (reply === null) {
        session.update({ notice: EXPORT_CANCELLED });
        return;
      }
      const notice = exportedNotice(reply.path);
      try {
        await session.applyProjectResult(reply.workspace, notice);
      } finally {
        // The file is written even when storing the project fails; the notice says where, and
        // the evidence notice follows it as after every project step.
        session.update({ notice: joinNotices(notice, reply.workspace.notice) });
      }
    });

  const saveToFolder = () =>
    session.runAction(SAVING_TO_FOLDER, async () => {
      // The choice may have been left open before a reopening.
      const open = exportHeldFor(session.getState().project);
      if (open !== null) throw new Error(reopenedLine(open));
      const { bytes } = await build();
      const reply = await session.api.saveToZelvikFolder(bytes.packet, REVENUE_PAPER, bytes.workbook);
      session.change(EXPORT_MEMORY, (held) => ({ ...held, choosingPaper: false }));
      session.update({ notice: savedToFolderNotice(reply) });
      if (reply.notConfirmedOnDisk !== null) {
        const done = "The sample was saved to this client's Zelvik folder";
        session.addFailure([notConfirmedOnDisk(done, reply.notConfirmedOnDisk)]);
      }
    });

  const showDisclosure = () => openMethodDisclosure(session);

  return {
    project,
    latest,
    reopenedRevision,
    sides,
    search,
    choosingPaper,
    busy,
    available,
    setSearch,
    chooseFolder,
    exportPaper,
    saveToFolder,
    showDisclosure,
  };
}
