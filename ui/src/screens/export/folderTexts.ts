// The words of the save to the client's folder: which section's run goes there and, after the save,
// which went there and what it replaced. Whether a sample in the folder is the same run sent again
// is the native side's to say; these words only print its reply.
import type { FinalisedSelectionSnapshot, SampleSaveReply } from '../../api/records';

const PICKED_UP =
  'The Excel working paper sits beside the JSON. The Revenue working paper picks the sample up the next time it is opened.';

/** A section's run as the texts name it. */
function sample(section: string, run: string): string {
  return `the ${section} sample, run ${run}`;
}

/** What the choice of working paper sends: the latest run of the open section. */
export function sendingLine(latest: FinalisedSelectionSnapshot): string {
  const run = latest.pairId ? latest.pairId : latest.sampleRun.runId;
  return `This sends ${sample(latest.projectDetails.accountOrCycle, run)}.`;
}

/**
 * The folder has one sample, read by the Revenue working paper; a sample of any other section sent
 * there takes Revenue's place, which the sender must know before the press.
 */
export function notRevenueWarning(latest: FinalisedSelectionSnapshot): string | null {
  const section = latest.projectDetails.accountOrCycle;
  if (section.trim().toLowerCase() === 'revenue') return null;
  return `${section} is not Revenue: the Revenue working paper will show this ${section} sample in place of its own.`;
}

/** What the client's folder received, and where the sample it replaced is kept. */
export function savedToFolderNotice(reply: SampleSaveReply): string {
  const sent =
    reply.section !== null && reply.run !== null
      ? `Saved ${sample(reply.section, reply.run)}, to this client's Zelvik folder for the Revenue working paper.`
      : "Saved to this client's Zelvik folder for the Revenue working paper.";
  return [sent, PICKED_UP, replacedSentence(reply)].filter((text) => text !== '').join(' ');
}

function replacedSentence({ replaced }: SampleSaveReply): string {
  if (replaced === null) return '';
  const { section, run, keptPath, keptWorkbookPath, workbookRun } = replaced;
  // A workbook of another run than its packet's: a send cut short left them side by side.
  const strayWorkbook =
    workbookRun === null || keptWorkbookPath === null
      ? null
      : `a workbook of run ${workbookRun} that an interrupted send had left beside the sample packet, ` +
        `which is kept at ${keptWorkbookPath}`;
  if (keptPath === null) {
    if (strayWorkbook !== null) return `It replaced ${strayWorkbook}.`;
    return keptWorkbookPath === null
      ? ''
      : `It replaced a workbook that had no sample packet beside it, which is kept at ${keptWorkbookPath}.`;
  }
  const which =
    section !== null && run !== null ? sample(section, run) : 'a sample whose section and run could not be read';
  if (strayWorkbook !== null) return `It replaced ${which}, which is kept at ${keptPath}, and ${strayWorkbook}.`;
  const workbook = keptWorkbookPath === null ? '' : `, its workbook at ${keptWorkbookPath}`;
  return `It replaced ${which}, which is kept at ${keptPath}${workbook}.`;
}
