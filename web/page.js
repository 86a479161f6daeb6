// The page's side of the web front-end (platform/frontends/web/web_host.cpp), placed before the
// module's own script: starts the program that ?program= names, draws the pictures the machine
// hands over on the canvas, passes the page's keyboard events in, and when the program ends
// shows what it left on the text screen and offers the files it wrote for download.
//
// window.vgaPage is the run's state, for anyone looking in (the browser test does): program,
// retraces so far and retraceMs (performance.now() when the last one was handed over),
// firstPictureMs (performance.now() when the first picture was drawn),
// waitingForKey (the program waits for a key and none is typed), rate (retraces a second over
// the last second), ended ({code, text}), files (names offered), and the frames at the retraces
// listed in window.vgaCaptureAt (set before the page loads) as {width, height, data}.

(function () {
  const params = new URLSearchParams(window.location.search);
  const state = {
    program: params.get('program'),
    retraces: 0,
    retraceMs: null,
    firstPictureMs: null,
    waitingForKey: false,
    rate: null,
    ended: null,
    files: [],
    captures: {},
  };
  window.vgaPage = state;
  const captureAt = new Set(window.vgaCaptureAt || []);

  const canvas = document.getElementById('screen');
  const context = canvas.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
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

  // ---- Keys: every keydown and keyup goes to the machine, which says whether the PC has it. ----
  function modifiers(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) | (e.metaKey ? 8 : 0) |
           (e.getModifierState && e.getModifierState('AltGraph') ? 16 : 0);
  }

  // Called straight, not through ccall: the program sleeps in the middle of vga_run, and
  // ccall would take this call for part of that asynchronous one.
  function sendKey(down, e) {
    if (!running || e.isComposing) return;
    const sp = stackSave();
    const code = stackAlloc((e.code.length << 2) + 1);
    stringToUTF8(e.code, code, (e.code.length << 2) + 1);
    const key = stackAlloc((e.key.length << 2) + 1);
    stringToUTF8(e.key, key, (e.key.length << 2) + 1);
    const handled = Module['_vga_key'](down ? 1 : 0, code, key, modifiers(e));
    stackRestore(sp);
    if (handled) {
      e.preventDefault();
      if (down) state.waitingForKey = false;
    }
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
    canvas.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullScreen);
  window.addEventListener('keydown', function (e) {
    if (e.altKey && (e.code === 'Enter' || e.code === 'NumpadEnter')) {
      e.preventDefault();
      if (!e.repeat) toggleFullScreen();
      return;
    }
    sendKey(true, e);
  });
  window.addEventListener('keyup', function (e) { sendKey(false, e); });

  // ---- The end: the hand-back text in its colours, the exit code, the files written. ----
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
      list.appendChild(link);
      state.files.push(name);
    }
  }

  Module.vgaEnded = function (code, text) {
    running = false;
    state.ended = { code: code, text: text };
    showHandBack(document.getElementById('handback'), text);
    document.getElementById('exit').textContent = code === 0 ? '' : 'Exit code ' + code + '.';
    offerFiles();
    document.getElementById('again').href = window.location.href;
    document.getElementById('ended').hidden = false;
    setStatus(state.program + ' · ended');
  };

  // ---- Start. ----
  Module.onRuntimeInitialized = function () {
    const program = state.program;
    if (program !== 'appform' && program !== 'intro') {
      canvas.hidden = true;
      document.getElementById('fullscreen').hidden = true;
      document.getElementById('chooser').hidden = false;
      setStatus('choose a program');
      return;
    }
    document.getElementById('run-' + program).setAttribute('aria-current', 'page');
    document.title = program;
    setStatus(program);
    running = true;
    canvas.focus();
    Module.ccall('vga_run', 'number', ['string'], [program], { async: true }).catch(function (error) {
      running = false;
      setStatus(program + ' · stopped: ' + error);
    });
  };
})();
