// The page's side of the web front-end (platform/frontends/web/web_host.cpp), placed before the
// module's own script: starts the program that ?program= names, draws the pictures the machine
// hands over on the canvas, passes keys in while the picture has the focus (and text a phone's
// keyboard or an input method types, and the on-screen keys), mirrors the text screen for
// screen readers, takes screenshots and pauses, and when the program ends shows what it left on
// the text screen over the picture and offers the files it wrote for download.
//
// window.vgaPage is the run's state, for anyone looking in (the browser test does): program,
// retraces so far and retraceMs (performance.now() when the last one was handed over),
// firstPictureMs (performance.now() when the first picture was drawn),
// waitingForKey (the program waits for a key and none is typed), rate (retraces a second over
// the last second), paused (asked for), pausedAt (the retrace at which the clock stopped, null
// while it runs), screen (the text screen in words: lines, focus, item, label,
// answer), screenshots (names offered), ended ({code, text}), files (names offered), and the
// frames at the retraces listed in window.vgaCaptureAt (set before the page loads) as
// {width, height, data}.

(function () {
  const params = new URLSearchParams(window.location.search);
  const state = {
    program: params.get('program'),
    retraces: 0,
    retraceMs: null,
    firstPictureMs: null,
    waitingForKey: false,
    rate: null,
    paused: false,
    pausedAt: null,
    screen: null,
    screenshots: [],
    ended: null,
    files: [],
    captures: {},
  };
  window.vgaPage = state;
  const captureAt = new Set(window.vgaCaptureAt || []);

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const typing = document.getElementById('typing');
  const statusLine = document.getElementById('status');
  const pauseButton = document.getElementById('pause');
  const touchFirst = window.matchMedia('(pointer: coarse)').matches;
  let imageData = null;
  let running = false;
  let rateStart = null;

  function setStatus(text) {
    statusLine.textContent = text;
  }

  // ---- Pictures: RGBA bytes in the module's memory, redrawn only when they changed. ----
  Module.vgaPresent = function (ptr, width, height, retrace, changed) {
    state.retraces = retrace;
    state.retraceMs = performance.now();
    state.waitingForKey = false;
    const bytes = width * height * 4;
    if (changed) {
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      if (!imageData || imageData.width !== width || imageData.height !== height) {
        imageData = context.createImageData(width, height);
      }
      imageData.data.set(HEAPU8.subarray(ptr, ptr + bytes));
      context.putImageData(imageData, 0, 0);
      if (state.firstPictureMs === null) state.firstPictureMs = performance.now();
    }
    if (captureAt.has(retrace) && !(retrace in state.captures)) {
      state.captures[retrace] = { width: width, height: height, data: HEAPU8.slice(ptr, ptr + bytes) };
    }
    // The pace, over whole seconds of the page's clock.
    const now = performance.now();
    if (rateStart === null) {
      rateStart = { time: now, retrace: retrace };
    } else if (now - rateStart.time >= 1000) {
      state.rate = ((retrace - rateStart.retrace) * 1000) / (now - rateStart.time);
      rateStart = { time: now, retrace: retrace };
      setStatus(state.program + ' · ' + state.rate.toFixed(1) + ' Hz');
    }
  };

  Module.vgaKeyWait = function (retrace) {
    state.waitingForKey = true;
  };

  // ---- The text screen in words, for screen readers: the rows in #mirror, and in #spoken
  // (a polite live region) what has the focus: the menu's highlighted entry, the field's label
  // and answer, or else the screen's text. The machine passes them on when they change, a few
  // times a second at most. ----
  const FOCUS_MENU = 1;
  const FOCUS_FIELD = 2;
  const mirror = document.getElementById('mirror');
  const spoken = document.getElementById('spoken');
  Module.vgaScreen = function (text, focus, item, label, answer) {
    const lines = text.split('\n');
    lines.pop();
    state.screen = { lines: lines, focus: focus, item: item, label: label, answer: answer };
    while (mirror.children.length > lines.length) mirror.lastChild.remove();
    while (mirror.children.length < lines.length) mirror.appendChild(document.createElement('div'));
    lines.forEach(function (line, i) {
      if (mirror.children[i].textContent !== line) mirror.children[i].textContent = line;
    });
    let say;
    if (focus === FOCUS_MENU) say = 'Menu: ' + item;
    else if (focus === FOCUS_FIELD) say = label + ': ' + (answer === '' ? '(empty)' : answer);
    else say = lines.map(function (l) { return l.trim(); }).filter(function (l) { return l !== ''; }).join(' · ');
    if (spoken.textContent !== say) spoken.textContent = say;
    showCurrentHelp(focus);
  };

  // ---- Key help for the running program, the lines for what has the focus marked. ----
  const keyHelp = document.getElementById('keyhelp');
  const hostKeys = '<span class="hostkeys"><kbd>Tab</kbd> leaves the picture · <kbd>Alt+Enter</kbd> full screen · ' +
                   '<kbd>Ctrl+F5</kbd> screenshot · <kbd>Pause</kbd> pause</span>';
  const helps = {
    appform: '<span data-focus="1">Menu: <kbd>↑</kbd> <kbd>↓</kbd> choose, <kbd>Enter</kbd> opens.</span>' +
             '<span data-focus="2">Form: type your answer; <kbd>←</kbd> <kbd>→</kbd> <kbd>Home</kbd> <kbd>End</kbd> ' +
             '<kbd>Ctrl+←</kbd> <kbd>Ctrl+→</kbd> move, <kbd>Backspace</kbd> <kbd>Del</kbd> erase, <kbd>Ins</kbd> ' +
             'overwrites; <kbd>Esc</kbd> empties the field, <kbd>Enter</kbd> moves on.</span>',
    intro: '<span class="current"><kbd>Esc</kbd> leaves the intro.</span>',
  };
  function showCurrentHelp(focus) {
    if (focus !== FOCUS_MENU && focus !== FOCUS_FIELD) return;  // keep what was marked
    for (const line of keyHelp.querySelectorAll('[data-focus]')) {
      line.classList.toggle('current', Number(line.dataset.focus) === focus);
    }
  }

  // ---- Keys: while the picture (its text field) has the focus, every keydown and keyup goes
  // to the machine, which says what the key is for: the browser's (Tab, F-keys, shortcuts),
  // the PC's, or the page's own (full screen, screenshot, pause). ----
  const USE_BROWSER = 0, USE_PC = 1, USE_FULL_SCREEN = 2, USE_SCREENSHOT = 3, USE_PAUSE = 4;
  const CTRL = 2;

  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? CTRL : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
           (e.getModifierState && e.getModifierState('AltGraph') ? 16 : 0);
  }

  // Strings for the module, on its stack. Called straight, not through ccall: the program
  // sleeps in the middle of vga_run, and ccall would take these calls for part of that
  // asynchronous one.
  function withStrings(strings, f) {
    const sp = stackSave();
    const pointers = strings.map(function (s) {
      const size = (s.length << 2) + 1;
      const p = stackAlloc(size);
      stringToUTF8(s, p, size);
      return p;
    });
    const result = f.apply(null, pointers);
    stackRestore(sp);
    return result;
  }

  function pageKey(down, code, key, mods) {
    return withStrings([code, key], function (c, k) { return Module['_vga_key'](down ? 1 : 0, c, k, mods); });
  }

  function pressAndRelease(code, key, mods) {
    pageKey(true, code, key, mods);
    pageKey(false, code, key, mods);
    state.waitingForKey = false;
  }

  function sendText(text) {
    // In pieces, for the module's stack.
    const chars = Array.from(text);
    for (let i = 0; i < chars.length; i += 256) {
      const piece = chars.slice(i, i + 256).join('');
      if (withStrings([piece], function (p) { return Module['_vga_text'](p); }) > 0) state.waitingForKey = false;
    }
  }

  typing.addEventListener('keydown', function (e) {
    // Keys of an input method or of a phone's keyboard that come as text: see below.
    if (!running || e.isComposing || e.keyCode === 229) return;
    const use = pageKey(true, e.code, e.key, modifiers(e));
    if (use === USE_BROWSER) return;
    e.preventDefault();
    if (use === USE_PC) {
      state.waitingForKey = false;
    } else if (!e.repeat) {
      if (use === USE_FULL_SCREEN) toggleFullScreen();
      else if (use === USE_SCREENSHOT) screenshot();
      else if (use === USE_PAUSE) setPaused(!state.paused);
    }
  });
  typing.addEventListener('keyup', function (e) {
    if (!running || e.isComposing || e.keyCode === 229) return;
    if (pageKey(false, e.code, e.key, modifiers(e)) !== USE_BROWSER) e.preventDefault();
  });

  // Text that arrives as text (a phone's keyboard, an input method, a paste, dictation) goes
  // in character by character. While an input method composes, what it shows is typed as it
  // grows and taken back with Backspace as it shrinks, so that a phone's word-by-word keyboard
  // types at once. The field is emptied after each piece.
  let composing = false;
  let composed = [];
  function followComposition(text) {
    const now = Array.from(text);
    let same = 0;
    while (same < composed.length && same < now.length && composed[same] === now[same]) ++same;
    for (let i = same; i < composed.length; ++i) pressAndRelease('Backspace', 'Backspace', 0);
    sendText(now.slice(same).join(''));
    composed = now;
  }
  typing.addEventListener('compositionstart', function () {
    composing = true;
    composed = [];
  });
  typing.addEventListener('compositionend', function (e) {
    if (running) followComposition(typeof e.data === 'string' ? e.data : typing.value);
    composing = false;
    composed = [];
    typing.value = '';
  });
  typing.addEventListener('beforeinput', function (e) {
    if (composing || e.isComposing) return;
    const named = { insertLineBreak: 'Enter', insertParagraph: 'Enter', deleteContentBackward: 'Backspace',
                    deleteContentForward: 'Delete' }[e.inputType];
    if (!named) return;
    e.preventDefault();
    if (running) pressAndRelease(named, named, 0);
  });
  typing.addEventListener('input', function (e) {
    if (composing || e.isComposing) {
      if (running) followComposition(typing.value);
      return;
    }
    const text = typing.value;
    typing.value = '';
    if (running && text) sendText(text);
  });

  // Touching the picture gives its field the focus (and a phone its keyboard); the on-screen
  // keys show from the first touch on, where the media query did not show them already.
  document.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'touch' && !document.body.classList.contains('touch')) {
      document.body.classList.add('touch');
      measureChrome();
    }
  }, true);

  // On-screen keys: pressed on pointerdown, released on pointerup, without taking the focus
  // from the picture (the phone's keyboard stays up). Screen readers activate them by click.
  for (const button of document.querySelectorAll('#softkeys button')) {
    const code = button.dataset.code;
    const key = button.dataset.key;
    const mods = button.dataset.ctrl ? CTRL : 0;
    let held = false;
    button.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      if (!running || held) return;
      held = true;
      if (button.setPointerCapture) button.setPointerCapture(e.pointerId);
      pageKey(true, code, key, mods);
      state.waitingForKey = false;
    });
    const release = function () {
      if (!held) return;
      held = false;
      pageKey(false, code, key, mods);
    };
    button.addEventListener('pointerup', release);
    button.addEventListener('pointercancel', release);
    button.addEventListener('mousedown', function (e) { e.preventDefault(); });
    button.addEventListener('click', function (e) {
      if (e.detail === 0 && running) pressAndRelease(code, key, mods);
    });
  }

  // ---- Full screen, screenshot, pause: keys (above) and buttons. The buttons leave the focus
  // where it was. ----
  for (const id of ['fullscreen', 'screenshot', 'pause']) {
    document.getElementById(id).addEventListener('mousedown', function (e) { e.preventDefault(); });
  }

  // Alt+Enter switches the picture to full screen and back, as in the window; the key itself
  // goes nowhere, as there.
  // In full screen Escape belongs to the programs (the intro ends on it, appform's fields use
  // it): where the browser can lock it, a tap goes to the page and holding it leaves full screen.
  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else {
      document.getElementById('screenbox').requestFullscreen().then(function () {
        if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock(['Escape']).catch(function () {});
      }).catch(function () {});
    }
    if (running && !touchFirst) typing.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);

  // The picture at the adapter's own resolution as a PNG download, with a pHYs chunk that
  // gives its pixels the shape that shows the picture at 4:3.
  function crc32(bytes) {
    let c = 0xFFFFFFFF;
    for (let i = 0; i < bytes.length; ++i) {
      c ^= bytes[i];
      for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
    }
    return (c ^ 0xFFFFFFFF) >>> 0;
  }
  function gcd(a, b) { return b === 0 ? a : gcd(b, a % b); }
  function withAspect(png, width, height) {
    // Pixels per unit across and down: a pixel is 4*height wide for 3*width high.
    const g = gcd(3 * width, 4 * height);
    const chunk = new Uint8Array(21);
    const view = new DataView(chunk.buffer);
    view.setUint32(0, 9);
    chunk.set([0x70, 0x48, 0x59, 0x73], 4);  // pHYs
    view.setUint32(8, (3 * width) / g);
    view.setUint32(12, (4 * height) / g);
    chunk[16] = 0;  // unit unknown: the ratio alone
    view.setUint32(17, crc32(chunk.subarray(4, 17)));
    const parts = [png.subarray(0, 8)];
    const source = new DataView(png.buffer, png.byteOffset, png.byteLength);
    for (let at = 8; at < png.length;) {
      const length = source.getUint32(at);
      const type = String.fromCharCode(png[at + 4], png[at + 5], png[at + 6], png[at + 7]);
      const end = at + 12 + length;
      if (type !== 'pHYs') parts.push(png.subarray(at, end));
      if (type === 'IHDR') parts.push(chunk);
      at = end;
    }
    return new Blob(parts, { type: 'image/png' });
  }
  function offerDownload(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 60000);
  }
  function screenshot() {
    if (!state.program) return;
    const width = canvas.width, height = canvas.height;
    canvas.toBlob(function (blob) {
      if (!blob) return;
      blob.arrayBuffer().then(function (buffer) {
        const name = state.program + '-' + (state.screenshots.length + 1) + '.png';
        state.screenshots.push(name);
        offerDownload(withAspect(new Uint8Array(buffer), width, height), name);
        setStatus(state.program + ' · ' + name);
      });
    }, 'image/png');
  }
  document.getElementById('screenshot').addEventListener('click', screenshot);

  // Pause stops the emulated clock: the program stays where it was, sees no gap when resumed,
  // and keys pressed meanwhile do not reach it.
  Module.vgaPaused = function (retrace) {
    if (state.paused) state.pausedAt = retrace;
  };
  function setPaused(on) {
    if (!running) return;
    state.paused = Module['_vga_pause'](on ? 1 : 0) === 1;
    if (!state.paused) state.pausedAt = null;
    rateStart = null;
    pauseButton.setAttribute('aria-pressed', state.paused ? 'true' : 'false');
    document.title = state.program + (state.paused ? ' (paused)' : '');
    setStatus(state.program + (state.paused ? ' · paused' : ''));
  }
  pauseButton.addEventListener('click', function () { setPaused(!state.paused); });

  // ---- The end, over the picture: the hand-back text in its colours, the exit code, the files
  // written, "run again". Leaving with a written file not yet downloaded asks first. ----
  function showHandBack(element, text) {
    element.textContent = '';
    let fg = null;
    let bg = null;
    const emit = function (s) {
      if (!s) return;
      const span = document.createElement('span');
      if (fg) span.style.color = fg;
      if (bg) span.style.backgroundColor = bg;
      span.textContent = s;
      element.appendChild(span);
    };
    const sgr = /\x1b\[([0-9;]*)m/g;
    let last = 0;
    let m;
    while ((m = sgr.exec(text)) !== null) {
      emit(text.slice(last, m.index));
      last = sgr.lastIndex;
      const p = m[1].split(';').map(Number);
      if (p[0] === 38 && p[1] === 2) fg = 'rgb(' + p[2] + ',' + p[3] + ',' + p[4] + ')';
      else if (p[0] === 48 && p[1] === 2) bg = 'rgb(' + p[2] + ',' + p[3] + ',' + p[4] + ')';
      else if (p[0] === 49) bg = null;
      else if (p[0] === 0) fg = bg = null;
    }
    emit(text.slice(last));
  }

  const notDownloaded = new Set();
  let leaving = false;

  function offerFiles() {
    const list = document.getElementById('files');
    list.textContent = '';
    for (const name of FS.readdir('/dos')) {
      if (name === '.' || name === '..' || name === 'APPFORM.EXE') continue;
      const data = FS.readFile('/dos/' + name);
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
      link.download = name;
      link.className = 'download';
      link.textContent = 'Download ' + name + ' (' + data.length + ' bytes)';
      link.addEventListener('click', function () { notDownloaded.delete(name); });
      list.appendChild(link);
      state.files.push(name);
      notDownloaded.add(name);
    }
  }

  window.addEventListener('beforeunload', function (e) {
    if (notDownloaded.size === 0 || leaving) return;
    e.preventDefault();
    e.returnValue = '';
  });
  document.getElementById('again').addEventListener('click', function (e) {
    if (notDownloaded.size > 0 &&
        !window.confirm(Array.from(notDownloaded).join(', ') + ' is not downloaded yet. Run again all the same?')) {
      e.preventDefault();
      return;
    }
    leaving = true;
  });

  Module.vgaEnded = function (code, text) {
    running = false;
    state.ended = { code: code, text: text };
    document.getElementById('ended-title').textContent = state.program + ' has ended';
    showHandBack(document.getElementById('handback'), text);
    document.getElementById('exit').textContent = code === 0 ? '' : 'Exit code ' + code + '.';
    offerFiles();
    document.getElementById('again').href = window.location.href;
    document.getElementById('ended').hidden = false;
    typing.blur();
    // The focus goes where the user's next step is: the download, else the end's title.
    const download = document.querySelector('#files a.download');
    if (download) download.focus();
    else document.getElementById('ended-title').focus();
    setStatus(state.program + ' · ended');
  };

  // ---- Layout: what the header, the on-screen keys and the key help take of the height, for
  // the picture to take the rest (see #screenbox in the page's style). ----
  function measureChrome() {
    let used = 0;
    for (const id of ['softkeys', 'keyhelp']) {
      const element = document.getElementById(id);
      const style = getComputedStyle(element);
      if (style.display === 'none') continue;
      used += element.offsetHeight + parseFloat(style.marginTop) + parseFloat(style.marginBottom);
    }
    used += document.querySelector('header').offsetHeight;
    used += parseFloat(getComputedStyle(document.querySelector('main')).paddingBottom) + 2;
    document.documentElement.style.setProperty('--chrome', Math.ceil(used) + 'px');
  }
  if (window.ResizeObserver) {
    const observer = new ResizeObserver(measureChrome);
    for (const selector of ['header', '#softkeys', '#keyhelp']) observer.observe(document.querySelector(selector));
  }
  window.addEventListener('resize', measureChrome);

  // ---- Start. ----
  Module.onRuntimeInitialized = function () {
    const program = state.program;
    if (program !== 'appform' && program !== 'intro') {
      for (const id of ['stage', 'softkeys', 'keyhelp', 'fullscreen', 'screenshot', 'pause']) {
        document.getElementById(id).hidden = true;
      }
      document.getElementById('chooser').hidden = false;
      setStatus('choose a program');
      return;
    }
    document.body.dataset.program = program;
    document.getElementById('run-' + program).setAttribute('aria-current', 'page');
    document.title = program;
    keyHelp.innerHTML = helps[program] + hostKeys;
    measureChrome();
    if (program === 'intro') {
      canvas.setAttribute('aria-label', 'The intro: a group\'s name as a slanted, bevelled logo with a marbled ' +
                          'face and its reflection, fading in while the view glides across it, then fading out.');
      typing.setAttribute('aria-label', 'Keyboard of the intro: Escape leaves it');
    } else {
      canvas.setAttribute('aria-label', 'appform\'s screen; its text is under "Screen text"');
      typing.setAttribute('aria-label', 'Keyboard of appform');
    }
    setStatus(program);
    running = true;
    // A phone's keyboard opens at a touch on the picture, not by itself.
    if (!touchFirst) typing.focus();
    Module.ccall('vga_run', 'number', ['string'], [program], { async: true }).catch(function (error) {
      running = false;
      setStatus(program + ' · stopped: ' + error);
    });
  };
})();
