// The page around the program (platform/web): loads and checks the game's
// files, draws its newest frame on each animation frame, forwards the keys,
// focus and visibility, pauses, reads the game controllers, offers full
// screen, starts the game against the computer, plays replays, and shows
// the program's text, its end, or why it could not start.
// window.starduel is what the page's tests read.
'use strict';

(function () {
  const kWidth = 320;
  const kHeight = 200;
  const kBrowserKeys = new Set(['F5', 'F11', 'F12']); // reload, full screen, tools
  const kTitle = document.title;

  const screen = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const consoleText = document.getElementById('console');
  const status = document.getElementById('status');
  const ended = document.getElementById('ended');
  const again = document.getElementById('again');
  const pauseButton = document.getElementById('pause');
  const levelChoice = document.getElementById('level');
  const pilotsNote = document.getElementById('pilots');
  const humansButton = document.getElementById('humans');
  const onlineState = document.getElementById('online-state');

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
    failed: null, // why the game could not be loaded or started
    paused: false,
    away: false, // the page has lost the focus
    shownSerial: -1,
    drawn: 0, // animation frames that drew a new picture
    size: '',
    pads: new Set(),
  };

  const starduel = {
    stateLines: [], // a scripted or recorded (record=1) run's state line of every frame
    // The run's replay as the page keeps it: its file name, and once it has
    // been offered, a promise of whether the browser's storage took it.
    replay: { name: null, stored: null, storedText: readStoredReplay },
    console: '',
    get ended() { return state.ended; },
    get failed() { return state.failed; },
    get paused() { return state.paused; },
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
    pilots: null, // the computer pilots of the run, as the program read them
    // The picture as the page last drew it, before scaling.
    shown() { return Array.from(shownContext.getImageData(0, 0, kWidth, kHeight).data); },
    // The run's replay as recorded so far; the whole run once it has ended.
    replayText() { return Module.UTF8ToString(Module._WEB_ReplayText()); },
    // An online run: its state ('connecting', 'waiting', 'playing', 'ended'),
    // the room's code and the link that joins it, what carries the datagrams
    // ('relay', or 'direct' over the pages' own data channel), and once it
    // has ended how, and the session's figures.
    online: null,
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
    if (state.running) {
      followPlayback();
      if (!playback.on) readPads();
      followPause();
    }
    draw();
    requestAnimationFrame(animationFrame);
  }

  // The title and the button say whether the program is paused; going on
  // wakes the program at once rather than at its next look.
  function followPause() {
    const paused = state.running && Module._WEB_Paused() === 1;
    if (paused === state.paused) return;
    state.paused = paused;
    document.title = paused ? kTitle + ' (paused)' : kTitle;
    pauseButton.textContent = paused ? 'Play on' : 'Pause';
    pauseButton.setAttribute('aria-pressed', paused ? 'true' : 'false');
    if (!paused && Module.wakeEarly) Module.wakeEarly();
  }

  function togglePause() {
    if (!state.running) return;
    Module._WEB_TogglePause();
    followPause();
  }

  function onFocus(focused) {
    state.away = !focused;
    if (!state.running) return;
    if (!focused) Module._WEB_ReleaseHostKeys();
    Module._WEB_PageFocused(focused ? 1 : 0);
    followPause();
  }

  function onKey(event, down) {
    if (!state.running || kBrowserKeys.has(event.code)) return;
    if (playback.on) {
      playbackKey(event, down);
      return;
    }
    if (event.code === 'Pause') {
      if (down && !event.repeat) togglePause();
      event.preventDefault();
      return;
    }
    const ours = Module.ccall('WEB_HostKey', 'number', ['string', 'string', 'number'],
                              [event.code, event.key, down ? 1 : 0]);
    if (ours) event.preventDefault();
  }

  function onEnded(code) {
    state.running = false;
    state.ended = code;
    state.paused = false;
    document.title = kTitle;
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

  // ---- the computer pilots ---------------------------------------------------

  const kPilotNames = ['the first pilot (left, the cursor keys)', 'the second pilot (right, W A S D)'];

  // The address with a computer but no seed gets one of the page's own
  // randomness, put into the address too, so that a reload, or the address
  // passed on, plays the same run again.
  function withPilotSeed(search) {
    const params = new URLSearchParams(search);
    if (!params.has('computer') || params.has('seed')) return search;
    const words = new Uint32Array(2);
    window.crypto.getRandomValues(words);
    const seed = ((BigInt(words[0]) << 32n) | BigInt(words[1])).toString();
    const query = search.replace(/^\?/, '');
    const seeded = '?' + (query ? query + '&' : '') + 'seed=' + seed;
    history.replaceState(null, '', location.pathname + seeded + location.hash);
    return seeded;
  }

  // The page again with the computer pilots named (none: two players at the
  // keyboard) and a fresh seed; the address's other options stay.
  function restartWith(computer) {
    const params = new URLSearchParams(location.search);
    for (const name of ['computer', 'level', 'seed']) params.delete(name);
    if (computer) {
      params.set('computer', computer.who);
      params.set('level', computer.level);
    }
    const query = params.toString();
    location.assign(location.pathname + (query ? '?' + query : ''));
  }

  // Which pilots the computer flies, at which level, with which seed.
  function showPilots(pilots) {
    starduel.pilots = pilots;
    const flown = [0, 1].filter((i) => pilots.flies[i]);
    humansButton.hidden = flown.length === 0;
    pilotsNote.hidden = flown.length === 0;
    if (flown.length === 0) return;
    const levels = flown.map((i) => pilots.level[i]);
    const who = flown.length === 2 ? 'both pilots' : kPilotNames[flown[0]];
    const level = flown.length === 2 && levels[0] !== levels[1]
      ? `levels ${levels[0]} and ${levels[1]}` : `level ${levels[0]}`;
    pilotsNote.textContent = `The computer flies ${who}, ${level}; seed ${pilots.seed}.`;
    levelChoice.value = String(levels[flown.length - 1]);
  }

  // ---- the playback of a replay ------------------------------------------------
  //
  // A replay from a file the player chooses, or the last run the page
  // recorded (kept in the browser's storage), is handed to the program,
  // which reads it and compares its data files with the page's own: a
  // refusal is shown in words and nothing plays. Else the program leaves the
  // game for the playback; "Close the replay" starts the game afresh. During
  // a playback the keys are the playback's and never reach the game.

  // The order of HOST_PlaybackAction (platform/host/playback.h).
  const kPlaybackActions = ['pause', 'step', 'step-back', 'faster', 'slower', 'next-match',
    'previous-match', 'start', 'end'];
  // The playback's keys, by KeyboardEvent.code.
  const kPlaybackKeys = {
    Space: 'pause', Pause: 'pause', KeyK: 'pause',
    ArrowRight: 'step', Period: 'step',
    ArrowLeft: 'step-back', Comma: 'step-back',
    ArrowUp: 'faster', Equal: 'faster', NumpadAdd: 'faster',
    ArrowDown: 'slower', Minus: 'slower', NumpadSubtract: 'slower',
    PageDown: 'next-match', KeyN: 'next-match',
    PageUp: 'previous-match', KeyP: 'previous-match',
    Home: 'start', End: 'end',
  };
  // More than hours of play: a file this large is no replay of this game,
  // and is not read into the page at all.
  const kMostReplayBytes = 64 * 1024 * 1024;

  const replayFile = document.getElementById('replay-file');
  const replayLast = document.getElementById('replay-last');
  const replayRefused = document.getElementById('replay-refused');
  const playbackPanel = document.getElementById('playback');
  const playbackBar = document.getElementById('playback-bar');
  const playbackDone = document.getElementById('playback-done');
  const playbackTicks = document.getElementById('playback-ticks');
  const playbackState = document.getElementById('playback-state');
  const playbackTime = document.getElementById('playback-time');
  const playbackStopped = document.getElementById('playback-stopped');
  const playbackPause = playbackPanel.querySelector('[data-action="pause"]');

  const playback = { on: false, info: null, ticks: '' };

  function playbackInfo() {
    const info = JSON.parse(Module.UTF8ToString(Module._WEB_PlaybackInfo()));
    info.stopped = Module.UTF8ToString(Module._WEB_PlaybackStopped());
    return info;
  }

  // The program goes on at once rather than at its next look.
  function wakeProgram() {
    if (Module.wakeEarly) Module.wakeEarly();
  }

  function refuse(text) {
    replayRefused.textContent = text;
    replayRefused.hidden = false;
  }

  // Hands the replay's bytes to the program; says why when it refuses.
  function openReplay(bytes, from) {
    if (!state.running) return;
    const at = Module._malloc(Math.max(1, bytes.length));
    Module.HEAPU8.set(bytes, at);
    const opened = Module._WEB_OpenReplay(at, bytes.length);
    Module._free(at);
    if (!opened) {
      refuse(`${from} cannot be played: ${Module.UTF8ToString(Module._WEB_ReplayRefusal())}.`);
      return;
    }
    replayRefused.hidden = true;
    replayRefused.textContent = '';
    wakeProgram();
  }

  async function openReplayFile(file) {
    const from = `The replay ${file.name}`;
    if (file.size > kMostReplayBytes) {
      refuse(`${from} cannot be played: at ${file.size} bytes it is larger than any replay.`);
      return;
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      console.error('starduel: reading the replay:', e);
      refuse(`${from} cannot be played: the browser could not read the file.`);
      return;
    }
    openReplay(bytes, from);
  }

  // The last run the page recorded, as its recording keeps it (below), or
  // nothing where the browser keeps no storage for the page.
  async function lastRun() {
    try {
      return await readStoredReplay();
    } catch {
      return undefined;
    }
  }

  async function followLastRun() {
    replayLast.hidden = !(await lastRun());
  }

  function playbackAct(action) {
    if (!playback.on) return;
    Module._WEB_PlaybackAct(kPlaybackActions.indexOf(action));
    wakeProgram();
  }

  // No key reaches the game; the playback's own are kept from the browser
  // (the arrows and Space would scroll the page), the others stay its own.
  function playbackKey(event, down) {
    const action = kPlaybackKeys[event.code];
    if (!action) return;
    event.preventDefault();
    if (down && !(event.repeat && action === 'pause')) playbackAct(action);
  }

  // The panel follows the program's playback on each animation frame.
  function followPlayback() {
    const info = playbackInfo();
    if (info.playing !== playback.on) {
      playback.on = info.playing;
      playbackPanel.hidden = !info.playing;
      pauseButton.hidden = info.playing;
      if (!info.playing) followLastRun();
    }
    playback.info = info.playing ? info : null;
    if (!info.playing) return;
    const end = Math.max(1, info.end);
    const frame = info.seeking ? info.at : info.shown;
    playbackDone.style.width = `${(100 * Math.min(frame, end)) / end}%`;
    const ticks = info.matches.join(',');
    if (ticks !== playback.ticks) {
      playback.ticks = ticks;
      playbackTicks.replaceChildren(...info.matches.map((start) => {
        const tick = document.createElement('span');
        tick.style.left = `${(100 * Math.min(start, end)) / end}%`;
        return tick;
      }));
    }
    playbackBar.setAttribute('aria-valuemax', String(info.end));
    playbackBar.setAttribute('aria-valuenow', String(info.shown));
    let words = info.state.toLowerCase().replace('playing x', 'playing ×');
    if (info.seeking) {
      words = `going to frame ${info.seekTo} (${Math.floor((100 * info.at) / Math.max(1, info.seekTo))} %)`;
    }
    playbackState.textContent = words;
    playbackTime.textContent = `${info.time} / ${info.length}, frame ${info.shown} of ${info.end}`;
    playbackPause.textContent = info.paused ? 'Play' : 'Pause';
    playbackStopped.hidden = info.stopped === '';
    if (info.stopped !== '') {
      playbackStopped.textContent = `The playback stopped: ${info.stopped}.`;
    }
  }

  replayFile.addEventListener('change', () => {
    const file = replayFile.files[0];
    replayFile.value = ''; // the same file chosen again is a change again
    replayFile.blur();
    if (file) openReplayFile(file);
  });
  document.getElementById('replay-open').addEventListener('click', (e) => {
    e.currentTarget.blur();
    replayFile.click();
  });
  replayLast.addEventListener('click', async (e) => {
    e.currentTarget.blur();
    const last = await lastRun();
    if (last) openReplay(new TextEncoder().encode(last.text), 'The last recorded run');
  });
  for (const button of playbackPanel.querySelectorAll('[data-action]')) {
    button.addEventListener('click', (e) => {
      e.currentTarget.blur(); // the keys stay the playback's
      playbackAct(e.currentTarget.dataset.action);
    });
  }
  playbackBar.addEventListener('click', (e) => {
    if (!playback.info) return;
    const box = playbackBar.getBoundingClientRect();
    const fraction = Math.min(1, Math.max(0, (e.clientX - box.left) / Math.max(1, box.width)));
    Module._WEB_PlaybackSeek(Math.max(1, Math.round(fraction * playback.info.end)));
    wakeProgram();
  });
  document.getElementById('playback-close').addEventListener('click', (e) => {
    e.currentTarget.blur();
    Module._WEB_PlaybackClose();
    wakeProgram();
  });
  followLastRun();
  Object.assign(starduel, {
    // The playback as the program has it (WEB_PlaybackInfo), and the
    // runner's --hashes value of the picture in video memory.
    playback() { return playbackInfo(); },
    pictureHash() { return Module.UTF8ToString(Module._WEB_PictureHash()); },
  });

  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  window.addEventListener('blur', () => onFocus(false));
  window.addEventListener('focus', () => onFocus(true));
  document.addEventListener('visibilitychange', () => {
    if (!state.running) return;
    Module._WEB_PageHidden(document.hidden ? 1 : 0);
    if (!document.hidden && Module.wakeEarly) Module.wakeEarly();
  });
  // Ctrl+W during a match asks before the tab closes, and so does closing the
  // page at any time of an online run: the other player's run ends with it.
  window.addEventListener('beforeunload', (e) => {
    if (state.running && (onlineRun || (!playback.on && Module._WEB_InMatch()))) {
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
  pauseButton.addEventListener('click', (e) => {
    e.currentTarget.blur(); // Space and Enter are the game's, not the button's
    togglePause();
  });
  document.getElementById('computer').addEventListener('click', (e) => {
    e.currentTarget.blur();
    restartWith({ who: '2', level: levelChoice.value });
  });
  humansButton.addEventListener('click', (e) => {
    e.currentTarget.blur();
    restartWith(null);
  });
  // The keys after a choice are the game's again, not the list's.
  levelChoice.addEventListener('change', () => levelChoice.blur());
  // After a bad option of the address the page starts again without them,
  // and after an online run (its room is gone) without the room; else it
  // loads afresh as it was.
  again.addEventListener('click', () => {
    if (state.ended === 2 || onlineRun) location.assign(location.pathname);
    else location.reload();
  });

  // ---- online play -----------------------------------------------------------
  // online=host makes a room on the relay, room=CODE joins one (the link the
  // room's maker gives); relay=HOST[:PORT] names the relay, by default the
  // page's own host at the relay's port.

  const kRelayPort = 7521;
  const kOnlineWords = {
    connecting: (online) => `Connecting to the relay at ${online.relay}…`,
    waiting: () => 'Waiting for the other player to open the link…',
  };
  const onlineParams = new URLSearchParams(location.search);
  const onlineRun = onlineParams.get('online') === 'host' || onlineParams.has('room');

  // The address of an online run names its relay, so that the link given
  // on names it too.
  function withRelay(search) {
    const params = new URLSearchParams(search);
    if (!(params.get('online') === 'host' || params.has('room')) || params.has('relay')) {
      return search;
    }
    params.set('relay', location.hostname + ':' + kRelayPort);
    const query = '?' + params.toString();
    history.replaceState(null, '', location.pathname + query + location.hash);
    return query;
  }

  // The link that joins the room: this page with the room, the relay and
  // the data channel's choice of this run.
  function joinLink(room) {
    const params = new URLSearchParams(location.search);
    const link = new URLSearchParams();
    link.set('room', room);
    link.set('relay', params.get('relay'));
    if (params.get('rtc') === '0') link.set('rtc', '0');
    return location.origin + location.pathname + '?' + link.toString();
  }

  function onOnline(update) {
    const online = starduel.online || { state: null, room: null, link: null, via: 'relay',
      relay: null, stats: null, message: null };
    Object.assign(online, update);
    if (update.room) online.link = joinLink(update.room);
    starduel.online = online;
    document.getElementById('online-room').hidden = online.state !== 'waiting';
    document.getElementById('online-code').textContent = online.room || '';
    const link = document.getElementById('online-link');
    link.textContent = online.link || '';
    link.href = online.link || '#';
    document.getElementById('online-leave').hidden = online.state === 'ended';
    showOnlineState(online);
  }

  function showOnlineState(online) {
    let words = kOnlineWords[online.state] ? kOnlineWords[online.state](online) : '';
    if (online.state === 'playing') {
      words = `Online, flying the ${online.side === 0 ? 'left' : 'right'} ship; round trip ` +
        `${(online.roundTripUs / 1000).toFixed(1)} ms, ` +
        (online.via === 'direct' ? 'directly between the two browsers.' : 'through the relay.');
    } else if (online.state === 'ended') {
      words = online.message ? 'The online run ended: ' + online.message + '.'
        : 'The online run has ended.';
    }
    onlineState.textContent = words;
  }

  function onOnlineVia(via) {
    if (!starduel.online) return;
    starduel.online.via = via;
    showOnlineState(starduel.online);
  }

  if (onlineRun) {
    document.getElementById('online-play').hidden = true;
    document.getElementById('opponent').hidden = true;
    document.getElementById('replay-open').hidden = true;
    pauseButton.hidden = true;
  }
  document.getElementById('online-play').addEventListener('click', (e) => {
    e.currentTarget.blur();
    const params = new URLSearchParams(location.search);
    for (const name of ['computer', 'level', 'seed', 'room', 'script', 'speed']) params.delete(name);
    params.set('online', 'host');
    location.assign(location.pathname + '?' + params.toString());
  });
  document.getElementById('online-leave').addEventListener('click', (e) => {
    e.currentTarget.blur();
    if (state.running) Module._WEB_OnlineLeave();
    else location.assign(location.pathname);
  });
  document.getElementById('online-copy').addEventListener('click', (e) => {
    e.currentTarget.blur();
    if (starduel.online && starduel.online.link && navigator.clipboard) {
      navigator.clipboard.writeText(starduel.online.link).catch(() => {});
    }
  });

  // The program reads its own options of the query and passes over the
  // others (the page's draw=, a link's tracking tags).
  window.Module = {
    arguments: [withRelay(withPilotSeed(location.search)).replace(/^\?/, '')],
    onConsole: appendConsole,
    onPilots: showPilots,
    onStateLine: (line) => starduel.stateLines.push(line),
    onReplay: offerReplay,
    onOnline,
    onOnlineVia,
    onEnded,
    print: (text) => appendConsole(text + '\n'),
    printErr: (text) => console.warn(text),
    onAbort: (what) => {
      if (!state.running) {
        // The program could not be made ready (a browser without what it
        // needs); the reason is for the developer console.
        console.error('starduel: the program did not start:', what);
        showFailure('The game could not be started in this browser. Reload the page to try ' +
          'again; if that does not help, try another browser.');
        return;
      }
      appendConsole('starduel: the page stopped: ' + what + '\n');
      onEnded(1);
    },
    // Called just before the program starts.
    onRuntimeInitialized: () => {
      state.running = true;
      starduel.replay.name = replayName(new Date());
      status.textContent = '';
      Module._WEB_PageHidden(document.hidden ? 1 : 0);
      Module._WEB_PageFocused(state.away ? 0 : 1);
      requestAnimationFrame(animationFrame);
    },
  };

  // ---- the run's replay --------------------------------------------------------
  // A run on the page's keys is recorded in the program's memory
  // (platform/web/machine.cpp). After each match and at the run's end the
  // page keeps the replay in the browser's storage (IndexedDB, which holds
  // far more than a long run: a busy match records 175 KB a minute) as the
  // last run, and offers it as a download named as the window names its
  // replays. A replay the storage refuses (full, or storage turned off) is
  // still offered from memory, and the page says it was not kept.

  const kReplayStore = 'replays';
  const replayLink = document.getElementById('replay-download');
  const replayNote = document.getElementById('replay-note');

  // The local date and time the run began: 2026-12-25_23-41-07.replay.
  function replayName(date) {
    const two = (n) => String(n).padStart(2, '0');
    return `${date.getFullYear()}-${two(date.getMonth() + 1)}-${two(date.getDate())}_` +
      `${two(date.getHours())}-${two(date.getMinutes())}-${two(date.getSeconds())}.replay`;
  }

  function openReplayStore() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('starduel', 1);
      request.onupgradeneeded = () => request.result.createObjectStore(kReplayStore);
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
  }

  // One request on the store, in a transaction that must complete.
  async function onReplayStore(mode, use) {
    const db = await openReplayStore();
    try {
      return await new Promise((resolve, reject) => {
        const transaction = db.transaction(kReplayStore, mode);
        const request = use(transaction.objectStore(kReplayStore));
        transaction.oncomplete = () => resolve(request.result);
        transaction.onerror = () => reject(transaction.error);
        transaction.onabort = () => reject(transaction.error);
      });
    } finally {
      db.close();
    }
  }

  // The last run's replay as kept, { name, text }, or undefined.
  function readStoredReplay() {
    return onReplayStore('readonly', (store) => store.get('last'));
  }

  async function storeReplay(name, text, full) {
    try {
      await onReplayStore('readwrite', (store) => store.put({ name, text }, 'last'));
      replayNote.textContent = full
        ? 'The replay has reached the most the page keeps (64 MB): the rest of this run is not recorded.'
        : '';
      return true;
    } catch (error) {
      replayNote.textContent = 'The browser did not keep this replay (' +
        (error && error.name ? error.name : 'no storage') + '): download it before you leave the page.';
      return false;
    }
  }

  const kReplayFull = 2; // platform/web/web.h: the replay reached the most the page keeps

  function showReplayLink(name, text) {
    if (replayLink.href.startsWith('blob:')) URL.revokeObjectURL(replayLink.href);
    replayLink.href = URL.createObjectURL(new Blob([text], { type: 'text/plain' }));
    replayLink.download = name;
    document.getElementById('replay').hidden = false;
  }

  // After a match, at the run's end, or when it is full: the replay so far.
  function offerReplay(why) {
    const text = Module.UTF8ToString(Module._WEB_ReplayText(), Module._WEB_ReplayLength());
    const name = starduel.replay.name;
    showReplayLink(name, text);
    // One store after the other, so that the last one kept is the newest.
    const before = starduel.replay.stored || Promise.resolve();
    starduel.replay.stored = before.then(() => storeReplay(name, text, why === kReplayFull))
      .then((kept) => {
        if (kept) followLastRun();
        return kept;
      });
  }

  // The replay an earlier visit kept is offered until this run has one.
  async function offerKeptReplay() {
    try {
      const last = await readStoredReplay();
      if (!last || starduel.replay.stored !== null) return;
      showReplayLink(last.name, last.text);
      replayNote.textContent = 'of the last run, kept by the browser';
    } catch (error) {
      // No storage in this browser: nothing was kept.
    }
  }

  // ---- loading ---------------------------------------------------------------

  // The game could not start: the reason in place of the picture, the
  // controls that need the game gone, and a reload offered.
  function showFailure(text) {
    if (state.failed !== null || state.ended !== null) return;
    state.failed = text;
    status.textContent = '';
    document.getElementById('ended-text').textContent = text;
    again.textContent = 'Reload the page';
    ended.hidden = false;
    stage.hidden = true;
    document.getElementById('controls').hidden = true;
    document.getElementById('opponent').hidden = true;
  }

  // What each file is to a player, for the messages.
  const kFileWords = {
    'files.json': 'The list of the game\'s files',
    'starduel.data': 'The game\'s data (its pictures and weapon table)',
    'starduel.wasm': 'The game\'s program',
    'starduel.js': 'The game\'s program',
  };

  class LoadFailure extends Error {}

  function failure(name, reason) {
    return new LoadFailure(`${kFileWords[name]} could not be loaded (${name}: ${reason}). ` +
      'Reload the page to try again; if that does not help, the game is incomplete on this site.');
  }

  // A file of the site as an ArrayBuffer; a missing file, a server's error
  // and a download broken off each fail with their reason.
  async function download(name) {
    let response;
    try {
      response = await fetch(name);
    } catch (e) {
      console.error(`starduel: ${name}:`, e);
      throw failure(name, 'the server could not be reached');
    }
    if (response.status === 404) throw failure(name, 'the server does not have it');
    if (!response.ok) {
      const answer = `${response.status} ${response.statusText}`.trim();
      throw failure(name, `the server answered ${answer}`);
    }
    try {
      return await response.arrayBuffer();
    } catch (e) {
      console.error(`starduel: ${name}:`, e);
      throw failure(name, 'the download broke off');
    }
  }

  // A file that must have the size and SHA-256 the build wrote for it.
  async function downloadChecked(name, sums) {
    const body = await download(name);
    const expected = sums[name];
    if (body.byteLength < expected.bytes) {
      throw failure(name, `only ${body.byteLength} of its ${expected.bytes} bytes arrived`);
    }
    if (body.byteLength !== expected.bytes) {
      throw failure(name, `${body.byteLength} bytes arrived instead of ${expected.bytes}`);
    }
    const digest = await sha256(body);
    if (digest !== null && digest !== expected.sha256) throw failure(name, 'it arrived damaged');
    return body;
  }

  // The digest of the bytes as 64 lower-case hex digits, from the browser's
  // own crypto. Pages served over plain HTTP from another machine have none
  // (it needs a secure context: HTTPS or this machine): there the size
  // check alone stands (null).
  async function sha256(bytes) {
    if (!window.crypto || !window.crypto.subtle) return null;
    const digest = new Uint8Array(await window.crypto.subtle.digest('SHA-256', bytes));
    return Array.from(digest, (x) => x.toString(16).padStart(2, '0')).join('');
  }

  async function readSums() {
    const text = new TextDecoder().decode(await download('files.json'));
    let sums;
    try {
      sums = JSON.parse(text);
    } catch {
      throw failure('files.json', 'it arrived damaged');
    }
    for (const name of ['starduel.data', 'starduel.wasm']) {
      const entry = sums && sums[name];
      if (!entry || !Number.isInteger(entry.bytes) || typeof entry.sha256 !== 'string') {
        throw failure('files.json', 'it arrived damaged');
      }
    }
    return sums;
  }

  // The program's loader; it defines Module.ccall when it has run through.
  // stopped is the reason the page stopped it with, if it did.
  function loadScript(name, stopped) {
    return new Promise((resolveScript, reject) => {
      const script = document.createElement('script');
      script.src = name;
      script.onload = () => {
        if (stopped.reason) reject(stopped.reason);
        else if (typeof Module.ccall === 'function') resolveScript();
        else reject(failure(name, 'it arrived damaged'));
      };
      script.onerror = () => reject(failure(name, 'the server does not have it, or it could not be reached'));
      document.body.appendChild(script);
    });
  }

  // The data and the program are downloaded and checked first, then handed
  // to the program's loader, which would otherwise fetch them itself and
  // take a missing or short file without a word.
  async function load() {
    const sums = await readSums();
    const [data, wasm] = await Promise.all([
      downloadChecked('starduel.data', sums),
      downloadChecked('starduel.wasm', sums),
    ]);
    Module.wasmBinary = wasm;
    // The loader asks for its data with the size it was built with; data of
    // another build stops it before it starts.
    const stopped = { reason: null };
    Module.getPreloadedPackage = (name, size) => {
      if (size !== data.byteLength) {
        stopped.reason = failure('starduel.data', 'it belongs to another version of the game');
        throw stopped.reason;
      }
      return data;
    };
    await loadScript('starduel.js', stopped);
  }

  offerKeptReplay();
  load().catch((e) => {
    if (!(e instanceof LoadFailure)) console.error(e);
    showFailure(e instanceof LoadFailure ? e.message : 'The game could not be loaded. Reload the page to try again.');
  });
})();
