// The page around the WebAssembly program: the canvas, the clock that paces the machine by
// animation frames, keyboard, gamepad and touch input, the speaker through WebAudio, and the
// DOS directory's VORMIX.EXE in localStorage. window.vormix is the page's interface for tests.
'use strict';

const PIT_HZ = 1193182;
const CYCLES_PER_MS = PIT_HZ / 1000;
const PERIOD_MS = 1000 / 60;
// The clock runs half a display period ahead of the animation frames, so that the frame on
// which a retrace falls does not waver with the frames' small jitter.
const PHASE_CYCLES = (PERIOD_MS / 2) * CYCLES_PER_MS;
// A longer gap between animation frames (a hidden tab, a stalled browser) is skipped over.
const GAP_MS = 100;
// Speaker changes sound this long after their moment on the clock: a change is known at most
// one display period after it, and the audio thread needs a few milliseconds more.
const SOUND_LEAD_MS = 22;
const SOUND_GAIN = 0.15;
const STORAGE_KEY = 'vormix-man/VORMIX.EXE';
const PHASE_TITLE = 1;
const PHASE_GAME = 2;
const RUN_STOPPED = 1;
const RUN_REPLAY_MATCHED = 2;
const RUN_REPLAY_DIFFERS = 3;
const RUN_REPLAY_REFUSED = 4;

const params = new URLSearchParams(location.search);
const canvas = document.getElementById('screen');
const context2d = canvas.getContext('2d', { alpha: false });
const noticeLine = document.getElementById('notice');

function say(text) {
  noticeLine.textContent = text;
}

// ---- Picture -------------------------------------------------------------------------------

let image = null;
let firstTitlePictureMs = null;

function present(rgba, width, height) {
  if (!image || image.width !== width || image.height !== height) {
    canvas.width = width;
    canvas.height = height;
    image = context2d.createImageData(width, height);
  }
  image.data.set(rgba);
  context2d.putImageData(image, 0, 0);
  if (firstTitlePictureMs === null && status().phase === PHASE_TITLE && !blank(rgba)) {
    firstTitlePictureMs = performance.now();
  }
}

function blank(rgba) {
  for (let i = 0; i < rgba.length; i += 4) if (rgba[i] | rgba[i + 1] | rgba[i + 2]) return false;
  return true;
}

document.getElementById('fullscreen').addEventListener('click', () => {
  const box = document.getElementById('box');
  if (document.fullscreenElement) document.exitFullscreen();
  else box.requestFullscreen().catch(() => say('This browser does not allow fullscreen here.'));
});

// ---- Clock ---------------------------------------------------------------------------------

// Virtual cycle c is due at baseMs + (c - baseCycles) / CYCLES_PER_MS - PERIOD_MS / 2.
const clock = { baseMs: null, baseCycles: 0, lastMs: 0, lastDue: 0, gaps: 0 };
const pacing = { frames: [] };  // [animation frame time, retraces due] since the last reset

function dueAt(ms) {
  return clock.baseCycles + (ms - clock.baseMs) * CYCLES_PER_MS + PHASE_CYCLES;
}

function dueMsOf(cycles) {
  return clock.baseMs + (cycles - clock.baseCycles - PHASE_CYCLES) / CYCLES_PER_MS;
}

function tick(ms, machineCycles) {
  if (clock.baseMs === null) {
    clock.baseMs = ms;
    clock.baseCycles = machineCycles;
  } else if (ms - clock.lastMs > GAP_MS) {
    // Go on from where the clock stood, one display period later: no burst of catching up.
    clock.baseCycles = clock.lastDue - PHASE_CYCLES;
    clock.baseMs = ms - PERIOD_MS;
    ++clock.gaps;
  }
  clock.lastMs = ms;
  clock.lastDue = dueAt(ms);
  if (pacing.frames.length < 100000) pacing.frames.push([ms, Math.floor(retracesAt(clock.lastDue))]);
  return clock.lastDue;
}

function retracesAt(cycles) {
  return Math.floor(((cycles + 1) * 60 - 1) / PIT_HZ);
}

function waitFrame(machineCycles, wakeUp) {
  requestAnimationFrame((ms) => {
    pollGamepad();
    wakeUp(tick(ms, machineCycles));
  });
}

const channel = new MessageChannel();
const yielded = [];
channel.port1.onmessage = () => yielded.shift()();

function yieldBriefly(wakeUp) {
  yielded.push(wakeUp);
  channel.port2.postMessage(0);
}

// ---- Sound ---------------------------------------------------------------------------------

const sound = { context: null, gain: null, oscillator: null, waves: new Map(), latency: [] };

function startSound() {
  if (sound.context) {
    if (sound.context.state === 'suspended') sound.context.resume();
    return;
  }
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (!AudioContextClass) return;
  sound.context = new AudioContextClass({ latencyHint: 'interactive' });
  sound.gain = sound.context.createGain();
  sound.gain.gain.value = SOUND_GAIN;
  sound.gain.connect(sound.context.destination);
  sound.context.resume();
}

// A square wave of the divisor's frequency made of its odd harmonics below the Nyquist
// frequency: no aliasing, however high the note.
function squareWave(divisor) {
  let wave = sound.waves.get(divisor);
  if (wave) return wave;
  const frequency = PIT_HZ / (divisor || 65536);
  const harmonics = Math.max(1, Math.floor(sound.context.sampleRate / 2 / frequency));
  const real = new Float32Array(harmonics + 1);
  const imag = new Float32Array(harmonics + 1);
  for (let n = 1; n <= harmonics; n += 2) imag[n] = 4 / (Math.PI * n);
  wave = sound.context.createPeriodicWave(real, imag);
  sound.waves.set(divisor, wave);
  return wave;
}

// The context time heard at performance time `ms`.
function contextTimeAt(ms) {
  const c = sound.context;
  const stamp = c.getOutputTimestamp ? c.getOutputTimestamp() : {};
  if (stamp.performanceTime > 0) return stamp.contextTime + (ms - stamp.performanceTime) / 1000;
  return c.currentTime + (c.outputLatency || 0) + (c.baseLatency || 0) + (ms - performance.now()) / 1000;
}

function playSound(changes) {
  const c = sound.context;
  if (!c || c.state !== 'running' || clock.baseMs === null) return;
  for (const change of changes) {
    const dueMs = dueMsOf(change.cycles);
    const wanted = contextTimeAt(dueMs + SOUND_LEAD_MS);
    const when = Math.max(wanted, c.currentTime);
    if (sound.latency.length < 10000) sound.latency.push(SOUND_LEAD_MS + (when - wanted) * 1000);
    if (sound.oscillator) {
      sound.oscillator.stop(when);
      sound.oscillator = null;
    }
    const frequency = PIT_HZ / (change.divisor || 65536);
    if (!change.on || frequency >= c.sampleRate / 2) continue;
    const oscillator = new OscillatorNode(c, { frequency, periodicWave: squareWave(change.divisor) });
    oscillator.connect(sound.gain);
    oscillator.start(when);
    sound.oscillator = oscillator;
  }
}

// ---- Input ---------------------------------------------------------------------------------

// PC scan codes (set 1) by KeyboardEvent.code, from 0x01 up in order, then the keys elsewhere.
const SCAN = new Map();
('Escape Digit1 Digit2 Digit3 Digit4 Digit5 Digit6 Digit7 Digit8 Digit9 Digit0 Minus Equal Backspace ' +
  'Tab KeyQ KeyW KeyE KeyR KeyT KeyY KeyU KeyI KeyO KeyP BracketLeft BracketRight Enter - ' +
  'KeyA KeyS KeyD KeyF KeyG KeyH KeyJ KeyK KeyL Semicolon Quote Backquote - Backslash ' +
  'KeyZ KeyX KeyC KeyV KeyB KeyN KeyM Comma Period Slash - NumpadMultiply - Space - ' +
  'F1 F2 F3 F4 F5 F6 F7 F8 F9 F10 - - Numpad7 Numpad8 Numpad9 NumpadSubtract Numpad4 Numpad5 ' +
  'Numpad6 NumpadAdd Numpad1 Numpad2 Numpad3 Numpad0 NumpadDecimal')
  .split(' ')
  .forEach((code, i) => code !== '-' && SCAN.set(code, i + 1));
for (const [code, scan] of [['Home', 0x47], ['ArrowUp', 0x48], ['PageUp', 0x49], ['ArrowLeft', 0x4b],
  ['ArrowRight', 0x4d], ['End', 0x4f], ['ArrowDown', 0x50], ['PageDown', 0x51], ['Insert', 0x52],
  ['Delete', 0x53], ['NumpadEnter', 0x1c], ['NumpadDivide', 0x35], ['IntlBackslash', 0x56]]) {
  SCAN.set(code, scan);
}
// WASD steer like the cursor keys.
const STEER = { KeyW: 0x48, KeyA: 0x4b, KeyS: 0x50, KeyD: 0x4d };
const CONTROL_CHARACTERS = { Enter: 13, NumpadEnter: 13, Escape: 27, Backspace: 8, Tab: 9 };
// Keys the browser keeps for itself.
const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);

const UP = [0x48, 0];
const DOWN = [0x50, 0];
const LEFT = [0x4b, 0];
const RIGHT = [0x4d, 0];

function keyStroke(e) {
  if (e.ctrlKey && (e.code === 'KeyC' || e.code === 'Pause')) return 'break';
  const scan = SCAN.get(e.code);
  if (scan === undefined || BROWSER_KEYS.has(e.code)) return null;
  if (e.metaKey) return null;
  if (STEER[e.code] && !e.ctrlKey && !e.altKey) return [STEER[e.code], 0];
  let ch = 0;
  if (e.altKey) ch = 0;
  else if (e.ctrlKey) ch = e.code.startsWith('Key') ? e.code.charCodeAt(3) & 0x1f : 0;
  else if (e.key.length === 1 && e.key.charCodeAt(0) < 0x80) ch = e.key.charCodeAt(0);
  else if (CONTROL_CHARACTERS[e.code] !== undefined && !(e.code === 'Tab' && e.shiftKey)) ch = CONTROL_CHARACTERS[e.code];
  return [scan, ch];
}

function sendKey(stroke) {
  if (awaitingReplay()) return;
  if (stroke === 'break') Module._vormix_break();
  else Module._vormix_key(stroke[0], stroke[1]);
}

window.addEventListener('keydown', (e) => {
  startSound();
  if (e.target instanceof HTMLInputElement || e.target instanceof HTMLButtonElement && e.code === 'Enter') return;
  const stroke = keyStroke(e);
  if (stroke === null) return;
  // Browser shortcuts with Ctrl stay the browser's, except the break.
  if (!e.ctrlKey || stroke === 'break') e.preventDefault();
  if (restartOnInput()) return;
  if (runtimeReady) sendKey(stroke);
});

// Gamepad: the left stick is stick A on the game port, the d-pad gives cursor keys, Start "1"
// and Back "q", as on the desktop.
const STICK_CENTRE = 400;
const STICK_RANGE = 300;
const PAD_KEYS = [[12, UP], [13, DOWN], [14, LEFT], [15, RIGHT], [9, [0x02, 0x31]], [8, [0x10, 0x71]]];
const pad = { pressed: new Set(), x: -1, y: -1 };

function pollGamepad() {
  if (!runtimeReady || !navigator.getGamepads) return;
  const gamepad = Array.from(navigator.getGamepads()).find((g) => g && g.connected);
  if (!gamepad) return;
  for (const [button, stroke] of PAD_KEYS) {
    const down = gamepad.buttons[button] && gamepad.buttons[button].pressed;
    if (down && !pad.pressed.has(button)) {
      startSound();
      if (!restartOnInput()) sendKey(stroke);
    }
    if (down) pad.pressed.add(button);
    else pad.pressed.delete(button);
  }
  if (gamepad.axes.length >= 2) {
    const x = Math.round(STICK_CENTRE + gamepad.axes[0] * STICK_RANGE);
    const y = Math.round(STICK_CENTRE + gamepad.axes[1] * STICK_RANGE);
    if (x !== pad.x || y !== pad.y) {
      pad.x = x;
      pad.y = y;
      if (!awaitingReplay()) Module._vormix_stick(x, y);
    }
  }
}

// Touch: a swipe on the picture steers; the buttons give "1", "2" and "q".
const SWIPE_PX = 24;
let swipe = null;

canvas.addEventListener('touchstart', (e) => {
  startSound();
  const t = e.changedTouches[0];
  swipe = { x: t.clientX, y: t.clientY };
  restartOnInput();
  e.preventDefault();
}, { passive: false });

canvas.addEventListener('touchmove', (e) => {
  if (!swipe) return;
  const t = e.changedTouches[0];
  const dx = t.clientX - swipe.x;
  const dy = t.clientY - swipe.y;
  if (Math.max(Math.abs(dx), Math.abs(dy)) < SWIPE_PX) return;
  sendKey(Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? RIGHT : LEFT) : (dy > 0 ? DOWN : UP));
  swipe = { x: t.clientX, y: t.clientY };
  e.preventDefault();
}, { passive: false });

canvas.addEventListener('touchend', () => { swipe = null; });

const touchKeys = document.getElementById('touch-keys');
if (window.matchMedia('(pointer: coarse)').matches || 'ontouchstart' in window) touchKeys.hidden = false;
for (const button of touchKeys.querySelectorAll('button')) {
  const ch = button.textContent.charCodeAt(0);
  const stroke = [{ 0x31: 0x02, 0x32: 0x03, 0x71: 0x10 }[ch], ch];
  button.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    startSound();
    if (!restartOnInput() && runtimeReady) sendKey(stroke);
  });
}
canvas.addEventListener('pointerdown', () => {
  startSound();
  restartOnInput();
});

// ---- Storage -------------------------------------------------------------------------------

let refusalTold = false;

function storageRefused() {
  if (refusalTold) return;
  refusalTold = true;
  say('This browser does not let the page store anything: scores will not be kept.');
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

function storageWrite(bytes) {
  try {
    window.localStorage.setItem(STORAGE_KEY, Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join(''));
  } catch (e) {
    storageRefused();
  }
}

// A hidden or closed tab ends the game as far as the best score goes.
function keepBest() {
  if (runtimeReady) Module._vormix_keep_best();
}
document.addEventListener('visibilitychange', () => document.visibilityState === 'hidden' && keepBest());
window.addEventListener('pagehide', keepBest);

// ---- Runs ----------------------------------------------------------------------------------

let runtimeReady = false;
let launchWaiter = null;
let pendingLaunch = null;
let replayBytes = null;
let lastEnd = null;
let offerRestart = false;

function liveLaunch(stop) {
  const seed = params.has('seed') ? Number(params.get('seed')) & 0xffff : Math.floor(Date.now() / 1000) & 0xffff;
  return { seed, stop: stop || 0, fast: 0, replay: null };
}

function launch(next) {
  if (launchWaiter) {
    const waiter = launchWaiter;
    launchWaiter = null;
    replayBytes = next.replay;
    waiter(next);
  } else {
    pendingLaunch = next;
  }
}

function nextLaunch(callback) {
  if (pendingLaunch) {
    const next = pendingLaunch;
    pendingLaunch = null;
    replayBytes = next.replay;
    callback(next);
  } else {
    launchWaiter = callback;
  }
}

function awaitingReplay() {
  return replayBytes !== null;
}

function takeReplay() {
  return replayBytes;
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

function runEnded(retrace, hash, how, error) {
  lastEnd = { retrace, hash, how, error };
  const wasReplay = replayBytes !== null;
  replayBytes = null;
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
  else if (how === RUN_REPLAY_REFUSED) say('This is not a replay the page can play: ' + error + '.' + again);
  else say(again.trim());
}

function nextEnd() {
  return new Promise((resolve) => endWaiters.push(resolve));
}

// Plays a replay (its text or bytes) and resolves with how it ended. `fast` runs it unpaced.
function playReplay(text, fast) {
  const bytes = typeof text === 'string' ? new TextEncoder().encode(text) : new Uint8Array(text);
  const ended = new Promise((resolve) => replayWaiters.push(resolve));
  const next = { seed: 0, stop: 0, fast: fast ? 1 : 0, replay: bytes };
  offerRestart = false;
  if (status().running) {
    pendingLaunch = next;
    Module._vormix_end();
  } else {
    launch(next);
  }
  return ended;
}

document.getElementById('replay-file').addEventListener('change', (e) => {
  const file = e.target.files[0];
  if (!file) return;
  file.arrayBuffer().then((buffer) => playReplay(buffer, false));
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
  };
}

// Frame pacing since the last reset: the intervals between animation frames and how many
// display periods each one moved the clock by.
function pacingReport() {
  const frames = pacing.frames;
  const intervals = [];
  const steps = {};
  for (let i = 1; i < frames.length; ++i) {
    intervals.push(frames[i][0] - frames[i - 1][0]);
    const step = frames[i][1] - frames[i - 1][1];
    steps[step] = (steps[step] || 0) + 1;
  }
  const mean = intervals.reduce((a, b) => a + b, 0) / Math.max(1, intervals.length);
  const sd = Math.sqrt(intervals.reduce((a, b) => a + (b - mean) ** 2, 0) / Math.max(1, intervals.length));
  const worst = intervals.reduce((a, b) => Math.max(a, Math.abs(b - PERIOD_MS)), 0);
  const span = frames.length > 1 ? frames[frames.length - 1][0] - frames[0][0] : 0;
  const retraces = frames.length > 1 ? frames[frames.length - 1][1] - frames[0][1] : 0;
  return { frames: frames.length, spanMs: span, retraces, meanMs: mean, sdMs: sd, worstDeviationMs: worst, steps, gaps: clock.gaps };
}

window.vormix = {
  status,
  playReplay,
  nextEnd,
  end: () => runtimeReady && Module._vormix_end(),
  lastEnd: () => lastEnd,
  firstTitlePictureMs: () => firstTitlePictureMs,
  resetPacing: () => { pacing.frames = []; },
  pacing: pacingReport,
  soundLatency: () => {
    const l = sound.latency;
    const c = sound.context;
    return {
      changes: l.length,
      meanMs: l.reduce((a, b) => a + b, 0) / Math.max(1, l.length),
      maxMs: l.reduce((a, b) => Math.max(a, b), 0),
      baseLatencyMs: c ? (c.baseLatency || 0) * 1000 : null,
      outputLatencyMs: c ? (c.outputLatency || 0) * 1000 : null,
      state: c ? c.state : 'none',
    };
  },
};

var Module = {
  page: {
    nextLaunch, waitFrame, yieldBriefly, takeReplay, present, sound: playSound, pollGamepad,
    storageRead, storageWrite, runEnded,
  },
  canvas,
  onRuntimeInitialized: () => { runtimeReady = true; },
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};

// The first run: a replay named in the address, or the game, at once.
if (params.has('replay')) {
  fetch(params.get('replay'))
    .then((r) => r.arrayBuffer())
    .then((buffer) => launch({ seed: 0, stop: 0, fast: params.has('fast') ? 1 : 0, replay: new Uint8Array(buffer) }));
} else {
  launch(liveLaunch(Number(params.get('stop')) || 0));
}
