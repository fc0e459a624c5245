// The page around the WebAssembly program: the canvas, the clock that paces the machine by
// animation frames (with pause, and the speed of a replay), keyboard and gamepad input, the
// speaker's changes (played by page_sound.js), the DOS directory's VORMIX.EXE in localStorage,
// and the loading of the program. window.vormix is the page's interface for tests. Touch input
// is page_touch.js's, shared games page_share.js's.
'use strict';

const PIT_HZ = 1193182;
const CYCLES_PER_MS = PIT_HZ / 1000;
const PERIOD_MS = 1000 / 60;
// The clock runs half a display period ahead of the animation frames, so that the frame on
// which a retrace falls does not waver with the frames' small jitter.
const PHASE_CYCLES = (PERIOD_MS / 2) * CYCLES_PER_MS;
// A longer gap between animation frames (a hidden tab, a stalled browser) is skipped over.
const GAP_MS = 100;
const STORAGE_KEY = 'vormix-man/VORMIX.EXE';
const PHASE_TITLE = 1;
const RUN_STOPPED = 1;
const RUN_REPLAY_MATCHED = 2;
const RUN_REPLAY_DIFFERS = 3;
const RUN_REPLAY_REFUSED = 4;
const PHASE_GAME = 2;
// Below this width the closing notice's text screen (640 pixels) is also given as text.
const LEGIBLE_TEXT_WIDTH = 640;

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const context2d = canvas.getContext('2d', { alpha: false });
const noticeLine = document.getElementById('notice');
const frame = document.getElementById('frame');

function say(text) {
  noticeLine.textContent = text;
}

// A message over the picture, for what the player must not miss (a link or replay refused);
// it stays until closed or until the next run begins.
const message = document.getElementById('message');

function tell(text) {
  document.getElementById('message-text').textContent = text;
  message.hidden = false;
}

function closeMessage() {
  if (message.hidden) return;
  message.hidden = true;
  focusPicture();
}
document.getElementById('message-close').addEventListener('click', closeMessage);

// The game hears the keyboard only while the picture has the focus: at load, after a click on
// the picture (or anywhere that is not a control) and after Escape on a control.
function focusPicture() {
  canvas.focus({ preventScroll: true });
}
focusPicture();
document.addEventListener('keydown', (e) => { if (e.key === 'Tab') document.body.classList.add('keyboard'); }, true);
document.addEventListener('pointerdown', () => document.body.classList.remove('keyboard'), true);

const isControl = (target) => target instanceof Element && target.closest('button, input, a, select, textarea, #menu, #help');
document.addEventListener('mousedown', (e) => {
  if (isControl(e.target)) return;
  e.preventDefault();
  focusPicture();
});
// A button clicked with the mouse or a finger hands the keyboard back to the game, so that
// Space and Enter do not press it again; a button pressed from the keyboard keeps the focus.
document.getElementById('bar').addEventListener('click', (e) => {
  const button = e.target instanceof Element && e.target.closest('button');
  if (e.detail > 0 && button && !button.hasAttribute('aria-expanded') && button.isConnected) focusPicture();
});
document.getElementById('volume').addEventListener('pointerup', () => setTimeout(focusPicture));

// ---- Picture -------------------------------------------------------------------------------

let image = null;
let firstTitlePictureMs = null;
let pictureShown = false;

function present(rgba, width, height) {
  if (!image || image.width !== width || image.height !== height) {
    canvas.width = width;
    canvas.height = height;
    image = context2d.createImageData(width, height);
  }
  image.data.set(rgba);
  context2d.putImageData(image, 0, 0);
  const phase = status().phase;
  if (!pictureShown && !blank(rgba)) {
    pictureShown = true;
    if (phase === PHASE_TITLE) firstTitlePictureMs = performance.now();
    // The sound is made ready once the first picture shows (making an audio context takes the
    // page a good 100 ms), long before the key that starts a game; then the service worker
    // comes, which finds every file the page loaded in the browser's cache.
    setTimeout(() => pageSound.prepare().finally(registerWorker));
  }
  if (pad.startKey && phase === PHASE_TITLE) {
    const stroke = pad.startKey;
    pad.startKey = null;
    sendKey(stroke);
  }
  if (phase === PHASE_GAME && !runState.sawGame) {
    runState.sawGame = true;
    runEvents.dispatchEvent(new Event('game'));
  }
}

function blank(rgba) {
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return false;
  return true;
}

// The largest 4:3 rectangle the box holds, in whole device pixels where that is possible.
function fitPicture() {
  const box = document.getElementById('box');
  const width = Math.min(box.clientWidth, (box.clientHeight * 4) / 3);
  frame.style.width = Math.floor(width) + 'px';
  frame.style.height = Math.floor((width * 3) / 4) + 'px';
  showClosingText();
}
new ResizeObserver(fitPicture).observe(document.getElementById('box'));

// Scanlines: the dark gap under each of the 200 lines that a monitor of the day showed, over the
// picture (never in it: videos keep the game's own pixels), as the window draws them. A canvas
// one pixel wide has a row for each device row of the picture, each as dark as the part of a
// line it covers: the beam lights the upper BEAM_SHARE of a line and the gap under it glows at
// GAP_LEVEL; where a line has fewer than two rows the gap fades out rather than beat.
const BEAM_SHARE = 0.6;
const GAP_LEVEL = 0.25;
const scanlines = document.getElementById('scanlines');
const lightTo = (f) => (f <= BEAM_SHARE ? f : BEAM_SHARE + (f - BEAM_SHARE) * GAP_LEVEL);

function drawScanlines() {
  scanlines.hidden = settings.picture !== 'scanlines';
  const rows = Math.round(frame.clientHeight * devicePixelRatio);
  if (scanlines.hidden || rows < 1 || scanlines.dataset.rows === String(rows)) return;
  scanlines.height = rows;
  scanlines.dataset.rows = rows;
  const shade = new ImageData(1, rows);
  const pitch = rows / 200;
  const depth = Math.min(1, Math.max(0, pitch - 1));
  for (let row = 0; row < rows; ++row) {
    let lit = 0;
    for (let a = row / pitch, b = (row + 1) / pitch; a < b;) {
      const line = Math.floor(a);
      const end = Math.min(b, line + 1);
      lit += lightTo(end - line) - lightTo(a - line);
      a = end;
    }
    shade.data[row * 4 + 3] = Math.round(255 * (1 - lit * pitch) * depth);
  }
  scanlines.getContext('2d').putImageData(shade, 0, 0);
}
new ResizeObserver(drawScanlines).observe(frame);
const pictureButton = document.getElementById('picture');
function showPicture() {
  pictureButton.setAttribute('aria-pressed', String(settings.picture === 'scanlines'));
  drawScanlines();
}
pictureButton.addEventListener('click', () => {
  changeSettings({ picture: settings.picture === 'scanlines' ? 'sharp' : 'scanlines' });
  showPicture();
});
showPicture();

// The menu and the keys panel: each opened by its button, closed by a choice in it, a press
// outside it, the other one opening, or Escape.
const popups = [['menu-button', 'menu'], ['help-button', 'help']].map(([b, p]) =>
  ({ button: document.getElementById(b), panel: document.getElementById(p) }));
const menu = popups[0].panel;

function showPopup(which, open) {
  for (const popup of popups) {
    const shown = popup === which && open;
    popup.panel.hidden = !shown;
    popup.button.setAttribute('aria-expanded', String(shown));
    // Opened leftwards from its button, or rightwards where the window ends on the left.
    popup.panel.style.left = popup.panel.style.right = '';
    if (shown && popup.panel.getBoundingClientRect().left < 0) {
      popup.panel.style.left = '0';
      popup.panel.style.right = 'auto';
      // And moved left as far as it passes the window's right edge.
      const over = popup.panel.getBoundingClientRect().right - document.documentElement.clientWidth;
      if (over > 0) popup.panel.style.left = `${-over}px`;
    }
    // Where the window is too low for all of it, what does not fit scrolls.
    popup.panel.style.maxHeight = '';
    popup.panel.removeAttribute('tabindex');
    const top = shown ? popup.panel.getBoundingClientRect().top : 0;
    if (top < 0) {
      popup.panel.style.maxHeight = `${popup.panel.offsetHeight + top - 4}px`;
      popup.panel.tabIndex = 0;  // a region that scrolls is reached from the keyboard too
    }
  }
}
function showMenu(open) {
  showPopup(popups[0], open);
}
for (const popup of popups) popup.button.addEventListener('click', () => showPopup(popup, popup.panel.hidden));
menu.addEventListener('click', (e) => { if (e.target.closest('a')) showMenu(false); });
document.addEventListener('pointerdown', (e) => {
  if (!e.target.closest('.popup-box')) showPopup(null, false);
});
document.getElementById('replay-open').addEventListener('click', () => {
  showMenu(false);
  document.getElementById('replay-file').click();
});

function toggleFullscreen() {
  const box = document.getElementById('box');
  if (document.fullscreenElement) document.exitFullscreen();
  else box.requestFullscreen().catch(() => say('This browser does not allow fullscreen here.'));
}
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

// ---- Clock ---------------------------------------------------------------------------------

// Virtual cycle c is due at baseMs + (c - baseCycles) / (CYCLES_PER_MS * speed) - PERIOD_MS / 2.
// A replay may be watched faster (speed 2, 4 or 8); a live run is always at speed 1.
const clock = { baseMs: null, baseCycles: 0, lastMs: 0, lastDue: 0, gaps: 0, speed: 1, resumed: false };
const pacing = { frames: [] };  // [animation frame time, retraces due] since the last reset

function dueAt(ms) {
  return clock.baseCycles + (ms - clock.baseMs) * CYCLES_PER_MS * clock.speed + PHASE_CYCLES;
}

function dueMsOf(cycles) {
  return clock.baseMs + (cycles - clock.baseCycles - PHASE_CYCLES) / (CYCLES_PER_MS * clock.speed);
}

// From the last frame on, the clock runs at `speed` times real time.
function setSpeed(speed) {
  if (clock.baseMs !== null) {
    clock.baseCycles = clock.lastDue - PHASE_CYCLES;
    clock.baseMs = clock.lastMs;
  }
  clock.speed = speed;
}

function tick(ms, machineCycles) {
  if (clock.baseMs === null) {
    clock.baseMs = ms;
    clock.baseCycles = machineCycles;
  } else if (clock.resumed || ms - clock.lastMs > GAP_MS) {
    // Go on from where the clock stood, one display period later: no burst of catching up.
    clock.baseCycles = clock.lastDue - PHASE_CYCLES;
    clock.baseMs = ms - PERIOD_MS;
    if (!clock.resumed) ++clock.gaps;
    clock.resumed = false;
  }
  clock.lastMs = ms;
  clock.lastDue = dueAt(ms);
  if (pacing.frames.length < 100000) pacing.frames.push([ms, retracesAt(clock.lastDue), performance.now()]);
  return clock.lastDue;
}

function retracesAt(cycles) {
  return Math.floor(((cycles + 1) * 60 - 1) / PIT_HZ);
}

// While paused the machine's wait is held: it stands still, picture, sound and clock. A seek
// lets the machine run on while the page stays paused (`run`), until the seek has got there.
const pause = { on: false, held: [], run: false };
const holding = () => pause.on && !pause.run;

function waitFrame(machineCycles, wakeUp) {
  requestAnimationFrame((ms) => {
    if (holding()) {
      pause.held.push(() => waitFrame(machineCycles, wakeUp));
      return;
    }
    // The game stands while the sound starts after the player's first key, so that the tune
    // the key starts plays whole; the clock then goes on without catching up.
    if (pageSound.starting()) {
      clock.resumed = clock.baseMs !== null;
      waitFrame(machineCycles, wakeUp);
      return;
    }
    pollGamepad();
    wakeUp(tick(ms, machineCycles));
  });
}

const channel = new MessageChannel();
const yielded = [];
channel.port1.onmessage = () => {
  const wakeUp = yielded.shift();
  if (holding()) pause.held.push(wakeUp);
  else wakeUp();
};

function yieldBriefly(wakeUp) {
  yielded.push(wakeUp);
  channel.port2.postMessage(0);
}

function runWhilePaused() {
  pause.run = true;
  for (const resume of pause.held.splice(0)) resume();
}

const pauseButton = document.getElementById('pause');

function setPaused(on) {
  pause.run = false;
  if (on === pause.on || (on && !status().running)) return;
  pause.on = on;
  pauseButton.setAttribute('aria-pressed', String(on));
  document.getElementById('paused').hidden = !on;
  soundPaused();
  if (on) return;
  clock.resumed = true;
  for (const resume of pause.held.splice(0)) resume();
}
pauseButton.addEventListener('click', () => setPaused(!pause.on));

// ---- Sound ---------------------------------------------------------------------------------

// The speaker is page_sound.js's; here its changes get the moments they are due on the clock.
function playSound(changes) {
  if (clock.baseMs === null) return;
  pageSound.play(changes.map((c) => ({ dueMs: dueMsOf(c.cycles), on: c.on, divisor: c.divisor })));
}

// The sound's controls, kept in the settings, and its pause while the player or a hidden tab
// holds the machine.
pageSound.setVolume(settings.volume);
pageSound.setMuted(settings.muted);
pageSound.setSound(settings.sound);

function soundPaused() {
  if (pause.on) pageSound.pause('user');
  else pageSound.resume('user');
}

const muteButton = document.getElementById('mute');
const volumeSlider = document.getElementById('volume');

function showSoundSettings() {
  muteButton.setAttribute('aria-pressed', String(settings.muted));
  volumeSlider.value = String(Math.round(settings.volume * 100));
}
showSoundSettings();

function toggleMute() {
  changeSettings({ muted: !settings.muted });
  pageSound.setMuted(settings.muted);
  showSoundSettings();
}
muteButton.addEventListener('click', toggleMute);
const speakerButton = document.getElementById('speaker-sound');
speakerButton.setAttribute('aria-pressed', String(settings.sound === 'speaker'));
speakerButton.addEventListener('click', () => {
  changeSettings({ sound: settings.sound === 'speaker' ? 'clean' : 'speaker' });
  pageSound.setSound(settings.sound);
  speakerButton.setAttribute('aria-pressed', String(settings.sound === 'speaker'));
});
volumeSlider.addEventListener('input', () => {
  changeSettings({ volume: Number(volumeSlider.value) / 100 });
  pageSound.setVolume(settings.volume);
});

// ---- Input ---------------------------------------------------------------------------------

// Keys as the PC's BIOS stores them, scan code (set 1) and character, as the desktop program
// maps them: letters by the layout's letter, digits and punctuation by position on the US
// layout, W A S D as the cursor keys, F11 and F12 left to the browser.
const MAIN_BLOCK = {
  Escape: [0x01, 27, 27], Digit1: [0x02, '1', '!'], Digit2: [0x03, '2', '@'], Digit3: [0x04, '3', '#'],
  Digit4: [0x05, '4', '$'], Digit5: [0x06, '5', '%'], Digit6: [0x07, '6', '^'], Digit7: [0x08, '7', '&'],
  Digit8: [0x09, '8', '*'], Digit9: [0x0a, '9', '('], Digit0: [0x0b, '0', ')'], Minus: [0x0c, '-', '_'],
  Equal: [0x0d, '=', '+'], Backspace: [0x0e, 8, 8], Tab: [0x0f, 9, 0], BracketLeft: [0x1a, '[', '{'],
  BracketRight: [0x1b, ']', '}'], Enter: [0x1c, 13, 13], Semicolon: [0x27, ';', ':'], Quote: [0x28, "'", '"'],
  Backquote: [0x29, '`', '~'], Backslash: [0x2b, '\\', '|'], IntlBackslash: [0x56, '\\', '|'],
  Comma: [0x33, ',', '<'], Period: [0x34, '.', '>'], Slash: [0x35, '/', '?'], Space: [0x39, ' ', ' '],
};
// Ctrl with a key of the main block: only these give a character.
const CONTROL_MAIN = { 0x01: 0x1b, 0x0e: 0x7f, 0x1c: 0x0a, 0x39: 0x20 };
const LETTER_SCAN = [0x1e, 0x30, 0x2e, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31,
  0x18, 0x19, 0x10, 0x13, 0x1f, 0x14, 0x16, 0x2f, 0x11, 0x2d, 0x15, 0x2c];
const GREY_KEYS = {
  Home: 0x47, ArrowUp: 0x48, PageUp: 0x49, ArrowLeft: 0x4b, ArrowRight: 0x4d, End: 0x4f, ArrowDown: 0x50,
  PageDown: 0x51, Insert: 0x52, Delete: 0x53,
};
// The keypad: its digits give their character only with Num Lock on (the browser's key says).
const KEYPAD = {
  Numpad7: 0x47, Numpad8: 0x48, Numpad9: 0x49, Numpad4: 0x4b, Numpad5: 0x4c, Numpad6: 0x4d, Numpad1: 0x4f,
  Numpad2: 0x50, Numpad3: 0x51, Numpad0: 0x52, NumpadDecimal: 0x53, NumpadSubtract: 0x4a, NumpadAdd: 0x4e,
  NumpadMultiply: 0x37, NumpadDivide: 0x35, NumpadEnter: 0x1c,
};
const STEER = { w: 0x48, a: 0x4b, s: 0x50, d: 0x4d };

const UP = [0x48, 0];
const DOWN = [0x50, 0];
const LEFT = [0x4b, 0];
const RIGHT = [0x4d, 0];

const code = (c) => (typeof c === 'string' ? c.charCodeAt(0) : c);

// The keystroke a key press enters, 'break' for Ctrl+C and Ctrl+Break, null for none.
function keyStroke(e) {
  const { shiftKey: shift, ctrlKey: ctrl, altKey: alt } = e;
  const letter = e.key.length === 1 ? e.key.toLowerCase() : '';
  if (ctrl && (letter === 'c' || e.code === 'Pause' || e.code === 'Cancel')) return 'break';
  if (e.metaKey) return null;
  if (!ctrl && !alt && STEER[letter]) return [STEER[letter], 0];
  if (GREY_KEYS[e.code]) return [GREY_KEYS[e.code], 0];
  if (KEYPAD[e.code]) return [KEYPAD[e.code], e.code === 'NumpadEnter' ? 13 : e.key.length === 1 ? code(e.key) : 0];
  const f = /^F([1-9]|10)$/.exec(e.code);
  if (f) {
    const n = Number(f[1]) - 1;
    return [(alt ? 0x68 : ctrl ? 0x5e : shift ? 0x54 : 0x3b) + n, 0];
  }
  if (letter >= 'a' && letter <= 'z') {
    const n = letter.charCodeAt(0) - 0x61;
    return [LETTER_SCAN[n], alt ? 0 : ctrl ? n + 1 : code(e.key)];
  }
  const k = MAIN_BLOCK[e.code];
  if (!k) return null;
  if (alt) return [k[0], 0];
  if (ctrl) return CONTROL_MAIN[k[0]] === undefined ? null : [k[0], CONTROL_MAIN[k[0]]];
  return [k[0], code(shift ? k[2] : k[1])];
}

// The last keystrokes handed to the machine, for tests.
const sentKeys = [];

function sendKey(stroke) {
  if (!runtimeReady || awaitingReplay() || pause.on) return;
  if (pad.waiting && runState.live && stroke !== 'break' && (stroke[1] === 0x31 || stroke[1] === 0x32) &&
      status().phase !== PHASE_GAME) {
    // A stick counts only when start-up finds it: the program starts again with it, and the
    // key that chose a game is given to the new run's title.
    pad.startKey = stroke;
    launch(liveLaunch(0));
    return;
  }
  if (stroke === 'break') Module._vormix_break();
  else Module._vormix_key(stroke[0], stroke[1]);
  sentKeys.push(stroke);
  if (sentKeys.length > 64) sentKeys.shift();
}

// The page's own keys, which the game never sees: P and the Pause key pause (while a run is
// under way), M mutes, F goes fullscreen.
const PAGE_KEYS = { p: () => status().running && setPaused(!pause.on), m: toggleMute, f: toggleFullscreen };
// More of the page's keys (the replay viewer's): each handler takes the key press and says
// whether it was its own.
const keyHandlers = [];

window.addEventListener('keydown', (e) => {
  pageSound.start();
  const onPicture = document.activeElement === canvas || document.activeElement === document.body;
  if (e.key === 'Escape' && !onPicture) {
    // Escape on a control closes what is open and gives the keyboard back to the game.
    e.preventDefault();
    showPopup(null, false);
    if (!document.getElementById('ask').hidden) answerAsk(false);
    focusPicture();
    return;
  }
  // Keys on a control are the control's; Tab moves between the controls.
  if (!onPicture || e.key === 'Tab') return;
  if (!message.hidden && !e.ctrlKey && !e.altKey && !e.metaKey) closeMessage();
  const plain = !e.ctrlKey && !e.altKey && !e.metaKey;
  const pageKey = plain && PAGE_KEYS[e.code === 'Pause' ? 'p' : e.key.toLowerCase()];
  if (pageKey) {
    e.preventDefault();
    if (!e.repeat) pageKey();
    return;
  }
  if (plain && keyHandlers.some((handler) => handler(e))) {
    e.preventDefault();
    return;
  }
  const stroke = keyStroke(e);
  if (stroke === null) return;
  // Arrow keys and the like do not scroll; browser shortcuts with Ctrl or Alt and F5 stay.
  if (stroke === 'break' || (!e.ctrlKey && !e.altKey && e.code !== 'F5')) e.preventDefault();
  if (restartOnInput()) return;
  sendKey(stroke);
});

// Gamepad, as on the desktop: the left stick is stick A on the game port when a gamepad was
// there at the start of the run (else the port has no stick), the d-pad gives cursor keys,
// Start "1" and Back "q". Browsers show a gamepad only once a button is pressed: one that
// appears during a run steers with its buttons at once, and with its stick from the next game
// chosen at the title, for which the program starts again (its start-up finds the stick).
const STICK_CENTRE = 300;  // at rest: well below the start-up test's 1000
const STICK_TRAVEL = 250;  // five dead zones of 50 counts to either edge
const PAD_KEYS = [[12, UP], [13, DOWN], [14, LEFT], [15, RIGHT], [9, [0x02, 0x31]], [8, [0x10, 0x71]]];
const pad = { pressed: new Set(), wired: false, waiting: false, startKey: null, x: STICK_CENTRE, y: STICK_CENTRE };
window.addEventListener('gamepadconnected', () => {
  if (pad.wired || pad.waiting) return;
  pad.waiting = true;
  say('A gamepad is connected: its stick steers from the next game.');
});

function connectedGamepad() {
  if (!navigator.getGamepads) return null;
  return Array.from(navigator.getGamepads()).find((g) => g && g.connected) || null;
}

function stickCount(axis) {
  return STICK_CENTRE + Math.round(Math.max(-1, Math.min(1, axis)) * STICK_TRAVEL);
}

// At the start of a run: a gamepad there now wires the stick, at rest.
function gamepadAtStart() {
  pad.wired = connectedGamepad() !== null;
  if (pad.wired) pad.waiting = false;
  pad.x = pad.y = STICK_CENTRE;
  if (pad.wired) Module._vormix_stick(pad.x, pad.y);
}

function pollGamepad() {
  if (!runtimeReady) return;
  const gamepad = connectedGamepad();
  if (!gamepad) return;
  for (const [button, stroke] of PAD_KEYS) {
    const down = gamepad.buttons[button] && gamepad.buttons[button].pressed;
    if (down && !pad.pressed.has(button)) {
      pageSound.start();
      if (!restartOnInput()) sendKey(stroke);
    }
    if (down) pad.pressed.add(button);
    else pad.pressed.delete(button);
  }
  if (pad.wired && gamepad.axes.length >= 2 && !awaitingReplay() && !pause.on) {
    const x = stickCount(gamepad.axes[0]);
    const y = stickCount(gamepad.axes[1]);
    if (x !== pad.x || y !== pad.y) {
      pad.x = x;
      pad.y = y;
      Module._vormix_stick(x, y);
    }
  }
}

// ---- Storage -------------------------------------------------------------------------------

let refusalTold = false;

function storageRefused() {
  if (refusalTold) return;
  refusalTold = true;
  document.getElementById('storage-notice').textContent =
    'This browser does not let the page store anything: scores will not be kept.';
}

function storageRead() {
  try {
    const hex = window.localStorage.getItem(STORAGE_KEY);
    if (hex === null || !/^([0-9a-f]{2})+$/.test(hex)) return null;
    return Uint8Array.from(hex.match(/../g), (b) => parseInt(b, 16));
  } catch (e) {
    storageRefused();
    return undefined;
  }
}

const wordOf = (bytes) => (bytes[bytes.length - 2] | (bytes[bytes.length - 1] << 8)) << 16 >> 16;

// Another tab may have kept a higher score meanwhile: the stored word never goes down.
function storageWrite(bytes) {
  try {
    const stored = storageRead();
    if (stored && stored.length >= 2 && bytes.length >= 2 && wordOf(stored) > wordOf(bytes)) {
      bytes = Uint8Array.from(bytes);
      bytes.set(stored.subarray(stored.length - 2), bytes.length - 2);
    }
    window.localStorage.setItem(STORAGE_KEY, Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(''));
  } catch (e) {
    storageRefused();
  }
}

// A hidden or closed tab ends the game as far as the best score goes.
function keepBest() {
  if (runtimeReady) Module._vormix_keep_best();
}
document.addEventListener('visibilitychange', () => {
  if (document.visibilityState === 'hidden') keepBest();
  if (document.visibilityState === 'hidden') pageSound.pause('hidden');
  else pageSound.resume('hidden');
});
window.addEventListener('pagehide', keepBest);

// ---- Runs ----------------------------------------------------------------------------------

let runtimeReady = false;
let launchWaiter = null;
let pendingLaunch = null;
let replayBytes = null;
let launchText = null;  // what the run under way was launched with, for the program to take
let lastEnd = null;
let offerRestart = false;
// What the page knows of the run under way and the last one: whether a game was played in it,
// whether it is a take-over (page_practice.js), and the recording of the last live run (its
// replay text).
const runState = { sawGame: false, live: false, practice: false, takeOver: 0, recording: '' };
const runEvents = new EventTarget();  // 'launch', 'game' (a game began), 'end' (the run ended)

function liveLaunch(stop) {
  const seed = params.has('seed') ? Number(params.get('seed')) & 0xffff : Math.floor(Date.now() / 1000) & 0xffff;
  return { seed, stop: stop || 0, fast: 0, replay: null, practice: null };
}

// A practice run: a one-player game at once at the level and with the men asked for; its scores
// are never kept.
function practiceLaunch(level, lives) {
  return { ...liveLaunch(0), practice: { level, lives } };
}

document.getElementById('practice').addEventListener('click', () => {
  const level = Math.round(Number(document.getElementById('practice-level').value));
  const lives = Math.round(Number(document.getElementById('practice-lives').value));
  if (!(level >= 1 && level <= 255) || !(lives >= 1 && lives <= 7)) {
    say('A practice starts at a level from 1 to 255 with 1 to 7 men.');
    return;
  }
  showMenu(false);
  launch(practiceLaunch(level, lives));
});

// The next run: at once when the program waits for one, else when the run under way has
// ended, which it is asked to do.
function launch(next) {
  offerRestart = false;
  if (launchWaiter) {
    const waiter = launchWaiter;
    launchWaiter = null;
    begin(next);
    waiter(next);
  } else {
    pendingLaunch = next;
    // A take-over's run is played again unseen: the one under way ends unseen too.
    if (status().running) Module._vormix_end(next.takeOver ? 1 : 0);
  }
}

function begin(next) {
  launchText = next.replay;
  runState.takeOver = next.takeOver || 0;
  replayBytes = runState.takeOver ? null : next.replay;
  if (next.replay) message.hidden = true;
  runState.sawGame = false;
  runState.live = replayBytes === null;
  runState.practice = !!next.practice || runState.takeOver > 0;
  // A practice's return keeps its slow motion.
  if (runState.live && runState.takeOver !== 2) setSpeed(1);
  // Each run's virtual time starts at 0: the clock starts again from it.
  clock.baseMs = null;
  showClosingText('');
  runEvents.dispatchEvent(new Event('launch'));
}

function nextLaunch(callback) {
  if (pendingLaunch) {
    const next = pendingLaunch;
    pendingLaunch = null;
    begin(next);
    callback(next);
  } else {
    launchWaiter = callback;
  }
}

function awaitingReplay() {
  return replayBytes !== null;
}

function takeReplay() {
  return launchText;
}

// After the closing notice, a key or a touch starts the program again.
function restartOnInput() {
  if (!offerRestart) return false;
  offerRestart = false;
  say('');
  launch(liveLaunch(0));
  return true;
}

const endWaiters = [];
const replayWaiters = [];

function runEnded(retrace, hash, how, error, recording, screen) {
  lastEnd = { retrace, hash, how, error };
  const wasReplay = replayBytes !== null;
  replayBytes = null;
  setPaused(false);
  if (recording) runState.recording = recording;
  runState.live = false;
  showClosingText(screen);
  runEvents.dispatchEvent(new Event('end'));
  for (const resolve of endWaiters.splice(0)) resolve(lastEnd);
  if (wasReplay) for (const resolve of replayWaiters.splice(0)) resolve(lastEnd);
  if (pendingLaunch) return;
  const again = ' Press a key or touch the picture to play.';
  if (how === RUN_STOPPED) {
    say('Stopped at display period ' + retrace + '.');
    return;
  }
  offerRestart = true;
  if (how === RUN_REPLAY_MATCHED) say('The replay ended as recorded, in state ' + hash + '.' + again);
  else if (how === RUN_REPLAY_DIFFERS) say('The replay did not end as recorded: ' + error + '.' + again);
  else if (how === RUN_REPLAY_REFUSED) refuse('This is not a replay the page can play: ' + error + '.');
  else say(again.trim());
}

// A replay or link the page cannot play: said over the picture, and the game is played instead.
function refuse(text) {
  offerRestart = false;
  say(text);
  tell(text);
  runEvents.dispatchEvent(new Event('refused'));
  if (!status().running) launch(liveLaunch(0));
}

// The text screen a run left, given as text over the picture when the picture is too small to
// read: each run of lines a paragraph, the frame's drawing left out.
let closingScreen = '';
const closingText = document.getElementById('closing');

function showClosingText(screen) {
  if (screen !== undefined) {
    closingScreen = screen;
    closingText.replaceChildren();
    const paragraphs = [];
    let lines = [];
    for (const line of (screen + '\n').split('\n')) {
      const plain = line.replace(/[^\x20-\x7e]/g, ' ').trim().replace(/\s+/g, ' ');
      if (plain) {
        lines.push(plain);
      } else if (lines.length) {
        paragraphs.push(lines.join(' '));
        lines = [];
      }
    }
    for (const text of paragraphs) closingText.appendChild(document.createElement('p')).textContent = text;
  }
  closingText.hidden = !closingScreen || frame.clientWidth >= LEGIBLE_TEXT_WIDTH;
}
closingText.addEventListener('click', () => {
  pageSound.start();
  restartOnInput();
});

function nextEnd() {
  return new Promise((resolve) => endWaiters.push(resolve));
}

// Plays a replay (its text or bytes) and resolves with how it ended. `fast` runs it unpaced.
function playReplay(text, fast) {
  const bytes = typeof text === 'string' ? new TextEncoder().encode(text) : new Uint8Array(text);
  const ended = new Promise((resolve) => replayWaiters.push(resolve));
  launch({ seed: 0, stop: 0, fast: fast ? 1 : 0, replay: bytes });
  return ended;
}

document.getElementById('replay-file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (!file) return;
  file.arrayBuffer().then((buffer) => playReplay(buffer, params.has('fast')));
  e.target.value = '';
});

function status() {
  if (!runtimeReady) return { running: 0, phase: 0 };
  const at = Module._vormix_status();
  const f64 = Module.HEAPF64;
  const i32 = Module.HEAP32;
  return {
    cycles: f64[at >> 3],
    retrace: f64[(at >> 3) + 1],
    phase: i32[(at >> 2) + 4],
    score: i32[(at >> 2) + 5],
    highScore: i32[(at >> 2) + 6],
    videoMode: i32[(at >> 2) + 7],
    running: i32[(at >> 2) + 8],
    runs: i32[(at >> 2) + 9],
    heroX: i32[(at >> 2) + 10],
    heroY: i32[(at >> 2) + 11],
    heroDir: i32[(at >> 2) + 12],
    heroWish: i32[(at >> 2) + 13],
  };
}

// Frame pacing since the last reset: the intervals between animation frames (by their time
// stamps, and by when their callbacks ran) and how many display periods each moved the clock.
function intervalStats(times) {
  const intervals = times.slice(1).map((t, i) => t - times[i]);
  const n = Math.max(1, intervals.length);
  const mean = intervals.reduce((a, b) => a + b, 0) / n;
  const sd = Math.sqrt(intervals.reduce((a, b) => a + (b - mean) ** 2, 0) / n);
  const worst = intervals.reduce((a, b) => Math.max(a, Math.abs(b - PERIOD_MS)), 0);
  return { meanMs: mean, sdMs: sd, worstDeviationMs: worst };
}

function pacingReport() {
  const frames = pacing.frames;
  const steps = {};
  for (let i = 1; i < frames.length; ++i) {
    const step = frames[i][1] - frames[i - 1][1];
    steps[step] = (steps[step] || 0) + 1;
  }
  const last = frames.length - 1;
  return {
    frames: frames.length,
    spanMs: last > 0 ? frames[last][0] - frames[0][0] : 0,
    retraces: last > 0 ? frames[last][1] - frames[0][1] : 0,
    ...intervalStats(frames.map((f) => f[0])),
    callbacks: intervalStats(frames.map((f) => f[2])),
    steps,
    gaps: clock.gaps,
  };
}

window.vormix = {
  status,
  paused: () => pause.on,
  setPaused,
  speed: () => clock.speed,
  recording: () => runState.recording,
  keyStroke,
  sentKeys: () => sentKeys.slice(),
  playReplay,
  nextEnd,
  end: () => runtimeReady && Module._vormix_end(),
  lastEnd: () => lastEnd,
  firstTitlePictureMs: () => firstTitlePictureMs,
  resetPacing: () => { pacing.frames = []; },
  pacing: pacingReport,
  soundLatency: () => pageSound.latency(),
};

var Module = {
  page: {
    nextLaunch, waitFrame, yieldBriefly, takeReplay, present, gamepadAtStart, storageRead, storageWrite, runEnded,
    // A replay watched faster than real time is silent.
    sound: (changes) => clock.speed === 1 && playSound(changes),
    // The input display's (page_input.js) and the viewer's (page_viewer.js) hooks.
    input: () => {}, mark: () => {}, seekReached: () => {},
  },
  canvas,
  onRuntimeInitialized: () => { runtimeReady = true; },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};

// The first run: a replay named in the address, one shared in its fragment (page_share.js
// starts that), or the game, at once.
if (params.has('replay')) {
  const name = params.get('replay');
  fetch(name)
    .then((r) => {
      if (!r.ok) throw new Error(`the server answered ${r.status}${r.statusText ? ' ' + r.statusText : ''}`);
      return r.arrayBuffer();
    }, () => { throw new Error('it could not be fetched'); })
    .then((buffer) => launch({ seed: 0, stop: 0, fast: params.has('fast') ? 1 : 0, replay: new Uint8Array(buffer) }),
      (e) => refuse(`The replay "${name}" named in the address was not loaded: ${e.message}.`));
} else if (!location.hash.startsWith('#replay=')) {
  launch(liveLaunch(Number(params.get('stop')) || 0));
}

let registerWorker = () => {};

// The program: inline in the single-file build (vormix-man.html, whose runtime follows the
// page's scripts), else vormix.js and vormix.wasm beside the page, which a page opened from a
// file cannot load. A page served over the network has a service worker, to play offline.
if (window.VORMIX_WASM) {
  Module.wasmBinary = Uint8Array.from(atob(window.VORMIX_WASM), (c) => c.charCodeAt(0));
  for (const link of document.querySelectorAll('a[href="vormix-man.html"]')) link.hidden = true;
} else if (location.protocol === 'file:') {
  const sign = document.getElementById('hint');
  sign.querySelector('span').textContent =
    'Opened from a file, this page cannot load the game: open vormix-man.html instead, or serve this folder.';
  sign.hidden = false;
  say(sign.textContent);
} else {
  const program = document.createElement('script');
  program.src = 'vormix.js';
  program.async = true;
  document.body.appendChild(program);
  if ('serviceWorker' in navigator) {
    // A worker that takes over from another brings a new version, which a reload shows.
    const hadWorker = navigator.serviceWorker.controller !== null;
    navigator.serviceWorker.addEventListener('controllerchange', () => {
      if (hadWorker) document.getElementById('update').hidden = false;
    });
    registerWorker = () => navigator.serviceWorker.register('service_worker.js')
      .catch((e) => console.warn('no service worker:', e.message));
  }
  // The one-file game is not kept for offline use: offered only while there is a network.
  const oneFile = document.getElementById('one-file');
  const showOneFile = () => { oneFile.hidden = !navigator.onLine; };
  window.addEventListener('online', showOneFile);
  window.addEventListener('offline', showOneFile);
  showOneFile();
}
document.getElementById('reload').addEventListener('click', () => location.reload());
