// Measures what online play costs a page: the main thread's busy share
// (Chromium's TaskDuration and ScriptDuration over a span) and the frames a
// second, in a match with both pilots flying and firing, for one page with
// both players at its keyboard and then for two pages online, over their
// own data channel and through the relay alone. Needs `make web` (which
// builds the relay too) and the test driver (`cd tests/web && npm ci`).
//
//   node scripts/measure-page-online.mjs [--seconds 10] [--site build-web]
//        [--build build]
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(join(repo, 'tests/web/node_modules/playwright-core/index.mjs'));
const { startServer } = await import(join(repo, 'tests/web/serve.mjs'));
const { openPage, until } = await import(join(repo, 'tests/web/pages.mjs'));

const { values: options } = parseArgs({
  options: {
    seconds: { type: 'string', default: '10' },
    site: { type: 'string', default: join(repo, 'build-web') },
    build: { type: 'string', default: join(repo, 'build') },
    chromium: { type: 'string', default: process.env.CHROMIUM || '/usr/bin/chromium' },
  },
});
const spanMs = Number(options.seconds) * 1000;

function startRelay() {
  return new Promise((resolveRelay, reject) => {
    const child = spawn(join(options.build, 'starduel-relay'), ['--port', '0'],
      { stdio: ['ignore', 'pipe', 'ignore'] });
    child.on('error', reject);
    createInterface({ input: child.stdout }).once('line', (line) => {
      const m = /ws:\/\/([0-9.]+:\d+)\//.exec(line);
      if (m) resolveRelay({ child, address: m[1] });
      else reject(new Error('the relay said: ' + line));
    });
  });
}

async function metrics(session) {
  const { metrics: list } = await session.send('Performance.getMetrics');
  return Object.fromEntries(list.map((m) => [m.name, m.value]));
}

// Each page's busy shares and frames a second over the span.
async function measure(pages) {
  const sessions = [];
  for (const page of pages) {
    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    sessions.push(session);
  }
  const before = await Promise.all(sessions.map(metrics));
  const framesBefore = await Promise.all(pages.map((p) => p.evaluate(() => starduel.frames())));
  await new Promise((r) => setTimeout(r, spanMs));
  const after = await Promise.all(sessions.map(metrics));
  const framesAfter = await Promise.all(pages.map((p) => p.evaluate(() => starduel.frames())));
  const share = (i, name) => ((after[i][name] - before[i][name]) / (spanMs / 1000) * 100).toFixed(1);
  return pages.map((_, i) => `${share(i, 'TaskDuration')} % busy, ${share(i, 'ScriptDuration')} % ` +
    `script, ${((framesAfter[i] - framesBefore[i]) / (spanMs / 1000)).toFixed(1)} frames/s`);
}

// A quick match with both ships turning and firing; the guest's keys on its
// own page when there is one.
async function intoMatch(host, guest = host) {
  await until(host, 'the title menu', (s) => s.mode === 19 && s.menuItems.length > 0);
  for (let i = 0; i < 2; i++) {
    await host.keyboard.press('Enter', { delay: 50 });
    await host.waitForTimeout(300);
  }
  await guest.keyboard.press('Enter', { delay: 50 });
  await until(host, 'the match', (s) => s.kbdInstalled === 1);
  for (const key of ['ArrowDown', 'ControlRight']) await host.keyboard.down(key);
  for (const key of ['KeyW', 'AltLeft']) await guest.keyboard.down(key);
  await host.waitForTimeout(1000);
}

const { child: relay, address } = await startRelay();
const server = await startServer(options.site);
const browser = await chromium.launch({
  executablePath: options.chromium,
  args: ['--no-sandbox', '--allow-loopback-in-peer-connection',
    '--disable-features=WebRtcHideLocalIpsWithMdns'],
});
try {
  const alone = await openPage(browser, server.url);
  await intoMatch(alone);
  console.log(`one page, both players at its keyboard: ${(await measure([alone]))[0]}`);
  await alone.close();
  for (const extra of ['', '&rtc=0']) {
    const host = await openPage(browser, `${server.url}?online=host&relay=${address}${extra}`);
    await host.waitForFunction(() => starduel.online && starduel.online.state === 'waiting');
    const guest = await openPage(browser, await host.evaluate(() => starduel.online.link));
    for (const page of [host, guest]) {
      await page.waitForFunction(() => starduel.online.state === 'playing');
    }
    await intoMatch(host, guest);
    const via = await host.evaluate(() => starduel.online.via);
    const [h, g] = await measure([host, guest]);
    console.log(`online (${via}): host ${h}; guest ${g}`);
    await host.close();
    await guest.close();
  }
} finally {
  await browser.close();
  await server.close();
  relay.kill();
}
