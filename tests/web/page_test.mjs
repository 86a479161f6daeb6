// The page of the browser build (web/) in headless Chromium: appform's title screen and the
// intro's frames against the pictures vgarun renders for the same retraces, an application
// typed with the page's keyboard and downloaded, and what each program hands back at its end;
// the same application on a phone (touch, typed text, on-screen keys); keys taken only while
// the picture has the focus, the browser's own keys left alone; screenshot and pause; the
// result in view; the text screen in words for screen readers.
//
//   VGA_PAGE=build-web/page/index.html VGA_VGARUN=build/bin/vgarun node --test tests/web/page_test.mjs
//
// Needs Debian's chromium (/usr/bin/chromium) and `npm ci` in this folder (playwright-core).
// The figures (download size, time to the first picture, retraces a second) are printed as
// diagnostics; nothing here depends on the speed of the machine.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import { chromium } from 'playwright-core';

const pagePath = process.env.VGA_PAGE;
const vgarun = process.env.VGA_VGARUN;
if (!pagePath || !fs.existsSync(pagePath)) throw new Error(`VGA_PAGE must name the built page (got ${pagePath})`);
if (!vgarun || !fs.existsSync(vgarun)) throw new Error(`VGA_VGARUN must name a native vgarun (got ${vgarun})`);

const chromiumFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
                       '--disable-background-networking', '--disable-component-update', '--disable-sync'];

let scratch;
let context;
let server;
let httpUrl;
const fileUrl = pathToFileURL(path.resolve(pagePath)).href;

// ---- PNG as vgarun writes it: 8-bit RGB or RGBA, not interlaced. ----
function decodePng(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n', `${file} is not a PNG`);
  let width = 0, height = 0, channels = 0;
  const idat = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.subarray(at + 4, at + 8).toString('latin1');
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, 'bit depth');
      assert.equal(data[12], 0, 'interlace');
      channels = { 2: 3, 6: 4 }[data[9]];
      assert.ok(channels, `colour type ${data[9]}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rows = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? rows[y * stride + x - channels] : 0;
      const b = y > 0 ? rows[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? rows[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rows[y * stride + x] = v & 0xFF;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; ++i) {
    rgba[i * 4] = rows[i * channels];
    rgba[i * 4 + 1] = rows[i * channels + 1];
    rgba[i * 4 + 2] = rows[i * channels + 2];
    rgba[i * 4 + 3] = channels === 4 ? rows[i * channels + 3] : 255;
  }
  return { width, height, data: rgba };
}

// The pixels that differ between two pictures, and where the first one is.
function comparePictures(shown, expected) {
  assert.equal(`${shown.width}x${shown.height}`, `${expected.width}x${expected.height}`, 'picture size');
  let differ = 0, first = null;
  for (let i = 0; i < expected.width * expected.height; ++i) {
    for (let k = 0; k < 4; ++k) {
      if (shown.data[i * 4 + k] !== expected.data[i * 4 + k]) {
        ++differ;
        if (first === null) first = { x: i % expected.width, y: Math.floor(i / expected.width) };
        break;
      }
    }
  }
  return { differ, first };
}

function distinctColours(picture) {
  const seen = new Set();
  for (let i = 0; i < picture.width * picture.height; ++i) seen.add(picture.data.readUInt32BE(i * 4));
  return seen.size;
}

// vgarun's picture(s) for a run without keys.
function reference(program, args) {
  execFileSync(vgarun, [program, ...args], { cwd: scratch, stdio: ['ignore', 'ignore', 'pipe'] });
}
function referenceAllowingStop(program, args) {
  try {
    reference(program, args);
  } catch (e) {
    // 124: the runner stopped the program at a key wait with the script used up.
    if (e.status !== 124) throw e;
  }
}

// What the canvas holds, read back through the 2D context.
async function canvasPicture(page) {
  const r = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, data: btoa(s) };
  });
  return { width: r.width, height: r.height, data: Buffer.from(r.data, 'base64') };
}

async function capturedFrame(page, retrace) {
  const r = await page.evaluate((n) => {
    const f = window.vgaPage.captures[n];
    let s = '';
    for (let i = 0; i < f.data.length; i += 0x8000) s += String.fromCharCode.apply(null, f.data.subarray(i, i + 0x8000));
    return { width: f.width, height: f.height, data: btoa(s) };
  }, retrace);
  return { width: r.width, height: r.height, data: Buffer.from(r.data, 'base64') };
}

async function openPage(url, captureAt) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  if (captureAt) await page.addInitScript((frames) => { window.vgaCaptureAt = frames; }, captureAt);
  const started = Date.now();
  await page.goto(url);
  return { page, errors, started };
}

// A key pressed when the program waits for one with none typed, as a key script presses it.
async function waitForKeyWait(page) {
  await page.waitForFunction(() => window.vgaPage.waitingForKey, null, { timeout: 60000 });
}
async function pressWhenWaiting(page, key) {
  await waitForKeyWait(page);
  await page.keyboard.press(key);
}

// The coder application of the tests: alias kestrel, abbreviation KS, age 19.
const kestrelApp = ['Alias         : kestrel', 'Abbrev        : KS', 'First Real    : ', 'Voice num     : ',
                    'Age           : 19', 'Board         : ', 'Data phone    : ', 'Years BBSing  : ', '',
                    'Years Coding  : ', 'Languages [1] : ', 'Languages [2] : '].map((l) => l + '\r\n').join('');

// The text screen in words as the page has it, once it shows what `f` looks for.
async function screenWords(page, f, arg) {
  await page.waitForFunction(f, arg, { timeout: 30000 });
  return page.evaluate(() => window.vgaPage.screen);
}

// Whether an element's box lies inside the viewport.
async function inViewport(page, selector) {
  return page.evaluate((sel) => {
    const r = document.querySelector(sel).getBoundingClientRect();
    return r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 && r.right <= window.innerWidth &&
           r.bottom <= window.innerHeight;
  }, selector);
}

before(async () => {
  scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'vga-page-test-'));
  const html = fs.readFileSync(pagePath);
  server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/' || url.pathname === '/index.html') {
      res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8', 'Content-Length': html.length });
      res.end(html);
    } else {
      res.writeHead(404);
      res.end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  httpUrl = `http://127.0.0.1:${server.address().port}/`;
  context = await chromium.launchPersistentContext(path.join(scratch, 'profile'), {
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: chromiumFlags,
    acceptDownloads: true,
    viewport: { width: 1024, height: 800 },
  });
  console.log(`page download: ${html.length} bytes`);
});

after(async () => {
  if (context) await context.close();
  if (server) server.close();
  if (scratch) fs.rmSync(scratch, { recursive: true, force: true });
});

test('appform title screen opened from the disk is the picture vgarun renders', async () => {
  referenceAllowingStop('appform', ['--shot', 'title.png']);
  const expected = decodePng(path.join(scratch, 'title.png'));
  const { page, errors, started } = await openPage(`${fileUrl}?program=appform`);
  await page.waitForFunction(() => window.vgaPage.waitingForKey, null, { timeout: 60000 });
  const titleMs = Date.now() - started;
  // The menu's highlight, drawn just before the key wait, shows from the next retrace on.
  const waitFrom = await page.evaluate(() => window.vgaPage.retraces);
  await page.waitForFunction((n) => window.vgaPage.waitingForKey && window.vgaPage.retraces > n + 1, waitFrom);
  const shown = await canvasPicture(page);
  const { differ, first } = comparePictures(shown, expected);
  assert.equal(differ, 0, `${differ} pixels differ, the first at ${JSON.stringify(first)}`);
  assert.ok(distinctColours(shown) >= 8, 'the title screen shows its colours');

  // Shown at 4:3 with sharp pixels, whatever the picture's own size.
  const box = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const r = c.getBoundingClientRect();
    return { width: r.width, height: r.height, rendering: getComputedStyle(c).imageRendering };
  });
  assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `canvas shown at ${box.width}x${box.height}`);
  assert.equal(box.rendering, 'pixelated');

  // Alt+Enter: full screen with the picture in the largest 4:3 rectangle, centred; the program
  // is not given the key (it still waits, and the picture stays as it was); again: back.
  const beforeAltEnter = await page.evaluate(() => window.vgaPage.retraces);
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  // Read once the program has had a dozen retraces to act on any key it was given (the Alt key
  // itself, a make code, counts as typed until the program's next key wait).
  await page.waitForFunction((n) => window.vgaPage.retraces > n + 12, beforeAltEnter);
  const full = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return { box: document.fullscreenElement.id, x: r.x, y: r.y, width: r.width, height: r.height,
             screenWidth: window.innerWidth, screenHeight: window.innerHeight,
             waiting: window.vgaPage.waitingForKey };
  });
  assert.equal(full.box, 'screenbox');
  assert.ok(full.waiting, 'Alt+Enter reached the program');
  assert.ok(Math.abs(full.width / full.height - 4 / 3) < 0.01, `full screen canvas ${full.width}x${full.height}`);
  assert.ok(Math.abs(full.width - full.screenWidth) < 1 || Math.abs(full.height - full.screenHeight) < 1,
            `the picture does not fill the screen: ${JSON.stringify(full)}`);
  assert.ok(Math.abs(2 * full.x + full.width - full.screenWidth) < 1 &&
            Math.abs(2 * full.y + full.height - full.screenHeight) < 1, `not centred: ${JSON.stringify(full)}`);
  assert.equal(comparePictures(await canvasPicture(page), expected).differ, 0);
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement === null);

  const firstPicture = await page.evaluate(() => window.vgaPage.firstPictureMs);
  assert.ok(firstPicture > 0);
  console.log(`appform from file://: first picture ${firstPicture.toFixed(0)} ms after navigation, title screen waiting for a key after ${titleMs} ms`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a coder application typed on the page is offered as kestrel.APP, in view at its end', async () => {
  const { page, errors } = await openPage(`${httpUrl}?program=appform`);
  const reader = page.locator('#reader');
  // The menu's highlighted entry, in words, as it moves.
  await screenWords(page, () => window.vgaPage.screen && window.vgaPage.screen.item === 'apply as artist');
  await pressWhenWaiting(page, 'ArrowDown');
  await screenWords(page, () => window.vgaPage.screen.item === 'apply as codah!');
  const atMenu = await reader.ariaSnapshot();
  assert.match(atMenu, /Menu: apply as codah!/);
  assert.match(atMenu, /quit applic gen/);
  assert.match(await page.locator('#keyhelp .current').innerText(), /^Menu:/);
  await pressWhenWaiting(page, 'Enter');
  const answers = ['kestrel', 'KS', '', '', '19', '', '', '', '', '', ''];
  for (const [i, answer] of answers.entries()) {
    for (const ch of answer) await pressWhenWaiting(page, ch);
    if (i === 0) {
      // The field's label and the answer typed so far, in words.
      const words = await screenWords(page, () => window.vgaPage.screen.answer === 'kestrel');
      assert.equal(words.label, 'alias');
      assert.match(await reader.ariaSnapshot(), /alias: kestrel/);
      assert.match(await page.locator('#keyhelp .current').innerText(), /^Form:/);
    }
    await pressWhenWaiting(page, 'Enter');
  }
  await pressWhenWaiting(page, 'Enter');  // the final prompt
  await page.waitForFunction(() => window.vgaPage.ended !== null, null, { timeout: 60000 });
  const ended = await page.evaluate(() => window.vgaPage.ended);
  assert.equal(ended.code, 0);
  assert.match(ended.text, /Coding by .*marl/);
  assert.match(await page.locator('#handback').innerText(), /Coding by marl, helloze to tod/);

  // The result where the user looks: over the picture, inside the 800-pixel viewport, with
  // the focus on the download.
  assert.ok(await inViewport(page, '#ended'), 'the result is out of view');
  assert.ok(await inViewport(page, 'a.download'), 'the download is out of view');
  assert.equal(await page.evaluate(() => document.activeElement.className), 'download');

  // "Run again" before the download asks first; declined, the result stays.
  const dialogs = [];
  page.on('dialog', (d) => {
    dialogs.push(d.type());
    d.dismiss();
  });
  await page.locator('#again').click();
  await page.waitForFunction(() => true);
  assert.deepEqual(dialogs, ['confirm']);
  assert.ok(await page.evaluate(() => window.vgaPage.ended !== null), 'the page was left');
  // So does leaving the page another way (here the header's link); declined, it stays.
  await page.locator('#run-intro').click();
  await page.waitForFunction(() => true);
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.deepEqual(dialogs, ['confirm', 'beforeunload']);
  assert.ok(await page.evaluate(() => window.vgaPage.ended !== null), 'the page was left');

  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('a.download').first().click()]);
  assert.equal(download.suggestedFilename(), 'kestrel.APP');
  const bytes = fs.readFileSync(await download.path());
  assert.equal(bytes.length, 211);
  assert.equal(bytes.toString('latin1'), kestrelApp);
  assert.deepEqual(await page.evaluate(() => window.vgaPage.files), ['kestrel.APP']);

  // Downloaded: "run again" runs again at once.
  await Promise.all([page.waitForEvent('load'), page.locator('#again').click()]);
  await page.waitForFunction(() => window.vgaPage && window.vgaPage.retraces > 0 && window.vgaPage.ended === null);
  assert.deepEqual(dialogs, ['confirm', 'beforeunload']);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the page leaves the browser its keys and takes keys only while the picture has the focus', async () => {
  referenceAllowingStop('appform', ['--shot', 'title.png']);
  const expected = decodePng(path.join(scratch, 'title.png'));
  const { page, errors } = await openPage(`${httpUrl}?program=appform`);
  // After the page's own listeners: whether each keydown was kept from the browser, noted in
  // the tab's session storage (kept over a reload).
  await page.evaluate(() => {
    sessionStorage.setItem('keys', '[]');
    window.addEventListener('keydown', (e) => {
      const log = JSON.parse(sessionStorage.getItem('keys'));
      log.push({ key: e.key, ctrl: e.ctrlKey, shift: e.shiftKey, prevented: e.defaultPrevented,
                 target: e.target.id || e.target.tagName });
      sessionStorage.setItem('keys', JSON.stringify(log));
    });
  });
  const keyLog = async () => {
    for (;;) {
      try {
        return await page.evaluate(() => JSON.parse(sessionStorage.getItem('keys')));
      } catch (e) {
        // A reload (F5, Ctrl+R) under way: read the log from the page it loads.
        if (!/context was destroyed|navigation/i.test(e.message)) throw e;
        await page.waitForLoadState();
      }
    }
  };
  await screenWords(page, () => window.vgaPage.screen && window.vgaPage.screen.item === 'apply as artist');
  const waitFrom = await page.evaluate(() => window.vgaPage.retraces);
  await page.waitForFunction((n) => window.vgaPage.waitingForKey && window.vgaPage.retraces > n + 1, waitFrom);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');

  // Ctrl+F5: the picture as a PNG at the adapter's resolution, 4:3 recorded in it; the program
  // does not get the key.
  const beforeShot = await page.evaluate(() => window.vgaPage.retraces);
  const [shot] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('Control+F5')]);
  assert.equal(shot.suggestedFilename(), 'appform-1.png');
  const shotFile = await shot.path();
  const { differ, first } = comparePictures(decodePng(shotFile), expected);
  assert.equal(differ, 0, `screenshot: ${differ} pixels differ, the first at ${JSON.stringify(first)}`);
  const png = fs.readFileSync(shotFile);
  const phys = png.indexOf('pHYs');
  assert.ok(phys > 0, 'no pHYs chunk');
  const [across, down] = [png.readUInt32BE(phys + 4), png.readUInt32BE(phys + 8)];
  assert.ok(Math.abs((720 / across) / (400 / down) - 4 / 3) < 1e-9, `pixel shape ${across}:${down}`);
  await page.waitForFunction((n) => window.vgaPage.retraces > n + 12, beforeShot);
  assert.ok(await page.evaluate(() => window.vgaPage.waitingForKey), 'Ctrl+F5 reached the program');

  // Pause: the retraces stop, a key pressed meanwhile is lost, the title says so; the button
  // resumes.
  await page.keyboard.press('Pause');
  await page.waitForFunction(() => window.vgaPage.pausedAt !== null);
  const pausedAt = await page.evaluate(() => window.vgaPage.pausedAt);
  assert.equal(await page.evaluate(() => window.vgaPage.retraces), pausedAt);
  await page.keyboard.press('ArrowDown');
  await page.waitForTimeout(400);
  assert.equal(await page.evaluate(() => window.vgaPage.retraces), pausedAt, 'the clock ran on while paused');
  assert.match(await page.title(), /paused/);
  assert.equal(await page.locator('#pause').getAttribute('aria-pressed'), 'true');
  await page.locator('#pause').click();
  await page.waitForFunction((n) => window.vgaPage.retraces > n + 20, pausedAt);
  assert.equal(await page.evaluate(() => window.vgaPage.screen.item), 'apply as artist');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing', 'the button took the focus');

  // Shift+Tab leaves the picture for the header's buttons, Tab comes back; there the arrows
  // are the browser's.
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'pause');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'typing');
  await page.waitForTimeout(300);
  assert.equal(await page.evaluate(() => window.vgaPage.screen.item), 'apply as artist', 'a key reached the program without the focus');
  await page.keyboard.press('ArrowDown');
  await screenWords(page, () => window.vgaPage.screen.item === 'apply as codah!');

  // The browser's keys, pressed on the picture, are not kept from the browser; F5 may reload.
  await page.keyboard.press('Control+KeyR');
  await page.keyboard.press('F5');
  await page.waitForLoadState();
  const log = await keyLog();
  const find = (key, ctrl, target) => log.find((k) => k.key === key && k.ctrl === ctrl && (!target || k.target === target));
  assert.equal(find('Tab', false).prevented, false);
  assert.equal(find('r', true).prevented, false);
  assert.equal(find('F5', false).prevented, false);
  // The ones the page does keep: the PC's arrow on the picture, and Ctrl+F5.
  assert.equal(find('ArrowDown', false, 'typing').prevented, true);
  assert.equal(find('ArrowDown', false, 'pause').prevented, false);
  assert.equal(find('F5', true).prevented, true);
  assert.deepEqual(errors, []);
  await page.close();
});

test('on a phone a tap opens the keyboard, and typed text and the on-screen keys give the same kestrel.APP', async () => {
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: chromiumFlags });
  try {
    const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true,
                                             acceptDownloads: true });
    const page = await phone.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(`${httpUrl}?program=appform`);
    await waitForKeyWait(page);

    // Picture and keys in the viewport without scrolling, the picture at 4:3.
    const layout = await page.evaluate(() => {
      const box = (id) => document.getElementById(id).getBoundingClientRect();
      return { screen: box('screen'), keys: box('softkeys'), help: box('keyhelp'),
               scroll: document.scrollingElement.scrollHeight, height: window.innerHeight,
               active: document.activeElement.tagName };
    });
    assert.ok(Math.abs(layout.screen.width / layout.screen.height - 4 / 3) < 0.01, `picture ${JSON.stringify(layout.screen)}`);
    assert.ok(layout.keys.height > 0 && layout.keys.top >= layout.screen.bottom && layout.keys.bottom <= layout.height,
              `keys ${JSON.stringify(layout.keys)}`);
    assert.ok(layout.help.height > 0 && layout.help.bottom <= layout.height, `key help ${JSON.stringify(layout.help)}`);
    assert.ok(layout.scroll <= layout.height, `the page scrolls: ${layout.scroll} > ${layout.height}`);
    assert.equal(layout.active, 'BODY');

    // A tap on the picture focuses a field that takes text.
    await page.locator('#screenbox').tap();
    const focused = await page.evaluate(() => {
      const e = document.activeElement;
      return { id: e.id, editable: e.tagName === 'TEXTAREA' || e.tagName === 'INPUT' || e.isContentEditable };
    });
    assert.deepEqual(focused, { id: 'typing', editable: true });

    const key = (name) => page.getByRole('button', { name, exact: true });
    const tap = async (name) => {
      await waitForKeyWait(page);
      await key(name).tap();
    };
    const type = async (text) => {
      await waitForKeyWait(page);
      await page.keyboard.insertText(text);
    };
    await tap('Down');
    await tap('Enter');
    await type('kestrex');     // alias: a slip, taken back
    await tap('Backspace');
    await type('l');
    await tap('Enter');
    await type('S');           // abbreviation: S, a word back, K before it
    await tap('Word left');
    await type('K');
    await tap('Enter');
    await type('zz');          // first real name: Escape empties it and moves on
    await tap('Escape');
    await tap('Enter');        // voice number
    await type('9');           // age: 9, Home, 1 before it
    await tap('Home');
    await type('1');
    await tap('End');
    await tap('Enter');
    for (let i = 0; i < 6; ++i) await tap('Enter');
    await tap('Enter');        // the final prompt
    await page.waitForFunction(() => window.vgaPage.ended !== null, null, { timeout: 60000 });
    assert.equal(await page.evaluate(() => window.vgaPage.ended.code), 0);
    assert.ok(await inViewport(page, '#ended'), 'the result is out of view');
    assert.ok(await inViewport(page, 'a.download'), 'the download is out of view');

    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('a.download').tap()]);
    assert.equal(download.suggestedFilename(), 'kestrel.APP');
    const bytes = fs.readFileSync(await download.path());
    assert.equal(bytes.length, 211);
    assert.equal(bytes.toString('latin1'), kestrelApp);
    assert.deepEqual(errors, []);
  } finally {
    await browser.close();
  }
});

test('the intro draws its artwork frame for frame as vgarun does, and Escape hands back its remark', async () => {
  const frames = [144, 400, 600];
  reference('intro', frames.flatMap((n) => ['--shot-at', `${n}:intro-${n}.png`]));
  const { page, errors } = await openPage(`${httpUrl}?program=intro`, frames);
  await page.waitForFunction((n) => n in window.vgaPage.captures, frames[frames.length - 1], { timeout: 120000 });
  for (const n of frames) {
    const expected = decodePng(path.join(scratch, `intro-${n}.png`));
    const { differ, first } = comparePictures(await capturedFrame(page, n), expected);
    assert.equal(differ, 0, `retrace ${n}: ${differ} pixels differ, the first at ${JSON.stringify(first)}`);
  }
  // And on the canvas itself: the artwork in the 256-colour mode's 640x400 picture.
  const shown = await canvasPicture(page);
  assert.equal(`${shown.width}x${shown.height}`, '640x400');
  assert.ok(distinctColours(shown) > 32, `only ${distinctColours(shown)} colours on the canvas`);

  // The pace, between two retraces three seconds apart on the page's clock.
  const pace = await page.evaluate(async () => {
    const v = window.vgaPage;
    const n0 = v.retraces, t0 = v.retraceMs;
    await new Promise((resolve) => setTimeout(resolve, 3000));
    return ((v.retraces - n0) * 1000) / (v.retraceMs - t0);
  });
  const first = await page.evaluate(() => window.vgaPage.firstPictureMs);
  console.log(`intro over http: first picture ${first.toFixed(0)} ms after navigation, ${pace.toFixed(2)} retraces a second`);

  // The picture's text alternative, and the key help: Escape.
  assert.match(await page.locator('#screenbox').ariaSnapshot(), /img "The intro: .*logo.*"/);
  assert.match(await page.locator('#keyhelp').innerText(), /Esc leaves the intro/);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.vgaPage.ended !== null, null, { timeout: 60000 });
  const ended = await page.evaluate(() => window.vgaPage.ended);
  assert.equal(ended.code, 0);
  assert.match(ended.text, /Gee\.\. I'd hate to quit out JUST before ANYTHING has happened!/);
  assert.deepEqual(await page.evaluate(() => window.vgaPage.files), []);
  assert.deepEqual(errors, []);
  await page.close();
});
