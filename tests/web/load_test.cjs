// SPDX-License-Identifier: GPL-3.0-or-later
// How the page loads, in headless Chromium, from a server that sends the compressed copies
// the build writes beside each file: what comes over the wire before the first picture in each
// language, a slow connection on which a scene's picture arrives after the program asked for
// it (the bar shows, the program waits, then the scene matches the native screen), the late
// files kept by the service worker for an offline visit, and a late file missing or damaged
// (said in the page's words; Try again, and the program goes on where it stopped). Everything
// waits on the page's flags and on the server's requests, never on the clock.
//
//   node load_test.cjs      with PARLASO_WEB_PAGE (the built page folder), PARLASO_BINARY
//   (the native program), PARLASO_COURSE (the built course), PARLASO_TEST_TMP (scratch) and
//   puppeteer-core on NODE_PATH.
'use strict';
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const path = require('path');
const puppeteer = require('puppeteer-core');
const { canvasRgb } = require('./canvas.cjs');
const { servePage, fetchedBeforeFirstPicture } = require('./static_server.cjs');
const { launchChromium, required, scratchFolder } = require('./test_env.cjs');

const pageDir = required('PARLASO_WEB_PAGE');
const binary = required('PARLASO_BINARY');
const course = required('PARLASO_COURSE');
const scratch = scratchFolder('load-');

// What the first picture may cost on the wire, headers included.
const FIRST_PICTURE_BYTES = 1500000;
const LANGUAGES = ['ENGLISH', 'FRANCAIS', 'DEUTSCH', 'ESPANOL', 'ITALIANO', 'PORTUGUES',
  'NEDERLAND', 'SVENSKA'];
// The family's first picture: the first file of the course that the program opens after the
// name screen, once the player's names are typed.
const FAMILY_FILE = '1DAD.CRT';
const TO_THE_FAMILY = ['type ANNA', 'key enter', 'settle', 'type SMITH', 'key enter', 'settle'];

// ---- the server ----------------------------------------------------------------------

// The name of a late file the page asks for (late/NAME.HASH).
const lateName = (name) => /^\/late\/(.*)\.[0-9a-f]{16}$/.exec(name)?.[1];

// ---- the headless machine ------------------------------------------------------------

// The picture the native program shows after the visit's lines, as RGB bytes.
function nativePicture(visit) {
  const dir = fs.mkdtempSync(path.join(scratch, 'native-'));
  for (const file of fs.readdirSync(course))
    if (!/\.usr$/i.test(file)) fs.symlinkSync(path.join(course, file), path.join(dir, file));
  fs.writeFileSync(path.join(dir, 'visit.script'), visit.concat(['shot last']).join('\n') + '\n');
  execFileSync(binary, [], { cwd: dir, env: { ...process.env, PARLASO_VIDEO: 'headless',
    PARLASO_SCRIPT: 'visit.script', PARLASO_SHOTS: dir } });
  return execFileSync('convert', [path.join(dir, 'last.png'), '-depth', '8', 'rgb:-']);
}

// ---- the page ------------------------------------------------------------------------

const settled = (page) => page.waitForFunction(() => {
  const page = Module.parlaso;
  return page.ended || (Module.parlasoWaiting && page.events.length === 0);
}, { timeout: 120000, polling: 20 });

async function play(page, visit) {
  for (const line of visit) {
    const [command, ...rest] = line.split(' ');
    if (command === 'settle') await settled(page);
    else if (command === 'type') await page.keyboard.type(rest.join(' '), { delay: 30 });
    else if (command === 'key') await page.keyboard.press(rest[0] === 'enter' ? 'Enter' : rest[0]);
    else throw new Error(`no page action for "${line}"`);
  }
}

const firstPicture = (page) => page.waitForFunction(() => Module.parlaso.firstShownAt > 0,
  { timeout: 120000, polling: 20 });

async function main() {
  const family = nativePicture(['settle'].concat(TO_THE_FAMILY));
  const browser = await launchChromium();
  const tests = [
    ['each language: its first picture after at most 1.5 MB on the wire, no late file among it', async () => {
      const server = await servePage(pageDir);
      const root = `http://127.0.0.1:${server.address().port}/`;
      const seen = {};
      for (const language of LANGUAGES) {
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.goto(`${root}?lang=${language}`, { waitUntil: 'load' });
        await firstPicture(page);
        const fetched = await fetchedBeforeFirstPicture(page);
        const names = fetched.map((f) => f.name);
        for (const needed of ['/', '/parlas.js', '/parlas.wasm', '/parlas.data', `/${language}.js`,
          `/${language}.data`])
          assert(names.includes(needed), `${language}: ${needed} comes before the first picture`);
        assert.deepStrictEqual(names.filter((n) => n.startsWith('/late/')), [], language);
        const bytes = fetched.reduce((n, f) => n + f.bytes, 0);
        assert(bytes > 500000 && bytes <= FIRST_PICTURE_BYTES, `${language}: ${bytes} bytes`);
        seen[language] = bytes;
        // The rest of the course comes afterwards by itself.
        await page.waitForFunction(() => Module.parlaso.lateFetched.length > 10,
          { timeout: 120000, polling: 50 });
        await context.close();
      }
      console.log(`bytes before the first picture: ${JSON.stringify(seen)}`);
      server.close();
    }],
    ['Fast 3G: the first picture, then a scene whose picture comes after the program asked', async () => {
      let release, releaseLanguage;
      const held = new Promise((resolve) => { release = resolve; });
      const heldLanguage = new Promise((resolve) => { releaseLanguage = resolve; });
      let asked = false;
      const server = await servePage(pageDir, (name) => {
        if (name === '/ENGLISH.data') return heldLanguage;
        if (lateName(name) !== FAMILY_FILE) return null;
        asked = true;
        return held;
      });
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      const session = await page.createCDPSession();
      await session.send('Network.enable');
      const fast3g = puppeteer.PredefinedNetworkConditions['Fast 3G'];
      await session.send('Network.emulateNetworkConditions', { offline: false,
        latency: fast3g.latency, downloadThroughput: fast3g.download, uploadThroughput: fast3g.upload });
      await page.goto(`http://127.0.0.1:${server.address().port}/?lang=ENGLISH`, { waitUntil: 'load' });
      // While the start comes, the bar counts its bytes: the language's package is held back
      // until the bar has shown what came of the rest.
      await page.waitForFunction(() => {
        const p = document.getElementById('progress');
        return !p.hidden && p.value > 0 && p.max > 1;
      }, { timeout: 120000, polling: 20 });
      releaseLanguage();
      await firstPicture(page);
      assert(await page.evaluate(() => document.getElementById('progress').hidden),
        'the bar goes with the first picture');
      // The family's first picture is held back by the server until the program waits for it.
      await play(page, ['settle'].concat(TO_THE_FAMILY.slice(0, -1)));
      await page.waitForFunction((name) => Module.parlaso.waitingFor === name,
        { timeout: 120000, polling: 20 }, FAMILY_FILE);
      const bar = await page.evaluate(() => {
        const p = document.getElementById('progress');
        return { shown: !p.hidden && p.getBoundingClientRect().width > 0, max: p.max, label: p.ariaLabel };
      });
      assert(asked, 'the page asked for the held file');
      const size = fs.statSync(path.join(course, FAMILY_FILE)).size;
      assert.deepStrictEqual(bar, { shown: true, max: size, label: 'Parlaso is loading\u2026' });
      release();
      await settled(page);
      const state = await page.evaluate(() => ({ waiting: Module.parlaso.waitingFor,
        waits: Module.parlaso.lateWaits, bar: document.getElementById('progress').hidden }));
      assert.strictEqual(state.waiting, '');
      assert(state.waits >= 1);
      assert(state.bar, 'the bar goes once the file has come');
      assert((await canvasRgb(page)).equals(family), 'the family scene is the native one');
      await context.close();
      server.close();
    }],
    ['what was played comes offline: the service worker keeps the late files fetched', async () => {
      const server = await servePage(pageDir);
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${server.address().port}/?lang=ENGLISH`, { waitUntil: 'load' });
      await firstPicture(page);
      // Into the family, whose first picture the program asks for; kept with every other late
      // file fetched so far, whether it came through the worker or before it was there.
      await play(page, ['settle'].concat(TO_THE_FAMILY.slice(0, -1)));
      await page.waitForFunction(async (name) => !!navigator.serviceWorker.controller &&
        Module.parlaso.lateFetched.some((u) => u.startsWith(`late/${name}.`)) &&
        (await Promise.all(Module.parlaso.lateFetched.map((u) => caches.match(u)))).every(Boolean),
      { timeout: 120000, polling: 100 }, FAMILY_FILE);
      const kept = await page.evaluate(() => Module.parlaso.lateFetched);
      server.closeAllConnections();
      await new Promise((resolve) => server.close(resolve));
      // Offline, each of them comes again, from the worker.
      await page.setOfflineMode(true);
      await page.reload({ waitUntil: 'load' });
      await firstPicture(page);
      await page.waitForFunction((kept) => kept.every((u) => Module.parlaso.lateFetched.includes(u)),
        { timeout: 120000, polling: 100 }, kept);
      await context.close();
    }],
    ['a late file missing or damaged: said in the page\'s words; Try again, and the scene goes on', async () => {
      // What the server sends of the family's first picture: a 404, or its bytes with one changed.
      const broken = (name) => {
        const bytes = fs.readFileSync(path.join(pageDir, name));
        bytes[bytes.length >> 1] ^= 0xff;
        return { body: bytes };
      };
      for (const [what, answer] of [['missing', () => 'missing'], ['damaged', broken]]) {
        let faulty = true;
        const server = await servePage(pageDir, (name) => (faulty && lateName(name) === FAMILY_FILE
          ? answer(name) : null));
        const context = await browser.createBrowserContext();
        const page = await context.newPage();
        await page.goto(`http://127.0.0.1:${server.address().port}/?lang=ENGLISH`, { waitUntil: 'load' });
        await firstPicture(page);
        await play(page, ['settle'].concat(TO_THE_FAMILY.slice(0, -1)));
        await page.waitForFunction(() => !document.getElementById('failure').hidden,
          { timeout: 120000, polling: 20 });
        const failed = await page.evaluate(() => ({
          text: document.getElementById('failure-text').textContent,
          detail: document.getElementById('failure-detail').textContent,
          screen: document.getElementById('screen').style.display,
        }));
        assert.match(failed.text, /Parlaso could not be loaded/, what);
        assert.match(failed.detail, new RegExp(`^${FAMILY_FILE.replace('.', '\\.')}\\b`), what);
        assert.strictEqual(failed.screen, 'none', what);
        // Right on the server again: Try again (here by the keyboard) fetches it, and the
        // program goes on into the family where it stopped.
        faulty = false;
        await page.keyboard.press('Enter');
        await page.waitForFunction((name) => Module.parlaso.lateFetched.some((u) => u.includes(name)),
          { timeout: 120000, polling: 20 }, FAMILY_FILE);
        assert(await page.evaluate(() => document.getElementById('failure').hidden), what);
        // Once is enough to see the whole scene through (it plays for a while).
        if (what === 'missing') {
          await settled(page);
          assert((await canvasRgb(page)).equals(family), 'the family scene is the native one');
        }
        await context.close();
        server.close();
      }
    }],
  ];
  let failures = 0;
  for (const [name, test] of tests) {
    const began = Date.now();
    try {
      await test();
      console.log(`ok - ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
    } catch (e) {
      ++failures;
      console.log(`not ok - ${name}\n${e.stack}`);
    }
  }
  await browser.close();
  process.exit(failures ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
