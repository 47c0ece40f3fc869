import { describe, expect, it } from 'vitest';
import type { ReplacedSample, SampleSaveReply } from '../../api/records';
import { savedToFolderNotice } from './folderTexts';

const PICKED_UP =
  'The Excel working paper sits beside the JSON. The Revenue working paper picks the sample up the next time it is opened.';
const SENT = `Saved the Cost of sales sample, run COS-1, to this client's Zelvik folder for the Revenue working paper. ${PICKED_UP}`;

const reply = (replaced: ReplacedSample | null, named = true): SampleSaveReply => ({
  path: '/c/audit-sample.v1.json',
  section: named ? 'Cost of sales' : null,
  run: named ? 'COS-1' : null,
  replaced,
  notConfirmedOnDisk: null,
});

describe('the notice after a save to the client’s folder', () => {
  it.each([
    ['nothing replaced', reply(null), SENT],
    [
      'a packet whose run cannot be read',
      reply({ section: null, run: null, keptPath: '/c/k.json', keptWorkbookPath: '/c/k.xlsx', workbookRun: null }),
      `${SENT} It replaced a sample whose section and run could not be read, which is kept at /c/k.json, its workbook at /c/k.xlsx.`,
    ],
    [
      'a packet without its workbook',
      reply({ section: 'Revenue', run: 'REV-1', keptPath: '/c/k.json', keptWorkbookPath: null, workbookRun: null }),
      `${SENT} It replaced the Revenue sample, run REV-1, which is kept at /c/k.json.`,
    ],
    [
      'a workbook alone',
      reply({ section: null, run: null, keptPath: null, keptWorkbookPath: '/c/k.xlsx', workbookRun: null }),
      `${SENT} It replaced a workbook that had no sample packet beside it, which is kept at /c/k.xlsx.`,
    ],
    // A send cut short between its renames left a workbook of another run beside the packet.
    [
      'a packet beside another run’s workbook',
      reply({
        section: 'Revenue',
        run: 'REV-1',
        keptPath: '/c/k.json',
        keptWorkbookPath: '/c/k.xlsx',
        workbookRun: 'COS-1',
      }),
      `${SENT} It replaced the Revenue sample, run REV-1, which is kept at /c/k.json, and a workbook of run COS-1 ` +
        'that an interrupted send had left beside the sample packet, which is kept at /c/k.xlsx.',
    ],
    [
      'another run’s workbook beside the very packet sent',
      reply({ section: null, run: null, keptPath: null, keptWorkbookPath: '/c/k.xlsx', workbookRun: 'COS-1' }),
      `${SENT} It replaced a workbook of run COS-1 that an interrupted send had left beside the sample packet, ` +
        'which is kept at /c/k.xlsx.',
    ],
    [
      'a packet that names no run of its own',
      reply(null, false),
      `Saved to this client's Zelvik folder for the Revenue working paper. ${PICKED_UP}`,
    ],
  ])('%s', (_name, saved, notice) => {
    expect(savedToFolderNotice(saved)).toBe(notice);
  });
});
