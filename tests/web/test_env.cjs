// SPDX-License-Identifier: GPL-3.0-or-later
// What a page test is given by its environment: the settings it needs, a scratch folder of its
// own under PARLASO_TEST_TMP (or the system's temporary folder), and the browser.
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set`);
  return value;
}

function scratchFolder(prefix) {
  const base = process.env.PARLASO_TEST_TMP || os.tmpdir();
  fs.mkdirSync(base, { recursive: true });
  return fs.mkdtempSync(path.join(base, prefix));
}

// Debian's Chromium (or PARLASO_CHROMIUM), headless; sound may start without a gesture unless
// `args` are given in its place.
function launchChromium(args = ['--autoplay-policy=no-user-gesture-required']) {
  return require('puppeteer-core').launch({
    executablePath: process.env.PARLASO_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', ...args],
  });
}

module.exports = { launchChromium, required, scratchFolder };
