// The page of the browser build (web/) in headless Chromium: appform's title screen and the
// intro's frames against the pictures vgarun renders for the same retraces, an application
// typed with the page's keyboard and downloaded, and what each program hands back at its end.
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
async function pressWhenWaiting(page, key) {
  await page.waitForFunction(() => window.vgaPage.waitingForKey, null, { timeout: 60000 });
  await page.keyboard.press(key);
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
  await page.keyboard.press('Alt+Enter');
  await page.waitForFunction(() => document.fullscreenElement !== null);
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

test('a coder application typed on the page is offered as kestrel.APP', async () => {
  const { page, errors } = await openPage(`${httpUrl}?program=appform`);
  await pressWhenWaiting(page, 'ArrowDown');
  await pressWhenWaiting(page, 'Enter');
  const answers = ['kestrel', 'KS', '', '', '19', '', '', '', '', '', ''];
  for (const answer of answers) {
    for (const ch of answer) await pressWhenWaiting(page, ch);
    await pressWhenWaiting(page, 'Enter');
  }
  await pressWhenWaiting(page, 'Enter');  // the final prompt
  await page.waitForFunction(() => window.vgaPage.ended !== null, null, { timeout: 60000 });
  const ended = await page.evaluate(() => window.vgaPage.ended);
  assert.equal(ended.code, 0);
  assert.match(ended.text, /Coding by .*marl/);
  assert.match(await page.locator('#handback').innerText(), /Coding by marl, helloze to tod/);

  const [download] = await Promise.all([page.waitForEvent('download'), page.locator('a.download').first().click()]);
  assert.equal(download.suggestedFilename(), 'kestrel.APP');
  const bytes = fs.readFileSync(await download.path());
  const expected = ['Alias         : kestrel', 'Abbrev        : KS', 'First Real    : ', 'Voice num     : ',
                    'Age           : 19', 'Board         : ', 'Data phone    : ', 'Years BBSing  : ', '',
                    'Years Coding  : ', 'Languages [1] : ', 'Languages [2] : '].map((l) => l + '\r\n').join('');
  assert.equal(bytes.length, 211);
  assert.equal(bytes.toString('latin1'), expected);
  assert.deepEqual(await page.evaluate(() => window.vgaPage.files), ['kestrel.APP']);
  assert.deepEqual(errors, []);
  await page.close();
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

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.vgaPage.ended !== null, null, { timeout: 60000 });
  const ended = await page.evaluate(() => window.vgaPage.ended);
  assert.equal(ended.code, 0);
  assert.match(ended.text, /Gee\.\. I'd hate to quit out JUST before ANYTHING has happened!/);
  assert.deepEqual(await page.evaluate(() => window.vgaPage.files), []);
  assert.deepEqual(errors, []);
  await page.close();
});
