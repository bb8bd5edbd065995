// SPDX-License-Identifier: GPL-3.0-or-later
// The page around the program: it turns the page's events into a queue that the web machine
// takes in its pump, draws what the machine shows, plays the speaker and the voice, keeps the
// player files in the browser's IndexedDB and shows the credits when the program has ended.
(function () {
  'use strict';
  // A class's page (class_sync.js) keeps the class's player files in a folder of their own.
  var sync = Module.parlasoSync;
  var SAVE_DIR = (sync && sync.saveDir) || '/save';
  var COURSE_DIR = '/course';
  // A finger that moves further than this (page pixels) drags the pointer instead of tapping.
  var TAP_SLOP = 10;
  // The page's words until a language is chosen: the browser's language when the page has it.
  var texts = (function () {
    var wanted = (navigator.languages || [navigator.language || '']).map(function (l) {
      return String(l).slice(0, 2).toLowerCase();
    });
    for (var i = 0; i < wanted.length; ++i)
      for (var name in PAGE_TEXTS) if (PAGE_TEXTS[name].lang === wanted[i]) return PAGE_TEXTS[name];
    return PAGE_TEXTS.ENGLISH;
  })();

  // The program's 320 x 200 picture is drawn apart, then into the canvas shown, enlarged by
  // whole factors with hard edges; the browser takes it smoothly from there to its size on the
  // page, as the window does.
  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d');
  var source = document.createElement('canvas');
  source.width = 320;
  source.height = 200;
  var sourceContext = source.getContext('2d');
  var picture = sourceContext.createImageData(320, 200);
  var typing = document.getElementById('typing');

  var page = {
    events: [],
    output: [],
    closing: false,
    ended: false,
    storage: false,
    storesPending: 0,
    storesDone: 0,  // stores of a player file finished, kept or not
    wake: null,
    toneHz: 0,
    firstShownAt: 0,  // when the first picture was drawn (performance.now)
    shift: false,
  };
  Module.parlaso = page;

  // The program's arguments: the language, filled in once it is known (start), and the
  // folder of the player files.
  var programArguments = ['', SAVE_DIR];
  Module.arguments = programArguments;
  Module.print = function (line) { page.output.push(line); };
  // The program's standard error is for whoever looks at the console; what it tells its
  // player comes as a notice.
  Module.printErr = function (line) { console.warn(line); };

  function showNotice(text) {
    document.getElementById('notice-text').textContent = text;
    document.getElementById('notice').style.display = 'block';
  }
  // The program tells its player that a save failed (and shows it on its own screen): the
  // page says it in its own words, which a parent reads.
  page.notice = function () { showNotice(texts.saveFailed); };
  document.getElementById('notice-close').onclick = function () {
    document.getElementById('notice').style.display = 'none';
  };

  // ---- files ---------------------------------------------------------------------------

  function storageLost() {
    if (page.storage) showNotice(texts.noStorage);
    page.storage = false;
  }

  // Several tabs of the site share IndexedDB but each has its own copy of SAVE_DIR. A tab
  // that stores a file tells the others (who take the new copy at once), and a lock that the
  // program takes on a file of SAVE_DIR is a lock across the tabs, under which the file is
  // read again from IndexedDB: the program's read-merge-write then sees every tab's saves.
  var channel = window.BroadcastChannel ? new BroadcastChannel('parlaso-save') : null;
  var storing = {};     // path: stores under way
  var afterStoring = {};  // path: what waits for them
  var heldLocks = {};   // path: the release of the lock the program holds on it
  var quietWrites = false;  // a copy taken from another tab: not stored again

  function whenStored(path, then) {
    if (!storing[path]) return then();
    (afterStoring[path] = afterStoring[path] || []).push(then);
  }
  function storeFinished(path) {
    page.storesPending--;
    page.storesDone++;
    if (--storing[path] > 0) return;
    delete storing[path];
    var waiting = afterStoring[path] || [];
    delete afterStoring[path];
    waiting.forEach(function (then) { then(); });
  }

  // A browser short of room may clear a site's storage unless asked to keep it: asked once
  // a player has something to keep.
  var persistAsked = false;
  function askToPersist() {
    if (persistAsked || !navigator.storage || !navigator.storage.persist) return;
    persistAsked = true;
    page.persistAsked = true;
    navigator.storage.persist().catch(function () {});
  }

  // One file of SAVE_DIR into IndexedDB, as the IDBFS mount stores it, or out of it once it is
  // removed (a save's redo file, whose stale copy would undo a later save at the next visit). Done at once, in the
  // same turn of the page, so that it is on its way even when the page is going away; the
  // other tabs hear of it in the same turn too.
  function storeFile(path) {
    if (!page.storage) return;
    askToPersist();
    page.storesPending++;
    storing[path] = (storing[path] || 0) + 1;
    var finished = false;
    function finish(ok) {
      if (finished) return;
      finished = true;
      storeFinished(path);
      if (!ok) storageLost();
    }
    // entry: the file as it is now; null once it is removed.
    function write(db, entry) {
      try {
        var transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readwrite');
        transaction.oncomplete = function () {
          finish(true);
          if (sync) sync.stored(path);
        };
        transaction.onerror = transaction.onabort = function () { finish(false); };
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        if (entry) store.put(entry, path);
        else store.delete(path);
        // Committed now rather than when the page next idles: it may be going away.
        if (transaction.commit) transaction.commit();
        if (channel) channel.postMessage({ path: path, entry: entry });
      } catch (e) {
        finish(false);
      }
    }
    IDBFS.getDB(SAVE_DIR, function (err, db) {
      if (err) return finish(false);
      if (!FS.analyzePath(path).exists) return write(db, null);
      IDBFS.loadLocalEntry(path, function (err, entry) {
        if (err) return finish(false);
        write(db, entry);
      });
    });
  }

  // A file as IndexedDB or another tab has it, in place of this tab's copy (an open file of
  // the program sees the new contents).
  function takeCopy(path, entry) {
    if (!entry || !entry.contents || !FS.isFile(entry.mode)) return;
    var found = FS.analyzePath(path);
    if (found.exists && !FS.isFile(found.object.mode)) return;
    quietWrites = true;
    try {
      FS.writeFile(path, entry.contents);
    } catch (e) {
      // A copy that cannot be taken leaves this tab's own: its next save merges it.
    } finally {
      quietWrites = false;
    }
  }
  if (channel) {
    channel.onmessage = function (e) {
      var path = e.data && e.data.path;
      if (!page.storage || typeof path !== 'string' || path.indexOf(SAVE_DIR + '/') !== 0) return;
      if (e.data.entry) takeCopy(path, e.data.entry);
      else dropCopy(path);
    };
  }

  function dropCopy(path) {
    quietWrites = true;
    try {
      if (FS.analyzePath(path).exists) FS.unlink(path);
    } catch (e) {
      // Left: the program removes it itself when it finds it.
    } finally {
      quietWrites = false;
    }
  }

  // The files of SAVE_DIR, as IndexedDB has them, in place of this tab's copies; then().
  function readStoredCopies(paths, then) {
    IDBFS.getDB(SAVE_DIR, function (err, db) {
      if (err) return then();
      try {
        var transaction = db.transaction([IDBFS.DB_STORE_NAME], 'readonly');
        var store = transaction.objectStore(IDBFS.DB_STORE_NAME);
        paths.forEach(function (path) {
          var request = store.get(path);
          request.onsuccess = function () { takeCopy(path, request.result); };
        });
        transaction.oncomplete = transaction.onerror = transaction.onabort = function () { then(); };
      } catch (e) {
        then();
      }
    });
  }
  function readStoredCopy(path, then) { readStoredCopies([path], then); }

  // What the program writes under the lock it takes on a file: the file and, for a player
  // file, the answers journal beside it (LANGUAGE.ANS beside LANGUAGE.USR), which it appends
  // to while it holds the player file's lock.
  function lockedWith(path) {
    var journal = /\.USR$/.test(path) ? path.replace(/USR$/, 'ANS') : null;
    return journal ? [path, journal] : [path];
  }
  function whenAllStored(paths, then) {
    if (!paths.length) return then();
    whenStored(paths[0], function () { whenAllStored(paths.slice(1), then); });
  }

  var LOCK_SHARED = 1, LOCK_UNLOCK = 8;  // as sys/file.h has them
  // How long a tab waits for another's lock before it goes on alone, as on a disk without
  // locks: far longer than a save takes.
  var LOCK_WAIT_MS = 10000;

  // The program's flock on file descriptor fd; done(0) once it holds the lock.
  page.lockFile = function (fd, operation, done) {
    var stream = FS.getStream(fd);
    var path = stream && stream.path;
    if (!path || path.indexOf(SAVE_DIR + '/') !== 0 || !page.storage || !navigator.locks)
      return done(0);
    if (operation & LOCK_UNLOCK) {
      var release = heldLocks[path];
      delete heldLocks[path];
      // The program closes the file just after: the lock goes once its files are stored.
      if (release) Promise.resolve().then(function () { whenAllStored(lockedWith(path), release); });
      return done(0);
    }
    // A page that is going away cannot wait: its copy has every other tab's last saves.
    if (page.closing || heldLocks[path]) return done(0);
    var resumed = false;
    function resume() {
      if (resumed) return;
      resumed = true;
      page.wake = null;
      done(0);
    }
    // A page that goes away meanwhile takes the program on at once, to save and finish.
    page.wake = resume;
    var options = { mode: operation & LOCK_SHARED ? 'shared' : 'exclusive' };
    if (window.AbortSignal && AbortSignal.timeout) options.signal = AbortSignal.timeout(LOCK_WAIT_MS);
    navigator.locks.request('parlaso:' + path, options, function () {
      return new Promise(function (release) {
        if (resumed) return release();
        heldLocks[path] = release;
        readStoredCopies(lockedWith(path), resume);
      });
    }).catch(function () {
      if (!resumed) readStoredCopies(lockedWith(path), resume);
    });
  };

  // work() with the lock that the program takes on the file, across the tabs, and the file as
  // IndexedDB has it; resolves with what work() resolves with.
  page.withFileLock = function (path, work) {
    function read() {
      return new Promise(function (done) { readStoredCopy(path, done); }).then(work);
    }
    if (!navigator.locks) return read();
    return navigator.locks.request('parlaso:' + path, { mode: 'exclusive' }, read);
  };
  // A file of SAVE_DIR replaced with bytes from elsewhere, as a save of the program would be:
  // stored in IndexedDB and passed on to the other tabs. Resolves once it is stored.
  page.replaceFile = function (path, bytes) {
    takeCopy(path, { contents: bytes, mode: 33188 });  // a plain file, rw-r--r--
    storeFile(path);
    return new Promise(function (done) { whenStored(path, function () { done(true); }); });
  };

  // Every file of SAVE_DIR that was written goes to IndexedDB when it is closed, and out of it
  // when it is removed.
  function watchSavedFiles() {
    var write = FS.write, close = FS.close, unlink = FS.unlink;
    FS.unlink = function (path) {
      var result = unlink.apply(FS, arguments);
      if (!quietWrites && typeof path === 'string' && path.indexOf(SAVE_DIR + '/') === 0) storeFile(path);
      return result;
    };
    FS.write = function (stream) {
      if (!quietWrites && stream.path && stream.path.indexOf(SAVE_DIR + '/') === 0)
        stream.parlasoWritten = true;
      return write.apply(FS, arguments);
    };
    FS.close = function (stream) {
      var written = stream.parlasoWritten, path = stream.path;
      var result = close.apply(FS, arguments);
      if (written) storeFile(path);
      return result;
    };
  }

  function openStorage() {
    FS.mkdir(SAVE_DIR);
    var available = false;
    try { available = !!window.indexedDB; } catch (e) { available = false; }
    if (!available) {
      showNotice(texts.noStorage);
      if (sync) sync.storageOpened(false);
      return;
    }
    FS.mount(IDBFS, {}, SAVE_DIR);
    addRunDependency('parlaso-save');
    FS.syncfs(true, function (err) {
      page.storage = !err;
      if (err) showNotice(texts.noStorage);
      // From now on each file goes to IndexedDB as it is closed (storeFile). The program's
      // fsync would otherwise pause it for a whole-folder sync, which a page that is going
      // away cannot wait for.
      var mount = FS.lookupPath(SAVE_DIR).node.mount;
      mount.type = Object.assign({}, mount.type, { syncfs: null });
      if (sync) sync.storageOpened(page.storage);
      removeRunDependency('parlaso-save');
    });
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    holdStart();
    openStorage();
    watchSavedFiles();
    FS.mkdirTree(COURSE_DIR);
    FS.chdir(COURSE_DIR);
    placeLateFiles();
  });

  // ---- the course's files that come after the start --------------------------------------

  // Only what the title and the name screen need comes before the first picture; the scenes'
  // pictures, the animations and the maps (late_files.js lists them) come one by one while the
  // child types, smallest first, and at once when the program opens one that has not come yet
  // (web_files.cpp), with a bar showing its bytes. Until its bytes are here, each stands in the
  // course folder as an empty file, so that the program finds it there as in the window.
  var lateFiles = {};  // path in the file system: what late_files.js says of it
  var lateQueue = [];  // in the order they are fetched in the background
  var lateBusy = false;
  page.lateWaits = 0;  // how often the program has waited for one
  page.waitingFor = '';  // the name of the one it waits for now
  page.lateFetched = [];  // the addresses of those that have come

  function placeLateFiles() {
    (Module.parlasoLateFiles || []).forEach(function (entry) {
      entry.path = COURSE_DIR + '/' + entry.name;
      entry.loaded = 0;
      FS.writeFile(entry.path, new Uint8Array(0));
      lateFiles[entry.path] = entry;
      lateQueue.push(entry);
    });
    lateQueue.sort(function (a, b) {
      return a.size - b.size || (a.name < b.name ? -1 : a.name > b.name ? 1 : 0);
    });
  }
  function lateEntry(path) {
    try {
      return lateFiles[FS.lookupPath(path).path] || null;
    } catch (e) {
      return null;
    }
  }
  page.filePending = function (path) {
    var entry = lateEntry(path);
    return !!entry && !entry.here;
  };

  var progress = document.getElementById('progress');
  function showBytes(loaded, total) {
    progress.hidden = false;
    progress.max = Math.max(total, 1);
    progress.value = Math.min(loaded, progress.max);
  }
  // While the packed start comes, its loader tells how much has come.
  Module.setStatus = function (text) {
    var m = /\((\d+)\/(\d+)\)/.exec(String(text));
    if (m && !page.firstShownAt) showBytes(Number(m[1]), Number(m[2]));
  };

  // The bytes of a response, counted as they come for the bar.
  function readCounting(response, entry) {
    if (!response.body || !response.body.getReader) return response.arrayBuffer();
    var reader = response.body.getReader();
    var parts = [];
    entry.loaded = 0;
    function next() {
      return reader.read().then(function (step) {
        if (step.done) return new Blob(parts).arrayBuffer();
        parts.push(step.value);
        entry.loaded += step.value.length;
        if (page.waitingFor === entry.name) showBytes(entry.loaded, entry.size);
        return next();
      });
    }
    return next();
  }
  // Bytes that are not the build's (damaged on the way, or of another version) are refused.
  function checkBytes(entry, bytes) {
    if (!window.crypto || !crypto.subtle) return bytes;
    return crypto.subtle.digest('SHA-256', bytes).then(function (digest) {
      var hex = Array.from(new Uint8Array(digest)).map(function (b) {
        return b.toString(16).padStart(2, '0');
      }).join('');
      if (hex !== entry.sha256) throw new Error(entry.name + ' is damaged');
      return bytes;
    });
  }
  function fetchLate(entry) {
    if (entry.promise) return entry.promise;
    var promise = fetch(entry.url).then(function (response) {
      if (!response.ok) throw new Error(entry.name + ': ' + response.status);
      return readCounting(response, entry);
    }).then(function (bytes) {
      return checkBytes(entry, bytes);
    }).then(function (bytes) {
      FS.writeFile(entry.path, new Uint8Array(bytes));
      entry.here = true;
      page.lateFetched.push(entry.url);
    });
    entry.promise = promise;
    // A file that did not come is asked for again the next time.
    promise.catch(function () { entry.promise = null; });
    return promise;
  }

  page.awaitFile = function (path, wakeUp) {
    var entry = lateEntry(path);
    if (!entry || entry.here) return wakeUp();
    page.lateWaits++;
    page.waitingFor = entry.name;
    showBytes(entry.loaded, entry.size);
    fetchLate(entry).then(function () {
      page.waitingFor = '';
      progress.hidden = true;
      wakeUp();
      // The connection is there again for those that did not come in the background.
      lateQueue.forEach(function (e) { e.failed = false; });
      fetchInBackground();
    }, function (e) {
      lateFileFailed(entry, e, function () { page.awaitFile(path, wakeUp); });
    });
  };

  // One file at a time, so that one the program waits for has the connection nearly alone.
  function fetchInBackground() {
    if (lateBusy || page.ended) return;
    var next = lateQueue.find(function (e) { return !e.here && !e.failed; });
    if (!next) return;
    lateBusy = true;
    fetchLate(next).then(function () {
      lateBusy = false;
      fetchInBackground();
    }, function () {
      lateBusy = false;
      next.failed = true;  // the program asks again if it needs it
      fetchInBackground();
    });
  }

  // ---- the screen ----------------------------------------------------------------------

  function enlarge() {
    context.imageSmoothingEnabled = false;
    context.drawImage(source, 0, 0, canvas.width, canvas.height);
  }
  page.placeScreen = function (x, y, w, h, across, down) {
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
    if (canvas.width !== 320 * across || canvas.height !== 200 * down) {
      canvas.width = 320 * across;
      canvas.height = 200 * down;
      enlarge();
    }
  };
  page.openScreen = function (x, y, w, h, across, down) {
    document.getElementById('loading').style.display = 'none';
    canvas.style.display = 'block';
    page.placeScreen(x, y, w, h, across, down);
    if (document.activeElement !== typing) typing.focus({ preventScroll: true });
  };
  page.show = function (rgb) {
    if (!page.firstShownAt) {
      page.firstShownAt = performance.now();
      if (!page.waitingFor) progress.hidden = true;
      keepOffline(programArguments[0]);
    }
    var out = picture.data;
    for (var i = 0, o = 0; i < 192000; i += 3, o += 4) {
      out[o] = rgb[i];
      out[o + 1] = rgb[i + 1];
      out[o + 2] = rgb[i + 2];
      out[o + 3] = 255;
    }
    sourceContext.putImageData(picture, 0, 0);
    enlarge();
  };

  // ---- the page's buttons and keyboard beside the screen ----------------------------------

  // The page's buttons lie in a strip of their own, along the right side or the top, whichever
  // leaves the larger picture; on a touch screen in portrait the space below the picture
  // holds a keyboard of the language's letters.
  var BAR = 56;       // the strip: a button of 44 page pixels and a margin of 6 around it
  var KEY_MIN = 44;   // a key's least width and height: a finger's touch
  var KEY_MAX = 72;   // its greatest height
  var KEY_GAP = 6;
  var tools = document.getElementById('tools');
  var keys = document.getElementById('keys');
  var letters = null;  // what the program takes: { letters: [...], capitals: [...] }
  var shifted = false;

  function touchScreen() {
    return navigator.maxTouchPoints > 0 ||
      (window.matchMedia && window.matchMedia('(any-pointer: coarse)').matches);
  }

  // The keyboard's grid for a page `width` wide: columns and rows of letters (a finger's width
  // each at least), and one row more for space, backspace and enter.
  function keyGrid(width, count) {
    var most = Math.floor((width - KEY_GAP) / (KEY_MIN + KEY_GAP));
    if (most < 3 || !count) return null;
    var rows = Math.ceil(count / Math.min(most, count));
    return { columns: Math.max(3, Math.ceil(count / rows)), rows: rows + 1 };
  }

  // Where the keyboard goes (its top and its height), or null when it has no room.
  function keyboardPlace(width, height) {
    if (!letters || page.ended || !touchScreen() || height <= width) return null;
    var grid = keyGrid(width, letters.letters.length + (letters.capitals.length ? 1 : 0));
    if (!grid) return null;
    var top = BAR + Math.ceil(width * 3 / 4);
    var room = height - top;
    var keyHeight = Math.min(KEY_MAX, Math.floor((room - KEY_GAP) / grid.rows) - KEY_GAP);
    if (keyHeight < KEY_MIN) return null;
    return { top: top, height: room, grid: grid, keyHeight: keyHeight };
  }

  // The part of the page the program's screen may take: [x, y, width, height, device pixels
  // per page pixel in thousandths]. Places the buttons and the keyboard beside it.
  page.screenArea = function () {
    var width = window.innerWidth, height = window.innerHeight;
    var area, column;
    var board = keyboardPlace(width, height);
    if (board) {
      column = false;
      area = [0, BAR, width, board.top - BAR];
    } else {
      // The 4:3 picture's width beside a strip on the right, and below one at the top.
      column = Math.min(width - BAR, height * 4 / 3) >= Math.min(width, (height - BAR) * 4 / 3);
      area = column ? [0, 0, width - BAR, height] : [0, BAR, width, height - BAR];
    }
    tools.classList.toggle('column', column);
    showKeyboard(board);
    area.push(Math.round((window.devicePixelRatio || 1) * 1000));
    return area;
  };
  function relayOut() {
    page.events.push({ kind: 'resize', v: page.screenArea() });
  }
  window.addEventListener('resize', function () {
    if (page.ended) fitCredits();
    else relayOut();
  });

  function showKeyboard(board) {
    keys.hidden = !board;
    if (!board) return;
    keys.style.top = board.top + 'px';
    keys.style.height = board.height + 'px';
    keys.style.gridTemplateColumns = 'repeat(' + board.grid.columns + ', 1fr)';
    keys.style.gridAutoRows = board.keyHeight + 'px';
    var wide = board.grid.columns >= 5 ? 2 : 1;
    keys.querySelector('.space').style.gridColumn = 'span ' + (board.grid.columns - 2 * wide);
    keys.querySelector('.backspace').style.gridColumn = 'span ' + wide;
    keys.querySelector('.enter').style.gridColumn = 'span ' + wide;
  }

  function labelKeys() {
    keys.querySelectorAll('.letter').forEach(function (key, i) {
      key.textContent = shifted ? letters.capitals[i] : letters.letters[i];
    });
    var shift = keys.querySelector('.shift');
    if (shift) shift.setAttribute('aria-pressed', shifted ? 'true' : 'false');
  }

  // A key of the page's keyboard types as the device's key does: a letter or a space as
  // text, backspace and enter as the program's keys.
  function pressKey(key) {
    wakeSpeaker();
    if (key.classList.contains('shift')) {
      shifted = !shifted;
    } else if (key.classList.contains('letter')) {
      queueText(key.textContent);
      shifted = false;
    } else if (key.classList.contains('space')) {
      queueText(' ');
    } else {
      page.events.push({ kind: 'key', text: key.classList.contains('enter') ? 'enter' : 'backspace' });
    }
    labelKeys();
  }

  function makeKey(kind, label) {
    var key = document.createElement('button');
    key.className = kind;
    key.tabIndex = -1;
    if (label) key.textContent = label;
    return key;
  }

  // The letters the program takes, once it has read the language: the keyboard's keys.
  page.offerLetters = function (lower, capitals) {
    letters = { letters: Array.from(lower), capitals: Array.from(capitals) };
    keys.textContent = '';
    letters.letters.forEach(function () { keys.appendChild(makeKey('letter')); });
    if (letters.capitals.length) keys.appendChild(makeKey('shift', '\u21e7'));
    keys.appendChild(makeKey('space', '\u2423'));
    keys.appendChild(makeKey('backspace', '\u232b'));
    keys.appendChild(makeKey('enter', '\u23ce'));
    labelKeyNames();
    labelKeys();
    relayOut();
  };
  function labelKeyNames() {
    ['shift', 'space', 'backspace', 'enter'].forEach(function (kind) {
      var key = keys.querySelector('.' + kind);
      if (!key) return;
      key.title = texts[kind + 'Key'];
      key.setAttribute('aria-label', texts[kind + 'Key']);
    });
  }
  // The keys never take the focus from the typing field, so a device's own keyboard that is
  // open stays open.
  keys.addEventListener('mousedown', function (e) { e.preventDefault(); });
  keys.addEventListener('click', function (e) {
    var key = e.target.closest('button');
    if (key && !page.ended) pressKey(key);
  });

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(function () {});
    }
  }
  document.getElementById('fullscreen-button').onclick = toggleFullscreen;
  // The device's own keyboard, for tablets: it opens when the typing field has the focus.
  document.getElementById('keyboard-button').onclick = function () { typing.focus(); };

  // ---- the speaker ---------------------------------------------------------------------

  // One context for the page's sound. The square wave exists only while the speaker sounds.
  var audio = null;
  function speaker() {
    if (audio) return audio;
    var AudioContext = window.AudioContext || window.webkitAudioContext;
    if (!AudioContext) return null;
    var ctx = new AudioContext();
    // Everything the page plays goes out through one gain, which the mute button sets.
    var out = ctx.createGain();
    out.gain.value = muted ? 0 : 1;
    out.connect(ctx.destination);
    var level = ctx.createGain();
    level.gain.value = 0;
    level.connect(out);
    audio = { ctx: ctx, wave: null, level: level, out: out };
    return audio;
  }

  // The mute button silences the speaker and the voice alike (F2 only the voice), for as
  // long as the player wants: the choice is kept for the next visit.
  var MUTED_KEY = 'parlaso-muted';
  var muted = (function () {
    try { return localStorage.getItem(MUTED_KEY) === '1'; } catch (e) { return false; }
  })();
  function showMuted() {
    var button = document.getElementById('mute-button');
    var label = muted ? texts.unmute : texts.mute;
    button.title = label;
    button.setAttribute('aria-label', label);
    button.setAttribute('aria-pressed', muted ? 'true' : 'false');
  }
  document.getElementById('mute-button').onclick = function () {
    muted = !muted;
    try { localStorage.setItem(MUTED_KEY, muted ? '1' : '0'); } catch (e) { /* this visit only */ }
    if (audio) audio.out.gain.value = muted ? 0 : 1;
    showMuted();
    wakeSpeaker();
    typing.focus({ preventScroll: true });
  };
  // Browsers let a page sound only after the player has touched it.
  function wakeSpeaker() {
    var a = speaker();
    if (!a) return;
    a.woken = true;
    if (a.ctx.state === 'suspended') a.ctx.resume();
  }
  function soundAllowed() {
    var a = speaker();
    return !a || a.ctx.state === 'running';
  }
  // The level (of full scale) is the machine's, the same as in the window.
  page.tone = function (hz, level) {
    page.toneHz = hz;
    var a = speaker();
    if (!a) return;
    var now = a.ctx.currentTime;
    if (hz > 0 && hz < a.ctx.sampleRate / 2) {
      if (!a.wave) {
        a.wave = a.ctx.createOscillator();
        a.wave.type = 'square';
        a.wave.connect(a.level);
        a.wave.start(now);
      }
      a.wave.frequency.setValueAtTime(hz, now);
      a.level.gain.setValueAtTime(level, now);
    } else {
      a.level.gain.setValueAtTime(0, now);
      if (a.wave) {
        a.wave.stop(now);
        a.wave = null;
      }
    }
  };

  // ---- starting: the language, a touch that lets the page sound, a start that fails -----

  var LANGUAGE_KEY = 'parlaso-language';
  var startHeld = false, started = false;

  function knownLanguage(name) {
    return !!name && !!document.querySelector('#languages [data-lang="' + name + '"]');
  }
  function rememberedLanguage() {
    try { return localStorage.getItem(LANGUAGE_KEY) || ''; } catch (e) { return ''; }
  }
  function rememberLanguage(name) {
    try {
      if (name) localStorage.setItem(LANGUAGE_KEY, name);
      else localStorage.removeItem(LANGUAGE_KEY);
    } catch (e) {
      // A browser that keeps nothing asks again at the next visit.
    }
  }

  function setPageLanguage(name) {
    if (PAGE_TEXTS[name]) texts = PAGE_TEXTS[name];
    document.documentElement.lang = texts.lang;
    document.querySelectorAll('[data-text]').forEach(function (e) {
      e.textContent = texts[e.getAttribute('data-text')];
    });
    [['keyboard-button', texts.keyboard], ['fullscreen-button', texts.fullscreen + ' (F11)']]
      .forEach(function (b) {
        var button = document.getElementById(b[0]);
        button.title = b[1];
        button.setAttribute('aria-label', b[1]);
      });
    document.getElementById('typing').setAttribute('aria-label', texts.keyboard);
    labelKeyNames();
    progress.setAttribute('aria-label', texts.loading);
    showMuted();
  }

  function showOnly(id) {
    ['chooser', 'start', 'failure'].forEach(function (o) {
      document.getElementById(o).hidden = o !== id;
    });
    document.getElementById('loading').style.display = id ? 'none' : '';
  }

  // The program waits (a run dependency) until the page knows its language.
  function holdStart() {
    if (started) return;
    startHeld = true;
    addRunDependency('parlaso-start');
  }
  function start(name) {
    if (started) return;
    started = true;
    page.started = true;
    programArguments[0] = name;
    setPageLanguage(name);
    showOnly(null);
    loadLanguage(name, function () {
      if (startHeld) removeRunDependency('parlaso-start');
    });
  }

  // The service worker keeps the program and the start for the next visit, offline too, the
  // language played and every late file fetched. It is set up once the first picture is shown,
  // so that what it fetches does not delay that picture; the late files are fetched through it
  // once it is there, and it is told of those that came before.
  function keepOffline(name) {
    if (!navigator.serviceWorker || !window.isSecureContext) return fetchInBackground();
    navigator.serviceWorker.register('service-worker.js').catch(fetchInBackground);
    navigator.serviceWorker.ready.then(function (registration) {
      if (registration.active)
        registration.active.postMessage({ keep: name, files: page.lateFetched.slice() });
      if (navigator.serviceWorker.controller) return fetchInBackground();
      navigator.serviceWorker.addEventListener('controllerchange', fetchInBackground, { once: true });
    });
  }

  // The language's own files come in their own package, whose script joins the program's
  // start (it must have run before the program's file system is made).
  function loadLanguage(name, then) {
    var script = document.createElement('script');
    script.src = name + '.js';
    script.onload = then;
    script.onerror = function () { showFailure(texts.cannotLoad, name + '.js'); };
    document.body.appendChild(script);
  }

  function askForLanguage() {
    showOnly('chooser');
    document.querySelector('#languages button').focus();
  }
  document.querySelectorAll('#languages button').forEach(function (button) {
    button.addEventListener('click', function () {
      var name = button.getAttribute('data-lang');
      rememberLanguage(name);
      wakeSpeaker();
      start(name);
    });
  });

  // The touch that lets the page sound is a click, the end of a touch or a key: a finger
  // going down alone does not count for the browser.
  function askForTouch(name) {
    showOnly('start');
    var startButton = document.getElementById('start-button');
    startButton.focus();
    function go(e) {
      if (started) return;
      // The touch only starts: the game does not take it as its first key or click.
      e.preventDefault();
      e.stopImmediatePropagation();
      ['click', 'touchend', 'keydown'].forEach(function (kind) {
        window.removeEventListener(kind, go, true);
      });
      wakeSpeaker();
      start(name);
    }
    ['click', 'touchend', 'keydown'].forEach(function (kind) {
      window.addEventListener(kind, go, true);
    });
  }

  (function chooseStart() {
    var query = new URLSearchParams(location.search);
    var asked = (query.get('lang') || '').toUpperCase().replace(/[^A-Z0-9_]/g, '');
    var name = query.has('lang') ? asked : rememberedLanguage();
    if (!knownLanguage(name)) return askForLanguage();
    setPageLanguage(name);
    if (soundAllowed()) start(name);
    else askForTouch(name);
  })();

  function showFailureBox(message, detail) {
    canvas.style.display = 'none';
    document.getElementById('tools').style.display = 'none';
    keys.hidden = true;
    document.getElementById('failure-text').textContent = message;
    document.getElementById('failure-detail').textContent = detail.trim();
    showOnly('failure');
    document.getElementById('failure-retry').focus();
  }
  function showFailure(message, detail) {
    if (page.ended) return;
    page.ended = true;
    page.tone(0);
    page.endSound();
    showFailureBox(message, detail);
  }
  // A late file that did not come holds the program where it opened it: Try again asks for it
  // again, and the program goes on where it stopped once it has come.
  var retryLate = null;
  function lateFileFailed(entry, error, retry) {
    page.waitingFor = '';
    progress.hidden = true;
    retryLate = retry;
    showFailureBox(texts.cannotLoad, entry.name + '\n' + String((error && error.message) || ''));
  }
  document.getElementById('failure-retry').onclick = function () {
    if (!retryLate) return location.reload();
    var retry = retryLate;
    retryLate = null;
    document.getElementById('failure').hidden = true;
    document.getElementById('tools').style.display = '';
    canvas.style.display = 'block';
    typing.focus({ preventScroll: true });
    retry();
  };
  document.getElementById('failure-other').onclick = function () {
    rememberLanguage('');
    location.href = location.pathname;
  };
  // The packed course that cannot be fetched stops the start where the page loads it.
  window.addEventListener('error', function (e) {
    if (!page.running) showFailure(texts.cannotLoad, String(e.message || ''));
  });

  // ---- the sound card ------------------------------------------------------------------

  // The voice plays once, at the bank's own rate (the context resamples it), beside the
  // speaker's wave; the machine cuts it when a new sound starts or the voice is switched off.
  var voice = null;
  page.startSound = function (samples, rate) {
    page.endSound();
    var a = speaker();
    // A context that no touch has woken would keep the sound and say it late: it is left out.
    if (!a || (a.ctx.state !== 'running' && !a.woken)) return;
    var buffer;
    try {
      buffer = a.ctx.createBuffer(1, samples.length, rate);
    } catch (e) {
      return;  // a rate this browser cannot play: silence, as for a bank it cannot read
    }
    var out = buffer.getChannelData(0);
    for (var i = 0; i < samples.length; ++i) out[i] = samples[i] / 32768;
    voice = a.ctx.createBufferSource();
    voice.buffer = buffer;
    voice.connect(a.out);
    voice.start();
  };
  page.endSound = function () {
    if (!voice) return;
    voice.stop();
    voice.disconnect();
    voice = null;
  };

  // ---- the keyboard --------------------------------------------------------------------

  // Keys that are not text, by the names the machine knows them by.
  var KEY_NAMES = {
    Enter: 'enter', Escape: 'esc', Tab: 'tab', Backspace: 'backspace',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right',
    Home: 'home', End: 'end', PageUp: 'pageup', PageDown: 'pagedown',
    Insert: 'insert', Delete: 'delete',
  };
  function keyName(key) {
    if (KEY_NAMES[key]) return KEY_NAMES[key];
    return /^F([1-9]|10)$/.test(key) ? key.toLowerCase() : null;
  }

  function noteShift(e) {
    if (e.shiftKey === page.shift) return;
    page.shift = e.shiftKey;
    page.events.push({ kind: 'shift', v: [page.shift ? 1 : 0] });
  }

  function queueText(text) {
    text = text.replace(/[\r\n]/g, '');
    if (text) page.events.push({ kind: 'text', text: text });
  }

  document.addEventListener('keydown', function (e) {
    // The keys of a failure's box are its buttons'.
    if (page.ended || !page.started || retryLate) return;
    wakeSpeaker();
    noteShift(e);
    if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
      e.preventDefault();
      if (!e.repeat) toggleFullscreen();
      return;
    }
    // F2 switches the voice, as in the window; the program never sees the key.
    if (e.key === 'F2') {
      e.preventDefault();
      if (!e.repeat) page.events.push({ kind: 'voice' });
      return;
    }
    // Keys that an input method is composing belong to it.
    if (e.isComposing || e.key === 'Process' || e.key === 'Dead' || e.keyCode === 229) return;
    var name = keyName(e.key);
    if (name) {
      e.preventDefault();
      page.events.push({ kind: 'key', text: name });
      return;
    }
    if (e.ctrlKey || e.metaKey) return;
    // Typed text reaches the typing field as input (dead keys, compose and input methods
    // included); a key pressed while the field has no focus is taken as it is.
    if (e.target !== typing && Array.from(e.key).length === 1) {
      e.preventDefault();
      queueText(e.key);
    }
  }, true);
  document.addEventListener('keyup', noteShift, true);
  window.addEventListener('blur', function () {
    if (!page.shift) return;
    page.shift = false;
    page.events.push({ kind: 'shift', v: [0] });
  });

  function takeTyping() {
    var text = typing.value;
    typing.value = '';
    queueText(text);
  }
  typing.addEventListener('input', function (e) {
    if (!e.isComposing) takeTyping();
  });
  typing.addEventListener('compositionend', takeTyping);

  // ---- the mouse and touch -------------------------------------------------------------

  // Positions in sixteenths of a page pixel over the canvas's shown size.
  function pointerEvent(kind, e, bit) {
    var r = canvas.getBoundingClientRect();
    return {
      kind: kind,
      v: [Math.floor((e.clientX - r.left) * 16), Math.floor((e.clientY - r.top) * 16),
          Math.round(r.width * 16), Math.round(r.height * 16), bit || 0],
    };
  }
  function buttonBit(e) { return e.button === 0 ? 1 : e.button === 2 ? 2 : 0; }

  var finger = null;  // the touch that may become a tap
  canvas.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    wakeSpeaker();
    if (e.pointerType === 'mouse') {
      typing.focus({ preventScroll: true });
      canvas.setPointerCapture(e.pointerId);
      page.events.push(pointerEvent('down', e, buttonBit(e)));
    } else if (!finger) {
      finger = { id: e.pointerId, x: e.clientX, y: e.clientY, dragged: false };
      page.events.push(pointerEvent('move', e));
    }
  });
  canvas.addEventListener('pointermove', function (e) {
    if (e.pointerType !== 'mouse') {
      if (!finger || finger.id !== e.pointerId) return;
      if (Math.abs(e.clientX - finger.x) > TAP_SLOP || Math.abs(e.clientY - finger.y) > TAP_SLOP)
        finger.dragged = true;
    }
    page.events.push(pointerEvent('move', e));
  });
  canvas.addEventListener('pointerup', function (e) {
    if (e.pointerType === 'mouse') {
      page.events.push(pointerEvent('up', e, buttonBit(e)));
      return;
    }
    if (!finger || finger.id !== e.pointerId) return;
    // A tap is a click at the finger; a drag only moved the pointer.
    if (!finger.dragged) {
      page.events.push(pointerEvent('down', e, 1));
      page.events.push(pointerEvent('up', e, 1));
    }
    finger = null;
  });
  canvas.addEventListener('pointercancel', function (e) {
    if (finger && finger.id === e.pointerId) finger = null;
    if (e.pointerType === 'mouse') page.events.push(pointerEvent('up', e, 3));
  });
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  // ---- the page hidden ----------------------------------------------------------------

  // While the page is hidden the program's clock stands still and its pause lasts until the
  // page is shown again: the family's captions and the scenes' timings wait for the player,
  // and so do the voice and the speaker. A save under way goes on meanwhile.
  function suspendSound() {
    if (!audio || audio.ctx.state !== 'running') return;
    audio.heldWhileHidden = true;
    audio.ctx.suspend();
  }
  function resumeSound() {
    if (!audio || !audio.heldWhileHidden) return;
    audio.heldWhileHidden = false;
    audio.ctx.resume();
  }

  var hiddenMs = 0;  // how long the program was held while the page was hidden, in all
  var heldSince = 0;  // when the program's pause was held (performance.now); 0 when it is not
  var nap = null;  // the program's pause under way: its wake()
  page.held = false;
  page.clock = function () {
    var now = performance.now();
    return now - hiddenMs - (heldSince ? now - heldSince : 0);
  };
  function holdNap() {
    if (!nap || heldSince) return;
    clearTimeout(nap.timer);
    heldSince = performance.now();
    page.held = true;
  }
  // The program's pause of ms milliseconds; wakeUp() goes on with the program.
  page.sleep = function (ms, wakeUp) {
    var mine = { timer: 0 };
    mine.wake = function () {
      if (nap !== mine) return;
      nap = null;
      page.wake = null;
      clearTimeout(mine.timer);
      if (heldSince) hiddenMs += performance.now() - heldSince;
      heldSince = 0;
      page.held = false;
      wakeUp();
    };
    nap = mine;
    page.wake = mine.wake;
    if (document.hidden) holdNap();
    else mine.timer = setTimeout(mine.wake, ms);
  };
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      holdNap();
      suspendSound();
    } else {
      resumeSound();
      if (nap && heldSince) nap.wake();
    }
  });

  // ---- leaving -------------------------------------------------------------------------

  // A closed tab or a reload is the player leaving at once: the program is woken from its
  // pause and finishes there and then, saving the player's record on the way.
  window.addEventListener('pagehide', function () {
    if (page.ended || page.closing) return;
    page.closing = true;
    page.events.push({ kind: 'close' });
    if (page.wake) page.wake();
  });

  function showEnd(text) {
    if (page.ended) return;
    page.ended = true;
    if (page.toneHz) page.tone(0);
    page.endSound();
    // The program ended because the page went away: nobody is there to read its end, and a
    // page that the browser shows again from its back/forward cache starts the game anew.
    if (page.closing) return;
    canvas.style.display = 'none';
    document.getElementById('tools').style.display = 'none';
    keys.hidden = true;
    document.getElementById('loading').style.display = 'none';
    document.getElementById('credits').textContent = text.replace(/^\n+/, '');
    document.getElementById('end').style.display = 'block';
    fitCredits();
    document.getElementById('again').focus();
  }
  // The credits' lines are kept whole (their box is drawn with characters): on a narrow
  // screen their letters get smaller instead.
  var CREDITS_FONT = 15;
  function fitCredits() {
    var credits = document.getElementById('credits');
    var end = document.getElementById('end');
    credits.style.fontSize = CREDITS_FONT + 'px';
    var room = end.clientWidth - 16;  // its padding
    var wide = credits.getBoundingClientRect().width;
    if (wide > room) credits.style.fontSize = Math.floor(CREDITS_FONT * room / wide * 10) / 10 + 'px';
  }

  // The program has ended: the machine goes away as main returns (a program that has paused
  // returns to nobody, so the runtime's own exit may never come). An exit with an error comes
  // in the same turn, just after: a program that could not start has only its error to say.
  page.programEnded = function () {
    Promise.resolve().then(function () {
      if (page.exitStatus) showFailure(texts.cannotStart, page.output.join('\n'));
      else showEnd(page.output.join('\n'));
    });
  };
  Module.onRuntimeInitialized = function () { page.running = true; };
  Module.onExit = function (status) {
    page.exitStatus = status;
    page.programEnded();
  };
  Module.onAbort = function (what) {
    if (!page.running) return showFailure(texts.cannotLoad, String(what));
    showEnd(page.output.join('\n') + '\n\nParlaso stopped: ' + what);
  };
  // Starts again once the program has ended and the last record is stored.
  function startAgain() {
    if (!page.ended || page.storesPending > 0) return setTimeout(startAgain, 20);
    location.reload();
  }
  document.getElementById('again').onclick = startAgain;
  // The browser shows the page again from its back/forward cache: the program ended as the
  // page went away, saving the player's record, and starts again; one that had not started
  // yet has nothing to wait for.
  window.addEventListener('pageshow', function (e) {
    if (!e.persisted || !page.closing) return;
    if (page.running) startAgain();
    else location.reload();
  });
})();
