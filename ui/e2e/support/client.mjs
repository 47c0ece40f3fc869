// The client a window test starts from: a home of its own, the launch variables that name Acme
// Ltd's year end, and its folder under Documents, empty or holding the shared client paper.
import { mkdirSync, mkdtempSync, realpathSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export const PREPARER = 'Jo Smith';

export const ENVIRONMENT = (home) => ({
  HOME: home,
  ZELVIK_ENGAGEMENT_CLIENT: 'Acme Ltd',
  ZELVIK_ENGAGEMENT_YEAR_END: '2026-02-28',
});

export const clientFolder = (home) => join(home, 'Documents', 'Zelvik', 'engagements', 'Acme-Ltd-2026-02-28');

/**
 * A new home for the client, with a Downloads folder for the files the user picks (the window is
 * confined to the home folder). With `materiality` ({ overall, performance }) the client folder
 * holds the shared client paper, from which the launch creates the engagement.
 */
export function newClient(prefix, materiality = null) {
  const home = realpathSync(mkdtempSync(join(tmpdir(), `quarrow-e2e-${prefix}-`)));
  const folder = clientFolder(home);
  mkdirSync(folder, { recursive: true });
  const paper = join(folder, 'engagement.json');
  if (materiality !== null) {
    writeFileSync(
      paper,
      JSON.stringify({
        clientName: 'Acme Ltd',
        yearEnd: '2026-02-28',
        materiality,
        preparer: { fullName: PREPARER, initials: 'JS' },
      }),
    );
  }
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads);
  return {
    home,
    folder,
    paper,
    downloads,
    engagementFile: join(folder, 'audit-engagement.json'),
    ledgerFile: join(folder, 'audit-engagement.ledger.json'),
  };
}
