// The page of a class, served by parlaso-server at /c/CODE: the player files are the class's.
// The page starts from the class's player file, and every save (the records and the answers
// journal's new lines) becomes a change that goes to the server as well as to the browser's
// storage. A change is kept in IndexedDB with its id until the server has answered it, so that
// one made offline, or left unanswered by a page that went away, is sent again later, and the
// server counts it once.
//
// Each change carries the record as the server last counted it (BASE) and as it is now
// (MINE): the server adds what was achieved in between to what it holds, as the program adds
// up two windows' saves. When the server answers, its record (what every tablet achieved) takes
// the place of the page's own, unless the program has saved again meanwhile.
(function () {
  'use strict';
  function meta(name) {
    var element = document.querySelector('meta[name="' + name + '"]');
    return element ? element.getAttribute('content') : '';
  }
  var code = meta('parlaso-class'), api = meta('parlaso-api');
  if (!/^[A-Z0-9]{1,16}$/.test(code) || !api) return;

  // The player file's layout (formats/player_record.h): records of 668 bytes, each starting
  // with the two names in fields of 40 bytes, each ended by a NUL.
  var RECORD_SIZE = 668, NAME_SIZE = 40;
  var STATE_DB = 'parlaso-class-' + code, STATE_STORE = 'languages';
  var SYNC_LOCK = 'parlaso-class-sync:' + code;
  // How long a request may take before the page counts it as unanswered.
  var REQUEST_MS = 10000;
  // Resends after a failure come ever later, up to this far apart.
  var LONGEST_RETRY_MS = 30000;

  var status = {
    code: code,
    ready: false,        // the class's player files have been asked for
    pending: 0,          // changes waiting for the server's answer
    applied: 0,          // changes the server answered
    failures: 0,         // sends that got no answer, or one that said to send again
    refused: 0,          // changes the server refused for good (kept out of the queue)
  };
  Module.parlasoClass = status;
  var saveDir = '/save-' + code;
  Module.parlasoSync = {
    saveDir: saveDir,
    storageOpened: function (ok) { opened(ok); },
    stored: function (path) {
      var language = languageOf(path);
      if (language) syncSoon(language);
    },
  };

  function languageOf(path) {
    var m = /^\/[^/]+\/([A-Z0-9]{1,8})\.(USR|ANS)$/.exec(path);
    return m && path.indexOf(saveDir + '/') === 0 && languages().indexOf(m[1]) >= 0 ? m[1] : '';
  }
  function languages() {
    return Array.prototype.map.call(document.querySelectorAll('#languages [data-lang]'),
      function (b) { return b.getAttribute('data-lang'); });
  }
  function playerPath(language) { return saveDir + '/' + language + '.USR'; }
  function journalPath(language) { return saveDir + '/' + language + '.ANS'; }

  // ---- records ----------------------------------------------------------------------------

  // A record's two names as the server keys them: each field's bytes before its NUL.
  function nameKey(record) {
    function field(at) {
      var out = [];
      for (var i = at; i < at + NAME_SIZE && record[i]; ++i) out.push(record[i]);
      return out.join(',');
    }
    return field(0) + '/' + field(NAME_SIZE);
  }
  function namesOnly(record) {
    var out = new Uint8Array(RECORD_SIZE);
    out.set(record.subarray(0, 2 * NAME_SIZE));
    return out;
  }
  function sameBytes(a, b) {
    if (!a || !b || a.length !== b.length) return false;
    for (var i = 0; i < a.length; ++i) if (a[i] !== b[i]) return false;
    return true;
  }
  // The whole records of a player file, by their names.
  function records(bytes) {
    var out = [];
    for (var at = 0; at + RECORD_SIZE <= bytes.length; at += RECORD_SIZE) {
      var record = bytes.slice(at, at + RECORD_SIZE);
      if (record[0]) out.push({ key: nameKey(record), at: at, record: record });
    }
    return out;
  }
  function readFile(path) {
    try {
      return FS.analyzePath(path).exists ? FS.readFile(path) : new Uint8Array(0);
    } catch (e) {
      return new Uint8Array(0);
    }
  }

  // ---- what the page keeps of the class, per language, in IndexedDB -----------------------
  //   bases: name key -> the record as the server last counted it
  //   journalSent: how many bytes of the answers journal have gone into changes
  //   queue: the changes not answered yet, oldest first: { id, body }

  var stateDb = null;
  function openState() {
    return new Promise(function (resolve, reject) {
      if (stateDb) return resolve(stateDb);
      var open = indexedDB.open(STATE_DB, 1);
      open.onupgradeneeded = function () { open.result.createObjectStore(STATE_STORE); };
      open.onsuccess = function () { stateDb = open.result; resolve(stateDb); };
      open.onerror = function () { reject(open.error); };
    });
  }
  function readState(language) {
    return openState().then(function (db) {
      return new Promise(function (resolve, reject) {
        var request = db.transaction(STATE_STORE, 'readonly').objectStore(STATE_STORE).get(language);
        request.onsuccess = function () {
          resolve(request.result || { bases: {}, journalSent: 0, queue: [] });
        };
        request.onerror = function () { reject(request.error); };
      });
    });
  }
  // Resolves once the state is on the disk: a change is sent only after it is kept.
  function writeState(language, state) {
    return openState().then(function (db) {
      return new Promise(function (resolve, reject) {
        var transaction = db.transaction(STATE_STORE, 'readwrite', { durability: 'strict' });
        transaction.objectStore(STATE_STORE).put(state, language);
        transaction.oncomplete = function () { resolve(); };
        transaction.onerror = transaction.onabort = function () { reject(transaction.error); };
      });
    });
  }
  function countPending() {
    return Promise.all(languages().map(readState)).then(function (states) {
      status.pending = states.reduce(function (n, s) { return n + s.queue.length; }, 0);
    });
  }

  // ---- changes ------------------------------------------------------------------------------

  function changeId() {
    if (window.crypto && crypto.randomUUID) return crypto.randomUUID();
    var bytes = crypto.getRandomValues(new Uint8Array(16));
    return Array.prototype.map.call(bytes, function (b) { return (b + 256).toString(16).slice(1); }).join('');
  }
  function changeBody(base, mine, lines) {
    var body = new Uint8Array(2 * RECORD_SIZE + lines.length);
    body.set(base, 0);
    body.set(mine, RECORD_SIZE);
    body.set(lines, 2 * RECORD_SIZE);
    return body;
  }

  // The journal's whole lines not sent yet, without its version and field lines, in pieces
  // that each fit in a change: the server takes at most 256 KiB, and a character of a line is
  // at most three bytes.
  var LINES_A_CHANGE = 64 * 1024;
  function newJournalLines(state, journal) {
    var from = Math.min(state.journalSent, journal.length);
    var end = journal.lastIndexOf(10) + 1;
    var pieces = [];
    if (end <= from) return { pieces: pieces, end: from };
    var text = new TextDecoder().decode(journal.subarray(from, end));
    var piece = '';
    text.split('\n').forEach(function (line) {
      if (!line || line[0] === '#' || /^time\t/.test(line)) return;
      if (piece && piece.length + line.length >= LINES_A_CHANGE) {
        pieces.push(new TextEncoder().encode(piece));
        piece = '';
      }
      piece += line + '\n';
    });
    if (piece) pieces.push(new TextEncoder().encode(piece));
    return { pieces: pieces, end: end };
  }

  // Turns what the program saved since the last change into changes: one for each record that
  // is not as the server last counted it, the journal's new lines with them (each line names
  // its own pupil); lines left over go in changes that add nothing to a record.
  function makeChanges(language, state) {
    var found = records(readFile(playerPath(language)));
    var journal = newJournalLines(state, readFile(journalPath(language)));
    var pieces = journal.pieces, none = new Uint8Array(0);
    found.forEach(function (r) {
      var base = state.bases[r.key];
      if (sameBytes(base, r.record)) return;
      state.queue.push({ key: r.key, id: changeId(),
        body: changeBody(base || namesOnly(r.record), r.record, pieces.shift() || none) });
      state.bases[r.key] = r.record;
    });
    var known = found.filter(function (r) { return state.bases[r.key]; })[0];
    if (pieces.length && !known) return false;  // the lines wait for a record to go with
    pieces.forEach(function (lines) {
      state.queue.push({ key: known.key, id: changeId(),
        body: changeBody(state.bases[known.key], state.bases[known.key], lines) });
    });
    state.journalSent = journal.end;
    return true;
  }

  function put(language, change) {
    var options = { method: 'PUT', body: change.body, credentials: 'same-origin',
      headers: { 'Content-Type': 'application/octet-stream' } };
    if (window.AbortSignal && AbortSignal.timeout) options.signal = AbortSignal.timeout(REQUEST_MS);
    return fetch(api + '/changes/' + change.id + '?language=' + language, options);
  }

  // The server's record in the page's player file, where the program's last save is still
  // the one the change carried. Under the file's lock, so that no save of the program falls
  // in between.
  function takeServerRecord(language, mine, record) {
    var path = playerPath(language);
    return Module.parlaso.withFileLock(path, function () {
      var bytes = readFile(path);
      var key = nameKey(record);
      var at = records(bytes).filter(function (r) { return r.key === key; })[0];
      if (!at || !sameBytes(at.record, mine)) return false;
      var out = new Uint8Array(bytes);
      out.set(record, at.at);
      return Module.parlaso.replaceFile(path, out);
    });
  }

  // Sends the queue in order; resolves with the pause before the next try (0: all sent).
  function sendQueue(language, state) {
    if (!state.queue.length) return Promise.resolve(0);
    var change = state.queue[0];
    return put(language, change).then(function (response) {
      if (response.status === 200) {
        return response.arrayBuffer().then(function (buffer) {
          var record = new Uint8Array(buffer);
          state.queue.shift();
          ++status.applied;
          var later = state.queue.some(function (c) { return c.key === change.key; });
          var mine = change.body.slice(RECORD_SIZE, 2 * RECORD_SIZE);
          var take = record.length === RECORD_SIZE && !later && sameBytes(state.bases[change.key], mine);
          return (take ? takeServerRecord(language, mine, record) : Promise.resolve(false))
            .then(function (taken) {
              if (taken) state.bases[change.key] = record;
              return writeState(language, state);
            })
            .then(function () { return sendQueue(language, state); });
        });
      }
      ++status.failures;
      var retry = Number(response.headers.get('Retry-After')) * 1000 || 2000;
      if (response.status === 429 || response.status >= 500) return retry;
      // Refused for good (a class gone, a body the server cannot take): sending it again
      // would never change the answer, and the changes after it must not wait for it.
      ++status.refused;
      console.warn('The class server refused a change: ' + response.status);
      state.queue.shift();
      return writeState(language, state).then(function () { return sendQueue(language, state); });
    }, function () {
      ++status.failures;
      return 2000;
    });
  }

  // ---- when the page syncs --------------------------------------------------------------------

  var retryTimer = 0, retryMs = 0;
  var dirty = {};  // language -> a sync is wanted after the one under way
  var running = {};

  function syncSoon(language) {
    if (!status.ready) return;
    if (running[language]) {
      dirty[language] = true;
      return;
    }
    running[language] = true;
    // One tab of the class's pages at a time makes and sends changes.
    navigator.locks.request(SYNC_LOCK, function () {
      return readState(language).then(function (state) {
        var made = makeChanges(language, state);
        return (made ? writeState(language, state) : Promise.resolve()).then(function () {
          return sendQueue(language, state);
        });
      });
    }).then(function (pause) {
      return countPending().then(function () { return pause; });
    }, function (e) {
      console.warn('The class could not be synced: ' + e);
      return 2000;
    }).then(function (pause) {
      running[language] = false;
      if (dirty[language]) {
        dirty[language] = false;
        return syncSoon(language);
      }
      if (pause) retryLater(pause);
      else retryMs = 0;
    });
  }
  function syncAll() { languages().forEach(syncSoon); }
  function retryLater(pause) {
    if (retryTimer) return;
    retryMs = Math.min(Math.max(pause, retryMs * 2), LONGEST_RETRY_MS);
    retryTimer = setTimeout(function () {
      retryTimer = 0;
      syncAll();
    }, retryMs);
  }
  window.addEventListener('online', function () {
    clearTimeout(retryTimer);
    retryTimer = 0;
    retryMs = 0;
    syncAll();
  });

  // ---- the start: the class's player files -------------------------------------------------

  function fetchPlayerFile(language) {
    var options = { credentials: 'same-origin', cache: 'no-store' };
    if (window.AbortSignal && AbortSignal.timeout) options.signal = AbortSignal.timeout(REQUEST_MS);
    return fetch(api + '/players/' + language + '.USR', options).then(function (response) {
      if (response.status !== 200) return null;
      return response.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    }, function () { return null; });
  }

  // The class's records in the page's player file: a record the page has nothing unsent of
  // becomes the server's; one the page lacks is added.
  function takeClassFile(language, server) {
    var path = playerPath(language);
    return navigator.locks.request(SYNC_LOCK, function () {
      return readState(language).then(function (state) {
        return Module.parlaso.withFileLock(path, function () {
          var bytes = readFile(path);
          // A save cut short is the program's to finish first.
          if (bytes.length % RECORD_SIZE) return true;
          var mine = records(bytes), out = Array.from(bytes);
          var changed = false;
          records(server).forEach(function (s) {
            var local = mine.filter(function (r) { return r.key === s.key; })[0];
            var unsent = state.queue.some(function (c) { return c.key === s.key; });
            if (!local) {
              Array.prototype.push.apply(out, s.record);
            } else if (!unsent && sameBytes(local.record, state.bases[s.key])) {
              for (var i = 0; i < RECORD_SIZE; ++i) out[local.at + i] = s.record[i];
            } else {
              return;
            }
            state.bases[s.key] = s.record;
            changed = true;
          });
          return changed ? Module.parlaso.replaceFile(path, new Uint8Array(out)) : true;
        }).then(function () { return writeState(language, state); });
      });
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () { addRunDependency('parlaso-class'); });

  // The program starts once the class's files are in, or the server cannot be reached.
  function opened(ok) {
    if (!ok || !window.indexedDB || !navigator.locks) {
      removeRunDependency('parlaso-class');
      return;
    }
    Promise.all(languages().map(function (language) {
      return fetchPlayerFile(language).then(function (server) {
        return server ? takeClassFile(language, server) : null;
      });
    })).catch(function (e) {
      console.warn('The class\'s players could not be read: ' + e);
    }).then(function () {
      status.ready = true;
      removeRunDependency('parlaso-class');
      syncAll();
    });
  }
})();
