// SPDX-License-Identifier: GPL-3.0-or-later
// A class in headless Chromium against a real parlaso-server, on SQLite and on a PostgreSQL
// cluster of the test's own, both at once: the teacher makes the class on the teacher's page;
// two pupils, each on a tablet of their own, play the family scene; one of them offline, whose
// answers arrive once online; a reload; a third tablet where the first pupil's names find her
// record. Every step waits on the page (the program's waits for its player, the class sync's
// counts), never on the clock.
//
//   node class_test.cjs    with PARLASO_SERVER (the built parlaso-server), PARLASO_WEB_PAGE (the
//   built page folder), PARLASO_COURSE (the built course), PARLASO_TEST_TMP (scratch) and
//   puppeteer-core on NODE_PATH.
'use strict';
const assert = require('assert');
const { execFileSync, spawn } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launchChromium } = require('./test_env.cjs');
const { canvasRgb } = require('./canvas.cjs');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}
const serverBinary = required('PARLASO_SERVER');
const pageDir = required('PARLASO_WEB_PAGE');
const course = required('PARLASO_COURSE');
const scratchBase = process.env.PARLASO_TEST_TMP || os.tmpdir();
fs.mkdirSync(scratchBase, { recursive: true });
const scratch = fs.mkdtempSync(path.join(scratchBase, 'class-'));
const PASSWORD = 'a teacher of class 2B';

// The record's layout, as the program's own header gives it.
const recordLayout = fs.readFileSync(path.join(__dirname, '../../src/formats/player_record.h'), 'utf8');
const layoutNumber = (name) => Number(new RegExp(`${name} = (\\d+);`).exec(recordLayout)[1]);
const PLAYER_RECORD_SIZE = layoutNumber('PLAYER_RECORD_SIZE');

// ---- the servers ---------------------------------------------------------------------------

// A PostgreSQL cluster in a folder of its own, on a Unix socket, run by the postgres user.
function startPostgres() {
  const dir = fs.mkdtempSync('/tmp/parlaso-class-pg-');
  const bin = '/usr/lib/postgresql/15/bin';
  const asPostgres = (args) => execFileSync('runuser', ['-u', 'postgres', '--', ...args], { stdio: 'pipe' });
  execFileSync('chown', ['postgres', dir]);
  asPostgres([`${bin}/initdb`, '-D', `${dir}/data`, '-A', 'trust', '-U', 'parlaso']);
  asPostgres([`${bin}/pg_ctl`, '-D', `${dir}/data`, '-o', `-k ${dir} -c listen_addresses=''`,
    '-l', `${dir}/log`, '-w', 'start']);
  return {
    url: `postgresql:///postgres?host=${dir}&user=parlaso`,
    stop() {
      asPostgres([`${bin}/pg_ctl`, '-D', `${dir}/data`, '-m', 'immediate', '-w', 'stop']);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

// parlaso-server on a free loopback port; resolves once it has said the teacher's address.
function startServer(name, storage) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir);
  fs.writeFileSync(path.join(dir, 'password'), `${PASSWORD}\n`);
  const args = ['--listen', '127.0.0.1', '--port', '0', '--course', course, '--web', pageDir,
    '--teacher-password-file', path.join(dir, 'password'),
    ...(storage.startsWith('postgresql:') ? ['--database', storage] : ['--data', path.join(dir, 'data')])];
  const child = spawn(serverBinary, args, { stdio: ['ignore', 'pipe', fs.openSync(path.join(dir, 'log'), 'w')] });
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      const found = /The teacher opens: (http:\/\/127\.0\.0\.1:\d+)\/teacher/.exec(said);
      if (found) resolve({ root: found[1], stop: () => child.kill('SIGTERM') });
    });
    child.on('exit', (status) => reject(new Error(`parlaso-server ended (${status}): ${said}`)));
  });
}

function download(url, cookie) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers: cookie ? { Cookie: cookie } : {} }, (response) => {
      const chunks = [];
      response.on('data', (c) => chunks.push(c));
      response.on('end', () => resolve({ status: response.statusCode, body: Buffer.concat(chunks) }));
    }).on('error', reject);
  });
}

// ---- the pages -----------------------------------------------------------------------------

const WAIT_MS = 120000;

async function openTablet(browser, url) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport({ width: 960, height: 720 });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(e.message));
  // What the program and the class sync warn of (the test's own reading of the canvas
  // makes Chromium warn too).
  page.on('console', (m) => {
    if (m.type() === 'warn' && !m.text().startsWith('Canvas2D:')) page.errors.push(m.text());
  });
  page.tablet = context;
  await page.goto(url, { waitUntil: 'load' });
  await untilReady(page);
  return page;
}

// The program has come to wait for its player once more than `before` times.
const waitsSoFar = (page) => page.evaluate(() => Module.parlasoWaits || 0);
const untilWaiting = (page, before) => page.waitForFunction(
  (n) => (Module.parlasoWaits || 0) > n, { timeout: WAIT_MS }, before);
async function untilReady(page) {
  try {
    await page.waitForFunction(() => Module.parlasoClass && Module.parlasoClass.ready, { timeout: WAIT_MS });
    await untilWaiting(page, 0);
  } catch (e) {
    // Where the page stood, so that a start that never ends says what it waited for.
    const state = await page.evaluate(() => JSON.stringify({
      ready: !!(window.Module && Module.parlasoClass && Module.parlasoClass.ready),
      waits: window.Module && Module.parlasoWaits, page: window.Module && Module.parlaso && {
        firstShownAt: Module.parlaso.firstShownAt, waitingFor: Module.parlaso.waitingFor,
        lateWaits: Module.parlaso.lateWaits, fetched: (Module.parlaso.lateFetched || []).length },
      shown: ['chooser', 'start', 'failure'].filter((id) => {
        const e = document.getElementById(id);
        return e && !e.hidden;
      }) })).catch((why) => String(why));
    throw new Error(`${e.message}; the page: ${state}; its errors: ${JSON.stringify(page.errors)}`);
  }
}

// Input as the player gives it, then the program's next wait for its player.
const KEYS = { enter: 'Enter', space: 'Space', esc: 'Escape' };
async function press(page, keys) {
  for (const key of keys) {
    if (KEYS[key]) await page.keyboard.press(KEYS[key]);
    else await page.keyboard.type(key, { delay: 30 });
  }
}
async function answer(page, ...keys) {
  const before = await waitsSoFar(page);
  await press(page, keys);
  await untilWaiting(page, before);
}

const syncStatus = (page) => page.evaluate(() => Object.assign({}, Module.parlasoClass));
async function untilSynced(page, applied) {
  try {
    await page.waitForFunction((n) => Module.parlasoClass.pending === 0 && Module.parlasoClass.applied >= n,
      { timeout: WAIT_MS }, applied);
  } catch (e) {
    throw new Error(`never synced: ${JSON.stringify(await syncStatus(page))} ${page.errors}`);
  }
}

// The names, the family's names, and the family scene: a wrong answer, then the scene's
// words; on to the house's map and the world's, and the player leaves the game there (the
// program saves the record and the answers as it ends).
async function familyScene(page, first, second, beforeAnswers = async () => {}) {
  await answer(page, first, 'enter');
  await answer(page, second, 'enter');
  await answer(page, 'TOM', 'enter');
  await answer(page, 'LUCY', 'enter');
  await answer(page, 'space');
  await beforeAnswers();
  for (const word of ['dag', 'dad', 'mum', 'TOM', 'LUCY', 'dog', 'cat']) await answer(page, word, 'enter');
  await answer(page, 'space');
  await answer(page, 'esc');
  await answer(page, 'esc');
  await press(page, ['y']);
  await page.waitForFunction(() => Module.parlaso.ended, { timeout: WAIT_MS });
}

// A file of the tablet's own copy of the class's player files.
const tabletFile = (page, name) => page.evaluate((n) => {
  const file = `${Module.parlasoSync.saveDir}/${n}`;
  return FS.analyzePath(file).exists ? new TextDecoder().decode(FS.readFile(file)) : '';
}, name);
const linesOf = (journal, first) => journal.split('\n').filter((l) => l.split('\t')[1] === first);

// ---- the teacher ---------------------------------------------------------------------------

async function makeClass(browser, root) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.goto(`${root}/teacher`, { waitUntil: 'load' });
  await page.type('input[name="password"]', PASSWORD);
  await Promise.all([page.waitForNavigation(), page.click('form[action="/teacher/login"] button')]);
  if (!(await page.$('input[name="name"]'))) throw new Error(`no class form: ${page.url()} ${await page.evaluate(() => document.body.innerText)}`);
  await page.type('input[name="name"]', 'Class 2B');
  await Promise.all([page.waitForNavigation(), page.click('form[action="/teacher/classes"] button')]);
  const code = /\/teacher\/classes\/([A-Z0-9]{6})$/.exec(page.url());
  assert(code, `the new class's page: ${page.url()}`);
  const cookie = (await page.cookies()).map((c) => `${c.name}=${c.value}`).join('; ');
  return { page, code: code[1], cookie };
}

// What the teacher's live report shows as text.
async function reportText(teacher, root) {
  await teacher.page.goto(`${root}/teacher/classes/${teacher.code}/ENGLISH/report`, { waitUntil: 'load' });
  return teacher.page.evaluate(() => document.body.innerText);
}

// ---- the class -----------------------------------------------------------------------------

async function playClass(browser, name, storage) {
  const server = await startServer(name, storage);
  try {
    const { root } = server;
    const teacher = await makeClass(browser, root);
    const classUrl = `${root}/c/${teacher.code}?lang=ENGLISH`;
    const anna = await openTablet(browser, classUrl);
    const ben = await openTablet(browser, classUrl);
    assert.strictEqual(await anna.evaluate(() => Module.parlasoSync.saveDir), `/save-${teacher.code}`);

    // Both play at once; Ben's tablet loses the network before his answers.
    await Promise.all([
      familyScene(anna, 'ANNA', 'SMITH'),
      familyScene(ben, 'BEN', 'KIM', () => ben.setOfflineMode(true)),
    ]);
    await untilSynced(anna, 1);
    await ben.waitForFunction(() => Module.parlasoClass.pending > 0 && Module.parlasoClass.failures > 0,
      { timeout: WAIT_MS });
    const journal = async () => (await download(`${root}/teacher/classes/${teacher.code}/ENGLISH.ANS`,
      teacher.cookie)).body.toString();
    assert.strictEqual(linesOf(await journal(), 'BEN').length, 0, `${name}: nothing of Ben's answers yet`);

    // Online again: what Ben did offline arrives, once.
    await ben.setOfflineMode(false);
    await untilSynced(ben, 1);
    const report = await reportText(teacher, root);
    const stored = await journal();
    for (const [page, first] of [[anna, 'ANNA'], [ben, 'BEN']]) {
      assert.match(report, new RegExp(first), `${name}: ${first} is on the teacher's page`);
      const own = linesOf(await tabletFile(page, 'ENGLISH.ANS'), first);
      assert.strictEqual(own.length, 7, `${name}: ${first}'s tablet has the scene's seven answers`);
      assert.deepStrictEqual(linesOf(stored, first), own, `${name}: the server has each of ${first}'s answers once`);
    }
    // Both wrong first answers, with what was typed.
    assert.strictEqual(report.match(/dag/g).length >= 2, true, `${name}: the teacher sees what each typed`);

    // A reload: Anna is back on the world map, and a tablet new to her finds her there too.
    await anna.reload({ waitUntil: 'load' });
    await untilReady(anna);
    await answer(anna, 'ANNA', 'enter');
    await answer(anna, 'SMITH', 'enter');
    const worldMap = await canvasRgb(anna);
    const other = await openTablet(browser, classUrl);
    const nameScreen = await canvasRgb(other);
    await answer(other, 'ANNA', 'enter');
    await answer(other, 'SMITH', 'enter');
    assert(!worldMap.equals(nameScreen));
    assert((await canvasRgb(other)).equals(worldMap), `${name}: the other tablet shows Anna's world map`);

    // Both tablets of Anna's leave; her record is the one the class holds, counted once.
    for (const page of [anna, other, ben]) {
      assert.deepStrictEqual(page.errors, []);
      await page.tablet.close();
    }
    const players = (await download(`${root}/api/c/${teacher.code}/players/ENGLISH.USR`)).body;
    assert.strictEqual(players.length, 2 * PLAYER_RECORD_SIZE, `${name}: two pupils in the class`);
    await teacher.page.browserContext().close();
  } finally {
    server.stop();
  }
}

async function main() {
  const postgres = startPostgres();
  const browser = await launchChromium();
  let failed = 0;
  try {
    const runs = [['SQLite', ''], ['PostgreSQL', postgres.url]];
    const results = await Promise.allSettled(runs.map(([name, storage]) => playClass(browser, name, storage)));
    results.forEach((result, i) => {
      if (result.status === 'fulfilled') {
        console.log(`ok    a class on ${runs[i][0]}`);
      } else {
        ++failed;
        console.log(`FAIL  a class on ${runs[i][0]}\n      ${result.reason.stack}`);
      }
    });
  } finally {
    await browser.close();
    postgres.stop();
  }
  console.log(failed ? `${failed} failed` : 'all passed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
