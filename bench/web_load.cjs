// SPDX-License-Identifier: GPL-3.0-or-later
// Load of the browser build in headless Chromium, from a local server that sends the build's
// compressed copies (tests/web/static_server.cjs): the bytes over the wire before the first
// picture in each language, the time from the start of the navigation to the first picture
// (the program started, the title shown) on the loopback, and the same on Fast 3G.
//   node bench/web_load.cjs PAGE_FOLDER [RUNS]      with puppeteer-core on NODE_PATH
'use strict';
const path = require('path');
const puppeteer = require('puppeteer-core');
const { launchChromium } = require(path.join(__dirname, '../tests/web/test_env.cjs'));
const { servePage, fetchedBeforeFirstPicture } = require(
  path.join(__dirname, '..', 'tests', 'web', 'static_server.cjs'));

const LANGUAGES = ['ENGLISH', 'FRANCAIS', 'DEUTSCH', 'ESPANOL', 'ITALIANO', 'PORTUGUES',
  'NEDERLAND', 'SVENSKA'];

// One load in a fresh context (nothing cached from the one before): the time to the first
// picture and the bytes fetched before it.
async function load(browser, url, network) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setCacheEnabled(false);
  if (network) await page.emulateNetworkConditions(network);
  await page.goto(url);
  await page.waitForFunction(() => Module.parlaso.firstShownAt > 0, { timeout: 300000 });
  const shownAt = await page.evaluate(() => Module.parlaso.firstShownAt);
  const bytes = (await fetchedBeforeFirstPicture(page)).reduce((n, f) => n + f.bytes, 0);
  // Chromium does not survive many contexts closed while their service worker installs.
  await page.evaluate(() => navigator.serviceWorker.ready);
  await context.close();
  return { shownAt, bytes };
}

function median(times) {
  const sorted = times.slice().sort((a, b) => a - b);
  return `${sorted.map((t) => t.toFixed(0)).join(', ')} ms (median ${
    sorted[Math.floor(sorted.length / 2)].toFixed(0)} ms)`;
}

async function main() {
  const folder = path.resolve(process.argv[2]);
  const runs = Number(process.argv[3] || 5);
  const server = await servePage(folder);
  const root = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium();
  console.log('bytes before the first picture (goal at most 1,500,000):');
  for (const language of LANGUAGES) {
    const { bytes } = await load(browser, `${root}?lang=${language}`);
    console.log(`  ${language.padEnd(10)} ${bytes}`);
  }
  const local = [];
  const fast3g = [];
  for (let i = 0; i < runs; ++i) {
    local.push((await load(browser, `${root}?lang=ENGLISH`)).shownAt);
    fast3g.push((await load(browser, `${root}?lang=ENGLISH`,
      puppeteer.PredefinedNetworkConditions['Fast 3G'])).shownAt);
  }
  console.log(`first picture, loopback: ${median(local)}, goal under 2000 ms`);
  console.log(`first picture, Fast 3G: ${median(fast3g)}, goal under 10000 ms`);
  await browser.close();
  server.close();
}
main().catch((e) => {
  console.error(e);
  process.exit(1);
});
