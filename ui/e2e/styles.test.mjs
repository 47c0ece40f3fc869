// The style sheet in the real window: its stored fonts, its print rules for the method
// disclosure and its narrow-window layout, checked on small fixtures built in the page.
import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { ORIGIN, inPage, openWindow } from './support/window.mjs';

const FONT_FILES = [
  'SourceSans3-Variable.woff2',
  'SourceSerif4-ExtraBold.woff2',
  'IBMPlexMono-Regular.woff2',
  'IBMPlexMono-SemiBold.woff2',
];

// Makes the sheet's rules for one media condition apply on screen too (the driver cannot print
// nor ask for reduced motion), runs the check, then takes them back.
const WITH_MEDIA_AS_SCREEN = `async (condition, check) => {
  const changed = [];
  for (const sheet of document.styleSheets) {
    for (const rule of sheet.cssRules) {
      if (rule instanceof CSSMediaRule && rule.media.mediaText.includes(condition)) {
        rule.media.appendMedium('screen');
        changed.push(rule);
      }
    }
  }
  try {
    return await check(changed.length);
  } finally {
    for (const rule of changed) rule.media.deleteMedium('screen');
  }
}`;

describe('the page styles', () => {
  let opened;
  let driver;

  before(async () => {
    opened = await openWindow();
    driver = opened.driver;
  });

  after(async () => {
    if (opened) await opened.close();
  });

  it('declares its four faces only as /fonts/<name>, swapping in once loaded', async () => {
    const answer = await inPage(driver, `() => {
      const faces = [];
      for (const sheet of document.styleSheets) {
        for (const rule of sheet.cssRules) {
          if (rule instanceof CSSFontFaceRule) {
            faces.push({
              family: rule.style.getPropertyValue('font-family').replaceAll('"', '').replaceAll("'", ''),
              weight: rule.style.getPropertyValue('font-weight'),
              display: rule.style.getPropertyValue('font-display'),
              src: rule.style.getPropertyValue('src'),
            });
          }
        }
      }
      return faces;
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const faces = answer.value.map(({ src, ...face }) => {
      const urls = [...src.matchAll(/url\("?([^")]+)"?\)/g)].map((match) => match[1]);
      return { ...face, urls };
    });
    const expected = [
      ['Source Sans 3', '400 700', FONT_FILES[0]],
      ['Source Serif 4', '800', FONT_FILES[1]],
      ['IBM Plex Mono', '400', FONT_FILES[2]],
      ['IBM Plex Mono', '600', FONT_FILES[3]],
    ];
    assert.equal(faces.length, expected.length, JSON.stringify(faces));
    faces.forEach((face, index) => {
      const [family, weight, file] = expected[index];
      assert.equal(face.family, family);
      assert.equal(face.weight, weight);
      assert.equal(face.display, 'swap');
      assert.equal(face.urls.length, 1, JSON.stringify(face));
      assert.equal(new URL(face.urls[0], `${ORIGIN}/assets/`).href, `${ORIGIN}/fonts/${file}`);
    });
  });

  it('loads every face from the program itself', async () => {
    const answer = await inPage(driver, `async (files) => {
      const loaded = [];
      for (const font of ['400 16px "Source Sans 3"', '700 16px "Source Sans 3"', '800 16px "Source Serif 4"',
                          '400 16px "IBM Plex Mono"', '600 16px "IBM Plex Mono"']) {
        const faces = await document.fonts.load(font);
        loaded.push(faces.map((face) => face.family.replaceAll('"', '') + ' ' + face.weight + ' ' + face.status).join());
      }
      const served = [];
      for (const file of files) {
        const response = await fetch('/fonts/' + file);
        const bytes = new Uint8Array(await response.arrayBuffer());
        served.push([file, response.status, response.headers.get('Content-Type'),
                     String.fromCharCode(...bytes.slice(0, 4))]);
      }
      return { loaded, served, body: getComputedStyle(document.body).fontFamily };
    }`, FONT_FILES);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.deepEqual(answer.value.loaded, [
      'Source Sans 3 400 700 loaded',
      'Source Sans 3 400 700 loaded',
      'Source Serif 4 800 loaded',
      'IBM Plex Mono 400 loaded',
      'IBM Plex Mono 600 loaded',
    ]);
    assert.deepEqual(
      answer.value.served,
      FONT_FILES.map((file) => [file, 200, 'font/woff2', 'wOF2']),
    );
    assert.match(answer.value.body, /^"?Source Sans 3"?, system-ui, sans-serif$/);
  });

  it('prints only the disclosure of a marked shell, in normal flow, without its buttons', async () => {
    const answer = await inPage(driver, `async () => {
      const withMediaAsScreen = ${WITH_MEDIA_AS_SCREEN};
      const shell = document.createElement('div');
      shell.className = 'app-shell app-shell--printing-disclosure';
      shell.innerHTML =
        '<header class="app-header">Zelvik Quarrow</header>' +
        '<div class="native-banner">Banner</div>' +
        '<main class="workspace"><nav class="stage-rail">Stages</nav><section class="stage-panel">Stage</section></main>' +
        '<footer class="app-footer">Footer</footer>' +
        '<section class="method-disclosure" aria-label="Method disclosure">' +
        '<div class="method-disclosure-actions"><div><h2>How the sampling works</h2></div>' +
        '<div class="method-disclosure-buttons"><button class="button">Print</button><button class="button">Close</button></div></div>' +
        '<p class="method-disclosure-disclaimer">Disclaimer</p>' +
        '<pre class="method-disclosure-source">fn main() {}</pre></section>';
      document.body.appendChild(shell);
      const look = () => {
        const style = (selector) => getComputedStyle(shell.querySelector(selector));
        return {
          hidden: [...shell.children].filter((child) => getComputedStyle(child).display === 'none').map((child) => child.className),
          disclosure: [style('.method-disclosure').position, style('.method-disclosure').paddingTop],
          buttons: style('.method-disclosure-buttons').display,
          heading: style('.method-disclosure h2').display,
          source: [style('.method-disclosure-source').borderTopWidth, style('.method-disclosure-source').paddingLeft],
        };
      };
      try {
        const screen = look();
        const printed = await withMediaAsScreen('print', (rules) => ({ rules, ...look() }));
        return { screen, printed };
      } finally {
        shell.remove();
      }
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    const { screen, printed } = answer.value;
    assert.deepEqual(screen.hidden, []);
    assert.equal(screen.disclosure[0], 'fixed');
    assert.notEqual(screen.buttons, 'none');
    assert.notEqual(screen.source[0], '0px');
    assert.deepEqual(printed, {
      rules: 1,
      hidden: ['app-header', 'native-banner', 'workspace', 'app-footer'],
      disclosure: ['static', '0px'],
      buttons: 'none',
      heading: 'block',
      source: ['0px', '0px'],
    });
  });

  it('at 800 px puts the stage rail above the panel, its items in two columns', async () => {
    const window = driver.manage().window();
    const build = `() => {
      const workspace = document.createElement('div');
      workspace.className = 'workspace';
      workspace.id = 'rail-fixture';
      const items = ['Scope', 'Method', 'Populations', 'Finalised run']
        .map((name, index) => '<li><button class="stage-link' + (index === 0 ? ' stage-link--active' : '') +
          '"><span class="stage-number">0' + (index + 1) + '</span><span>' + name +
          '</span><span class="stage-state">Locked</span></button></li>').join('');
      workspace.innerHTML = '<nav class="stage-rail"><p class="rail-kicker">Stages</p><ol>' + items +
        '</ol></nav><section class="stage-panel"><h2>Scope</h2></section>';
      document.body.prepend(workspace);
    }`;
    const measure = `() => {
      const workspace = document.getElementById('rail-fixture');
      const rail = workspace.querySelector('.stage-rail').getBoundingClientRect();
      const panel = workspace.querySelector('.stage-panel').getBoundingClientRect();
      const links = [...workspace.querySelectorAll('.stage-link')].map((link) => link.getBoundingClientRect());
      const active = getComputedStyle(workspace.querySelector('.stage-link--active'));
      return {
        width: window.innerWidth,
        railAbove: rail.bottom <= panel.top + 0.5,
        railBeside: rail.right <= panel.left + 0.5 && Math.abs(rail.top - panel.top) < 0.5,
        sticky: getComputedStyle(workspace.querySelector('.stage-rail')).position,
        rows: [...new Set(links.map((link) => Math.round(link.top)))].length,
        columns: [...new Set(links.map((link) => Math.round(link.left)))].length,
        activeMark: [active.borderBottomWidth, active.borderRightWidth],
      };
    }`;
    try {
      assert.deepEqual(await inPage(driver, build), { ok: true, value: null });
      await window.setRect({ width: 800, height: 760 });
      await driver.wait(async () => (await driver.executeScript('return window.innerWidth')) === 800, 5000);
      const narrow = await inPage(driver, measure);
      assert.deepEqual(narrow, {
        ok: true,
        value: {
          width: 800,
          railAbove: true,
          railBeside: false,
          sticky: 'static',
          rows: 2,
          columns: 2,
          activeMark: ['3px', '0px'],
        },
      });
      await window.setRect({ width: 1180, height: 760 });
      await driver.wait(async () => (await driver.executeScript('return window.innerWidth')) === 1180, 5000);
      const wide = await inPage(driver, measure);
      assert.deepEqual(wide, {
        ok: true,
        value: {
          width: 1180,
          railAbove: false,
          railBeside: true,
          sticky: 'sticky',
          rows: 4,
          columns: 1,
          activeMark: ['0px', '4px'],
        },
      });
    } finally {
      await window.setRect({ width: 1180, height: 760 });
      await inPage(driver, `() => document.getElementById('rail-fixture')?.remove()`);
    }
  });

  it('keeps the busy mark still when the user asks for reduced motion', async () => {
    const answer = await inPage(driver, `async () => {
      const withMediaAsScreen = ${WITH_MEDIA_AS_SCREEN};
      const busy = document.createElement('div');
      busy.className = 'zelvik-busy';
      busy.setAttribute('role', 'status');
      busy.innerHTML = '<svg class="zelvik-busy-mark" viewBox="0 0 34 34"><g class="zelvik-busy-orbit">' +
        '<circle class="zelvik-busy-dot" cx="17" cy="4" r="2.6"></circle></g></svg><span>Working</span>';
      document.body.appendChild(busy);
      const orbit = () => {
        const style = getComputedStyle(busy.querySelector('.zelvik-busy-orbit'));
        return style.animationName;
      };
      try {
        return { moving: orbit(), still: await withMediaAsScreen('prefers-reduced-motion', () => orbit()),
                 corner: [getComputedStyle(busy).position, getComputedStyle(busy).right, getComputedStyle(busy).bottom] };
      } finally {
        busy.remove();
      }
    }`);
    assert.equal(answer.ok, true, JSON.stringify(answer));
    assert.deepEqual(answer.value, {
      moving: 'zelvik-busy-orbit',
      still: 'none',
      corner: ['fixed', '22px', '22px'],
    });
  });
});
