// Measures how long the page takes to jump within a replay: from frame 1 to
// the end (End), back to the start (Start), and back to the middle (a click
// on the bar), each run through from the PC's power-on where it goes back;
// and the longest gap between two of the page's animation frames during
// each, which says whether the page stayed responsive. Needs `make web` and
// the test driver (`cd tests/web && npm ci`), and a replay, e.g. of ten
// minutes from the runner:
//
//   for f in 5 6505 13005 19505 26005 32505 39005; do echo "$f tap Enter"; done > quick.txt
//   build/starduel-headless --data build/data --computer both --script quick.txt \
//     --frames 42000 --record ten.replay
//   node scripts/measure-replay-seek.mjs ten.replay [--rounds 3] [--site build-web]
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(join(repo, 'tests/web/node_modules/playwright-core/index.mjs'));
const { startServer } = await import(join(repo, 'tests/web/serve.mjs'));

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    rounds: { type: 'string', default: '3' },
    site: { type: 'string', default: join(repo, 'build-web') },
    chromium: { type: 'string', default: process.env.CHROMIUM || '/usr/bin/chromium' },
  },
});
if (positionals.length !== 1) {
  console.error('usage: node scripts/measure-replay-seek.mjs REPLAY [--rounds N] [--site DIR]');
  process.exit(2);
}

const server = await startServer(options.site);
const root = process.getuid && process.getuid() === 0;
const browser = await chromium.launch({
  executablePath: options.chromium,
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', ...(root ? ['--no-sandbox'] : [])],
});
const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
await page.goto(server.url);
await page.waitForFunction(() => window.starduel && starduel.running);
await page.setInputFiles('#replay-file', resolve(positionals[0]));
await page.waitForFunction(() => starduel.playback().playing && starduel.playback().shown >= 1);
const end = await page.evaluate(() => starduel.playback().end);

// The page's animation frames, timed by the page itself.
await page.evaluate(() => {
  window.gaps = { last: performance.now(), most: 0 };
  const frame = (now) => {
    window.gaps.most = Math.max(window.gaps.most, now - window.gaps.last);
    window.gaps.last = now;
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
});

// Asks for the jump and waits until the frame is shown; the time from the
// request to the first animation frame that shows it.
async function jump(ask, frame) {
  return page.evaluate(async ({ ask: how, frame: wanted }) => {
    await new Promise((r) => requestAnimationFrame(r));
    window.gaps.most = 0;
    const start = performance.now();
    if (how === 'seek') {
      const bar = document.getElementById('playback-bar').getBoundingClientRect();
      const x = bar.left + (bar.width * wanted) / starduel.playback().end;
      document.getElementById('playback-bar').dispatchEvent(new MouseEvent('click',
        { clientX: x, clientY: bar.top + 1, bubbles: true }));
    } else {
      document.querySelector(`[data-action="${how}"]`).click();
    }
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      const p = starduel.playback();
      if (!p.seeking && Math.abs(p.shown - wanted) <= 1) {
        return { ms: performance.now() - start, gap: window.gaps.most, shown: p.shown, stopped: p.stopped };
      }
    }
  }, { ask, frame });
}

await page.click('[data-action="pause"]');
console.log(`replay of ${end} frames; ms from the request to the frame shown, longest gap between animation frames`);
for (let round = 1; round <= Number(options.rounds); round++) {
  for (const [what, ask, frame] of [['1 to the end', 'end', end], ['the end to the start', 'start', 1],
    ['1 to the end', 'end', end], ['the end to the middle', 'seek', Math.round(end / 2)],
    ['the middle to the start', 'start', 1]]) {
    const r = await jump(ask, frame);
    console.log(`round ${round}: ${what.padEnd(24)} ${r.ms.toFixed(0).padStart(6)} ms, ` +
      `longest gap ${r.gap.toFixed(0)} ms, shown ${r.shown}${r.stopped ? ', STOPPED: ' + r.stopped : ''}`);
  }
}
await browser.close();
await server.close();
