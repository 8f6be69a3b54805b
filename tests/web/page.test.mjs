// The browser page, played in a headless Chromium (Debian's, driven by
// playwright-core) against the page served on 127.0.0.1, and compared with
// the headless runner. Paths come from the environment (the Makefile's
// test-web sets them): STARDUEL_WEB the page's folder, STARDUEL_HEADLESS the
// runner, STARDUEL_DATA its data folder, CHROMIUM the browser.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { cpSync, mkdtempSync, readFileSync, rmSync, truncateSync, unlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { readRgbPng } from './png.mjs';
import { openPage, until } from './pages.mjs';
import { startServer } from './serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.STARDUEL_WEB || join(repo, 'build-web');
const headless = process.env.STARDUEL_HEADLESS || join(repo, 'build/starduel-headless');
const data = process.env.STARDUEL_DATA || join(repo, 'build/data');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';

const kLimit = { timeout: 120000 }; // a test that hangs fails
const kRefreshHz = 70.0863;
const kCtrl = 0x1d;
const kAlt = 0x38;
const kD = 0x20;
const kUp = 0x48;

let server;
let browser;
let work;

before(async () => {
  server = await startServer(site);
  // Root needs --no-sandbox; the 2D canvas draws without a GPU.
  browser = await chromium.launch({ executablePath: browserPath, args: ['--no-sandbox'] });
  work = mkdtempSync(join(tmpdir(), 'starduel-web-'));
});

after(async () => {
  await browser?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A fresh page at the address with the query; returns once the program runs.
function open(query = '', screen = undefined) {
  return openPage(browser, server.url + query, screen);
}

// The runner with a key script; returns the folder of its outputs.
function runRunner(name, script, args) {
  const dir = join(work, name);
  const scriptFile = join(work, name + '.script');
  writeFileSync(scriptFile, script);
  try {
    execFileSync(headless, ['--data', data, '--script', scriptFile, ...args], { cwd: work });
  } catch (e) {
    assert.equal(e.status, 3, `runner: ${e.message}`); // --frames stopped it
  }
  return dir;
}

// The page with the same key script, run to its end.
async function runScripted(script, frames, frameUs, more = '', screen = undefined) {
  const query = `?script=${encodeURIComponent(script)}&frames=${frames}&frame-us=${frameUs}${more}`;
  const page = await open(query, screen);
  await page.waitForFunction(() => starduel.ended !== null, null, { timeout: 120000 });
  assert.equal(await page.evaluate(() => starduel.ended), 3, 'the run stops after its frames');
  return page;
}

// From the title menu into a quick match: the first item, both names as
// offered.
async function startQuickMatch(page) {
  await until(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  for (let i = 0; i < 3; i++) {
    await page.keyboard.press('Enter', { delay: 60 });
    await page.waitForTimeout(150);
  }
  return until(page, 'the match', (s) => s.kbdInstalled === 1);
}

test('the title menu and a later frame are the runner\'s frames, pixel for pixel', kLimit, async () => {
  const cases = [
    { name: 'first', script: '', frames: 1 },
    { name: 'moved', script: '3 tap Down\n6 tap Down\n', frames: 12 },
  ];
  for (const c of cases) {
    const dir = runRunner(c.name, c.script, ['--frames', String(c.frames), '--dump', c.name,
      '--dump-frames', String(c.frames)]);
    const png = readRgbPng(join(dir, String(c.frames).padStart(6, '0') + '.png'));
    const page = await runScripted(c.script, c.frames, 1000);
    await page.waitForFunction(() => starduel.drawn > 0);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const picture = await page.evaluate(() => starduel.picture());
    const shown = await page.evaluate(() => starduel.shown());
    let differing = 0;
    for (let i = 0; i < 320 * 200; i++) {
      for (let k = 0; k < 3; k++) if (picture[i * 4 + k] !== png.rgb[i * 3 + k]) differing++;
    }
    assert.equal(differing, 0, `${c.name}: components that differ from the runner's frame`);
    assert.deepEqual(shown, picture, `${c.name}: the canvas shows the picture`);
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

// The shown picture, from a screenshot in device pixels, against the
// program's frame: returns the device pixels inside the picture that are
// not the colour of the frame's pixel there. With css each one must be the
// pixel its centre falls in, or, for a centre within a device pixel of a
// pixel border, the one across it (the compositor may put the picture's
// layer on whole device pixels); a blurred picture has mixed colours all
// over. With canvas only those a device pixel or more inside a pixel are
// checked, as a border between two may be blended.
function misdrawn(shot, box, ratio, picture, draw) {
  const left = Math.ceil(box.x * ratio);
  const top = Math.ceil(box.y * ratio);
  const right = Math.floor((box.x + box.width) * ratio);
  const bottom = Math.floor((box.y + box.height) * ratio);
  const perX = 320 / (box.width * ratio); // frame pixels per device pixel
  const perY = 200 / (box.height * ratio);
  const slack = draw === 'css' ? 1 : -1; // in device pixels
  const colour = (x, y) => (y * 320 + x) * 4;
  let wrong = 0;
  let checked = 0;
  for (let y = top; y < bottom; y++) {
    const v = (y + 0.5 - box.y * ratio) * perY;
    const rows = new Set([v - slack * perY, v, v + slack * perY].map(Math.floor));
    for (let x = left; x < right; x++) {
      const u = (x + 0.5 - box.x * ratio) * perX;
      const columns = new Set([u - slack * perX, u, u + slack * perX].map(Math.floor));
      if (draw === 'canvas' && (columns.size > 1 || rows.size > 1)) continue;
      const at = (y * shot.width + x) * 3;
      checked++;
      let matches = false;
      for (const row of rows) {
        for (const column of columns) {
          if (row < 0 || row > 199 || column < 0 || column > 319) continue;
          const c = colour(column, row);
          if ([0, 1, 2].every((k) => shot.rgb[at + k] === picture[c + k])) matches = true;
        }
      }
      if (!matches) wrong++;
    }
  }
  return { wrong, checked };
}

test('the picture: crisp at 4:3, as large as the screen allows, the keys beside it', kLimit, async () => {
  const cases = [
    { width: 1280, height: 800, ratio: 1, draw: 'css', keysInView: true },
    { width: 1280, height: 800, ratio: 2, draw: 'css', keysInView: true },
    { width: 1280, height: 800, ratio: 1, draw: 'canvas', keysInView: true },
    { width: 800, height: 600, ratio: 1, draw: 'css' },
    { width: 1920, height: 1080, ratio: 1, draw: 'css', fills: true, keysInView: true },
    { width: 2560, height: 1440, ratio: 1, draw: 'css', fills: true, keysInView: true },
    // A phone: no keyboard to be seen, so the words that one is needed come
    // first. (Its emulation places the picture's pixel borders its own way.)
    { width: 390, height: 844, ratio: 2, draw: 'css', touch: true, layoutOnly: true },
  ];
  for (const c of cases) {
    const name = `${c.width}x${c.height}, ratio ${c.ratio}, draw=${c.draw}`;
    const screen = { viewport: { width: c.width, height: c.height }, deviceScaleFactor: c.ratio,
      isMobile: !!c.touch, hasTouch: !!c.touch };
    const page = await runScripted('3 tap Down\n', 8, 1000, `&draw=${c.draw}`, screen);
    await page.waitForFunction(() => starduel.drawn > 0);
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await page.evaluate(() => starduel.drawMode), c.draw);
    const box = await page.locator('#screen').boundingBox();
    // With draw=canvas this is the stage, 4:3 outside full screen.
    assert.ok(Math.abs(box.width * 3 - box.height * 4) < 4, `${name}: 4:3, ${box.width}x${box.height}`);
    if (c.fills) {
      assert.ok(box.height >= 0.9 * c.height, `${name}: the picture is ${box.height} high`);
    }
    assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.width <= c.width && box.y + box.height <= c.height,
      `${name}: the picture in view`);
    if (c.keysInView) {
      for (const what of ['#start', '#keys']) {
        const words = await page.locator(what).boundingBox();
        assert.ok(words.y >= 0 && words.y + words.height <= c.height && words.x + words.width <= c.width,
          `${name}: ${what} in view without scrolling`);
      }
    }
    const needs = await page.locator('#needs').boundingBox();
    assert.equal(needs.y < box.y, !!c.touch, `${name}: the words that a keyboard is needed first`);
    const picture = await page.evaluate(() => starduel.picture());
    assert.deepEqual(await page.evaluate(() => starduel.shown()), picture, `${name}: the canvas's picture`);
    if (!c.layoutOnly) {
      const shot = readRgbPng(await page.screenshot());
      const { wrong, checked } = misdrawn(shot, box, c.ratio, picture, c.draw);
      const inside = box.width * box.height * c.ratio * c.ratio;
      assert.ok(checked > (c.draw === 'css' ? 0.95 : 0.05) * inside, `${name}: ${checked} checked`);
      assert.equal(wrong, 0, `${name}: device pixels not of their pixel's colour, of ${checked}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  }
});

test('full screen shows the picture at its largest 4:3, centred', kLimit, async () => {
  const page = await open('', { viewport: { width: 1280, height: 800 } });
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement !== null);
  const box = await page.locator('#screen').boundingBox();
  assert.ok(Math.abs(box.height - 800) < 1 && Math.abs(box.width - 800 * 4 / 3) < 1,
    `${box.width}x${box.height}`);
  assert.ok(Math.abs(box.x - (1280 - box.width) / 2) < 1 && box.y === 0, `at ${box.x},${box.y}`);
  await page.close();
});

test('a key script gives the runner\'s state lines frame for frame', kLimit, async () => {
  const cases = [
    // The duel of docs/duel.gif: the menus, a custom match, both pilots
    // flying and firing, the missile and the flares, Esc back to the menu.
    { name: 'duel', script: readFileSync(join(repo, 'docs/duel.script'), 'utf8'), frames: 420,
      query: '', args: [] },
    // Two computer pilots from the quick match on: their names, their
    // flying, the end of the match and their Esc back to the title menu,
    // pressed as the runner presses them.
    { name: 'pilots', script: '5 tap Enter\n', frames: 1750, query: '&computer=both&level=3,1&seed=7',
      args: ['--computer', 'both', '--level', '3,1', '--pilot-seed', '7'] },
  ];
  for (const c of cases) {
    const dir = runRunner(c.name, c.script, ['--frames', String(c.frames), '--frame-us', '14000',
      '--state', `${c.name}.state`, ...c.args]);
    const expected = readFileSync(join(dir, '..', `${c.name}.state`), 'utf8').trimEnd().split('\n');
    const page = await runScripted(c.script, c.frames, 14000, c.query);
    const lines = await page.evaluate(() => starduel.stateLines);
    assert.equal(lines.length, c.frames, c.name);
    for (let i = 0; i < c.frames; i++) assert.equal(lines[i], expected[i], `${c.name}: frame ${i + 1}`);
    await page.close();
  }
});

test('a quick match played with both pilots\' keys to a ship destroyed, then Esc', kLimit, async () => {
  const page = await open();
  const start = await startQuickMatch(page);
  // Held across many frames: the first pilot fires with right Ctrl, the
  // second steers right (D) and fires with left Alt.
  await page.keyboard.down('ControlRight');
  await page.keyboard.down('KeyD');
  await page.keyboard.down('AltLeft');
  const held = await until(page, 'the keys held', (s) =>
    [kCtrl, kD, kAlt].every((k) => s.keysHeld.includes(k)));
  assert.equal(held.kbdInstalled, 1);
  const moved = await until(page, 'the second pilot steering', (s) => s.players[1].x !== start.players[1].x);
  assert.ok(moved.players[1].x > start.players[1].x);
  const end = await until(page, 'a ship destroyed', (s) => s.matchResult !== 255);
  assert.ok(end.players.some((p) => p.destroyed === 1), 'one ship is destroyed');
  await page.keyboard.up('ControlRight');
  await page.keyboard.up('KeyD');
  await page.keyboard.up('AltLeft');
  await page.keyboard.press('Escape', { delay: 60 });
  const menu = await until(page, 'the title menu again', (s) => s.kbdInstalled === 0);
  assert.equal(menu.mode, 19);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// A run on the page's own keys: the replay the page keeps in the browser's
// storage plays clean in the runner, every frame's state checked, and names
// the match played; the page offers it as a download by the window's name,
// and again when it is loaded anew.
test('a run on real keys is kept as a replay that plays clean in the runner and in the page', kLimit, async () => {
  const page = await open('?record=1');
  const start = await startQuickMatch(page);
  await page.keyboard.down('ArrowDown');
  await page.keyboard.down('ControlRight');
  await page.keyboard.down('KeyD');
  await until(page, 'the second pilot steering', (s) => s.players[1].x !== start.players[1].x);
  await page.keyboard.up('ArrowDown');
  await page.keyboard.up('ControlRight');
  await page.keyboard.up('KeyD');
  await page.keyboard.press('Escape', { delay: 60 });
  const menu = await until(page, 'the title menu again', (s) => s.kbdInstalled === 0 && s.menuItems.length > 0);
  await page.waitForFunction(() => starduel.replay.stored !== null);
  assert.equal(await page.isVisible('#replay-download'), true, 'offered after the match');
  for (let i = 0; i < menu.menuItems.indexOf('EXIT'); i++) {
    await page.keyboard.press('ArrowDown', { delay: 40 });
    await page.waitForTimeout(80);
  }
  await page.keyboard.press('Enter', { delay: 40 });
  await page.waitForFunction(() => starduel.ended !== null);
  const kept = await page.evaluate(async () => {
    const stored = await starduel.replay.stored;
    return { stored, last: await starduel.replay.storedText(), name: starduel.replay.name };
  });
  assert.equal(kept.stored, true, 'the browser kept the replay');
  assert.equal(kept.last.name, kept.name);
  assert.match(kept.name, /^\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.replay$/);
  assert.equal(await page.getAttribute('#replay-download', 'download'), kept.name);
  const text = kept.last.text;
  assert.match(text, /\n# end \d+\n$/, 'the run to its end');
  assert.match(text, /\n\d+ down RCtrl\n/, 'the held keys are in the replay');
  assert.match(text, /\n# match \d+ "[A-Z ]+" "[A-Z ]+" left\n/, 'the match, left with Esc');
  const file = join(work, 'kept.replay');
  writeFileSync(file, text);
  // Status 0: played to its end frame with every check the same.
  execFileSync(headless, ['--data', data, '--script', file, '--hashes', 'kept.hashes'],
    { cwd: work, stdio: 'pipe' });
  // The page loaded again offers the kept replay until its own run has one.
  await page.reload();
  await page.waitForFunction(() => !document.getElementById('replay').hidden);
  assert.equal(await page.getAttribute('#replay-download', 'download'), kept.name);
  // And plays it back, every frame as recorded, to its last picture, the runner's.
  const end = Number(/\n# end (\d+)\n$/.exec(text)[1]);
  const lastHash = readFileSync(join(work, 'kept.hashes'), 'utf8').trimEnd().split('\n').pop()
    .split(' ');
  await page.waitForFunction(() => !document.getElementById('replay-last').hidden);
  await page.click('#replay-last');
  await shownWhen(page, 'the kept replay', (p) => p.playing && p.end === end);
  await page.keyboard.press('End');
  const last = await shownWhen(page, 'its end', (p) => p.shown === end || p.stopped !== '');
  assert.equal(last.stopped, '', 'every frame as recorded');
  assert.deepEqual([String(last.shown), last.hash], lastHash);
  assert.deepEqual(page.errors, []);
  await page.close();
});

// Screenshots for a person to judge, when STARDUEL_SCREENSHOTS names a folder.
async function keepScreenshot(page, name) {
  if (process.env.STARDUEL_SCREENSHOTS) {
    await page.screenshot({ path: join(process.env.STARDUEL_SCREENSHOTS, `${name}.png`) });
  }
}

test('against the computer: the page\'s control starts it, it flies the second pilot against the keys', kLimit, async () => {
  const page = await open();
  assert.equal(await page.isVisible('#pilots'), false, 'no computer: nothing said of one');
  await page.selectOption('#level', '3');
  await page.click('#computer');
  await page.waitForFunction(() => window.starduel && starduel.running && starduel.pilots !== null);
  // A seed of the page's own, in the address too, so that the run can be repeated.
  const query = new URLSearchParams(await page.evaluate(() => location.search));
  assert.equal(query.get('computer'), '2');
  assert.equal(query.get('level'), '3');
  assert.match(query.get('seed'), /^\d+$/);
  const pilots = await page.evaluate(() => starduel.pilots);
  assert.deepEqual(pilots, { flies: [false, true], level: [3, 3], seed: query.get('seed') });
  assert.equal(await page.textContent('#pilots'),
    `The computer flies the second pilot (right, W A S D), level 3; seed ${query.get('seed')}.`);
  assert.equal(await page.inputValue('#level'), '3');

  // The quick match: the human's name as offered, the computer types its own.
  await until(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  await page.keyboard.press('Enter', { delay: 60 });
  await page.waitForTimeout(150);
  await page.keyboard.press('Enter', { delay: 60 });
  const start = await until(page, 'the match', (s) => s.kbdInstalled === 1);
  assert.equal(start.players[1].name, 'COMPUTER');
  assert.notEqual(start.players[0].name, 'COMPUTER');
  // The first pilot holds Down; the computer's ship must move and fire by
  // itself meanwhile. Then right Ctrl as well: the first pilot fires too.
  await page.keyboard.down('ArrowDown');
  let shots = 0;
  let moves = 0;
  let last = start.players[1];
  const flown = await until(page, 'the computer moving and firing', (s) => {
    const p = s.players[1];
    if (p.x !== last.x || p.y !== last.y) moves++;
    shots = Math.max(shots, p.shotsInFlight);
    last = p;
    return (moves >= 3 && shots > 0 && s.players[0].y > start.players[0].y) || s.matchResult !== 255;
  });
  assert.ok(moves >= 3 && shots > 0,
    `the computer moved ${moves} times and had ${shots} shots out (match result ${flown.matchResult})`);
  assert.ok(flown.players[0].y > start.players[0].y, 'the first pilot steers with the keys');
  await page.keyboard.down('ControlRight');
  await until(page, 'both firing', (s) => s.players[0].shotsInFlight > 0 || s.matchResult !== 255);
  await keepScreenshot(page, 'page-computer-match');
  await page.keyboard.up('ArrowDown');
  await page.keyboard.up('ControlRight');
  await page.keyboard.press('Escape', { delay: 60 });
  await until(page, 'the title menu again', (s) => s.kbdInstalled === 0);

  // Two players again: the address without the computer.
  await page.click('#humans');
  await page.waitForFunction(() => window.starduel && starduel.running && starduel.pilots !== null);
  assert.equal(await page.evaluate(() => location.search), '');
  assert.deepEqual((await page.evaluate(() => starduel.pilots)).flies, [false, false]);
  assert.equal(await page.isVisible('#pilots'), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('two computers play a match to its end and leave it for the title menu by themselves', kLimit, async () => {
  const page = await open('?computer=both&level=1&seed=7');
  assert.equal(await page.evaluate(() => location.search), '?computer=both&level=1&seed=7',
    'a seed given stays');
  assert.equal(await page.textContent('#pilots'), 'The computer flies both pilots, level 1; seed 7.');
  await until(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  await page.keyboard.press('Enter', { delay: 60 }); // the human still drives the title menu
  const start = await until(page, 'the match', (s) => s.kbdInstalled === 1);
  assert.deepEqual(start.players.map((p) => p.name), ['COMPUTER', 'COMPUTER']);
  const end = await until(page, 'the end of the match', (s) => s.matchResult !== 255, 100000);
  await keepScreenshot(page, 'page-computers-end');
  const menu = await until(page, 'the title menu again', (s) => s.kbdInstalled === 0, 10000);
  // About 3 s after the end (55 ticks), not at once.
  assert.ok(menu.ticks - end.ticks >= 50, `left ${menu.ticks - end.ticks} ticks after the end`);
  assert.equal(menu.mode, 19);
  await keepScreenshot(page, 'page-computers-title');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The page's pause: the state line stands still for the measured time, and
// afterwards the tick count goes on from where it stood. The PC stops at its
// next frame boundary, within a frame of the pause (a frame's step may still
// move its clock), so the measured time starts a few frames later.
async function checkStandsStill(page, what, ms) {
  await page.waitForTimeout(100);
  const paused = await page.evaluate(() => starduel.stateLine());
  await page.waitForTimeout(ms);
  const later = await page.evaluate(() => starduel.stateLine());
  for (const member of ['frame', 'ticks', 'roundClock']) {
    assert.equal(later[member], paused[member], `${what}: ${member} stands still for ${ms} ms`);
  }
  assert.deepEqual(later.keysHeld, [], `${what}: no key held`);
  return paused;
}

async function checkGoesOn(page, what, paused, resumedAt) {
  const on = await until(page, `${what}: frames again`, (s) => s.frame > paused.frame + 30);
  const seconds = (Date.now() - resumedAt) / 1000;
  const ticks = on.ticks - paused.ticks;
  assert.ok(ticks > 0 && ticks <= seconds * 18.21 + 2,
    `${what}: ${ticks} ticks in ${seconds.toFixed(2)} s after going on`);
  assert.ok(paused.roundClock - on.roundClock <= Math.ceil(seconds) + 1, `${what}: the round clock`);
  assert.equal(on.kbdInstalled, 1, `${what}: still in the match`);
}

test('the Pause key and the button pause a match: the clock stands still, then counts on', kLimit, async () => {
  const page = await open();
  await startQuickMatch(page);
  await page.keyboard.down('ArrowUp');
  await until(page, 'the key held', (s) => s.keysHeld.includes(kUp));
  const serial = await page.evaluate(() => Module._WEB_PictureSerial());
  const title = await page.title();
  await page.keyboard.press('Pause');
  assert.equal(await page.evaluate(() => starduel.paused), true);
  assert.equal(await page.title(), `${title} (paused)`);
  assert.equal(await page.textContent('#pause'), 'Play on');
  // The mark: a new picture, dimmed to half (the top row holds no bright
  // component), with the dark box in the middle, and the canvas shows it.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  assert.notEqual(await page.evaluate(() => Module._WEB_PictureSerial()), serial);
  const picture = await page.evaluate(() => starduel.picture());
  assert.ok(picture.slice(0, 320 * 4).every((v, i) => i % 4 === 3 || v <= 0x7f), 'dimmed');
  const middle = (100 * 320 + 160) * 4 - 40 * 4;
  assert.deepEqual(picture.slice(middle, middle + 3), [0x10, 0x10, 0x18], 'the box');
  assert.deepEqual(await page.evaluate(() => starduel.shown()), picture, 'the canvas shows it');
  // Keys pressed during the pause are not the game's: Esc would end the match.
  await page.keyboard.up('ArrowUp');
  await page.keyboard.press('Escape', { delay: 60 });
  await page.keyboard.down('KeyD');
  const paused = await checkStandsStill(page, 'the Pause key', 1500);
  await page.click('#pause');
  const resumedAt = Date.now();
  assert.equal(await page.evaluate(() => starduel.paused), false);
  assert.equal(await page.title(), title);
  await checkGoesOn(page, 'the button', paused, resumedAt);
  const on = await page.evaluate(() => starduel.stateLine());
  assert.deepEqual(on.keysHeld, [], 'a key pressed during the pause stays without effect');
  await page.keyboard.up('KeyD');
  // The key pauses again and goes on again.
  await page.keyboard.press('Pause');
  await checkStandsStill(page, 'the Pause key again', 300);
  await page.keyboard.press('Pause');
  await until(page, 'frames after the second pause', (s) => s.frame > on.frame + 30);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('losing the focus lets go of the keys and pauses until the focus is back', kLimit, async () => {
  const page = await open();
  await startQuickMatch(page);
  await page.keyboard.down('ArrowUp');
  await page.keyboard.down('ControlLeft');
  await until(page, 'the keys held', (s) => s.keysHeld.includes(kUp) && s.keysHeld.includes(kCtrl));
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  const after = await until(page, 'the keys let go', (s) => s.keysHeld.length === 0, 2000);
  assert.equal(after.kbdInstalled, 1, 'still in the match');
  assert.match(await page.title(), / \(paused\)$/);
  await page.keyboard.up('ArrowUp');
  await page.keyboard.up('ControlLeft');
  const paused = await checkStandsStill(page, 'without the focus', 1500);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await checkGoesOn(page, 'the focus back', paused, Date.now());
  // A pause of the key outlasts the focus's return; only the key ends it.
  await page.keyboard.press('Pause');
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  assert.equal(await page.evaluate(() => starduel.paused), true, 'still paused by the key');
  await checkStandsStill(page, 'the key\'s pause', 300);
  await page.keyboard.press('Pause');
  assert.equal(await page.evaluate(() => starduel.paused), false);
  // Closing the tab during a match (Ctrl+W) asks first: the page's guard
  // cancels beforeunload (headless Chromium shows no dialog to observe).
  const guarded = () => page.evaluate(() => {
    const event = new Event('beforeunload', { cancelable: true });
    window.dispatchEvent(event);
    return event.defaultPrevented;
  });
  assert.equal(await guarded(), true, 'guarded in a match');
  await page.keyboard.press('Escape', { delay: 60 });
  await until(page, 'the title menu again', (s) => s.kbdInstalled === 0);
  assert.equal(await guarded(), false, 'not at the menus');
  await page.close();
});

test('a controller of the Gamepad API flies the first pilot through the shared table', kLimit, async () => {
  const page = await open();
  // A controller with the standard mapping, as navigator.getGamepads() gives it.
  await page.evaluate(() => {
    window.pad = { index: 0, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, () => ({ pressed: false, value: 0 })) };
    window.padsPlugged = true;
    navigator.getGamepads = () => [window.padsPlugged ? window.pad : null];
  });
  const press = (button, down) => page.evaluate(([b, d]) => {
    window.pad.buttons[b] = { pressed: d, value: d ? 1 : 0 };
  }, [button, down]);
  await until(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  // A at the menus is Enter: the quick match, both names as offered.
  for (let i = 0; i < 3; i++) {
    await press(0, true);
    await page.waitForTimeout(100);
    await press(0, false);
    await page.waitForTimeout(150);
  }
  await until(page, 'the match', (s) => s.kbdInstalled === 1);
  await press(0, true); // A: fire (Ctrl)
  await page.evaluate(() => { window.pad.axes[1] = -1; }); // the stick up: Up
  await until(page, 'fire and up held', (s) => s.keysHeld.includes(kCtrl) && s.keysHeld.includes(kUp));
  await page.evaluate(() => { window.padsPlugged = false; });
  await until(page, 'the keys let go when it is gone', (s) => s.keysHeld.length === 0, 2000);
  await page.close();
});

test('a hidden page stands still: no frames, no ticks', kLimit, async () => {
  const page = await open();
  await until(page, 'the title menu', (s) => s.frame > 10);
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await page.waitForTimeout(200);
  const hidden = await page.evaluate(() => starduel.stateLine());
  await page.waitForTimeout(600);
  const later = await page.evaluate(() => starduel.stateLine());
  assert.equal(later.frame, hidden.frame);
  assert.equal(later.ticks, hidden.ticks);
  await setHidden(false);
  const shown = await until(page, 'frames again', (s) => s.frame > later.frame + 10);
  // The clock went on from where it stood: 10 frames take less than a second.
  assert.ok(shown.ticks - later.ticks < 18, `ticks ${later.ticks} then ${shown.ticks}`);
  await page.close();
});

test('options of other sites\' links are ignored; a bad one of the page\'s own starts again without them', kLimit, async () => {
  const page = await open('?fbclid=x&utm_source=y&utm_campaign=%zz');
  await startQuickMatch(page); // the title menu, and keys that reach the game
  assert.deepEqual(page.errors, []);
  await page.close();

  const bad = await open('?fbclid=x&speed=fast');
  await bad.waitForFunction(() => starduel.ended !== null);
  assert.equal(await bad.evaluate(() => starduel.ended), 2);
  assert.match(await bad.textContent('#console'), /bad value 'fast' for speed/);
  await bad.click('#again');
  await bad.waitForFunction(() => window.starduel && starduel.running && starduel.frames() > 5);
  assert.equal(await bad.evaluate(() => location.search), '');
  await bad.close();
});

test('a missing, short, broken-off or damaged file: its message in place of the picture', kLimit, async () => {
  // Copies of the site, each with one file damaged, under one server; the
  // download that breaks off is the server's.
  const broken = join(work, 'broken');
  // files.json made to vouch for the file's new body.
  const relist = (dir, name, body) => {
    const sums = JSON.parse(readFileSync(join(dir, 'files.json'), 'utf8'));
    sums[name] = { bytes: body.length, sha256: createHash('sha256').update(body).digest('hex') };
    writeFileSync(join(dir, 'files.json'), JSON.stringify(sums));
  };
  const damage = {
    'no-data': (dir) => unlinkSync(join(dir, 'starduel.data')),
    'short-data': (dir) => truncateSync(join(dir, 'starduel.data'), 5000),
    'bad-data': (dir) => {
      const body = readFileSync(join(dir, 'starduel.data'));
      body[9000] ^= 0x40;
      writeFileSync(join(dir, 'starduel.data'), body);
    },
    'cut-data': () => {},
    'no-wasm': (dir) => unlinkSync(join(dir, 'starduel.wasm')),
    'bad-wasm': (dir) => {
      const size = readFileSync(join(dir, 'starduel.wasm')).length;
      writeFileSync(join(dir, 'starduel.wasm'), Buffer.alloc(size, 0x5a));
    },
    // Garbage that the list of files vouches for: the browser refuses it.
    'listed-bad-wasm': (dir) => {
      const wasm = Buffer.alloc(readFileSync(join(dir, 'starduel.wasm')).length, 0x5a);
      writeFileSync(join(dir, 'starduel.wasm'), wasm);
      relist(dir, 'starduel.wasm', wasm);
    },
    // Data of another build, listed as such: the loader knows its own size.
    'foreign-data': (dir) => {
      const body = Buffer.concat([readFileSync(join(dir, 'starduel.data')), Buffer.alloc(16)]);
      writeFileSync(join(dir, 'starduel.data'), body);
      relist(dir, 'starduel.data', body);
    },
    'no-js': (dir) => unlinkSync(join(dir, 'starduel.js')),
    'bad-js': (dir) => writeFileSync(join(dir, 'starduel.js'), 'var Module = ('),
    'no-sums': (dir) => unlinkSync(join(dir, 'files.json')),
  };
  for (const [name, spoil] of Object.entries(damage)) {
    cpSync(site, join(broken, name), { recursive: true });
    spoil(join(broken, name));
  }
  const brokenServer = await startServer(broken, 0, { breakOff: { '/cut-data/starduel.data': 4096 } });
  const cases = [
    { name: 'no-data', text: /^The game's data .* could not be loaded \(starduel\.data: the server does not have it\)/ },
    { name: 'short-data', text: /\(starduel\.data: only 5000 of its 17784 bytes arrived\)/ },
    { name: 'bad-data', text: /\(starduel\.data: it arrived damaged\)/ },
    { name: 'cut-data', text: /\(starduel\.data: the download broke off\)/ },
    { name: 'no-wasm', text: /^The game's program could not be loaded \(starduel\.wasm: the server does not have it\)/ },
    { name: 'bad-wasm', text: /\(starduel\.wasm: it arrived damaged\)/ },
    { name: 'listed-bad-wasm', text: /^The game could not be started in this browser\./ },
    { name: 'foreign-data', text: /\(starduel\.data: it belongs to another version of the game\)/ },
    { name: 'no-js', text: /^The game's program could not be loaded \(starduel\.js: / },
    { name: 'bad-js', text: /\(starduel\.js: it arrived damaged\)/ },
    { name: 'no-sums', text: /^The list of the game's files could not be loaded \(files\.json: / },
  ];
  try {
    for (const c of cases) {
      const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
      await page.goto(`${brokenServer.url}${c.name}/`);
      await page.waitForFunction(() => window.starduel && starduel.failed !== null, null, { timeout: 10000 });
      const text = await page.textContent('#ended-text');
      assert.match(text, c.text, c.name);
      assert.match(text, /Reload the page/, c.name);
      assert.ok(await page.isVisible('#ended'), `${c.name}: the message`);
      for (const hidden of ['#stage', '#fullscreen', '#pause', '#status']) {
        assert.equal(await page.isVisible(hidden), false, `${c.name}: ${hidden} hidden`);
      }
      assert.equal(await page.textContent('#again'), 'Reload the page');
      assert.doesNotMatch(await page.textContent('body'), /TypeError|Error:/, c.name);
      if (process.env.STARDUEL_SCREENSHOTS) {
        await page.screenshot({ path: join(process.env.STARDUEL_SCREENSHOTS, `${c.name}.png`) });
      }
      await page.close();
    }
    // Once the file is there again, the offered reload plays.
    const page = await browser.newPage();
    await page.goto(`${brokenServer.url}no-data/`);
    await page.waitForFunction(() => starduel.failed !== null);
    cpSync(join(site, 'starduel.data'), join(broken, 'no-data', 'starduel.data'));
    await page.click('#again');
    await page.waitForFunction(() => window.starduel && starduel.running && starduel.frames() > 5);
    await page.close();
  } finally {
    await brokenServer.close();
  }
});

test('a fatal stop\'s message is shown on the page', kLimit, async () => {
  // Too little memory for the first image set: the program stops with 1.
  const page = await open('?memory=1000');
  await page.waitForFunction(() => starduel.ended !== null);
  assert.equal(await page.evaluate(() => starduel.ended), 1);
  assert.match(await page.textContent('#console'), /JXV_Load : not enough memory/);
  assert.match(await page.textContent('#ended-text'), /ended with status 1/);
  assert.ok(await page.isVisible('#console'));
  await page.close();
});

// Frames a second, counted in the page over its own clock.
async function measurePace(page, ms) {
  return page.evaluate((span) => new Promise((done) => {
    const frames = starduel.frames();
    const start = performance.now();
    setTimeout(() => done((starduel.frames() - frames) * 1000 / (performance.now() - start)), span);
  }), ms);
}

test('the pace: 70 frames a second by default, more with speed=unlimited', kLimit, async () => {
  const page = await open();
  await until(page, 'the title menu', (s) => s.frame > 20);
  const rate = await measurePace(page, 5000);
  console.log(`pace in the page: ${rate.toFixed(2)} frames a second`);
  assert.ok(Math.abs(rate - kRefreshHz) < kRefreshHz * 0.03, `${rate} frames a second`);
  await page.close();
  const fast = await open('?speed=unlimited');
  await until(fast, 'the title menu', (s) => s.frame > 20);
  const unlimited = await measurePace(fast, 2000);
  console.log(`pace with speed=unlimited: ${unlimited.toFixed(0)} frames a second`);
  assert.ok(unlimited > 3 * kRefreshHz, `${unlimited} frames a second`);
  await fast.close();
});

test('EXIT ends the program on a page that says so and starts again', kLimit, async () => {
  const page = await open();
  const menu = await until(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  const exitAt = menu.menuItems.indexOf('EXIT');
  assert.ok(exitAt > 0, 'the menu has EXIT');
  for (let i = 0; i < exitAt; i++) {
    await page.keyboard.press('ArrowDown', { delay: 40 });
    await page.waitForTimeout(80);
  }
  await page.keyboard.press('Enter', { delay: 40 });
  await page.waitForFunction(() => starduel.ended !== null);
  assert.equal(await page.evaluate(() => starduel.ended), 0);
  assert.match(await page.textContent('#ended-text'), /The program has ended/);
  assert.match(await page.evaluate(() => starduel.log()), /^VGA_INIT : ok\r?$/m, 'SHIPS.LOG');
  assert.ok(await page.isVisible('#again'));
  await page.click('#again');
  await page.waitForFunction(() => window.starduel && starduel.running && starduel.frames() > 5);
  assert.equal(await page.isVisible('#ended'), false);
  await page.close();
});

// ---- replays played in the page ----------------------------------------------

// A replay the runner records of two computer pilots' quick match, with a
// match line where the match began (the runner writes none), and its
// --hashes of every frame.
function recordReplay(name, frames) {
  runRunner(name, '5 tap Enter\n', ['--computer', 'both', '--frames', String(frames),
    '--frame-units', '14368000', '--record', `${name}.replay`, '--hashes', `${name}.hashes`,
    '--state', `${name}.state`]);
  const states = readFileSync(join(work, `${name}.state`), 'utf8').trimEnd().split('\n');
  const matchStart = states.findIndex((line) => line.includes('"kbdInstalled":1')) + 1;
  assert.ok(matchStart > 1, 'the match begins');
  const file = join(work, `${name}.replay`);
  const text = readFileSync(file, 'utf8');
  assert.match(text, new RegExp(`\n# match ${matchStart} "COMPUTER" "COMPUTER" unfinished\n`),
    'the match, from its first frame');
  const hashes = new Map(readFileSync(join(work, `${name}.hashes`), 'utf8').trimEnd().split('\n')
    .map((line) => line.split(' ')).map(([frame, hash]) => [Number(frame), hash]));
  return { file, text, hashes, matchStart, frames };
}

// The playback and the hash of the picture then, read together.
function playbackNow(page) {
  return page.evaluate(() => ({ ...starduel.playback(), hash: starduel.pictureHash() }));
}

// Waits until the playback shows a frame the predicate takes, not between
// two frames of a jump; returns it with its picture's hash.
async function shownWhen(page, what, predicate, timeoutMs = 30000) {
  const start = Date.now();
  for (;;) {
    const now = await playbackNow(page);
    if (!now.seeking && now.shown > 0 && predicate(now)) return now;
    if (Date.now() - start > timeoutMs) assert.fail(`${what}: not within ${timeoutMs} ms; shown ${now.shown}`);
    await page.waitForTimeout(20);
  }
}

test('a replay plays in the page frame for frame, and its keys, buttons and bar move it', kLimit, async () => {
  const replay = recordReplay('played', 900);
  const page = await open();
  await page.setInputFiles('#replay-file', replay.file);
  const first = await shownWhen(page, 'the playback', (p) => p.playing);
  assert.deepEqual([first.end, first.matches], [900, [replay.matchStart]]);
  assert.equal(await page.isVisible('#playback'), true);
  assert.equal(await page.isVisible('#pause'), false, 'the game\'s pause is the playback\'s');
  // The game's keys, held and pressed, are not the game's now: the checks of
  // every frame would stop the playback.
  await page.keyboard.down('KeyD');
  const seen = [];
  const check = (p, what) => {
    assert.equal(p.stopped, '', what);
    assert.equal(p.hash, replay.hashes.get(p.shown), `${what}: frame ${p.shown} is the runner's`);
    seen.push(p.shown);
  };
  // At the recorded pace a while (one frame a refresh of the display: a
  // runner's replay has no pace of its own), then as fast as it goes to
  // its end.
  const playing = Date.now();
  let last = first;
  while (Date.now() - playing < 1000) {
    last = await shownWhen(page, 'playing', () => true);
    check(last, 'playing');
  }
  const rate = ((last.shown - first.shown) * 1000) / (Date.now() - playing);
  assert.ok(rate > 0.7 * kRefreshHz && rate < 1.2 * kRefreshHz, `${rate} frames a second`);
  for (let i = 0; i < 4; i++) await page.keyboard.press('ArrowUp');
  for (;;) {
    const p = await shownWhen(page, 'fast', () => true);
    check(p, 'fast');
    if (p.shown === replay.frames) break;
  }
  await page.keyboard.up('KeyD');
  assert.ok(new Set(seen).size >= 5, `frames compared: ${[...new Set(seen)]}`);
  const end = await shownWhen(page, 'the end', (p) => p.state === 'END');
  check(end, 'the end');

  // Back to the start with its button, paused as at the end; steps; the
  // next match; a click on the bar a quarter of the way; a step back.
  await page.click('[data-action="start"]');
  check(await shownWhen(page, 'the start', (p) => p.shown === 1), 'the start');
  for (let i = 0; i < 3; i++) await page.keyboard.press('ArrowRight');
  check(await shownWhen(page, 'three steps', (p) => p.shown === 4), 'three steps');
  await page.keyboard.press('KeyN');
  check(await shownWhen(page, 'the next match', (p) => p.shown === replay.matchStart), 'the match');
  await page.keyboard.press('End');
  await shownWhen(page, 'the end again', (p) => p.shown === replay.frames);
  const bar = await page.locator('#playback-bar').boundingBox();
  await page.mouse.click(bar.x + bar.width / 4, bar.y + bar.height / 2);
  const back = await shownWhen(page, 'the seek back', (p) => p.shown < replay.frames);
  assert.ok(Math.abs(back.shown - replay.frames / 4) <= 2, `a quarter of the way: ${back.shown}`);
  check(back, 'the seek back');
  await page.keyboard.press('ArrowLeft');
  check(await shownWhen(page, 'a step back', (p) => p.shown === back.shown - 1), 'a step back');
  // Paused: it stays; played on: it goes on at the recorded pace.
  const paused = await playbackNow(page);
  assert.equal(paused.paused, true);
  await page.waitForTimeout(300);
  assert.equal((await playbackNow(page)).shown, paused.shown, 'paused, it stays');
  await page.keyboard.press('Space');
  check(await shownWhen(page, 'playing on', (p) => p.shown > paused.shown + 5), 'playing on');

  // Closed: the game starts afresh, on the page's keys again.
  await page.click('#playback-close');
  await page.waitForFunction(() => !starduel.playback().playing);
  await until(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0 && s.frame < 400);
  assert.equal(await page.isVisible('#playback'), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a replay of other data, a later version, cut short or garbage is refused in words; a difference stops it there', kLimit, async () => {
  const replay = recordReplay('refused', 450);
  const lines = replay.text.split('\n');
  const cases = [
    { name: 'weapons', text: replay.text.replace(/^(# data WEAPONS\.INI [0-9a-f]{15})([0-9a-f])/m,
      (_, head, last) => head + (last === '0' ? '1' : '0')),
    words: /the data file WEAPONS\.INI differs from the recorded one/ },
    { name: 'later', text: replay.text.replace('# starduel replay 1\n', '# starduel replay 2\n'),
      words: /replay line 1: format version 2 is later than this program's/ },
    { name: 'short', text: replay.text.slice(0, Math.floor(replay.text.length / 2)),
      words: /replay line \d+: cut short \(no line end\)|no end line/ },
    { name: 'garbage', text: '\u0000\u00ff\u0012 not a replay at all \u0007\n'.repeat(50),
      words: /it is not a replay/ },
  ];
  const page = await open();
  for (const c of cases) {
    const file = join(work, `${c.name}.replay`);
    writeFileSync(file, c.text, c.name === 'garbage' ? 'latin1' : 'utf8');
    await page.setInputFiles('#replay-file', file);
    await page.waitForFunction((name) => document.getElementById('replay-refused').textContent
      .includes(name), `${c.name}.replay`);
    const said = await page.textContent('#replay-refused');
    assert.match(said, new RegExp(`^The replay ${c.name}\\.replay cannot be played: `), c.name);
    assert.match(said, c.words, c.name);
    await page.waitForTimeout(100);
    assert.equal((await page.evaluate(() => starduel.playback())).playing, false, `${c.name}: nothing plays`);
  }
  // The last run the page recorded, kept in the browser's storage, plays
  // from its button; another replay opened meanwhile plays instead.
  await page.evaluate((text) => new Promise((resolve, reject) => {
    const request = indexedDB.open('starduel', 1);
    request.onupgradeneeded = () => request.result.createObjectStore('replays');
    request.onerror = () => reject(request.error);
    request.onsuccess = () => {
      const transaction = request.result.transaction('replays', 'readwrite');
      transaction.objectStore('replays').put({ name: 'kept.replay', text }, 'last');
      transaction.oncomplete = () => { request.result.close(); resolve(); };
      transaction.onerror = () => reject(transaction.error);
    };
  }), replay.text);
  await page.reload();
  await page.waitForFunction(() => window.starduel && starduel.running);
  await page.click('#replay-last');
  await shownWhen(page, 'the last recorded run', (p) => p.playing && p.shown > 1 && p.end === 450);
  // A state hash changed at frame 40: the playback stops there and says so.
  const changed = lines.map((line) => line.replace(/^# state 40 ([0-9a-f]{16})$/,
    (_, hash) => `# state 40 ${hash[0] === '0' ? '1' : '0'}${hash.slice(1)}`)).join('\n');
  assert.notEqual(changed, replay.text);
  const file = join(work, 'differs.replay');
  writeFileSync(file, changed);
  await page.setInputFiles('#replay-file', file);
  const stopped = await shownWhen(page, 'the difference', (p) => p.stopped !== '');
  assert.equal(stopped.shown, 40);
  assert.match(stopped.stopped, /^the replay differs at frame 40: state hash [0-9a-f]{16}, recorded /);
  assert.equal(await page.isVisible('#replay-refused'), false);
  await page.waitForFunction(() => /^The playback stopped: the replay differs at frame 40: /
    .test(document.getElementById('playback-stopped').textContent));
  await page.waitForTimeout(200);
  assert.equal((await playbackNow(page)).shown, 40, 'it stays there');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the replay corpus plays through in the page, each to its recorded last picture', kLimit, async () => {
  const corpus = join(repo, 'tests/replays');
  const expected = readFileSync(join(corpus, 'expected.txt'), 'utf8').split('\n')
    .filter((line) => line !== '' && !line.startsWith('#')).map((line) => line.split(' '));
  assert.ok(expected.length > 0, 'the corpus lists its replays');
  const page = await open();
  for (const [name, end, , picture] of expected) {
    await page.setInputFiles('#replay-file', join(corpus, `${name}.replay`));
    await shownWhen(page, `${name}: the playback`, (p) => p.playing && p.end === Number(end));
    await page.keyboard.press('End');
    const last = await shownWhen(page, `${name}: its end`, (p) => p.shown === Number(end) || p.stopped !== '');
    assert.equal(last.stopped, '', `${name}: every frame as recorded`);
    assert.equal(last.hash, picture, `${name}: the last picture`);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});
