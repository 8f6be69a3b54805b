// The page around the program (platform/web): draws its newest frame on
// each animation frame, forwards the keys, focus and visibility, reads the
// game controllers, offers full screen, and shows the program's text and
// its end. window.starduel is what the page's tests read.
'use strict';

(function () {
  const kWidth = 320;
  const kHeight = 200;
  const kBrowserKeys = new Set(['F5', 'F11', 'F12']); // reload, full screen, tools

  const screen = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const consoleText = document.getElementById('console');
  const status = document.getElementById('status');
  const ended = document.getElementById('ended');

  // How the picture is drawn (draw= in the page's address):
  // - css, the default: the 320 by 200 picture is the canvas itself, and
  //   the page's style shows it at 4:3 with each pixel copied
  //   (image-rendering: pixelated); the browser's compositor does the
  //   enlarging, the page puts 256,000 bytes a frame;
  // - canvas: the picture is enlarged in the page by whole factors with each
  //   pixel copied, then scaled to its 4:3 place with linear filtering into
  //   a canvas of the stage's size in device pixels: even pixels, a blended
  //   row or column where a pixel border falls between two screen pixels,
  //   at twice the cost or more (docs/web.md, scripts/measure-page.mjs).
  const kDrawModes = ['css', 'canvas'];
  const requested = new URLSearchParams(location.search).get('draw');
  const drawMode = kDrawModes.includes(requested) ? requested : 'css';

  const state = {
    running: false,
    ended: null, // the exit status once the program has ended
    shownSerial: -1,
    drawn: 0, // animation frames that drew a new picture
    size: '',
    pads: new Set(),
  };

  const starduel = {
    stateLines: [], // a scripted run's state line of every frame
    console: '',
    get ended() { return state.ended; },
    get running() { return state.running; },
    get drawn() { return state.drawn; },
    stateLine() { return JSON.parse(Module.UTF8ToString(Module._WEB_StateLine())); },
    frames() { return Module._WEB_FramesPresented(); },
    // The frame presented last, RGBA, as the program made it.
    picture() {
      const at = Module._WEB_TakePicture();
      return Array.from(Module.HEAPU8.subarray(at, at + kWidth * kHeight * 4));
    },
    // The program's start-up log, in the page's memory file system.
    log() {
      return Module.FS.analyzePath('/SHIPS.LOG').exists
        ? Module.FS.readFile('/SHIPS.LOG', { encoding: 'utf8' }) : null;
    },
    drawMode,
    // The picture as the page last drew it, before scaling.
    shown() { return Array.from(shownContext.getImageData(0, 0, kWidth, kHeight).data); },
  };
  window.starduel = starduel;

  function appendConsole(text) {
    starduel.console += text;
    consoleText.textContent = starduel.console;
  }

  // The largest 4:3 place in a canvas, centred, as the window has it.
  function place(width, height) {
    let w = width;
    let h = Math.floor((width * 3 + 2) / 4);
    if (width * 3 > height * 4) {
      h = height;
      w = Math.floor((height * 4 + 1) / 3);
    }
    return { x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), w, h };
  }

  const image = new ImageData(kWidth, kHeight);
  let shownContext = null; // the 320 by 200 picture as drawn

  function putPicture(context) {
    const at = Module._WEB_TakePicture();
    image.data.set(Module.HEAPU8.subarray(at, at + kWidth * kHeight * 4));
    context.putImageData(image, 0, 0);
  }

  function setUpCssDrawing() {
    screen.width = kWidth;
    screen.height = kHeight;
    // Opaque: the compositor need not blend it over what lies beneath. An
    // offscreen canvas hands its frames to the compositor itself, without
    // the page's paint and commit of each frame.
    const options = { alpha: false };
    shownContext = screen.transferControlToOffscreen
      ? screen.transferControlToOffscreen().getContext('2d', options)
      : screen.getContext('2d', options);
    return () => {
      const serial = Module._WEB_PictureSerial();
      if (serial === state.shownSerial) return;
      putPicture(shownContext);
      state.shownSerial = serial;
      state.drawn++;
    };
  }

  function setUpCanvasDrawing() {
    screen.classList.add('scaled');
    const source = document.createElement('canvas');
    source.width = kWidth;
    source.height = kHeight;
    shownContext = source.getContext('2d');
    const enlarged = document.createElement('canvas');
    const enlargedContext = enlarged.getContext('2d');
    const screenContext = screen.getContext('2d');
    return () => {
      const ratio = window.devicePixelRatio || 1;
      const width = Math.max(1, Math.round(screen.clientWidth * ratio));
      const height = Math.max(1, Math.round(screen.clientHeight * ratio));
      const size = width + 'x' + height;
      const serial = Module._WEB_PictureSerial();
      if (serial === state.shownSerial && size === state.size) return;
      if (size !== state.size) {
        screen.width = width;
        screen.height = height;
        state.size = size;
      }
      if (serial !== state.shownSerial) {
        putPicture(shownContext);
        state.shownSerial = serial;
        state.drawn++;
      }
      const p = place(width, height);
      const fx = Math.max(1, Math.ceil(p.w / kWidth));
      const fy = Math.max(1, Math.ceil(p.h / kHeight));
      if (enlarged.width !== kWidth * fx || enlarged.height !== kHeight * fy) {
        enlarged.width = kWidth * fx;
        enlarged.height = kHeight * fy;
      }
      enlargedContext.imageSmoothingEnabled = false;
      enlargedContext.drawImage(source, 0, 0, enlarged.width, enlarged.height);
      screenContext.fillStyle = '#000';
      screenContext.fillRect(0, 0, width, height);
      screenContext.imageSmoothingEnabled = true;
      screenContext.imageSmoothingQuality = 'low'; // linear
      screenContext.drawImage(enlarged, p.x, p.y, p.w, p.h);
    };
  }

  const draw = drawMode === 'canvas' ? setUpCanvasDrawing() : setUpCssDrawing();

  // Controllers with the standard mapping; one that is gone frees its pilot.
  function readPads() {
    if (!navigator.getGamepads) return;
    const seen = new Set();
    for (const pad of navigator.getGamepads()) {
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      seen.add(pad.index);
      let buttons = 0;
      pad.buttons.forEach((b, i) => { if (b.pressed && i < 32) buttons |= 1 << i; });
      const trigger = pad.buttons[7] ? pad.buttons[7].value : 0;
      Module._WEB_PadState(pad.index, buttons >>> 0, pad.axes[0] || 0, pad.axes[1] || 0, trigger);
    }
    for (const index of state.pads) if (!seen.has(index)) Module._WEB_PadGone(index);
    state.pads = seen;
    Module._WEB_PadsTick();
  }

  function animationFrame() {
    if (state.running) readPads();
    draw();
    requestAnimationFrame(animationFrame);
  }

  function onKey(event, down) {
    if (!state.running || kBrowserKeys.has(event.code)) return;
    const ours = Module.ccall('WEB_HostKey', 'number', ['string', 'string', 'number'],
                              [event.code, event.key, down ? 1 : 0]);
    if (ours) event.preventDefault();
  }

  function onEnded(code) {
    state.running = false;
    state.ended = code;
    status.textContent = '';
    document.getElementById('ended-text').textContent = code === 0
      ? 'The program has ended.'
      : 'The program has ended with status ' + code + '.';
    ended.hidden = false;
    if (document.fullscreenElement) document.exitFullscreen();
    // A program that has left the graphics leaves nothing to see there but
    // black: its text comes first.
    if (starduel.stateLine().mode !== 0x13) stage.hidden = true;
    document.getElementById('controls').hidden = true;
  }

  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('blur', () => { if (state.running) Module._WEB_ReleaseHostKeys(); });
  document.addEventListener('visibilitychange', () => {
    if (!state.running) return;
    Module._WEB_PageHidden(document.hidden ? 1 : 0);
    if (!document.hidden && Module.wakeEarly) Module.wakeEarly();
  });
  // Ctrl+W during a match asks before the tab closes.
  window.addEventListener('beforeunload', (e) => {
    if (state.running && Module._WEB_InMatch()) {
      e.preventDefault();
      e.returnValue = '';
    }
  });

  document.getElementById('fullscreen').addEventListener('click', (e) => {
    e.currentTarget.blur();
    if (!stage.requestFullscreen) return;
    stage.requestFullscreen().then(() => {
      if (navigator.keyboard && navigator.keyboard.lock) navigator.keyboard.lock().catch(() => {});
    }).catch(() => {});
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
  });
  document.getElementById('again').addEventListener('click', () => location.reload());

  // The query less the page's own options (draw=): the program's options.
  function programOptions() {
    return location.search.replace(/^\?/, '').split('&')
      .filter((item) => item.split('=')[0] !== 'draw').join('&');
  }

  window.Module = {
    arguments: [programOptions()],
    onConsole: appendConsole,
    onStateLine: (line) => starduel.stateLines.push(line),
    onEnded,
    print: (text) => appendConsole(text + '\n'),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      appendConsole('starduel: the page stopped: ' + what + '\n');
      onEnded(1);
    },
    // Called just before the program starts.
    onRuntimeInitialized: () => {
      state.running = true;
      status.textContent = '';
      Module._WEB_PageHidden(document.hidden ? 1 : 0);
      requestAnimationFrame(animationFrame);
    },
  };
})();
