// SPDX-License-Identifier: GPL-3.0-or-later
// Load time of the browser build: from the start of the navigation to the first picture the
// program draws (the course read, the title shown), in headless Chromium from a local server.
//   node bench/web_load.cjs URL [RUNS]      with puppeteer-core on NODE_PATH
'use strict';
const puppeteer = require('puppeteer-core');

async function main() {
  const url = process.argv[2];
  const runs = Number(process.argv[3] || 5);
  const browser = await puppeteer.launch({
    executablePath: process.env.PARLASO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  const times = [];
  const sizes = [];
  for (let i = 0; i < runs; ++i) {
    // A fresh context each time: nothing cached from the run before.
    const context = await browser.createBrowserContext();
    const page = await context.newPage();
    await page.setCacheEnabled(false);
    await page.goto(url);
    await page.waitForFunction(() => Module.parlaso.firstShownAt > 0, { timeout: 30000 });
    const [shownAt, bytes] = await page.evaluate(() => {
      // What came over the wire until the first picture: the page and every file it fetched.
      const entries = performance.getEntriesByType('navigation')
        .concat(performance.getEntriesByType('resource'));
      const shown = Module.parlaso.firstShownAt;
      return [shown, entries.filter((e) => e.responseEnd <= shown)
        .reduce((sum, e) => sum + e.transferSize, 0)];
    });
    times.push(shownAt);
    sizes.push(bytes);
    await context.close();
  }
  await browser.close();
  times.sort((a, b) => a - b);
  console.log(`first picture after ${times.map((t) => t.toFixed(0)).join(', ')} ms ` +
    `(median ${times[Math.floor(times.length / 2)].toFixed(0)} ms, goal under 2000 ms)`);
  console.log(`bytes before the first picture: ${Math.max(...sizes)}`);
}
main().catch((e) => {
  console.error(e);
  process.exit(1);
});
