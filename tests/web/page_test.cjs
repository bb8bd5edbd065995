// SPDX-License-Identifier: GPL-3.0-or-later
// The browser build in headless Chromium. Each visit is one list of input-script lines that
// drives both machines: the headless machine runs it first (virtual time, screenshots), then
// the page gets the same input as real events, and at every `shot` its canvas must come to
// show exactly the headless machine's picture. Visits wait only with `settle`, on both machines
// on the program itself, never by the clock. Browser-only lines: `tap X Y` (a touch; the
// headless machine gets a click there), `compose TEXT` (an input method composes, then gives
// TEXT; the headless machine types it), `leave` (the page is reloaded; the headless
// machine gets `quit`, the window closed) and `saved` (until the page has stored the player
// files written since the last input; the headless machine, which costs no time, settles),
// `keys TEXT` (taps TEXT on the page's own keyboard, a space on its space bar and a capital
// that no key shows after its shift key; the headless machine types it) and `keys-enter`, `keys-backspace` (those keys of the page's keyboard;
// the headless machine presses the key).
//
//   node page_test.cjs      with PARLASO_WEB_PAGE (the built page folder), PARLASO_BINARY
//   (the native program), PARLASO_COURSE_TOOL (the course tool), PARLASO_COURSE (the built
//   course), PARLASO_TEST_TMP (scratch) and puppeteer-core on NODE_PATH.
'use strict';
const assert = require('assert');
const { execFileSync } = require('child_process');
const fs = require('fs');
const http = require('http');
const os = require('os');
const path = require('path');
const { launchChromium } = require('./test_env.cjs');
const { canvasPixels, canvasRgb } = require('./canvas.cjs');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}
const pageDir = required('PARLASO_WEB_PAGE');
const binary = required('PARLASO_BINARY');
const course = required('PARLASO_COURSE');
const courseTool = required('PARLASO_COURSE_TOOL');
const scratchBase = process.env.PARLASO_TEST_TMP || os.tmpdir();
fs.mkdirSync(scratchBase, { recursive: true });
const scratch = fs.mkdtempSync(path.join(scratchBase, 'web-'));
const PAGE_FILES = ['index.html', 'parlas.js', 'parlas.wasm', 'parlas.data', 'service-worker.js',
  'manifest.webmanifest', 'parlaso.svg', 'parlaso-192.png', 'parlaso-512.png',
  'parlaso-maskable-512.png'];
for (const file of PAGE_FILES.concat(['ENGLISH.js', 'ENGLISH.data']))
  assert(fs.existsSync(path.join(pageDir, file)), `the page has no ${file} (run scripts/web.sh)`);
// The speaker's swing, of full scale 32767, from the program's one home of it.
const SPEAKER_AMPLITUDE = Number(fs.readFileSync(path.join(__dirname, '../../src/platform/machine.h'),
  'utf8').match(/constexpr int16_t SPEAKER_AMPLITUDE = (\d+);/)[1]);

// ---- the headless machine ------------------------------------------------------------

// A folder of links to the course, without player files: a first visit. own: files of the
// folder's own instead of the course's (name to bytes).
function courseCopy(name, own = {}) {
  const dir = path.join(scratch, name);
  fs.mkdirSync(dir);
  for (const file of fs.readdirSync(course)) {
    if (own[file]) fs.writeFileSync(path.join(dir, file), own[file]);
    else if (!/\.usr$/i.test(file)) fs.symlinkSync(path.join(course, file), path.join(dir, file));
  }
  return dir;
}

function headlessLine(line) {
  const [command, ...rest] = line.split(' ');
  if (command === 'tap') return `click ${rest.join(' ')}`;
  if (command === 'leave') return 'quit';
  if (command === 'saved') return 'settle';
  if (command === 'compose' || command === 'keys') return `type ${rest.join(' ')}`;
  if (command.startsWith('keys-')) return `key ${command.slice(5)}`;
  return line;
}

// Runs a visit headless in dir; returns its standard output and its shots as RGB bytes.
function runHeadless(dir, visit, args = []) {
  const shots = path.join(dir, 'shots');
  fs.mkdirSync(shots, { recursive: true });
  const script = path.join(dir, 'visit.script');
  fs.writeFileSync(script, visit.map(headlessLine).join('\n') + '\n');
  const trace = path.join(dir, 'visit.trace');
  fs.rmSync(trace, { force: true });
  const stdout = execFileSync(binary, args, {
    cwd: dir,
    env: { ...process.env, PARLASO_VIDEO: 'headless', PARLASO_SCRIPT: script, PARLASO_SHOTS: shots,
      PARLASO_TRACE: trace },
  }).toString();
  // What the speaker played: "405", "off", ...
  const traced = fs.readFileSync(trace, 'utf8').split('\n');
  const tones = traced.filter((l) => / tone /.test(l)).map((l) => l.split(' ')[2]);
  // What the sound card said: its text as it starts, "end" as it ends or is cut.
  const sounds = traced.filter((l) => / sound /.test(l)).map((l) => l.slice(l.indexOf(' sound ') + 7));
  // A sound still playing as the program ends stops with it.
  if (sounds.length && sounds[sounds.length - 1] !== 'end' && traced.some((l) => / exit /.test(l)))
    sounds.push('end');
  const pictures = {};
  for (const line of visit) {
    const [command, name] = line.split(' ');
    if (command !== 'shot') continue;
    // ImageMagick reads the PNG: the comparison does not rest on our own reader.
    pictures[name] = execFileSync('convert', [path.join(shots, `${name}.png`), '-depth', '8', 'rgb:-']);
    fs.renameSync(path.join(shots, `${name}.png`), path.join(shots, `${name}.seen.png`));
  }
  return { stdout, pictures, tones, sounds };
}

// ---- the voice -----------------------------------------------------------------------

// What the native decoder makes of every text of a bank (the course tool writes each as a
// WAV): the bank's rate and the samples by the text's key.
function nativeVoice(bank) {
  const out = fs.mkdtempSync(path.join(scratch, 'voice-'));
  const listing = execFileSync(courseTool, ['inspect', bank, out]).toString().split('\n');
  const rate = Number(/ at (\d+) Hz$/.exec(listing[0])[1]);
  const byKey = new Map();
  for (const line of listing) {
    const m = /^(\d+) "(.*)" [\d.]+ s$/.exec(line);
    if (!m) continue;
    const wav = fs.readFileSync(path.join(out, `${path.parse(bank).name}-${m[1]}.wav`));
    const data = wav.indexOf('data', 12) + 8;
    byKey.set(m[2], new Int16Array(wav.buffer.slice(wav.byteOffset + data, wav.byteOffset + wav.length)));
  }
  assert(byKey.size > 100, `the bank ${bank} holds the course's texts`);
  return { rate, byKey };
}

// The bank's texts that a spoken line is made of, in order: the program says a line that is
// filed in parts as one sound.
function textsOf(said, voice) {
  const line = said.toLowerCase().replace(/ +/g, ' ').trim();
  const ways = [[]];  // ways[i]: texts that make up line.slice(0, i)
  for (let i = 0; i < line.length; ++i) {
    if (!ways[i]) continue;
    for (const key of voice.byKey.keys()) {
      if (!line.startsWith(key, i)) continue;
      const next = i + key.length;
      if (next === line.length) ways[next] = ways[i].concat([key]);
      else if (line[next] === ' ') ways[next + 1] = ways[i].concat([key]);
    }
  }
  assert(ways[line.length], `"${said}" is not made of the bank's texts`);
  return ways[line.length];
}

// A sound the page handed to Web Audio against the native decoder's for the same line: its
// texts one after another, silence between them, each within a small error (the page's Opus
// is built apart from the system's). Returns the silence in samples (0 for a single text).
function checkSound(heard, said, voice) {
  assert.strictEqual(heard.rate, voice.rate, `"${said}" is played at the bank's rate`);
  const parts = textsOf(said, voice).map((key) => voice.byKey.get(key));
  const total = parts.reduce((n, part) => n + part.length, 0);
  const gap = parts.length > 1 ? (heard.samples.length - total) / (parts.length - 1) : 0;
  assert(Number.isInteger(gap) && gap >= 0,
    `"${said}": ${heard.samples.length} samples played, the native decoder has ${total}`);
  let at = 0;
  parts.forEach((part, index) => {
    if (index > 0) {
      assert(heard.samples.slice(at, at + gap).every((x) => x === 0), `"${said}": silence between its lines`);
      at += gap;
    }
    let error = 0, energy = 0;
    for (let i = 0; i < part.length; ++i) {
      const d = heard.samples[at + i] - part[i];
      error += d * d;
      energy += part[i] * part[i];
    }
    assert(energy > 0 && error < energy / 100,
      `"${said}", part ${index + 1}: error energy ${error} against ${energy}`);
    at += part.length;
  });
  return gap;
}

// The page's voice against the headless machine's trace: the same starts and ends in the same
// order, each start the native decoder's sound of its line.
function checkVoice(log, sounds, voice) {
  assert.deepStrictEqual(log.map((e) => e.kind), sounds.map((s) => (s === 'end' ? 'stop' : 'start')));
  const gaps = new Set();
  log.forEach((e, i) => {
    if (e.kind === 'start') gaps.add(checkSound(e, sounds[i], voice));
  });
  gaps.delete(0);
  assert(gaps.size === 1, `the lines of a sound are always the same silence apart: ${[...gaps]}`);
}

// Makes every Opus packet of a bank's bytes invalid (a frame count of 0) and keeps its layout
// whole: the bank is read, and each sound fails as it is decoded. Returns the packets broken.
function breakPackets(bank) {
  let broken = 0;
  const count = bank.readUInt32LE(12);
  for (let entry = 0; entry < count; ++entry) {
    const offset = bank.readUInt32LE(16 + entry * 16 + 8);
    const end = offset + bank.readUInt32LE(16 + entry * 16 + 12);
    for (let at = offset; at + 2 < end; at += 2 + bank.readUInt16LE(at)) {
      bank[at + 2] = 0xff;
      if (bank.readUInt16LE(at) > 1) bank[at + 3] = 0;
      ++broken;
    }
  }
  return broken;
}

// ---- the page ------------------------------------------------------------------------

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
// alter(name, bytes), when given, changes what the server sends of a file.
function serve(dir, alter = (name, data) => data) {
  const server = http.createServer((req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://page').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep)) return res.writeHead(403).end();
    fs.readFile(file, (err, data) => {
      if (err) return res.writeHead(404).end();
      const body = alter(name, data);  // null: the file is missing
      if (body === null) return res.writeHead(404).end();
      res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
      res.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function differingPixels(a, b) {
  let count = 0;
  for (let i = 0; i < a.length; i += 3)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++count;
  return count;
}

async function waitForScreen(page, expected, name, timeoutMs = 20000) {
  const until = Date.now() + timeoutMs;
  let seen = null;
  while (Date.now() < until) {
    seen = await canvasRgb(page);
    if (seen.equals(expected)) return;
    await sleep(50);
  }
  fs.writeFileSync(path.join(scratch, `${name}.page.rgb`), seen);
  assert.fail(`the page never showed "${name}": ${differingPixels(seen, expected)} pixels differ`);
}

// The page point over the middle of kit pixel (x, y): y counts upward from the bottom row.
async function pagePoint(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  return { x: r.left + ((x + 0.5) * r.width) / 320, y: r.top + ((199 - y + 0.5) * r.height) / 200 };
}

// A script's `settle` on the page: until the program, having taken every event the page gave
// it, waits for its player (the machine's flag), or has ended.
const settled = (page) => page.waitForFunction(() => {
  const page = Module.parlaso;
  return page.ended || (Module.parlasoWaiting && page.events.length === 0);
}, { timeout: 60000, polling: 20 });

const KEYS = { enter: 'Enter', esc: 'Escape', space: 'Space', backspace: 'Backspace', tab: 'Tab',
  up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight' };

const INPUTS = ['type', 'key', 'compose', 'click', 'tap'];

async function runInPage(page, visit, pictures) {
  // A tab behind another gets the browser's turn only now and then.
  await page.bringToFront();
  let storesBefore = 0;  // the page's finished stores as the last input was given
  for (const line of visit) {
    const [command, ...rest] = line.split(' ');
    const text = line.slice(command.length + 1);
    if (INPUTS.includes(command)) storesBefore = await page.evaluate(() => Module.parlaso.storesDone);
    if (command === 'settle') await settled(page);
    else if (command === 'saved') {
      await page.waitForFunction((before) => Module.parlaso.storesDone > before &&
        Module.parlaso.storesPending === 0, { timeout: 60000, polling: 20 }, storesBefore);
    }
    else if (command === 'type') await page.keyboard.type(text, { delay: 30 });
    else if (command === 'keys') {
      for (const letter of text) {
        if (letter === ' ') await tapOn(page, '#keys .space');
        else {
          if (!(await page.$(keySelector(letter)))) await tapOn(page, '#keys .shift');
          await tapOn(page, keySelector(letter));
        }
      }
    } else if (command.startsWith('keys-')) await tapOn(page, `#keys .${command.slice(5)}`);
    else if (command === 'key') await page.keyboard.press(KEYS[rest[0]] || rest[0]);
    else if (command === 'compose') {
      // What an input method does: a composition shown in the field (here the bare letter),
      // then the finished text in its place. Only the finished text is typed.
      const session = await page.createCDPSession();
      const draft = text.normalize('NFD')[0];
      await session.send('Input.imeSetComposition', { text: draft, selectionStart: 1, selectionEnd: 1 });
      await session.send('Input.insertText', { text });
      await session.detach();
    }
    else if (command === 'shot') await waitForScreen(page, pictures[rest[0]], rest[0]);
    else if (command === 'click' || command === 'tap') {
      const at = await pagePoint(page, Number(rest[0]), Number(rest[1]));
      if (command === 'click') await page.mouse.click(at.x, at.y, { delay: 50 });
      else await page.touchscreen.tap(at.x, at.y);
    } else if (command === 'leave') {
      await page.reload({ waitUntil: 'load' });
    } else throw new Error(`no page action for "${line}"`);
  }
}

// ---- the visits ----------------------------------------------------------------------

const NEW_PLAYER = [
  'settle', 'shot name-screen',
  'type ANNA', 'key enter', 'settle', 'type SMITH', 'key enter',
  // The family: the boy and the girl get their names, then the scene "Our family".
  'settle', 'type TOM', 'key enter', 'settle', 'type LUCY', 'key enter',
  'settle', 'key space', 'settle',
  'type dag', 'key enter', 'settle', 'type dad', 'key enter', 'settle', 'type mum', 'key enter', 'settle',
  'type TOM', 'key enter', 'settle', 'type LUCY', 'key enter', 'settle',
  'type dog', 'key enter', 'settle', 'type cat', 'key enter', 'settle',
  'key space', 'settle', 'shot house-map',
  'key esc', 'settle', 'shot world-map',
  // The city's picture on the world map, and back.
  'click 155 144', 'settle', 'shot city-map', 'key esc', 'settle', 'shot world-map-again',
  'key esc', 'settle', 'shot leave-question', 'type y', 'settle',
];
const RETURNING_PLAYER = [
  'settle', 'type ANNA', 'key enter', 'settle', 'type SMITH', 'key enter',
  'settle', 'shot returning-world-map',
  // The country's tractor, touched.
  'tap 258 79', 'settle', 'shot country-map', 'leave',
];
const LEFT_AT_ONCE = ['settle', 'type BEN', 'key enter', 'settle', 'type KIM', 'key enter',
  'saved', 'leave'];
const BACK_AFTER_LEAVING = ['settle', 'type BEN', 'key enter', 'settle', 'type KIM',
  'key enter', 'settle', 'shot ben-world-map'];
const FRENCH_NAME = ['settle', 'shot french-name-screen', 'type H', 'compose É', 'type LÈNE',
  'settle', 'shot french-name-typed'];

// What the page's speaker plays, seen from Web Audio: the square wave's frequency each time
// its level goes up, "off" when the level goes to 0; and each level it goes up to.
// window.sounding: the sources (waves and voices) started and not yet ended.
function listenToSpeaker() {
  window.speakerLog = [];
  window.speakerLevels = [];
  window.sounding = new Set();
  let hz = 0;
  const prototype = window.AudioContext.prototype;
  const start = AudioScheduledSourceNode.prototype.start;
  AudioScheduledSourceNode.prototype.start = function (...args) {
    window.sounding.add(this);
    this.addEventListener('ended', () => window.sounding.delete(this));
    return start.apply(this, args);
  };
  const createOscillator = prototype.createOscillator;
  prototype.createOscillator = function () {
    const wave = createOscillator.call(this);
    window.speakerWave = wave;
    const set = wave.frequency.setValueAtTime.bind(wave.frequency);
    wave.frequency.setValueAtTime = (value, time) => { hz = value; return set(value, time); };
    return wave;
  };
  const createGain = prototype.createGain;
  prototype.createGain = function () {
    const level = createGain.call(this);
    const set = level.gain.setValueAtTime.bind(level.gain);
    level.gain.setValueAtTime = (value, time) => {
      window.speakerLog.push(value > 0 ? String(Math.round(hz)) : 'off');
      if (value > 0) window.speakerLevels.push(value);
      return set(value, time);
    };
    return level;
  };
}

// What the page hands to Web Audio for the sound card: each sound as it starts (its rate and
// its samples, back in 16 bits) and each stop, on the page's clock.
function listenToVoice() {
  window.voiceLog = [];
  const prototype = window.AudioContext.prototype;
  const createBufferSource = prototype.createBufferSource;
  prototype.createBufferSource = function () {
    const source = createBufferSource.call(this);
    const start = source.start.bind(source);
    const stop = source.stop.bind(source);
    source.start = (...args) => {
      window.voiceLog.push({ kind: 'start', at: performance.now(), heard: this.state === 'running',
        rate: source.buffer.sampleRate,
        samples: Array.from(source.buffer.getChannelData(0), (x) => Math.round(x * 32768)) });
      return start(...args);
    };
    source.stop = (...args) => {
      window.voiceLog.push({ kind: 'stop', at: performance.now() });
      return stop(...args);
    };
    return source;
  };
}
// What reaches the page's loudspeakers: every connection made between audio nodes.
function listenToOutput() {
  window.audioEdges = [];
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (to, ...rest) {
    window.audioEdges.push([this, to]);
    return connect.call(this, to, ...rest);
  };
}
// The page's way out: the one node that feeds the loudspeakers, its gain, and whether the
// voice and the speaker reach it directly.
const output = (page) => page.evaluate(() => {
  const edges = window.audioEdges;
  const outs = edges.filter(([, to]) => to instanceof AudioDestinationNode).map(([node]) => node);
  const feeds = (kind) => edges.filter(([node]) => node instanceof kind).map(([, to]) => to === outs[0]);
  return { outs: outs.length, gain: outs[0].gain.value, voice: feeds(AudioBufferSourceNode),
    speaker: edges.filter(([node]) => node instanceof GainNode && node !== outs[0])
      .map(([, to]) => to === outs[0]),
    pressed: document.getElementById('mute-button').getAttribute('aria-pressed') };
});

const voiceLog = (page) => page.evaluate(() => window.voiceLog);
// Until no wave and no voice that the page started is running.
const nothingSounds = (page) => page.waitForFunction(() => window.sounding.size === 0,
  { timeout: 15000, polling: 20 });
const voiceStarts = (page, count) => page.waitForFunction(
  (n) => window.voiceLog.filter((e) => e.kind === 'start').length >= n, { timeout: 15000 }, count);

// A window wider than 4:3, unless told: the canvas is letterboxed. before: what runs in the
// page before its own scripts.
async function openPage(context, url, viewport = { width: 1000, height: 720, hasTouch: true },
  before = null) {
  const page = await context.newPage();
  if (before) await page.evaluateOnNewDocument(before);
  await page.evaluateOnNewDocument(listenToSpeaker);
  await page.evaluateOnNewDocument(listenToVoice);
  await page.evaluateOnNewDocument(listenToOutput);
  await page.setViewport(viewport);
  page.errors = [];
  page.on('pageerror', (e) => {
    page.errors.push(e.message);
    console.log(`page error: ${e.message}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// The player files the site's IndexedDB holds, by name.
async function storedPlayerFiles(context, root) {
  const page = await context.newPage();
  // A page of the site without the program, so that nothing is saved meanwhile (and not the
  // service worker's answer, once it has one).
  await page.setBypassServiceWorker(true);
  await page.setRequestInterception(true);
  page.on('request', (request) => request.respond({ contentType: 'text/html', body: '' }));
  await page.goto(`${root}look.html`, { waitUntil: 'load' });
  const files = await page.evaluate(() => new Promise((done, fail) => {
    const open = indexedDB.open('/save');
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const store = open.result.transaction('FILE_DATA').objectStore('FILE_DATA');
      const found = {};
      store.openCursor().onsuccess = (e) => {
        const cursor = e.target.result;
        if (!cursor) return done(found);
        if (cursor.value.contents) found[cursor.key] = Array.from(cursor.value.contents);
        cursor.continue();
      };
    };
  }));
  await page.close();
  return Object.fromEntries(Object.entries(files).map(([name, bytes]) => [name, Buffer.from(bytes)]));
}

// The players' first names in a player file's bytes, in the file's order.
function playerNames(bytes) {
  const names = [];
  for (let at = 0; at + PLAYER_RECORD_SIZE <= bytes.length; at += PLAYER_RECORD_SIZE)
    names.push(bytes.subarray(at, at + PLAYER_NAME_SIZE).toString('latin1').replace(/\0.*$/s, ''));
  return names;
}
// The record's layout, as the program's own header gives it: the names come first, the boy's
// third.
const recordLayout = fs.readFileSync(path.join(__dirname, '../../src/formats/player_record.h'), 'utf8');
const layoutNumber = (name) => Number(new RegExp(`${name} = (\\d+);`).exec(recordLayout)[1]);
const PLAYER_NAME_SIZE = layoutNumber('PLAYER_NAME_SIZE');
const PLAYER_RECORD_SIZE = layoutNumber('PLAYER_RECORD_SIZE');
const PLAYER_BOY_NAME_AT = 2 * PLAYER_NAME_SIZE;

const NAMES_ONLY = (first, second) => ['settle', `type ${first}`, 'key enter', 'settle',
  `type ${second}`, 'key enter', 'saved'];

const GERMAN_NAME = ['settle', 'shot german-name-screen'];

// The family's names and opening, then the first answers of its scene, a wrong one and a
// right one.
const FAMILY_OPENING = NEW_PLAYER.slice(NEW_PLAYER.indexOf('type TOM') - 1, NEW_PLAYER.indexOf('type dag'));
const FIRST_ANSWERS = NEW_PLAYER.slice(NEW_PLAYER.indexOf('type dag'), NEW_PLAYER.indexOf('type mum'));
// Out of the scene and out of the game, which saves the record and the answers.
const GOING = ['key esc', 'settle', 'key esc', 'settle', 'type y', 'saved'];
const typedIn = (lines) => lines.filter((l) => l.startsWith('type ')).map((l) => l.slice(5));
// The answers a journal holds: the player's first name and what was typed, in order.
function journalAnswers(bytes) {
  const [version, fields, ...lines] = bytes.toString('utf8').split('\n');
  assert.match(version, /^# Parlaso answers journal/);
  const names = fields.split('\t');
  return lines.filter((line) => line).map((line) => {
    const values = line.split('\t');
    return [values[names.indexOf('first_name')], values[names.indexOf('typed')]];
  });
}

// What a page shows before the program: which of its overlays is shown, and its texts.
const pageState = (page) => page.evaluate(() => ({
  shown: ['chooser', 'start', 'failure'].filter((id) => !document.getElementById(id).hidden),
  lang: document.documentElement.lang,
  languages: Array.from(document.querySelectorAll('#languages button'),
    (b) => [b.querySelector('span').textContent, !!b.querySelector('svg'), b.getBoundingClientRect().height >= 44]),
  failure: document.getElementById('failure-text').textContent,
  detail: document.getElementById('failure-detail').textContent,
  again: document.getElementById('again').textContent,
}));
const shown = (page, id) => page.waitForFunction((which) => {
  const e = document.getElementById(which);
  return e && !e.hidden;
}, { timeout: 15000 }, id);
async function tapOn(page, selector) {
  const box = await (await page.$(selector)).boundingBox();
  await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
}
// The key of the page's keyboard that shows a letter.
const keySelector = (letter) => `::-p-xpath(//div[@id="keys"]/button[@class="letter" and text()="${letter}"])`;

const QUIET = ['settle', 'shot quiet-name-screen', 'type ANNA', 'key enter', 'settle',
  'shot quiet-last-name', 'type SMITH', 'key enter', 'saved'];

// The names typed on the page's own keyboard.
const PHONE_NAME = ['settle', 'shot phone-name-screen', 'keys ANNB', 'keys-backspace', 'keys A',
  'settle', 'shot phone-name-typed', 'keys-enter', 'settle', 'keys SMITH', 'settle',
  'shot phone-last-name', 'keys-enter', 'saved'];

// A course whose names are typed as they are written, capitals and small letters.
const MIXED_NAME = ['settle', 'shot mixed-name-screen', 'keys Anna', 'settle', 'shot mixed-name-typed'];
const mixedCase = (config) => Buffer.from(config.toString('latin1').replace('UPPER', 'MIXED'), 'latin1');

// Where the picture, the page's buttons and its keyboard's keys lie, in page pixels.
const layout = (page) => page.evaluate(() => {
  const box = (e) => {
    const b = e.getBoundingClientRect();
    return [b.left, b.top, b.width, b.height];
  };
  const keys = document.getElementById('keys');
  return {
    picture: box(document.getElementById('screen')),
    buttons: Array.from(document.querySelectorAll('#tools button'), box),
    keys: keys.hidden ? [] : Array.from(keys.querySelectorAll('button'), box),
    window: [window.innerWidth, window.innerHeight],
  };
});
const overlap = (a, b) => a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
const inside = (a, [width, height]) => a[0] >= 0 && a[1] >= 0 && a[0] + a[2] <= width && a[1] + a[3] <= height;

// The manifest's pictures: each PNG of the size it is said to be, with no time in it (two
// builds give the same bytes), and one for the shapes a device cuts.
function checkIcons() {
  const manifest = JSON.parse(fs.readFileSync(path.join(pageDir, 'manifest.webmanifest'), 'utf8'));
  const pngs = manifest.icons.filter((icon) => icon.type === 'image/png');
  assert.deepStrictEqual(pngs.map((icon) => [icon.sizes, icon.purpose]),
    [['192x192', 'any'], ['512x512', 'any'], ['512x512', 'maskable']]);
  for (const icon of pngs) {
    const png = fs.readFileSync(path.join(pageDir, icon.src));
    assert.strictEqual(png.toString('latin1', 12, 16), 'IHDR', icon.src);
    assert.strictEqual(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
    for (let at = 8; at < png.length; at += 12 + png.readUInt32BE(at))
      assert.notStrictEqual(png.toString('latin1', at + 4, at + 8), 'tIME', icon.src);
  }
}

// Every language of the page has each of the page's words.
function checkPageTexts() {
  const source = fs.readFileSync(path.join(__dirname, '../../web/page_texts.js'), 'utf8');
  const texts = new Function(`${source}; return PAGE_TEXTS;`)();
  const words = Object.keys(texts.ENGLISH).sort();
  for (const [name, own] of Object.entries(texts))
    assert.deepStrictEqual(Object.keys(own).sort(), words, `the page's words in ${name}`);
}

async function main() {
  checkPageTexts();
  checkIcons();
  const voice = nativeVoice(path.join(course, 'ENGLISH.SND'));
  // The English package with every sound of its bank broken, and the same bank beside the
  // headless machine.
  const packed = fs.readFileSync(path.join(pageDir, 'ENGLISH.data'));
  const where = /"filename": "\/course\/ENGLISH\.SND", "start": (\d+), "end": (\d+)/
    .exec(fs.readFileSync(path.join(pageDir, 'ENGLISH.js'), 'utf8'));
  assert(where, 'the English package holds the English sound bank');
  const damaged = Buffer.from(packed);
  const brokenBank = damaged.subarray(Number(where[1]), Number(where[2]));
  assert(breakPackets(brokenBank) > 1000);
  const quiet = runHeadless(courseCopy('quiet', { 'ENGLISH.SND': brokenBank }), QUIET);
  assert.deepStrictEqual(quiet.sounds, []);

  const dir = courseCopy('english');
  const first = runHeadless(dir, NEW_PLAYER);
  const second = runHeadless(dir, RETURNING_PLAYER);
  runHeadless(dir, LEFT_AT_ONCE);
  const back = runHeadless(dir, BACK_AFTER_LEAVING);
  const french = runHeadless(courseCopy('french'), FRENCH_NAME, ['FRANCAIS']);
  const german = runHeadless(courseCopy('german'), GERMAN_NAME, ['DEUTSCH']);
  const phone = runHeadless(courseCopy('phone'), PHONE_NAME);
  const mixed = runHeadless(courseCopy('mixed',
    { 'PL.CFG': mixedCase(fs.readFileSync(path.join(course, 'PL.CFG'))) }), MIXED_NAME);

  const server = await serve(pageDir);
  const root = `http://127.0.0.1:${server.address().port}/`;
  const english = `${root}?lang=ENGLISH`;
  const browser = await launchChromium();
  const tests = [
    ['the screen: the largest 4:3 picture beside the buttons and the keyboard, crisp; full screen', async () => {
      const page = await openPage(browser, english);
      await runInPage(page, ['settle'], {});
      assert.strictEqual(await page.$eval('#screen', (c) => getComputedStyle(c).cursor), 'none');
      // The window; where the picture lies; the canvas, enlarged by whole factors of device
      // pixels; whether the page's keyboard is there (on a touch screen in portrait).
      const LAYOUTS = [
        [{ width: 1000, height: 720 }, [0, 6, 944, 708], [640, 600], false],
        [{ width: 1024, height: 768 }, [0, 21, 968, 726], [960, 600], false],
        [{ width: 768, height: 1024 }, [0, 56, 768, 576], [640, 400], true],
        [{ width: 390, height: 844 }, [0, 56, 390, 292], [320, 200], true],
        [{ width: 844, height: 390 }, [134, 0, 520, 390], [320, 200], false],
        [{ width: 390, height: 844, deviceScaleFactor: 2 }, [0, 56, 390, 292], [640, 400], true],
        [{ width: 1920, height: 1080 }, [212, 0, 1440, 1080], [1280, 1000], false],
      ];
      for (const [viewport, picture, size, keyboard] of LAYOUTS) {
        const name = `${viewport.width}x${viewport.height}`;
        await page.setViewport({ hasTouch: true, ...viewport });
        await page.waitForFunction((want) => {
          const s = document.getElementById('screen').style;
          return [s.left, s.top, s.width, s.height].join() === want.map((v) => `${v}px`).join();
        }, { timeout: 10000 }, picture).catch(() => {});
        const seen = await layout(page);
        assert.deepStrictEqual(seen.picture, picture, name);
        assert.strictEqual(seen.keys.length > 0, keyboard, name);
        for (const button of seen.buttons.concat(seen.keys)) {
          assert(!overlap(button, seen.picture), `${name}: ${button} lies over the picture`);
          assert(inside(button, seen.window), `${name}: ${button} is outside the window`);
          assert(button[2] >= 44 && button[3] >= 44, `${name}: ${button} is too small to touch`);
        }
        const pixels = await canvasPixels(page);
        assert.deepStrictEqual(pixels.size, size, name);
        assert.strictEqual(pixels.blocks, 0, `${name}: every screen pixel's block is one colour`);
      }
      await runInPage(page, NEW_PLAYER.slice(0, 2), first.pictures);
      // Full screen from the button, and back with F11.
      await page.click('#fullscreen-button');
      await page.waitForFunction(() => !!document.fullscreenElement);
      await page.keyboard.press('F11');
      await page.waitForFunction(() => !document.fullscreenElement);
      await page.close();
    }],
    ['a phone in portrait: a player\'s names typed on the page\'s keyboard', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, english, { width: 390, height: 844, hasTouch: true, isMobile: true });
      await runInPage(page, PHONE_NAME, phone.pictures);
      const files = await storedPlayerFiles(context, root);
      assert.deepStrictEqual(playerNames(files['/save/ENGLISH.USR']), ['ANNA']);
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['a course of capitals and small letters: the page\'s keyboard has a shift key', async () => {
      // PL.CFG as the packed course has it, with the other case.
      const where = /"filename": ?"\/course\/PL\.CFG", ?"start": ?(\d+), ?"end": ?(\d+)/
        .exec(fs.readFileSync(path.join(pageDir, 'parlas.js'), 'utf8'));
      const mixedPage = await serve(pageDir, (name, data) => {
        if (name !== '/parlas.data') return data;
        const changed = Buffer.from(data);
        const [start, end] = [Number(where[1]), Number(where[2])];
        mixedCase(data.subarray(start, end)).copy(changed, start);
        return changed;
      });
      const context = await browser.createBrowserContext();
      const page = await openPage(context, `http://127.0.0.1:${mixedPage.address().port}/?lang=ENGLISH`,
        { width: 390, height: 844, hasTouch: true });
      await runInPage(page, MIXED_NAME, mixed.pictures);
      assert.deepStrictEqual(page.errors, []);
      await context.close();
      mixedPage.close();
    }],
    ['?lang=FRANCAIS: the French name screen, accented letters as text and composed', async () => {
      const page = await openPage(browser, `${root}?lang=FRANCAIS`);
      await runInPage(page, FRENCH_NAME, french.pictures);
      await page.close();
    }],
    ['the chooser: first visit, keyboard and touch, remembered; ?lang= and an unknown one', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, root);
      await shown(page, 'chooser');
      const before = await pageState(page);
      assert.deepStrictEqual(before.shown, ['chooser']);
      assert.deepStrictEqual(before.languages, [['English', true, true], ['Fran\u00e7ais', true, true],
        ['Deutsch', true, true], ['Espa\u00f1ol', true, true], ['Italiano', true, true],
        ['Portugu\u00eas', true, true], ['Nederlands', true, true], ['Svenska', true, true]]);
      // The first language has the focus: Tab to the second, Enter.
      await page.keyboard.press('Tab');
      await page.keyboard.press('Enter');
      await runInPage(page, FRENCH_NAME.slice(0, 2), french.pictures);
      const chosen = await pageState(page);
      assert.deepStrictEqual([chosen.shown, chosen.lang, chosen.again], [[], 'fr', 'Rejouer']);
      // The choice is remembered.
      await page.reload({ waitUntil: 'load' });
      await runInPage(page, FRENCH_NAME.slice(0, 2), french.pictures);
      // ?lang= still chooses; one the course does not have asks again, and a touch chooses.
      await page.goto(`${root}?lang=ENGLISH`, { waitUntil: 'load' });
      await runInPage(page, NEW_PLAYER.slice(0, 2), first.pictures);
      await page.goto(`${root}?lang=FR`, { waitUntil: 'load' });
      await shown(page, 'chooser');
      await tapOn(page, '[data-lang="DEUTSCH"]');
      await runInPage(page, GERMAN_NAME, german.pictures);
      assert.strictEqual((await pageState(page)).lang, 'de');
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['a start that fails is named in the page\'s words, with a way back', async () => {
      // The shared course, the language's script or its package missing on the server.
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      for (const file of ['/parlas.data', '/ENGLISH.js', '/ENGLISH.data']) {
        const missing = await serve(pageDir, (name, data) => (name === file ? null : data));
        await page.goto(`http://127.0.0.1:${missing.address().port}/?lang=ENGLISH`, { waitUntil: 'load' });
        await shown(page, 'failure');
        assert.match((await pageState(page)).failure, /could not be loaded/, file);
        missing.close();
      }
      // The French language file left out of the packed course.
      const noFrench = await serve(pageDir, (name, data) => (name === '/FRANCAIS.js'
        ? Buffer.from(data.toString().replace('"/course/FRANCAIS.LNG"', '"/course/FRANCAIS.LNX"'))
        : data));
      const at = `http://127.0.0.1:${noFrench.address().port}/`;
      await page.goto(`${at}?lang=FRANCAIS`, { waitUntil: 'load' });
      await shown(page, 'failure');
      const failed = await pageState(page);
      assert.strictEqual(failed.lang, 'fr');
      assert.match(failed.failure, /Cette langue n.a pas pu d\u00e9marrer/);
      assert.match(failed.detail, /Error 13/);
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#failure-other')]);
      await shown(page, 'chooser');
      await context.close();
      noFrench.close();
    }],
    ['with the default autoplay policy: a touch starts, and the first prompt is heard', async () => {
      const strict = await launchChromium([]);
      const said = first.sounds.filter((s) => s !== 'end');
      try {
        // The chooser's touch is the one that lets the page sound.
        const chooser = await openPage(strict, root);
        await shown(chooser, 'chooser');
        await tapOn(chooser, '[data-lang="ENGLISH"]');
        await voiceStarts(chooser, 1);
        const log = await voiceLog(chooser);
        assert(log[0].heard, 'the first prompt is said into a running context');
        checkSound(log[0], said[0], voice);
        await chooser.close();
        // The language known already: a picture to touch; a key does it, and is not typed.
        const context = await strict.createBrowserContext();
        const page = await openPage(context, english);
        await shown(page, 'start');
        assert.deepStrictEqual(await page.evaluate(() => window.voiceLog), []);
        await page.keyboard.press('Enter');
        await voiceStarts(page, 1);
        assert((await voiceLog(page))[0].heard);
        await runInPage(page, NEW_PLAYER.slice(1, 2), first.pictures);
        // No wave runs while the speaker is quiet.
        assert.strictEqual(await page.evaluate(() => window.speakerWave), undefined);
        await context.close();
      } finally {
        await strict.close();
      }
    }],
    ['one language is fetched, kept by the service worker, and plays offline', async () => {
      const fetched = [];
      const counting = await serve(pageDir, (name, data) => {
        fetched.push(name);
        return data;
      });
      const at = `http://127.0.0.1:${counting.address().port}/`;
      const context = await browser.createBrowserContext();
      const page = await openPage(context, `${at}?lang=FRANCAIS`);
      await runInPage(page, FRENCH_NAME, french.pictures);
      // The worker has the program, the shared course and the French package.
      await page.waitForFunction(async () => !!navigator.serviceWorker.controller &&
        !!(await caches.match('FRANCAIS.data')) && !!(await caches.match('parlas.wasm')),
      { timeout: 20000 });
      // Besides the course's later files (late/), fetched by themselves once it has started.
      const names = [...new Set(fetched)].filter((n) => !n.startsWith('/late/')).sort();
      assert.deepStrictEqual(names, PAGE_FILES.concat(['FRANCAIS.data', 'FRANCAIS.js'])
        .map((f) => `/${f}`).sort());
      assert.strictEqual(await page.evaluate(() => Module.parlaso.persistAsked), undefined);
      // Offline, the reload plays from the worker's cache alone, and a save asks to persist.
      // The server goes away too: the browser's own check for a new worker is not the page's.
      counting.closeAllConnections();
      await new Promise((resolve) => counting.close(resolve));
      await page.setOfflineMode(true);
      await page.reload({ waitUntil: 'load' });
      await runInPage(page, FRENCH_NAME.concat(['key enter', 'settle', 'type MARTIN', 'key enter',
        'saved']), french.pictures);
      assert.strictEqual(await page.evaluate(() => Module.parlaso.persistAsked), true);
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['without storage the page says so and plays on', async () => {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.evaluateOnNewDocument(() => {
        Object.defineProperty(window, 'indexedDB', { get: () => undefined });
      });
      await page.setViewport({ width: 1000, height: 720 });
      await page.goto(english, { waitUntil: 'load' });
      await runInPage(page, NEW_PLAYER.slice(0, 2), first.pictures);
      const notice = await page.$eval('#notice', (e) => [getComputedStyle(e).display, e.textContent]);
      assert.strictEqual(notice[0], 'block');
      assert.match(notice[1], /progress will not be kept/);
      await context.close();
    }],
    ['a save that fails is told in the page\'s words; the game goes on', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, `${root}?lang=FRANCAIS`);
      await runInPage(page, ['settle'], {});
      // From now on the browser has no room for the player files.
      await page.evaluate(() => {
        const write = FS.write;
        FS.write = function (stream) {
          if (String(stream.path).startsWith('/save/')) throw new FS.ErrnoError(51);  // ENOSPC
          return write.apply(FS, arguments);
        };
      });
      const notice = () => page.$eval('#notice', (e) => [getComputedStyle(e).display, e.textContent]);
      await runInPage(page, ['type LEA', 'key enter', 'settle'], {});
      assert.strictEqual((await notice())[0], 'none');
      // The new player's first save: the program shows its notice and waits for a click.
      await runInPage(page, ['type MARTIN', 'key enter', 'settle'], {});
      const told = await notice();
      assert.strictEqual(told[0], 'block');
      assert.match(told[1], /Tes progr\u00e8s n\u2019ont pas pu \u00eatre enregistr\u00e9s/);
      // A click takes the program's notice away, and the family's scene begins.
      const said = (await voiceLog(page)).filter((e) => e.kind === 'start').length;
      await runInPage(page, ['click 138 40'], {});
      await voiceStarts(page, said + 1);
      await page.click('#notice-close');
      assert.strictEqual((await notice())[0], 'none');
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['a touch mutes the buzz and the voice, remembered; full screen left by touch', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, english);
      await runInPage(page, ['settle'], {});
      assert.deepStrictEqual(await output(page),
        { outs: 1, gain: 1, voice: [true], speaker: [true], pressed: 'false' });
      await tapOn(page, '#mute-button');
      // Still said, and heard by nobody.
      await runInPage(page, ['type ANNA', 'key enter', 'settle'], {});
      assert.deepStrictEqual(await output(page),
        { outs: 1, gain: 0, voice: [true, true], speaker: [true], pressed: 'true' });
      await runInPage(page, ['leave', 'settle'], {});
      assert.deepStrictEqual(await output(page),
        { outs: 1, gain: 0, voice: [true], speaker: [true], pressed: 'true' });
      await tapOn(page, '#mute-button');
      assert.strictEqual((await output(page)).gain, 1);
      assert.strictEqual(await page.evaluate(() => document.activeElement.id), 'typing');
      // In full screen the page's buttons stay, and a touch leaves it.
      await tapOn(page, '#fullscreen-button');
      await page.waitForFunction(() => !!document.fullscreenElement);
      await tapOn(page, '#fullscreen-button');
      await page.waitForFunction(() => !document.fullscreenElement);
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['F2 cuts the voice and keeps it off until F2 again', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, english);
      const said = first.sounds.filter((s) => s !== 'end');
      await voiceStarts(page, 1);  // the name screen's prompt
      await page.keyboard.press('F2');
      // The last name's prompt is not said.
      await runInPage(page, ['type ANNA', 'key enter', 'settle'], {});
      await page.keyboard.press('F2');
      await runInPage(page, ['type SMITH', 'key enter'], {});
      await voiceStarts(page, 2);
      const log = await voiceLog(page);
      assert.deepStrictEqual(log.map((e) => e.kind), ['start', 'stop', 'start']);
      assert(log[1].at - log[0].at < (log[0].samples.length / voice.rate) * 1000 - 500,
        'F2 cut the prompt while it played');
      checkSound(log[0], said[0], voice);
      checkSound(log[2], said[2], voice);
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['a damaged sound bank: the page plays on in silence', async () => {
      const broken = await serve(pageDir, (name, data) => (name === '/ENGLISH.data' ? damaged : data));
      const context = await browser.createBrowserContext();
      const page = await openPage(context, `http://127.0.0.1:${broken.address().port}/?lang=ENGLISH`);
      await runInPage(page, QUIET, quiet.pictures);
      assert.deepStrictEqual(await voiceLog(page), []);
      assert.deepStrictEqual(page.errors, []);
      assert.strictEqual(await page.$eval('#end', (e) => e.style.display), '');
      await context.close();
      broken.close();
    }],
    ['one player in two tabs: the tab closed last keeps what the other achieved', async () => {
      const context = await browser.createBrowserContext();
      const playing = await openPage(context, english);
      const split = NEW_PLAYER.indexOf('type SMITH') + 2;
      await runInPage(playing, NEW_PLAYER.slice(0, split), first.pictures);
      await runInPage(playing, ['settle'], {});
      // A second tab finds the player as the first saved them, and stays there; its look-up
      // changes nothing, so it stores nothing.
      const stale = await openPage(context, english);
      await runInPage(stale, NAMES_ONLY('ANNA', 'SMITH').slice(0, -1).concat(['settle']), {});
      // The first tab goes on to the family: the boy's name is saved as it is given.
      const boy = NEW_PLAYER.indexOf('type TOM') + 2;
      await runInPage(playing, NEW_PLAYER.slice(split, boy).concat(['settle']), first.pictures);
      await playing.close({ runBeforeUnload: false });
      await stale.close({ runBeforeUnload: false });
      const stored = (await storedPlayerFiles(context, root))['/save/ENGLISH.USR'];
      assert.deepStrictEqual(playerNames(stored), ['ANNA']);
      const boyName = stored.subarray(PLAYER_BOY_NAME_AT, PLAYER_BOY_NAME_AT + PLAYER_NAME_SIZE);
      assert.strictEqual(boyName.toString('latin1').replace(/\0.*$/s, ''), 'TOM');
      await context.close();
    }],
    ['a hidden page holds the family\'s captions, the clock and the sound; shown, it goes on', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, english);
      const session = await page.createCDPSession();
      const { windowId } = await session.send('Browser.getWindowForTarget');
      const windowState = (state) => session.send('Browser.setWindowBounds', { windowId, bounds: { windowState: state } });
      // The names given: the family's opening and its captions are on their way, said by the
      // voice.
      const names = NEW_PLAYER.indexOf('type SMITH') + 2;
      await runInPage(page, NEW_PLAYER.slice(0, names), first.pictures);
      const starts = async () => (await voiceLog(page)).filter((e) => e.kind === 'start').length;
      await voiceStarts(page, (await starts()) + 1);
      const state = () => page.evaluate(() => ({
        clock: Module.parlaso.clock(), now: performance.now(), held: Module.parlaso.held,
        sound: window.audioEdges[0][0].context.state,
        said: window.voiceLog.filter((e) => e.kind === 'start').length,
        picture: Array.from(document.getElementById('screen').getContext('2d')
          .getImageData(0, 0, 320, 200).data.filter((_, i) => i % 4 === 0)).join(),
      }));
      await windowState('minimized');
      await page.waitForFunction(() => document.hidden && Module.parlaso.held &&
        window.audioEdges[0][0].context.state === 'suspended', { timeout: 15000, polling: 20 });
      const hidden = await state();
      // A second of the page's time passes while it is hidden: the program's does not.
      await page.waitForFunction((since) => performance.now() > since + 1000,
        { timeout: 15000, polling: 100 }, hidden.now);
      const later = await state();
      assert.strictEqual(later.clock, hidden.clock);
      assert.deepStrictEqual([later.held, later.sound, later.said, later.picture],
        [true, 'suspended', hidden.said, hidden.picture]);
      await windowState('normal');
      await page.waitForFunction(() => !document.hidden && !Module.parlaso.held &&
        window.audioEdges[0][0].context.state === 'running', { timeout: 15000, polling: 20 });
      const shown = await state();
      assert(shown.clock >= hidden.clock && shown.clock - hidden.clock < shown.now - later.now + 1000,
        `the clock goes on from where it stood: ${hidden.clock} then ${shown.clock}`);
      // The family goes on where it was: its next caption is said, and every line said so far
      // is the headless machine's, in its order.
      await voiceStarts(page, hidden.said + 1);
      const said = first.sounds.filter((text) => text !== 'end');
      (await voiceLog(page)).filter((e) => e.kind === 'start')
        .forEach((heard, index) => checkSound(heard, said[index], voice));
      assert.deepStrictEqual(page.errors, []);
      await context.close();
    }],
    ['back from the back/forward cache the game starts again, never the credits', async () => {
      const context = await browser.createBrowserContext();
      const page = await openPage(context, english);
      const session = await page.createCDPSession();
      await session.send('Page.enable');
      const notCached = [];
      session.on('Page.backForwardCacheNotUsed', (e) => notCached.push(e.notRestoredExplanations));
      await runInPage(page, NAMES_ONLY('CARA', 'DOE'), {});
      await page.goto('data:text/html,<p>elsewhere</p>', { waitUntil: 'load' });
      await page.goBack({ waitUntil: 'load' });
      assert.deepStrictEqual(notCached, [], 'the page came back from the cache');
      // The page starts again, at the name screen, with the player kept.
      await runInPage(page, ['settle', 'shot name-screen'], first.pictures);
      assert.strictEqual(await page.$eval('#end', (e) => getComputedStyle(e).display), 'none');
      const files = await storedPlayerFiles(context, root);
      assert.deepStrictEqual(playerNames(files['/save/ENGLISH.USR']), ['CARA']);
      // Left while it asked for the language, before the program ran: back, it asks again, and
      // the language chosen plays.
      await page.goto(root, { waitUntil: 'load' });
      await page.evaluate(() => localStorage.clear());
      await page.reload({ waitUntil: 'load' });
      await shown(page, 'chooser');
      await page.goto('data:text/html,<p>elsewhere</p>', { waitUntil: 'load' });
      await page.goBack({ waitUntil: 'load' });
      await shown(page, 'chooser');
      await tapOn(page, '[data-lang="ENGLISH"]');
      await runInPage(page, ['settle', 'shot name-screen'], first.pictures);
      assert.deepStrictEqual(notCached, []);
      await context.close();
    }],
    ['a new player: names, family, a wrong answer\'s buzz, maps, leaving; credits, play again', async () => {
      const page = await openPage(browser, english);
      await page.waitForFunction(() => document.getElementById('screen').style.display === 'block');
      const name = await page.evaluate(() => document.activeElement.id);
      assert.strictEqual(name, 'typing', 'the typing field has the focus from the start');
      await runInPage(page, NEW_PLAYER, first.pictures);
      // The wrong answer's buzz, as the headless machine's trace has it.
      assert.notDeepStrictEqual(first.tones, []);
      const speaker = await page.evaluate(() => [window.speakerLog, window.speakerWave.type]);
      assert.deepStrictEqual(speaker, [first.tones, 'square']);
      // At the window's level, which makes the buzz as loud as the voice.
      const levels = await page.evaluate(() => [...new Set(window.speakerLevels)]);
      assert.deepStrictEqual(levels, [SPEAKER_AMPLITUDE / 32768]);
      // Every line the headless machine said, as the native decoder has it, and cut where it
      // was cut.
      assert(first.sounds.length > 20);
      checkVoice(await voiceLog(page), first.sounds, voice);
      await page.waitForFunction(() => document.getElementById('end').style.display === 'block',
        { timeout: 15000 });
      // Once the program has ended nothing the page started sounds on.
      await nothingSounds(page);
      const credits = await page.$eval('#credits', (e) => e.textContent);
      assert.strictEqual(credits.trim(), first.stdout.trim());
      assert.match(credits, /Thank you for playing/);
      // On a phone the credits' lines stay whole, in smaller letters, with nothing to scroll.
      await page.setViewport({ width: 390, height: 844, hasTouch: true });
      await page.waitForFunction(() => document.getElementById('credits').style.fontSize !== '15px');
      const narrow = await page.evaluate(() => {
        const box = document.getElementById('credits').getBoundingClientRect();
        return { left: box.left, right: box.right, font: parseFloat(document.getElementById('credits').style.fontSize),
          scroll: [document.documentElement.scrollWidth, document.getElementById('end').scrollWidth] };
      });
      assert(narrow.left >= 0 && narrow.right <= 390 && narrow.scroll.every((w) => w <= 390),
        `the credits are wider than the phone: ${JSON.stringify(narrow)}`);
      assert(narrow.font >= 6, `the credits are readable: ${narrow.font} px`);
      await page.setViewport({ width: 1000, height: 720, hasTouch: true });
      await page.mouse.move(1, 1);
      await Promise.all([page.waitForNavigation({ waitUntil: 'load' }),
        page.$eval('#again', (button) => button.click())]);
      // Play again: the record kept in IndexedDB brings the player back to the world map.
      await runInPage(page, RETURNING_PLAYER, second.pictures);
      // A page closed in the middle keeps a player who has only given the names.
      await runInPage(page, LEFT_AT_ONCE, {});
      await runInPage(page, BACK_AFTER_LEAVING, back.pictures);
      await page.close();
    }],
    ['two tabs of new players: both are kept, and every answer of both', async () => {
      const context = await browser.createBrowserContext();
      const alpha = await openPage(context, english);
      // The second tab hears nothing from the first: what the first saved reaches it only
      // from IndexedDB, under the lock.
      const beta = await openPage(context, english, undefined,
        () => { window.BroadcastChannel = undefined; });
      // The first tab's answers are saved as it closes; the second's as the game ends, with
      // the record.
      await runInPage(alpha, NAMES_ONLY('ALPHA', 'ONE').concat(FAMILY_OPENING, FIRST_ANSWERS), {});
      await alpha.close({ runBeforeUnload: false });
      await runInPage(beta, NAMES_ONLY('BETA', 'TWO').concat(FAMILY_OPENING, FIRST_ANSWERS, GOING), {});
      await beta.close({ runBeforeUnload: false });
      const files = await storedPlayerFiles(context, root);
      assert.deepStrictEqual(playerNames(files['/save/ENGLISH.USR']), ['ALPHA', 'BETA']);
      assert.deepStrictEqual(journalAnswers(files['/save/ENGLISH.ANS']),
        ['ALPHA', 'BETA'].flatMap((name) => typedIn(FIRST_ANSWERS).map((word) => [name, word])));
      await context.close();
    }],
  ];

  let failed = 0;
  // PARLASO_WEB_ONLY=TEXT runs only the tests whose names hold TEXT, PARLASO_WEB_SKIP=TEXT
  // all the others.
  const only = process.env.PARLASO_WEB_ONLY || '';
  const skip = process.env.PARLASO_WEB_SKIP;
  const chosen = tests.filter(([name]) => name.includes(only) && !(skip && name.includes(skip)));
  assert(chosen.length > 0, `no page test is named so: ${only || skip}`);
  for (const [name, run] of chosen) {
    const began = Date.now();
    try {
      await run();
      console.log(`ok    ${name} (${((Date.now() - began) / 1000).toFixed(1)} s)`);
    } catch (e) {
      ++failed;
      console.log(`FAIL  ${name}\n      ${e.stack}`);
    }
  }
  await browser.close();
  server.close();
  console.log(failed ? `${failed} failed` : 'all passed');
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
