// Drives the real window through WebKitWebDriver: the test build of the program (the same
// shell and commands, with file dialogs answered from a script) under an X server.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ORIGIN, inPage, openWindow, screenshot } from './support/window.mjs';

const CHOSEN = '/tmp/quarrow-e2e/Revenue ledger.xlsx';
const NOW = '2025-02-28T10:15:00+02:00';

describe('the window', () => {
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow({
      dialogs: [CHOSEN, null],
      environment: { ZELVIK_ENGAGEMENT_CLIENT: 'Acme Holdings' },
      now: NOW,
    });
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('opens the stored page with its title, at its size', async () => {
    assert.equal(await driver.getTitle(), 'Zelvik Quarrow');
    assert.equal(await driver.getCurrentUrl(), `${ORIGIN}/index.html`);
    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1180, 760]);
    // Without a year end the launch has no client, so the page stays on its welcome view.
    await driver.wait(
      async () => (await driver.executeScript(`return document.querySelector('main h2')?.textContent ?? ''`)) !== '',
      10000,
    );
    const page = await driver.executeScript(
      `return { root: !!document.getElementById('root'),
                brand: document.querySelector('header').textContent,
                heading: document.querySelector('main h2').textContent,
                scheme: document.querySelector('meta[name="color-scheme"]').content };`,
    );
    assert.deepEqual(page, {
      root: true,
      brand: 'Zelvik ToolsQuarrowNo project',
      heading: 'Start with the engagement',
      scheme: 'light',
    });
    await screenshot(driver, 'welcome');
  });

  it('cannot be made smaller than its minimum size', async () => {
    const window = driver.manage().window();
    await window.setRect({ width: 400, height: 300 });
    const small = await window.getRect();
    assert.deepEqual([small.width, small.height], [760, 620]);
    await window.setRect({ width: 1180, height: 760 });
  });

  it('answers a command called through the page\'s DesktopApi', async () => {
    const answer = await inPage(driver, `async () => {
      const api = window.quarrowDesktopApi;
      return { available: api.available, first: await api.generateSeed(), second: await api.generateSeed() };
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.equal(answer.value.available, true);
    assert.match(answer.value.first, /^[0-9a-f]{64}$/);
    assert.match(answer.value.second, /^[0-9a-f]{64}$/);
    assert.notEqual(answer.value.first, answer.value.second);
  });

  it('refuses a made-up command name by the permission table', async () => {
    const answer = await inPage(driver, `() => window.__QUARROW_BRIDGE__.invoke('drop_all_tables', {})`);
    assert.deepEqual(answer, { ok: false, error: 'Command drop_all_tables not allowed by ACL' });
  });

  it('sends the content policy as a header and blocks inline scripts and eval', async () => {
    const answer = await inPage(driver, `async () => {
      const page = await fetch('/index.html');
      const missing = await fetch('/assets/no-such-file.js');
      // The report comes as an event after the refusal; waiting for it needs no timer.
      const violation = new Promise((resolve) => {
        document.addEventListener('securitypolicyviolation', (event) => resolve(event.violatedDirective), { once: true });
      });
      const script = document.createElement('script');
      script.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(script);
      // A permitted inline script would have run inside appendChild.
      const inlineRan = window.__inlineRan === true;
      let evalRan = false;
      try { evalRan = eval('true'); } catch { evalRan = false; }
      return {
        evalRan,
        policy: page.headers.get('Content-Security-Policy'),
        type: page.headers.get('Content-Type'),
        missing: missing.status,
        inlineRan,
        violated: await violation,
      };
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { violated, ...seen } = answer.value;
    assert.match(violated, /^script-src/);
    assert.deepEqual(seen, {
      policy:
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'",
      type: 'text/html',
      missing: 404,
      evalRan: false,
      inlineRan: false,
    });
  });

  it('gives the bridge to the program\'s own frames only', async () => {
    const answer = await inPage(driver, `async () => {
      const frameOf = async (src) => {
        const frame = document.createElement('iframe');
        const loaded = new Promise((resolve) => frame.addEventListener('load', resolve, { once: true }));
        frame.src = src;
        document.body.appendChild(frame);
        await loaded;
        const bridged = '__QUARROW_BRIDGE__' in frame.contentWindow;
        frame.remove();
        return bridged;
      };
      return { top: typeof window.__QUARROW_BRIDGE__.send, own: await frameOf('/index.html'), blank: await frameOf('about:blank') };
    }`);
    assert.deepEqual(answer, { ok: true, value: { top: 'function', own: true, blank: false } });
  });

  it('carries text both ways as UTF-8, byte for byte', async () => {
    // Each text is sent up inside a record and counted by the program in UTF-8 bytes; the page's
    // own encoder gives the count expected. Texts with wide characters late or from the start,
    // and one with a lone surrogate (sent as U+FFFD), are among them.
    const answer = await inPage(driver, `async () => {
      const bridge = window.__QUARROW_BRIDGE__;
      const texts = {
        ascii: 'x'.repeat(5000),
        latin1: 'caf\u00e9 '.repeat(700),
        lateWide: 'x'.repeat(4000) + '\u017e\u20ac',
        allWide: '\u20ac'.repeat(3000),
        astral: 'a\ud83d\ude00'.repeat(900),
        loneSurrogate: 'a\ud800b',
        empty: '',
      };
      const up = {};
      for (const [name, text] of Object.entries(texts)) {
        const payload = JSON.stringify({ text });
        const envelope = JSON.parse(await bridge.send('e2e_bridge_sink', payload, []));
        up[name] = envelope.value.bytes === new TextEncoder().encode(payload).length;
      }
      // Up as ballast, checked as JSON by the program, and a mixed text of an exact size down.
      const ballast = JSON.stringify({ size: 8001, ascii: false, ballast: { text: texts.astral + texts.allWide } });
      const down = JSON.parse(await bridge.send('e2e_bridge_source', ballast, [])).value.text;
      return { up, downBytes: new TextEncoder().encode(down).length, downStart: down.slice(0, 5) };
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const up = Object.fromEntries(['ascii', 'latin1', 'lateWide', 'allWide', 'astral', 'loneSurrogate', 'empty'].map((name) => [name, true]));
    assert.deepEqual(answer.value, { up, downBytes: 8001, downStart: 'ab\u017e\u20acc' });
  });

  it('keeps the window on its own page', async () => {
    const answer = await inPage(driver, `async () => {
      const opened = window.open('https://example.com/', '_blank');
      window.location.href = 'https://example.com/';
      await new Promise((r) => setTimeout(r, 300));
      return { opened: opened === null, href: window.location.href };
    }`);
    assert.deepEqual(answer, { ok: true, value: { opened: true, href: `${ORIGIN}/index.html` } });
    assert.equal((await driver.getAllWindowHandles()).length, 1);
  });

  it('answers a dialog from the script, then a cancelled one as null', async () => {
    const chosen = await inPage(driver, `() => window.__QUARROW_BRIDGE__.invoke('e2e_open_dialog', { title: 'Pick a ledger' })`);
    assert.deepEqual(chosen, { ok: true, value: { path: CHOSEN } });
    const cancelled = await inPage(driver, `() => window.__QUARROW_BRIDGE__.invoke('e2e_open_dialog', { title: 'Pick a ledger' })`);
    assert.deepEqual(cancelled, { ok: true, value: null });
  });

  it('gives the commands the stopped clock and the fixed environment', async () => {
    const call = (variable) => `() => window.__QUARROW_BRIDGE__.invoke('e2e_services', { variable: '${variable}' })`;
    assert.deepEqual(await inPage(driver, call('ZELVIK_ENGAGEMENT_CLIENT')), {
      ok: true,
      value: { now: '2025-02-28T08:15:00Z', value: 'Acme Holdings' },
    });
    assert.deepEqual(await inPage(driver, call('HOME')), { ok: true, value: { now: '2025-02-28T08:15:00Z', value: null } });
  });

  it('gives the page the same stopped clock, and leaves every other use of Date as it was', async () => {
    const answer = await inPage(driver, `() => {
      class Later extends Date {}
      const made = new Date();
      return {
        made: made.toISOString(),
        now: Date.now(),
        called: Date(),
        subclass: new Later().toISOString(),
        subclassIsDate: new Later() instanceof Date,
        isDate: made instanceof Date,
        constructor: made.constructor === Date,
        given: new Date(0).toISOString(),
        parts: new Date(2020, 0, 31, 12).getDate(),
        parsed: Date.parse('2020-01-01T00:00:00Z'),
        utc: Date.UTC(2020, 0, 1),
        length: Date.length,
        name: Date.name,
      };
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { called, ...seen } = answer.value;
    assert.equal(new Date(called).getTime(), Date.parse(NOW));
    assert.deepEqual(seen, {
      made: '2025-02-28T08:15:00.000Z',
      now: Date.parse(NOW),
      subclass: '2025-02-28T08:15:00.000Z',
      subclassIsDate: true,
      isDate: true,
      constructor: true,
      given: '1970-01-01T00:00:00.000Z',
      parts: 31,
      parsed: 1577836800000,
      utc: 1577836800000,
      length: 7,
      name: 'Date',
    });
  });

  it('reports a missing argument in the shell\'s words, before anything runs', async () => {
    const answer = await inPage(driver, `() => window.__QUARROW_BRIDGE__.invoke('e2e_open_dialog', {})`);
    assert.deepEqual(answer, {
      ok: false,
      error: 'invalid args `title` for command `e2e_open_dialog`: command e2e_open_dialog missing required key title',
    });
  });
});
