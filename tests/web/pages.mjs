// What the page's test files share: opening a page of the game and waiting
// for a state of its program.
import assert from 'node:assert/strict';

// A fresh page at the address; returns once the program runs (or has
// ended, or the page could not load it). page.errors collects the page's
// uncaught errors.
export async function openPage(browser, url, screen = { viewport: { width: 1000, height: 900 } }) {
  const page = await browser.newPage(screen);
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  page.errors = errors;
  await page.goto(url);
  await page.waitForFunction(() => window.starduel &&
    (starduel.running || starduel.ended !== null || starduel.failed !== null));
  assert.equal(await page.evaluate(() => starduel.failed), null, 'the page loads');
  return page;
}

// The program's state line once the predicate holds; fails after timeoutMs.
export async function until(page, what, predicate, timeoutMs = 30000) {
  const start = Date.now();
  for (;;) {
    const state = await page.evaluate(() => starduel.stateLine());
    if (predicate(state)) return state;
    if (Date.now() - start > timeoutMs) {
      assert.fail(`${what}: not within ${timeoutMs} ms; last state frame ${state.frame}`);
    }
    await page.waitForTimeout(50);
  }
}
