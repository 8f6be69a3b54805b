// Measures what the page's drawing costs: the CPU time of Chromium's
// renderer and GPU processes over a span at the title menu (which changes
// every frame), for each way of drawing (the page's draw= option) in turn,
// in one browser at one screen size. Needs `make web` and the test driver
// (`cd tests/web && npm ci`).
//
//   node scripts/measure-page.mjs [--draw canvas,css] [--rounds 3]
//        [--size 1280x800] [--ratio 1] [--seconds 10] [--site build-web]
//
// Each round measures every way once, in the order given; the table shows
// every span and then each way's mean over the rounds.
import { execFileSync } from 'node:child_process';
import { readFileSync, readdirSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const { chromium } = await import(join(repo, 'tests/web/node_modules/playwright-core/index.mjs'));
const { startServer } = await import(join(repo, 'tests/web/serve.mjs'));

const { values: options } = parseArgs({
  options: {
    draw: { type: 'string', default: 'canvas,css' },
    rounds: { type: 'string', default: '3' },
    size: { type: 'string', default: '1280x800' },
    ratio: { type: 'string', default: '1' },
    seconds: { type: 'string', default: '10' },
    site: { type: 'string', default: join(repo, 'build-web') },
    chromium: { type: 'string', default: process.env.CHROMIUM || '/usr/bin/chromium' },
  },
});
const [width, height] = options.size.split('x').map(Number);
const seconds = Number(options.seconds);
const ticksPerSecond = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));

// Every process below the browser's, with its parent and its --type=.
function processes(root) {
  const all = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      // The fields after the command's name, which is in parentheses.
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const cmdline = readFileSync(`/proc/${name}/cmdline`, 'utf8');
      // Chromium rewrites its command line with blanks between the arguments.
      const type = /(?:^|[\0 ])--type=([^\0 ]*)/.exec(cmdline);
      all.push({
        pid: Number(name),
        parent: Number(fields[1]),
        type: type ? type[1] : 'browser',
        ticks: Number(fields[11]) + Number(fields[12]), // utime + stime
      });
    } catch {
      // gone meanwhile
    }
  }
  const below = new Set([root]);
  let grew = true;
  while (grew) {
    grew = false;
    for (const p of all) {
      if (!below.has(p.pid) && below.has(p.parent)) {
        below.add(p.pid);
        grew = true;
      }
    }
  }
  return all.filter((p) => below.has(p.pid));
}

// The browser's processes by their id.
function snapshot(root) {
  const byPid = new Map();
  for (const p of processes(root)) byPid.set(p.pid, p);
  return byPid;
}

// The CPU ticks that the processes of a type spent between two snapshots;
// one that started meanwhile counts with all it has, one that ended
// meanwhile is not counted.
function spent(before, after, type) {
  let ticks = 0;
  for (const [pid, p] of after) {
    if (p.type !== type) continue;
    ticks += p.ticks - (before.get(pid)?.ticks ?? 0);
  }
  return ticks;
}

const site = resolve(options.site);
const server = await startServer(site);
// playwright-core starts it headless with a fresh profile of its own.
const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const launched = await chromium.launchServer({ executablePath: options.chromium, headless: true, args });
const browser = await chromium.connect(launched.wsEndpoint());
const root = launched.process().pid;
const version = browser.version();

const rows = [];
try {
  const context = await browser.newContext({ viewport: { width, height },
    deviceScaleFactor: Number(options.ratio) });
  const ways = options.draw.split(',');
  const spans = [];
  for (let round = 0; round < Number(options.rounds); round++) spans.push(...ways);
  for (const draw of spans) {
    const page = await context.newPage();
    await page.goto(`${server.url}?draw=${encodeURIComponent(draw)}`);
    await page.waitForFunction(() => window.starduel && starduel.running && starduel.frames() > 30);
    const drawMode = await page.evaluate(() => starduel.drawMode);
    if (drawMode !== draw) throw new Error(`draw=${draw}: the page draws with ${drawMode}`);
    await page.waitForTimeout(1000);
    const before = snapshot(root);
    const drawnBefore = await page.evaluate(() => starduel.drawn);
    const started = Date.now();
    await page.waitForTimeout(seconds * 1000);
    const after = snapshot(root);
    const elapsed = (Date.now() - started) / 1000;
    const drawn = (await page.evaluate(() => starduel.drawn)) - drawnBefore;
    const percent = (type) => (100 * spent(before, after, type)) / ticksPerSecond / elapsed;
    rows.push({ draw, renderer: percent('renderer'), gpu: percent('gpu-process'),
      drawn: drawn / elapsed });
    await page.close();
  }
} finally {
  await browser.close();
  await launched.close();
  await server.close();
}

const row = (r) => `| ${r.draw} | ${r.renderer.toFixed(1)} | ${r.gpu.toFixed(1)} | ` +
  `${(r.renderer + r.gpu).toFixed(1)} | ${r.drawn.toFixed(1)} |`;
const mean = (list, key) => list.reduce((sum, r) => sum + r[key], 0) / list.length;
const means = [...new Set(rows.map((r) => r.draw))].map((draw) => {
  const of = rows.filter((r) => r.draw === draw);
  return { draw: `${draw}, mean of ${of.length}`, renderer: mean(of, 'renderer'),
    gpu: mean(of, 'gpu'), drawn: mean(of, 'drawn') };
});
console.log(`Chromium ${version}, ${width}x${height} at a device pixel ratio of ${options.ratio}, ` +
  `${seconds} s each at the title menu; CPU in % of one core`);
console.log('| draw= | renderer | GPU process | together | pictures drawn a second |');
console.log('|---|---|---|---|---|');
for (const r of [...rows, ...means]) console.log(row(r));
const total = (r) => r.renderer + r.gpu;
for (const m of means.slice(1)) {
  console.log(`${means[0].draw.split(',')[0]} costs ${(total(means[0]) / total(m)).toFixed(2)} ` +
    `times what ${m.draw.split(',')[0]} costs`);
}
