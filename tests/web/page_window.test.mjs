// The browser page against the real window, online through the relay, all
// on 127.0.0.1: the relay (STARDUEL_RELAY), the page served from
// STARDUEL_WEB in a headless Chromium, and the window (STARDUEL_WINDOW) on
// a virtual X server of its own, where xdotool's keys (real XTEST events)
// reach it alone. The page presses its keys through playwright's keyboard.
// The runner (STARDUEL_HEADLESS, STARDUEL_DATA) makes the reference frames
// the window's screenshots are held to, and plays the replays again.
// Skipped without Xvfb, xdotool, ImageMagick's import and convert, or a
// window build.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { accessSync, constants, cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { readRgbPng } from './png.mjs';
import { startServer } from './serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.STARDUEL_WEB || join(repo, 'build-web');
const headless = process.env.STARDUEL_HEADLESS || join(repo, 'build/starduel-headless');
const data = process.env.STARDUEL_DATA || join(repo, 'build/data');
const windowProgram = process.env.STARDUEL_WINDOW || join(repo, 'build/starduel');
const relayProgram = process.env.STARDUEL_RELAY || join(repo, 'build/starduel-relay');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';
const shots = process.env.STARDUEL_SCREENSHOTS || '';

const kLimit = { timeout: 120000 }; // a test that hangs fails
const kStep = 20000; // ms any one step may take
const kTool = 10000; // ms one call of an X tool may take
const run = promisify(execFile);

// ---- what the test needs --------------------------------------------------------

function onPath(tool) {
  return (process.env.PATH || '').split(delimiter).some((folder) => {
    try {
      accessSync(join(folder, tool), constants.X_OK);
      return true;
    } catch {
      return false;
    }
  });
}

// Why the tests cannot run here, or false.
function missing() {
  for (const tool of ['Xvfb', 'xdotool', 'import', 'convert']) {
    if (!onPath(tool)) return `${tool} is not installed`;
  }
  if (!existsSync(windowProgram)) return `no window build at ${windowProgram} (SDL2 missing?)`;
  if (!existsSync(relayProgram)) return `no relay at ${relayProgram}`;
  return false;
}
const skip = missing();

// ---- processes --------------------------------------------------------------------

const started = []; // every process started, ended in after()
let work;
let xServer;
let relay;
let server;
let browser;

// A process with its output collected in out and err, and ended, a promise
// of { code, signal }.
function startProcess(program, args, options = {}) {
  const child = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
  child.out = '';
  child.err = '';
  child.stdout?.on('data', (chunk) => { child.out += chunk; });
  child.stderr?.on('data', (chunk) => { child.err += chunk; });
  child.ended = new Promise((done) => {
    child.on('error', (e) => done({ code: null, signal: null, error: e }));
    child.on('exit', (code, signal) => done({ code, signal }));
  });
  started.push(child);
  return child;
}

function running(child) {
  return child.exitCode === null && child.signalCode === null;
}

// A promise bounded in time: fails with what did not happen.
async function within(ms, what, promise) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: not within ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, late]);
  } finally {
    clearTimeout(timer);
  }
}

// Polls check (async, returning a value or a falsy one) every 100 ms until
// it gives a value; fails after ms with the last reason it left in why.
async function poll(what, check, ms = kStep) {
  const start = Date.now();
  const why = { text: '' };
  for (;;) {
    const value = await check(why);
    if (value) return value;
    if (Date.now() - start > ms) assert.fail(`${what}: not within ${ms} ms${why.text ? ` (${why.text})` : ''}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

async function endedWith(child, ms, what) {
  const end = await within(ms, what, child.ended);
  return { ...end, err: child.err };
}

// The relay on a free port of 127.0.0.1; its first line names the port.
async function startRelay() {
  const child = startProcess(relayProgram, ['--port', '0', '--listen', '127.0.0.1']);
  const line = await poll('the relay\'s first line', async () => {
    if (!running(child)) assert.fail(`the relay ended: ${child.err}`);
    return /^listening on ws:\/\/127\.0\.0\.1:(\d+)\/relay\n/.exec(child.out);
  });
  return { child, address: `127.0.0.1:${line[1]}` };
}

// A virtual X server on a free display from 200 up (as the window tests take
// one): Xvfb writes the number to descriptor 3 once it accepts clients, and
// exits when the number is taken after all, and the next one is tried.
async function startXvfb() {
  for (let attempt = 0; attempt < 8; attempt++) {
    const number = 200 + Math.floor(Math.random() * 800);
    if (existsSync(`/tmp/.X${number}-lock`) || existsSync(`/tmp/.X11-unix/X${number}`)) continue;
    const child = startProcess('Xvfb', [`:${number}`, '-displayfd', '3', '-screen', '0', '800x600x24',
      '-br', '-nolisten', 'tcp'], { stdio: ['ignore', 'ignore', 'pipe', 'pipe'] });
    let told = '';
    child.stdio[3].on('data', (chunk) => { told += chunk; });
    await poll('Xvfb', async () => /^\d+\n/.test(told) || !running(child));
    if (!/^\d+\n/.test(told)) continue;
    const env = { ...process.env, DISPLAY: `:${told.trim()}` };
    delete env.WAYLAND_DISPLAY;
    delete env.SDL_VIDEODRIVER;
    const x = { child, env };
    // The server answers clients before a window is started on it.
    await poll(`Xvfb on ${env.DISPLAY} answering`, async () =>
      xdotool(x, ['getdisplaygeometry']).then(() => true, () => false));
    return x;
  }
  throw new Error(`Xvfb did not start: ${started.filter((c) => c.spawnfile === 'Xvfb').map((c) => c.err).join('')}`);
}

function xdotool(x, args) {
  return run('xdotool', args, { env: x.env, timeout: kTool });
}

// A fresh copy of the data folder under the work folder.
function dataCopy(name) {
  const dir = join(work, name);
  rmSync(dir, { recursive: true, force: true });
  cpSync(data, dir, { recursive: true });
  return dir;
}

// The window in a fresh copy of the data, with an XDG_DATA_HOME of its own.
function startWindow(name, args) {
  const dir = dataCopy(name);
  return startProcess(windowProgram, ['--data', dir, ...args],
    { cwd: dir, env: { ...xServer.env, XDG_DATA_HOME: join(work, `${name}-xdg`) } });
}

// The id of the window whose title matches the pattern, once it is there
// (shown on the screen, unless hidden is true).
function findWindow(child, pattern, hidden = false) {
  return poll('the window', async () => {
    if (!running(child)) assert.fail(`the window ended: ${child.err}`);
    const found = await xdotool(xServer, ['search', ...(hidden ? [] : ['--onlyvisible']), '--name', pattern])
      .catch(() => ({ stdout: '' }));
    return found.stdout.split('\n').find((line) => line !== '');
  });
}

// The window takes the keyboard focus, as a click into it would (there is
// no window manager), once it is shown.
function focus(id) {
  return poll('the window\'s keyboard focus', () =>
    xdotool(xServer, ['windowfocus', '--sync', id]).then(() => true, () => false));
}

async function windowTitle(id) {
  return (await xdotool(xServer, ['getwindowname', id])).stdout.trimEnd();
}

// ---- pictures ---------------------------------------------------------------------

// The window's screenshot as name.png in the work folder, and its 320 by
// 200 sample (a pixel from inside each game pixel) as { width, height, rgb }.
async function snapWindow(id, name) {
  const file = join(work, `${name}.png`);
  await run('import', ['-window', id, file], { env: xServer.env, timeout: kTool });
  const sample = await run('convert', [file, '-sample', '320x200!', 'PNG24:-'],
    { encoding: 'buffer', timeout: kTool, maxBuffer: 1 << 22 });
  return readRgbPng(sample.stdout);
}

// The runner's frames of the title (1), the first name box (10) and the
// second (40), with the names typed as the test types them.
function referenceFrames() {
  const dir = dataCopy('ref');
  const script = join(work, 'ref.script');
  writeFileSync(script, '2 tap Enter\n10 type \\b\\b\\b\\b\\b\\bace\\n\n');
  return run(headless, ['--data', dir, '--script', script, '--frames', '40', '--dump', join(work, 'ref'),
    '--dump-frames', '1,10,40'], { cwd: work, timeout: kStep }).then(
    () => assert.fail('the runner went past --frames 40'),
    (e) => {
      assert.equal(e.code, 3, `the runner's reference frames: ${e.stderr}`);
      const frame = (n) => readRgbPng(join(work, 'ref', `${String(n).padStart(6, '0')}.png`));
      return { title: frame(1), names1: frame(10), names2: frame(40) };
    });
}

// Places are [x0, y0, x1, y1], both corners included.
const kStrip = [0, 0, 319, 13]; // the online note over the top of the picture
const kMenuItems = [92, 70, 212, 115]; // the highlight moves
const kNameHeading = [42, 57, 181, 68];
// Where the keys take the ships: the first, down and right, into its corner
// at (120, 180); the second, up and left, to (145, 4), of which only the
// rows below the note (up for its first four seconds) count.
const kShipsFlown = [{ name: 'first ship', rect: [120, 180, 135, 195], least: 40 },
  { name: 'second ship', rect: [145, 14, 160, 19], least: 30 }];

const inside = (x, y, [x0, y0, x1, y1]) => x >= x0 && x <= x1 && y >= y0 && y <= y1;

// The pixels of a sample that differ from the reference's by more than a
// tenth in a component, within the place (or all of it) but for those left out.
function differing(sample, ref, within = [0, 0, 319, 199], leftOut = []) {
  let count = 0;
  for (let y = within[1]; y <= within[3]; y++) {
    for (let x = within[0]; x <= within[2]; x++) {
      if (leftOut.some((rect) => inside(x, y, rect))) continue;
      const at = (y * 320 + x) * 3;
      if ([0, 1, 2].some((k) => Math.abs(sample.rgb[at + k] - ref.rgb[at + k]) > 25)) count++;
    }
  }
  return count;
}

// The pixels within the place brighter than a tenth.
function lit(sample, [x0, y0, x1, y1]) {
  let count = 0;
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      const at = (y * 320 + x) * 3;
      const grey = 0.2126 * sample.rgb[at] + 0.7152 * sample.rgb[at + 1] + 0.0722 * sample.rgb[at + 2];
      if (grey > 25.5) count++;
    }
  }
  return count;
}

// Screenshots until one passes check (returning a reason it fails, or '').
async function windowShows(id, name, what, check) {
  await poll(`the window: ${what}`, async (why) => {
    why.text = check(await snapWindow(id, name));
    return why.text === '';
  });
}

const titleShown = (refs) => (s) => {
  const n = differing(s, refs.title, undefined, [kStrip, kMenuItems]);
  return n <= 640 ? '' : `${n} pixels differ from the runner's title menu`; // the stars move
};
const nameBoxShown = (ref) => (s) => {
  const n = differing(s, ref, kNameHeading);
  return n <= 2 ? '' : `${n} pixels of the name box's heading differ from the runner's`;
};
const shipsFlown = (s) => {
  const counts = kShipsFlown.map((ship) => lit(s, ship.rect));
  return kShipsFlown.every((ship, i) => counts[i] >= ship.least) ? ''
    : `lit pixels where the ships should be: ${kShipsFlown.map((ship, i) => `${ship.name} ${counts[i]}`)}`;
};

// Both sides' screenshots as SHOTS/page-window-NAME-page.png and -window.png.
async function keepShots(name, page, id) {
  if (!shots) return;
  mkdirSync(shots, { recursive: true });
  if (page) await page.screenshot({ path: join(shots, `page-window-${name}-page.png`) });
  if (id) cpSync(join(work, `${name}.png`), join(shots, `page-window-${name}-window.png`));
}

// ---- the runner ---------------------------------------------------------------------

// The replay plays in the runner from a fresh copy of the data with status 0.
async function playsClean(text, name) {
  const file = join(work, `${name}.replay`);
  writeFileSync(file, text);
  assert.match(text, /\n# end \d+\n$/, `${name}: the replay has its end line`);
  await run(headless, ['--data', dataCopy(`${name}-data`), '--script', file], { cwd: work, timeout: 60000 })
    .catch((e) => assert.fail(`${name}: the runner ended with ${e.code}: ${e.stderr}`));
}

// ---- set up and torn down -------------------------------------------------------------

before(async () => {
  if (skip) return;
  work = mkdtempSync(join(tmpdir(), 'starduel-page-window-'));
  xServer = await startXvfb();
  relay = await startRelay();
  server = await startServer(site);
  // The sandbox off (--no-sandbox) only for root, which needs it. The page
  // and the window meet on the relay; the page's host candidates are plain
  // addresses should it try a data channel.
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--allow-loopback-in-peer-connection',
    '--disable-features=WebRtcHideLocalIpsWithMdns'];
  browser = await chromium.launch({ executablePath: browserPath, args,
    chromiumSandbox: process.getuid?.() !== 0 });
});

// Everything started goes, the X server last, also when a test failed.
after(async () => {
  await browser?.close().catch(() => {});
  await server?.close();
  const last = xServer?.child;
  for (const child of [...started.filter((c) => c !== last), ...(last ? [last] : [])]) {
    if (running(child)) child.kill('SIGKILL');
    await within(5000, 'a process to end', child.ended).catch(() => {});
  }
  if (work) rmSync(work, { recursive: true, force: true });
});

// ---- the tests --------------------------------------------------------------------------

// The window makes a room and the runner joins it (its script has no keys:
// the window's player drives the menus): the title names the room while
// the window waits and the ship it flies once paired; EXIT, chosen with
// xdotool's keys, ends both with 0 and the same replay.
test('the window makes a room on the relay, the runner joins it, EXIT in the window ends both', { ...kLimit, skip }, async () => {
  const refs = await referenceFrames();
  const win = startWindow('maker', ['--make-room', '--relay', relay.address,
    '--record', join(work, 'maker.replay')]);
  const code = (await poll('the room\'s code', async () => {
    if (!running(win)) assert.fail(`the window ended: ${win.err}`);
    return /^starduel: room ([A-Z2-9]{6})$/m.exec(win.out);
  }))[1];
  const id = await findWindow(win, '^Starduel', true);
  assert.equal(await windowTitle(id), `Starduel (room ${code}: waiting for the other player)`);
  const script = join(work, 'joiner.script');
  writeFileSync(script, '');
  // The code as a player may type it, in lower case.
  const joiner = startProcess(headless, ['--data', dataCopy('joiner'), '--join-room', code.toLowerCase(),
    '--relay', relay.address, '--script', script, '--record', join(work, 'joiner.replay')], { cwd: work });
  await poll('the window\'s title once paired', async () =>
    (await windowTitle(id)) === 'Starduel (online, the left ship)');
  await focus(id);
  await windowShows(id, 'maker-title', 'the title menu', titleShown(refs));
  const items = ['Down', 'Down', 'Down', 'Down', 'Down', 'Return'];
  await xdotool(xServer, ['key', '--delay', '40', ...items]);
  const ends = await Promise.all([endedWith(win, kStep, 'the window to end'),
    endedWith(joiner, kStep, 'the runner to end')]);
  assert.deepEqual(ends.map((e) => e.code), [0, 0], ends.map((e) => e.err).join('\n'));
  const replay = readFileSync(join(work, 'maker.replay'), 'utf8');
  assert.equal(readFileSync(join(work, 'joiner.replay'), 'utf8'), replay, 'the two replays');
  await playsClean(replay, 'maker-played');
});

// Waits until the function holds in the page; fails naming what it waited
// for and how the page's online side stands.
async function pageWaits(page, what, predicate) {
  try {
    await page.waitForFunction(predicate, null, { timeout: kStep });
  } catch {
    const now = await page.evaluate(() => JSON.stringify({ failed: window.starduel?.failed,
      ended: window.starduel?.ended, online: window.starduel?.online })).catch((e) => e.message);
    assert.fail(`the page: ${what}: not within ${kStep} ms (${now})`);
  }
}

// The page's state line now.
function stateOf(page) {
  return page.evaluate(() => starduel.stateLine());
}

// Polls the page's state lines until one passes the predicate.
function pageShows(page, what, predicate, ms = kStep) {
  return poll(`the page: ${what}`, async (why) => {
    const state = await stateOf(page);
    why.text = `last state frame ${state.frame}`;
    return predicate(state) && state;
  }, ms);
}

// Keys held on the window's X server, let go of in the same order.
async function windowKeys(action, keys) {
  await xdotool(xServer, [action, '--delay', '0', ...keys]);
}

// The page makes the room and drives the menus; the window joins it and
// types its player's name in the second box; both fly and fire with keys of
// both key sets; the window's player leaves the match with Esc and the page
// chooses EXIT. Both end with 0, their replays are the same byte for byte
// and play in the runner, and the match line names both players.
test('the page makes a room, the window joins it, and they play a quick match', { ...kLimit, skip }, async () => {
  const refs = await referenceFrames();
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await page.goto(`${server.url}?online=host&relay=${relay.address}&record=1`);
  await pageWaits(page, 'a room made', () => window.starduel && (starduel.failed !== null ||
    (starduel.online && starduel.online.room)));
  assert.equal(await page.evaluate(() => starduel.failed), null, 'the page loads');
  const made = await page.evaluate(() => ({ ...starduel.online }));
  assert.equal(made.state, 'waiting');
  assert.match(made.room, /^[A-Z2-9]{6}$/);

  const win = startWindow('joiner', ['--join-room', made.room, '--relay', relay.address,
    '--record', join(work, 'window.replay')]);
  const id = await findWindow(win, '^Starduel \\(online');
  assert.equal(await windowTitle(id), 'Starduel (online, the right ship)');
  await focus(id);
  await pageWaits(page, 'the window joined', () => starduel.online.state === 'playing');

  // The title menu on both; the page's Enter opens the first name box on both.
  await pageShows(page, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  await windowShows(id, 'title', 'the title menu', titleShown(refs));
  await keepShots('title', page, id);
  await page.keyboard.press('Enter', { delay: 60 });
  await windowShows(id, 'names1', 'the first name box', nameBoxShown(refs.names1));
  for (let i = 0; i < 6; i++) await page.keyboard.press('Backspace', { delay: 40 });
  await page.keyboard.type('ace', { delay: 60 });
  await page.keyboard.press('Enter', { delay: 60 });

  // The second box is the window's player's.
  await windowShows(id, 'names2', 'the second name box', nameBoxShown(refs.names2));
  await keepShots('names2', page, id);
  await windowKeys('key', Array(5).fill('BackSpace'));
  await xdotool(xServer, ['type', '--delay', '60', 'bob']);
  await xdotool(xServer, ['key', 'Return']);
  const start = await pageShows(page, 'the match', (s) => s.kbdInstalled === 1);
  assert.deepEqual(start.players.map((p) => p.name), ['ACE', 'BOB']);

  // The page's player flies the left ship down (an arrow) and right (D),
  // the window's the right ship up (an arrow) and left (A); then both fire
  // with right Ctrl and left Alt.
  await page.keyboard.down('ArrowDown');
  await page.keyboard.down('KeyD');
  await windowKeys('keydown', ['Up', 'a']);
  await new Promise((r) => setTimeout(r, 500));
  await page.keyboard.down('ControlRight');
  await page.keyboard.down('AltLeft');
  await windowKeys('keydown', ['Control_R', 'Alt_L']);
  const firing = Date.now();
  const shot = [0, 0];
  await pageShows(page, 'both ships flown and firing', (s) => {
    s.players.forEach((p, i) => { shot[i] = Math.max(shot[i], p.shotsInFlight); });
    const [first, second] = s.players;
    return first.x === 120 && first.y === 180 && second.x === 145 && second.y === 4 &&
      shot.every((n) => n > 0);
  });
  // Four seconds of fire, the time the note over the window's picture stays.
  await new Promise((r) => setTimeout(r, Math.max(0, 4000 - (Date.now() - firing))));
  const flying = await stateOf(page);
  assert.deepEqual([flying.kbdInstalled, flying.matchResult], [1, 255], 'the match goes on, no ship shot down');
  assert.ok(flying.players.every((p) => p.shotsInFlight > 0), 'both firing');
  await windowShows(id, 'match', 'both ships flown', shipsFlown);
  await keepShots('match', page, id);
  for (const key of ['ArrowDown', 'KeyD', 'ControlRight', 'AltLeft']) await page.keyboard.up(key);
  await windowKeys('keyup', ['Up', 'a', 'Control_R', 'Alt_L']);

  // The window's player leaves the match: Esc held long enough for a frame.
  await windowKeys('keydown', ['Escape']);
  await new Promise((r) => setTimeout(r, 200));
  await windowKeys('keyup', ['Escape']);
  const menu = await pageShows(page, 'the title menu again', (s) =>
    s.kbdInstalled === 0 && s.mode === 19 && s.menuItems.length > 0);
  await windowShows(id, 'title-2', 'the title menu again', titleShown(refs));
  for (let i = 0; i < menu.menuItems.indexOf('EXIT'); i++) {
    await page.keyboard.press('ArrowDown', { delay: 40 });
    await page.waitForTimeout(80);
  }
  await page.keyboard.press('Enter', { delay: 40 });

  await pageWaits(page, 'the end of the program', () => starduel.ended !== null);
  assert.equal(await page.evaluate(() => starduel.ended), 0, 'the page ends with 0');
  const end = await endedWith(win, kStep, 'the window to end');
  assert.equal(end.code, 0, `the window's status: ${end.err}`);
  const online = await page.evaluate(() => ({ ...starduel.online }));
  assert.deepEqual([online.state, online.message], ['ended', ''], 'ended by EXIT, nothing to say');
  assert.equal(online.via, 'relay', 'the window has the relay only');
  assert.ok(online.stats && online.stats.matchTicks > 0, `the session's stats: ${JSON.stringify(online.stats)}`);

  const text = await page.evaluate(() => starduel.replayText());
  assert.equal(readFileSync(join(work, 'window.replay'), 'utf8'), text, 'the two replays');
  assert.match(text, /\n# match \d+ "ACE" "BOB" left\n/, 'the match line names both players');
  await playsClean(text, 'page-played');
  assert.deepEqual(errors, []);
  await page.close();
});
