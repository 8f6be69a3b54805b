// Two pages online through the relay, each in its own browser, for one case
// of scripts/page-faults.sh: the host page makes a room, the guest page joins
// it, the host starts a quick match, both type a name and fly at random
// (seeded, real key events) for a while, then the host leaves the match with
// Esc and chooses EXIT, which ends both pages.
//
//   node faults.mjs --relay HOST:PORT --host-page URL --guest-page URL
//     --host-browser PATH --guest-browser PATH --out DIR
//     [--seed N] [--seconds S] [--rtc 0|1]
//
// The browsers are the executables given (scripts/page-faults.sh gives
// wrappers that start Chromium in a network namespace; playwright talks to
// it over a pipe, so that works across namespaces). Writes into DIR, for
// each side (host, guest): SIDE.status (the page's exit status, 124 when it
// did not end), SIDE.replay (its replay text), SIDE.stats (its session
// stats as one line of JSON) and SIDE.via (relay or direct); prints what
// went wrong on standard error. Exit status 0 when both pages ended, 1 when not, 2 usage.
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';

const kStatusNotEnded = 124;
const kFrameMs = 1000 / 70.0863;
// Both players' flight keys, as the runner's key names in
// tests/online/make_scripts.py, by KeyboardEvent.code.
const kFlightKeys = ['ArrowUp', 'ArrowDown', 'ArrowLeft', 'ArrowRight', 'ControlRight', 'ControlLeft',
  'ShiftRight', 'KeyW', 'KeyS', 'KeyA', 'KeyD', 'AltLeft', 'KeyX', 'ShiftLeft'];
const kLetters = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ ';

function usage(message) {
  console.error(`faults.mjs: ${message}`);
  process.exit(2);
}

function options() {
  let parsed;
  try {
    parsed = parseArgs({
      options: {
        relay: { type: 'string' }, 'host-page': { type: 'string' }, 'guest-page': { type: 'string' },
        'host-browser': { type: 'string' }, 'guest-browser': { type: 'string' }, out: { type: 'string' },
        seed: { type: 'string', default: '1' }, seconds: { type: 'string', default: '20' },
        rtc: { type: 'string', default: '0' },
      },
    }).values;
  } catch (e) {
    usage(e.message);
  }
  for (const name of ['relay', 'host-page', 'guest-page', 'host-browser', 'guest-browser', 'out']) {
    if (!parsed[name]) usage(`--${name} is needed`);
  }
  const seed = Number(parsed.seed);
  const seconds = Number(parsed.seconds);
  if (!Number.isInteger(seed) || !(seconds > 0 && seconds <= 600)) usage('a bad --seed or --seconds');
  if (!['0', '1'].includes(parsed.rtc)) usage('--rtc is 0 or 1');
  return { ...parsed, seed, seconds };
}

// A small seeded generator (mulberry32): the same seed, the same keys.
function random(seed) {
  let a = seed >>> 0;
  const next = () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = Math.imul(a ^ (a >>> 15), 1 | a);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return {
    int: (low, high) => low + Math.floor(next() * (high - low + 1)),
    pick: (list) => list[Math.floor(next() * list.length)],
  };
}

function randomName(rng) {
  let name = '';
  for (let n = rng.int(0, 10); n > 0; n--) name += rng.pick(kLetters);
  return name;
}

// One side's random flying over `ms`: holds of 1 to 90 frames, a new key
// every 1 to 25 frames, as the runners' scripts fly. A key still held is not
// pressed again. Returns [{ at, down, key }] by time.
function flight(rng, ms) {
  const events = [];
  const heldUntil = new Map();
  for (let at = 0; at < ms; at += rng.int(1, 25) * kFrameMs) {
    const key = rng.pick(kFlightKeys);
    const until = Math.min(at + rng.int(1, 90) * kFrameMs, ms);
    if ((heldUntil.get(key) ?? -1) >= at) continue;
    heldUntil.set(key, until);
    events.push({ at, down: true, key }, { at: until, down: false, key });
  }
  return events.sort((a, b) => a.at - b.at);
}

async function launch(executablePath) {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--allow-loopback-in-peer-connection', '--disable-features=WebRtcHideLocalIpsWithMdns'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath, args });
}

async function openPage(browser, url, side) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  page.on('pageerror', (e) => console.error(`faults: ${side} page: ${e.message}`));
  await page.goto(url);
  return page;
}

function online(page) {
  return page.evaluate(() => {
    const o = window.starduel?.online;
    return o ? { state: o.state, room: o.room, via: o.via, message: o.message } : null;
  });
}

// The program's state, or null while it does not run.
function stateLine(page) {
  return page.evaluate(() => {
    if (!window.starduel?.running) return null;
    const s = starduel.stateLine();
    return { kbdInstalled: s.kbdInstalled, mode: s.mode, menuItems: s.menuItems };
  });
}

// Polls `probe` until `predicate` holds; fails with `what` after `ms`.
async function until(what, probe, predicate, ms = 30000) {
  const start = Date.now();
  for (;;) {
    const value = await probe();
    if (predicate(value)) return value;
    if (Date.now() - start > ms) {
      throw new Error(`${what}: not within ${ms} ms (last ${JSON.stringify(value)})`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Both sides' names, each typed and entered again until that side's match
// has begun (the guest's box may open after the host's).
async function enterNames(sides, rng) {
  const inMatch = new Set();
  const start = Date.now();
  while (inMatch.size < sides.length) {
    for (const { page, side } of sides) {
      if (inMatch.has(side)) continue;
      if ((await stateLine(page))?.kbdInstalled === 1) {
        inMatch.add(side);
        continue;
      }
      await page.keyboard.type(randomName(rng), { delay: 30 });
      await page.keyboard.press('Enter', { delay: 40 });
    }
    if (Date.now() - start > 30000) {
      throw new Error(`the match did not begin on ${sides.length - inMatch.size} side(s)`);
    }
    await new Promise((r) => setTimeout(r, 500));
  }
}

async function fly(sides, rng, ms) {
  const events = sides.flatMap(({ page }) => flight(rng, ms).map((e) => ({ ...e, page })))
    .sort((a, b) => a.at - b.at);
  const start = Date.now();
  for (const e of events) {
    const wait = start + e.at - Date.now();
    if (wait > 0) await new Promise((r) => setTimeout(r, wait));
    await (e.down ? e.page.keyboard.down(e.key) : e.page.keyboard.up(e.key));
  }
}

// Esc until the host's title menu is back (the match ends once both sides
// have the key), then Down to EXIT and Enter. The state line does not say
// which item is highlighted: after the match it is the quick match's, the
// first, as the runners' scripts take it.
async function leave(host) {
  await until('the title menu after Esc', async () => {
    const s = await stateLine(host);
    if (s?.kbdInstalled === 1) await host.keyboard.press('Escape', { delay: 80 });
    return s;
  }, (s) => s?.kbdInstalled === 0 && s.mode === 0x13 && s.menuItems.length > 0, 30000);
  const exit = (await stateLine(host)).menuItems.indexOf('EXIT');
  for (let i = 0; i < exit; i++) {
    await host.keyboard.press('ArrowDown', { delay: 40 });
    await host.waitForTimeout(80);
  }
  await host.keyboard.press('Enter', { delay: 40 });
}

// What a side leaves behind, whether or not it ended. `via` is what carried
// its datagrams at the end of the flying (a data channel may close as the
// pages end).
async function keep(page, side, out, via) {
  let result = { ended: null, replay: '', stats: null, via: null, message: null };
  try {
    result = await page.evaluate(() => ({
      ended: starduel.ended,
      replay: typeof starduel.replayText === 'function' ? starduel.replayText() : null,
      stats: starduel.online?.stats ?? null,
      via: starduel.online?.via ?? null,
      message: starduel.online?.message ?? null,
    }));
  } catch (e) {
    console.error(`faults: ${side}: ${e.message}`);
  }
  if (result.replay === null) console.error(`faults: ${side}: the page has no replayText()`);
  writeFileSync(join(out, `${side}.status`), `${result.ended ?? kStatusNotEnded}\n`);
  writeFileSync(join(out, `${side}.replay`), result.replay ?? '');
  writeFileSync(join(out, `${side}.stats`), result.stats ? JSON.stringify(result.stats) + '\n' : '');
  writeFileSync(join(out, `${side}.via`), `${via ?? result.via ?? '-'}\n`);
  if (result.ended !== 0) {
    console.error(`faults: ${side}: status ${result.ended}, ${result.message ?? 'no message'}`);
  }
  return result.ended === 0;
}

// The two pages' run; what each page opened leaves behind is kept also when
// a step fails.
async function play(o, browsers) {
  const rng = random(o.seed);
  const query = `relay=${encodeURIComponent(o.relay)}${o.rtc === '0' ? '&rtc=0' : ''}`;
  const host = await openPage(browsers.host, `${o['host-page']}?online=host&${query}`, 'host');
  const sides = [{ page: host, side: 'host' }];
  const vias = {};
  try {
    const made = await until('the room', () => online(host),
      (s) => (s?.state === 'waiting' && !!s.room) || s?.state === 'ended');
    if (made.state === 'ended') {
      throw new Error(`the host page ended before its room was made: ${made.message}`);
    }
    const { room } = made;
    const guestQuery = `?room=${encodeURIComponent(room)}&${query}`;
    const guest = await openPage(browsers.guest, o['guest-page'] + guestQuery, 'guest');
    sides.push({ page: guest, side: 'guest' });
    for (const { page, side } of sides) {
      await until(`${side} playing`, () => online(page), (s) => s?.state === 'playing');
    }
    await until('the title menu', () => stateLine(host), (s) => s?.mode === 0x13 && s.menuItems.length > 0);
    await host.keyboard.press('Enter', { delay: 60 }); // the quick match, the first item
    await enterNames(sides, rng);
    await fly(sides, rng, o.seconds * 1000);
    for (const { page, side } of sides) vias[side] = (await online(page))?.via;
    await leave(host);
    await Promise.all(sides.map(({ page }) =>
      page.waitForFunction(() => starduel.ended !== null, null, { timeout: 30000 })));
  } catch (e) {
    console.error(`faults: ${e.message}`);
  }
  const kept = [];
  for (const { page, side } of sides) kept.push(await keep(page, side, o.out, vias[side]));
  for (const { page, side } of sides) {
    const s = await online(page).catch(() => null);
    if (s) console.error(`faults: ${side}: via ${s.via}, ${s.state}${s.message ? `: ${s.message}` : ''}`);
  }
  return kept.every(Boolean);
}

async function main() {
  const o = options();
  const browsers = {};
  let ok = false;
  try {
    browsers.host = await launch(o['host-browser']);
    browsers.guest = await launch(o['guest-browser']);
    ok = await play(o, browsers);
  } catch (e) {
    console.error(`faults: ${e.message}`);
  } finally {
    await Promise.all(Object.values(browsers).map((b) => b.close().catch(() => {})));
  }
  process.exit(ok ? 0 : 1);
}

await main();
