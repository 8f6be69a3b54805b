// Online play between two pages through the relay (build/starduel-relay on
// 127.0.0.1), each in a headless Chromium page of its own, with real key
// events: a quick match both fly, left with Esc, and EXIT. Their replays
// must be byte for byte the same and play in the runner. Paths come from
// the environment as for page.test.mjs, and STARDUEL_RELAY the relay.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { openPage, until } from './pages.mjs';
import { startServer } from './serve.mjs';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
const site = process.env.STARDUEL_WEB || join(repo, 'build-web');
const headless = process.env.STARDUEL_HEADLESS || join(repo, 'build/starduel-headless');
const relayPath = process.env.STARDUEL_RELAY || join(repo, 'build/starduel-relay');
const data = process.env.STARDUEL_DATA || join(repo, 'build/data');
const browserPath = process.env.CHROMIUM || '/usr/bin/chromium';

const kLimit = { timeout: 120000 };

let server;
let browser;
let relay;
let relayAddress;
let work;

// The relay on a port of the system's choice; its first line names it.
function startRelay() {
  return new Promise((resolveRelay, reject) => {
    const child = spawn(relayPath, ['--port', '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
    child.on('error', reject);
    const lines = createInterface({ input: child.stdout });
    lines.once('line', (line) => {
      const m = /listening on ws:\/\/([0-9.]+:\d+)\/relay/.exec(line);
      if (m) resolveRelay({ child, address: m[1] });
      else reject(new Error('the relay said: ' + line));
    });
  });
}

before(async () => {
  ({ child: relay, address: relayAddress } = await startRelay());
  server = await startServer(site);
  // Plain host candidates on the loopback, so that two pages of one machine
  // can open their data channel.
  browser = await chromium.launch({
    executablePath: browserPath,
    args: ['--no-sandbox', '--allow-loopback-in-peer-connection',
      '--disable-features=WebRtcHideLocalIpsWithMdns'],
  });
  work = mkdtempSync(join(tmpdir(), 'starduel-online-'));
});

after(async () => {
  await browser?.close();
  await server?.close();
  relay?.kill();
  if (work) rmSync(work, { recursive: true, force: true });
});

function open(query) { return openPage(browser, server.url + query); }

async function online(page) { return page.evaluate(() => starduel.online); }

// A name typed into the box the page's player drives: the one offered
// erased, the new one typed, Enter.
async function typeName(page, erase, name) {
  for (let i = 0; i < erase; i++) await page.keyboard.press('Backspace', { delay: 30 });
  await page.keyboard.type(name, { delay: 40 });
  await page.keyboard.press('Enter', { delay: 40 });
}

async function keepScreenshot(page, name) {
  if (process.env.STARDUEL_SCREENSHOTS) {
    await page.screenshot({ path: join(process.env.STARDUEL_SCREENSHOTS, `${name}.png`) });
  }
}

// The two pages of one run: the host makes the room, the guest opens its link.
async function pair(extra) {
  const host = await open(`?online=host&relay=${relayAddress}&record=1${extra}`);
  await host.waitForFunction(() => starduel.online && starduel.online.state === 'waiting');
  const { room, link } = await online(host);
  await keepScreenshot(host, 'online-waiting');
  assert.match(room, /^[A-Z2-9]{6}$/);
  assert.equal(await host.isVisible('#online-link'), true, 'the link is shown');
  assert.equal(await host.textContent('#online-code'), room);
  const guest = await openPage(browser, link + '&record=1');
  for (const page of [host, guest]) {
    await page.waitForFunction(() => starduel.online && starduel.online.state === 'playing',
      null, { timeout: 30000 });
  }
  return { host, guest };
}

// Esc from the guest ends the match and the host chooses EXIT; or the guest
// leaves the run with the page's button, and the host's ends with it.
async function endWithExit(host, guest) {
  await guest.keyboard.press('Escape', { delay: 60 });
  const menu = await until(host, 'the title menu again', (s) => s.kbdInstalled === 0 &&
    s.menuItems.length > 0 && s.mode === 19);
  for (let i = 0; i < menu.menuItems.indexOf('EXIT'); i++) {
    await host.keyboard.press('ArrowDown', { delay: 40 });
    await host.waitForTimeout(100);
  }
  await host.keyboard.press('Enter', { delay: 40 });
  return { message: '', matchEnd: 'left' };
}

async function endWithLeave(host, guest) {
  await guest.click('#online-leave');
  return { message: 'the other player left the online run', matchEnd: 'unfinished' };
}

for (const c of [
  { name: 'over their own data channel', extra: '', via: 'direct', end: endWithExit },
  { name: 'through the relay alone (rtc=0), until one leaves', extra: '&rtc=0', via: 'relay',
    end: endWithLeave },
]) {
  test(`two pages play a quick match ${c.name}, and keep the same replay`, kLimit, async () => {
    const { host, guest } = await pair(c.extra);
    const sides = [host, guest];
    await until(host, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
    await keepScreenshot(host, `online-${c.via}-title-host`);
    // The guest's Down at the title is dropped: the host drives the menus.
    await guest.keyboard.press('ArrowDown', { delay: 60 });
    await guest.waitForTimeout(400);
    assert.equal((await host.evaluate(() => starduel.stateLine())).menuChoice, 0,
      'the guest does not drive the title menu');
    await host.keyboard.press('Enter', { delay: 60 });
    await host.waitForTimeout(300);
    await guest.keyboard.type('zz', { delay: 40 }); // the host's box: dropped
    await typeName(host, 6, 'ACE');
    await guest.waitForTimeout(300);
    await keepScreenshot(guest, `online-${c.via}-name-guest`);
    await typeName(guest, 5, 'BOB');
    const starts = [];
    for (const page of sides) starts.push(await until(page, 'the match', (s) => s.kbdInstalled === 1));
    assert.deepEqual(starts.map((s) => s.players.map((p) => p.name)), [['ACE', 'BOB'], ['ACE', 'BOB']]);
    // Both fly with the other key set's keys (either set flies one's own
    // ship) and fire; both pages show the same match.
    await host.keyboard.down('ArrowDown');
    await host.keyboard.down('KeyD');
    await guest.keyboard.down('KeyW');
    await guest.keyboard.down('ArrowLeft');
    await host.keyboard.down('ControlRight');
    await guest.keyboard.down('AltLeft');
    await host.waitForTimeout(2500);
    for (const key of ['ArrowDown', 'KeyD', 'ControlRight']) await host.keyboard.up(key);
    for (const key of ['KeyW', 'ArrowLeft', 'AltLeft']) await guest.keyboard.up(key);
    const moved = await until(guest, 'both ships flown', (s) =>
      s.players[0].y !== starts[1].players[0].y && s.players[1].y !== starts[1].players[1].y);
    assert.ok(moved.players[0].y > starts[1].players[0].y, 'the host flew the left ship down');
    assert.ok(moved.players[1].y < starts[1].players[1].y, 'the guest flew the right ship up');
    // A hidden page goes on online: the other side's run needs its keys.
    await guest.evaluate(() => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const hiddenAt = (await guest.evaluate(() => starduel.stateLine())).frame;
    await until(guest, 'frames while hidden', (s) => s.frame > hiddenAt + 20);
    await keepScreenshot(host, `online-${c.via}-match-host`);
    await keepScreenshot(guest, `online-${c.via}-match-guest`);
    assert.equal((await online(host)).via, c.via, 'what carries the datagrams');
    assert.equal((await online(guest)).via, c.via);
    const ending = await c.end(host, guest);
    for (const page of sides) {
      await page.waitForFunction(() => starduel.ended !== null, null, { timeout: 30000 });
      assert.equal(await page.evaluate(() => starduel.ended), 0);
      assert.equal((await online(page)).state, 'ended');
    }
    assert.equal((await online(host)).message, ending.message);
    const [hostReplay, guestReplay] = await Promise.all(sides.map((p) => p.evaluate(() => starduel.replayText())));
    assert.equal(guestReplay, hostReplay, 'the two replays are the same');
    assert.match(hostReplay, new RegExp(`\n# match \\d+ "ACE" "BOB" ${ending.matchEnd}\n`));
    const file = join(work, `${c.via}.replay`);
    writeFileSync(file, hostReplay);
    execFileSync(headless, ['--data', data, '--script', file], { cwd: work, stdio: 'pipe' });
    const stats = (await online(host)).stats;
    assert.ok(stats.hashesCompared > 0, 'the sides compared their frames');
    for (const page of sides) {
      assert.deepEqual(page.errors, []);
      await page.close();
    }
  });
}

test('a room that does not exist, and bad online options, end the page in words', kLimit, async () => {
  const missing = await open(`?room=ZZZZZZ&relay=${relayAddress}`);
  await missing.waitForFunction(() => starduel.ended !== null, null, { timeout: 30000 });
  assert.equal(await missing.evaluate(() => starduel.ended), 6);
  assert.match((await online(missing)).message, /relay/);
  assert.match(await missing.textContent('#online-state'), /The online run ended: /);
  await missing.close();
  // Bad online options end the page as any bad option does, with status 2.
  for (const [query, said] of [
    [`?room=ab%0Acd&relay=${relayAddress}`, /is no room code/],
    ['?online=host&relay=bad%20host', /is not a host name or address/],
    [`?online=host&relay=${relayAddress}&computer=2`, /for two players, not the computer/],
    [`?online=host&relay=${relayAddress}&speed=unlimited`, /at the display's pace/],
    [`?online=host&relay=${relayAddress}&delay=0`, /bad value '0' for delay/],
  ]) {
    const bad = await open(query);
    await bad.waitForFunction(() => starduel.ended !== null);
    assert.equal(await bad.evaluate(() => starduel.ended), 2, query);
    assert.match(await bad.evaluate(() => starduel.console), said, query);
    await bad.close();
  }
});
