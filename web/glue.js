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

  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d');
  var picture = context.createImageData(320, 200);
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

  function readStoredCopy(path, then) {
    IDBFS.getDB(SAVE_DIR, function (err, db) {
      if (err) return then();
      try {
        var store = db.transaction([IDBFS.DB_STORE_NAME], 'readonly').objectStore(IDBFS.DB_STORE_NAME);
        var request = store.get(path);
        request.onsuccess = function () {
          takeCopy(path, request.result);
          then();
        };
        request.onerror = function () { then(); };
      } catch (e) {
        then();
      }
    });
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
      // The program closes the file just after: the lock goes once the file is stored.
      if (release) Promise.resolve().then(function () { whenStored(path, release); });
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
        readStoredCopy(path, resume);
      });
    }).catch(function () {
      if (!resumed) readStoredCopy(path, resume);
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
  });

  // ---- the screen ----------------------------------------------------------------------

  page.placeScreen = function (x, y, w, h) {
    canvas.style.left = x + 'px';
    canvas.style.top = y + 'px';
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  };
  page.openScreen = function (x, y, w, h) {
    document.getElementById('loading').style.display = 'none';
    canvas.style.display = 'block';
    page.placeScreen(x, y, w, h);
    if (document.activeElement !== typing) typing.focus({ preventScroll: true });
  };
  page.show = function (rgb) {
    if (!page.firstShownAt) {
      page.firstShownAt = performance.now();
      keepOffline(programArguments[0]);
    }
    var out = picture.data;
    for (var i = 0, o = 0; i < 192000; i += 3, o += 4) {
      out[o] = rgb[i];
      out[o + 1] = rgb[i + 1];
      out[o + 2] = rgb[i + 2];
      out[o + 3] = 255;
    }
    context.putImageData(picture, 0, 0);
  };
  window.addEventListener('resize', function () {
    page.events.push({ kind: 'resize', v: [window.innerWidth, window.innerHeight] });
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

  // The service worker keeps the program and the shared course for the next visit, offline
  // too, and the language played. It is set up once the first picture is shown, so that
  // what it fetches does not delay that picture.
  function keepOffline(name) {
    if (!navigator.serviceWorker || !window.isSecureContext) return;
    navigator.serviceWorker.register('service-worker.js').catch(function () {});
    navigator.serviceWorker.ready.then(function (registration) {
      if (registration.active) registration.active.postMessage({ keep: name });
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

  function showFailure(message, detail) {
    if (page.ended) return;
    page.ended = true;
    page.tone(0);
    page.endSound();
    canvas.style.display = 'none';
    document.getElementById('tools').style.display = 'none';
    document.getElementById('failure-text').textContent = message;
    document.getElementById('failure-detail').textContent = detail.trim();
    showOnly('failure');
    document.getElementById('failure-retry').focus();
  }
  document.getElementById('failure-retry').onclick = function () { location.reload(); };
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
    if (page.ended || !page.started) return;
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
    canvas.style.display = 'none';
    document.getElementById('tools').style.display = 'none';
    document.getElementById('loading').style.display = 'none';
    document.getElementById('credits').textContent = text.replace(/^\n+/, '');
    document.getElementById('end').style.display = 'block';
    document.getElementById('again').focus();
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
  // Play again once the last record is stored.
  document.getElementById('again').onclick = function () {
    (function reload() {
      if (page.storesPending > 0) return setTimeout(reload, 20);
      location.reload();
    })();
  };
})();
