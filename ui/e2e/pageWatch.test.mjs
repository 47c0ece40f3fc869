// The window's page stopping under the user: crashed, or stuck in its own script. The window says
// so over the page and loads it again (here at once, as the user's click would:
// --reload-stopped-page), and the page's process never outlives the program, stuck or not. The
// driver's session ends with the page that stopped, so what the window saw is read from the test
// build's record of it (--page-watch-log); what the page loaded again opens is the launch's
// (tested with the commands). A page silent at the user's work is busy, not stuck: the window says
// what it works on and offers nothing to end it. A close over a page that cannot answer is asked
// by the window itself (--close-question-answers stands in for the user's answers), and withdrawn
// when the page answers again; a close while the page is at a step is acknowledged at once. The
// window's pictures are kept under build/e2e-screens/pageWatch for looking at.
import { afterEach, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ENVIRONMENT, newClient } from './support/client.mjs';
import { pageWatch, waitUntil, watchRecord } from './support/pageWatch.mjs';
import { clickOnScreen, privateScreen, scrollOnScreen } from './support/pointer.mjs';
import { addAndOpenSection } from './support/section.mjs';
import { inPage, openWindow, processAlive } from './support/window.mjs';

const MATERIALITY = { overall: '100000', performance: '75000' };

describe('a page that stops', () => {
  let opened;
  let log;
  let screen;

  // The driver's session ended with the page, and its end no longer ends the program: it goes here.
  afterEach(async () => {
    const program = log === undefined ? undefined : watchRecord(log).program;
    if (program !== undefined && processAlive(program)) process.kill(program, 'SIGKILL');
    if (opened) await opened.close();
    opened = undefined;
    log = undefined;
    screen?.close();
    screen = undefined;
  });

  /** A window on a client whose engagement the launch has created and stored, and its record. */
  async function openOnClient(prefix, args, display = undefined) {
    const client = newClient(prefix, MATERIALITY);
    const watch = pageWatch(prefix);
    log = watch.log;
    opened = await openWindow({
      environment: ENVIRONMENT(client.home),
      args: [...args, ...watch.args],
      display,
    });
    const { driver } = opened;
    await driver.wait(
      async () => (await driver.executeScript('return document.body.innerText')).includes('Opened this client'),
      20000,
    );
    await waitUntil(() => watchRecord(log).pages.length > 0, 10000, 'the page never answered the program');
    // The launch's calls answered and taken in: what the test does next is all the page does.
    await waitUntil(() => watchRecord(log).idle, 10000, 'the page never came to rest');
    return { driver, client, log };
  }

  it('crashed: the window says so, names what survives, and loads the page again', async () => {
    const { client, log } = await openOnClient('crash', ['--reload-stopped-page']);
    const first = watchRecord(log).pages[0];
    process.kill(first, 'SIGKILL');

    await waitUntil(() => watchRecord(log).pages.length > 1, 20000, () => `no page answered again: ${JSON.stringify(watchRecord(log))}`);
    const seen = watchRecord(log);
    assert.equal(processAlive(seen.program), true, 'the program went with its page');
    assert.notEqual(seen.pages.at(-1), first);
    assert.equal(seen.shown.length, 2, JSON.stringify(seen.shown));
    assert.equal(
      seen.shown[0],
      `The window's page crashed. The engagement is kept in '${client.engagementFile}' as last stored at ` +
        '2025-02-28T08:15:00Z; whatever the page held beyond it (entries not yet saved, a preview not yet ' +
        'finalised) is lost. Load the page again to go on with the engagement last stored.',
    );
    assert.match(seen.shown[1], /^The page was loaded again and opens the engagement last stored\. /);
  });

  // The bar of a page loaded again stands above the page, not over it: every control of the page
  // takes the user's click while the bar still shows, the header strip's among them. The driver
  // went with the crashed page, so the clicks are the real pointer's, at the places the page
  // loaded again notes of its buttons, and the page notes the clicks it took (the test build's).
  it('loaded again after a crash: the page takes every click while the bar still shows', async () => {
    // A screen of its own: the real pointer clicks this window, not another file's stacked over it.
    screen = await privateScreen();
    const { driver, log } = await openOnClient('reloaded-clicks', ['--reload-stopped-page'], screen.display);
    await addAndOpenSection(driver, 'Revenue', 'Revenue occurred');
    const top = await driver.executeScript('return window.screenY;');
    process.kill(watchRecord(log).pages[0], 'SIGKILL');
    await waitUntil(() => watchRecord(log).pages.length > 1, 20000, 'no page answered again');
    await waitUntil(() => watchRecord(log).idle, 20000, 'the page loaded again never came to rest');
    // The bar stands above the page, which starts below it.
    await waitUntil(() => watchRecord(log).view?.y > top, 10000, () => `the page starts under the bar: ${top}`);

    const find = (label) => watchRecord(log).layout.buttons.find(([name]) => name.startsWith(label));
    // The page's buttons once they stand still: the page follows a notice going, and the wheel.
    const still = async () => {
      let last = '';
      for (let steady = 0; steady < 3; ) {
        await new Promise((r) => setTimeout(r, 300));
        const now = JSON.stringify([watchRecord(log).layout, watchRecord(log).view]);
        steady = now === last ? steady + 1 : 0;
        last = now;
      }
    };
    const clickThrough = async (label) => {
      await waitUntil(() => find(label) !== undefined, 20000, () => `no button "${label}": ${JSON.stringify(watchRecord(log).layout)}`);
      await still();
      // One below the view's fold is brought up by the wheel, as a user would.
      for (let turns = 0; find(label)[2] > watchRecord(log).layout.height - 40 && turns < 30; turns++) {
        const { view } = watchRecord(log);
        scrollOnScreen(screen.display, view.x + 400, view.y + 300);
        await still();
      }
      // A click that took nothing (the page moved under the pointer as the click came: the layout
      // it noted lags a frame behind) is made again at the place noted afresh; one that took
      // another button fails at once.
      for (let tries = 1; ; tries++) {
        const [name, x, y] = find(label);
        const { view, clicked } = watchRecord(log);
        clickOnScreen(screen.display, view.x + x, view.y + y);
        const taken = () => watchRecord(log).clicked.slice(clicked.length);
        const deadline = Date.now() + (tries < 3 ? 4000 : 10000);
        await waitUntil(() => taken().length > 0 || Date.now() > deadline, 11000, 'the record stopped');
        if (taken().includes(name)) break;
        assert.ok(
          taken().length === 0 && tries < 3,
          `the click on "${name}" never reached the page: ${JSON.stringify(watchRecord(log).clicked)}`,
        );
        await still();
      }
    };
    await clickThrough('Dismiss notice');
    await clickThrough('Open Revenue');
    // A stage on the rail, then the header strip's button, which the bar over the page covered.
    await clickThrough('02 Method & rules');
    const [header] = watchRecord(log).layout.buttons.filter(([, , y]) => y < 80);
    assert.ok(header, `no button in the header strip: ${JSON.stringify(watchRecord(log).layout)}`);
    await clickThrough(header[0]);
    // All the while the bar said the page was loaded again.
    const { lines } = watchRecord(log);
    const said = lines.findLastIndex((l) => l.startsWith('shown The page was loaded again'));
    assert.ok(said >= 0 && !lines.slice(said).includes('hidden'), 'the bar went before the clicks');
  });

  it('stuck in its script: offered to be ended and loaded again; its process ends with the program', async () => {
    const { driver, log } = await openOnClient('stuck', ['--reload-stopped-page', '--page-silence=2']);
    const stuck = watchRecord(log).pages[0];
    await driver.executeScript('setTimeout(() => { for (;;) {} }, 50);');

    await waitUntil(() => watchRecord(log).pages.length > 1, 30000, () => `no page answered again: ${JSON.stringify(watchRecord(log))}`);
    const seen = watchRecord(log);
    assert.match(seen.shown[0], /^The page has not answered for \d+ seconds, though it was at no work of yours: it seems stuck/);
    assert.match(seen.shown[1], /^The page was loaded again and opens the engagement last stored\. /);
    await waitUntil(() => !processAlive(stuck), 10000, `the stuck page's process ${stuck} outlived its ending`);

    // The page loaded again, then the program ends without a word to it: its page goes too.
    const page = seen.pages.at(-1);
    process.kill(seen.program, 'SIGKILL');
    await waitUntil(() => !processAlive(page), 10000, `the page's process ${page} outlived the program`);
  });

  // The page's script busy at the user's work as at a large section's export: with its busy label
  // up, or taking in an answer. Silent past the idle allowance (2 s here), it is said to work on.
  const BUSY = [
    [
      'its busy label up',
      `() => {
        window.__QUARROW_BRIDGE__.report('Exporting the working paper\u2026', []);
        setTimeout(() => {
          const until = performance.now() + 8000;
          while (performance.now() < until) {}
          window.__QUARROW_BRIDGE__.report(null, []);
        }, 50);
      }`,
      'The page is still working: Exporting the working paper\u2026 A large section keeps it busy',
    ],
    [
      'taking in an answer',
      `() => {
        window.__QUARROW_BRIDGE__.invoke('e2e_services', { variable: 'HOME' }).then(() => {
          const until = performance.now() + 8000;
          while (performance.now() < until) {}
        });
      }`,
      "The page is still working: taking in the program's answer. A large section keeps it busy",
    ],
  ];
  for (const [name, work, said] of BUSY) {
    it(`busy, ${name}: says what it works on and offers no reload, then answers again`, async () => {
      const { driver, log } = await openOnClient(`busy-${name.split(' ')[0]}`, ['--page-silence=2']);
      const page = watchRecord(log).pages[0];
      await driver.executeScript(`(${work})();`);

      await waitUntil(() => watchRecord(log).hidden > 0, 30000, () => `the bar never went: ${JSON.stringify(watchRecord(log))}`);
      const seen = watchRecord(log);
      assert.equal(seen.shown.length, 1, JSON.stringify(seen.shown));
      assert.ok(seen.shown[0].startsWith(said), seen.shown[0]);
      assert.deepEqual(seen.pages, [page], 'the page was loaded again');
      assert.equal(await driver.executeScript('return 1 + 1;'), 2);
    });
  }

  it('stuck, and the window asked to close: it asks in its own words, and closes only on the user’s word', async () => {
    const { driver, client, log } = await openOnClient('closing', ['--page-silence=2', '--close-question-answers=keep,close']);
    const unsaved = 'Revenue holds method entries that no finalised run carries.';
    const rests = watchRecord(log).rests;
    await inPage(
      driver,
      `() => {
        const bridge = window.__QUARROW_BRIDGE__;
        bridge.report(null, [${JSON.stringify(unsaved)}]);
        return Promise.all([
          bridge.invoke('e2e_close_window_after', { seconds: 7 }),
          bridge.invoke('e2e_close_window_after', { seconds: 11 }),
        ]);
      }`,
    );
    // Stuck once the answers are taken in: no call in flight, no busy label.
    await waitUntil(() => watchRecord(log).idle && watchRecord(log).rests > rests, 5000, 'the page never came to rest');
    await driver.executeScript('setTimeout(() => { for (;;) {} }, 50);');

    await waitUntil(() => watchRecord(log).answered.length > 0, 20000, () => `never asked: ${JSON.stringify(watchRecord(log))}`);
    const program = watchRecord(log).program;
    assert.equal(processAlive(program), true, 'the window closed on the first answer, to keep it');
    await waitUntil(() => !processAlive(program), 20000, () => `not closed: ${JSON.stringify(watchRecord(log))}`);

    const seen = watchRecord(log);
    assert.match(seen.shown[0], /^The page has not answered for \d+ seconds, though it was at no work of yours/);
    assert.deepEqual(seen.answered, ['keep', 'close']);
    assert.equal(seen.asked.length, 2);
    assert.ok(seen.asked[0].includes(unsaved), seen.asked[0]);
    assert.ok(seen.asked[0].includes(`The engagement is kept in '${client.engagementFile}'`), seen.asked[0]);
  });

  it('closed during a long step: says at once that it closes once the step has finished, then closes', async () => {
    const { driver, log } = await openOnClient('step', []);
    const { program } = watchRecord(log);
    // The close reaches the window a second into a six-second step of the page's script.
    await driver.executeScript(`(() => {
      const bridge = window.__QUARROW_BRIDGE__;
      bridge.invoke('e2e_close_window_after', { seconds: 1 }).then(() => {
        bridge.report('Finalising the selection\u2026', []);
        setTimeout(() => {
          const until = performance.now() + 6000;
          while (performance.now() < until) {}
          bridge.report(null, []);
        }, 50);
      });
    })();`);

    await waitUntil(() => !processAlive(program), 30000, () => `not closed: ${JSON.stringify(watchRecord(log))}`);
    const seen = watchRecord(log);
    const said =
      'Closing once "Finalising the selection\u2026" has finished. The window then closes, or the page first asks ' +
      'about what it has not stored.';
    assert.deepEqual(seen.shown, [said]);
    // Said while the step was still under way, not once it was done.
    const at = seen.lines.indexOf(`shown ${said}`);
    assert.equal(seen.lines.slice(0, at).filter((l) => l === 'working' || l === 'idle').at(-1), 'working');
    assert.deepEqual(seen.asked, []);
  });

  it('stuck, asked to close, then answering again: the window withdraws its question and the page decides', async () => {
    const { driver, log } = await openOnClient('back', ['--page-silence=2']);
    const { program } = watchRecord(log);
    // Silent for eight seconds; the close reaches the window after four, while it is said to be silent.
    await driver.executeScript(`(() => {
      window.__QUARROW_BRIDGE__.invoke('e2e_close_window_after', { seconds: 4 }).then(() => {
        setTimeout(() => {
          const until = performance.now() + 8000;
          while (performance.now() < until) {}
        }, 50);
      });
    })();`);

    // Nothing unsaved in the page: once it answers, it lets the window go.
    await waitUntil(() => !processAlive(program), 30000, () => `not closed: ${JSON.stringify(watchRecord(log))}`);
    const seen = watchRecord(log);
    assert.equal(seen.asked.length, 1, JSON.stringify(seen.lines));
    assert.deepEqual(seen.answered, []);
    const asked = seen.lines.findIndex((l) => l.startsWith('asked '));
    assert.ok(seen.lines.indexOf('withdrawn') > asked, JSON.stringify(seen.lines));
  });
});
