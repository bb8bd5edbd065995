// SPDX-License-Identifier: GPL-3.0-or-later
// The built page served as a web server configured for it serves it: a file's .br or .gz copy
// (the build writes both beside each file) when the request accepts it, with the encoding
// said. rule(name), when given, may answer 'missing' (404), { body } (other bytes) or a promise
// that the answer waits for (a file held back). Resolves with the listening server (127.0.0.1,
// a free port).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };

function servePage(dir, rule = () => null) {
  const server = http.createServer(async (req, res) => {
    let name = decodeURIComponent(new URL(req.url, 'http://page').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file)) return res.writeHead(404).end();
    const what = rule(name);
    if (what === 'missing') return res.writeHead(404).end();
    if (what && what.body) return res.writeHead(200).end(what.body);
    if (what) await what;
    const accepted = String(req.headers['accept-encoding'] || '');
    const headers = { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      Vary: 'Accept-Encoding' };
    let body = file;
    for (const [encoding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
      if (!accepted.includes(encoding) || !fs.existsSync(file + suffix)) continue;
      headers['Content-Encoding'] = encoding;
      body = file + suffix;
      break;
    }
    res.writeHead(200, headers);
    res.end(fs.readFileSync(body));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What the page fetched before its first picture, by its own account of its requests: the
// document's and each file's bytes on the wire, headers included.
function fetchedBeforeFirstPicture(page) {
  return page.evaluate(() => {
    const at = Module.parlaso.firstShownAt;
    return performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'))
      .filter((e) => e.startTime < at)
      .map((e) => ({ name: new URL(e.name).pathname, bytes: e.transferSize }));
  });
}

module.exports = { servePage, fetchedBeforeFirstPicture };
