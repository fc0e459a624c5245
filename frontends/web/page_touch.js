// Touch screens: the on-screen pad, which steers as the cursor keys do (a press is the wish the
// hero remembers until the next junction), swipes on the picture, the "1", "2" and "q" keys, and
// a first-visit hint that goes away. The choice of pad and swipes or swipes alone is kept in the
// settings.
'use strict';

const SWIPE_PX = 24;
// Within this fraction of the pad's half-width from its centre, a finger steers nowhere.
const PAD_DEAD_ZONE = 0.25;
const HINT_MS = 10000;

const touchScreen = window.matchMedia('(pointer: coarse)').matches || 'ontouchstart' in window;
const dpad = document.getElementById('dpad');
const touchKeys = document.getElementById('touch-keys');
const steeringButton = document.getElementById('steering');
const hint = document.getElementById('hint');

function steer(stroke) {
  hideHint();
  sendKey(stroke);
}

// ---- Swipes --------------------------------------------------------------------------------

let swipe = null;

canvas.addEventListener('touchstart', (e) => {
  pageSound.start();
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
  steer(Math.abs(dx) > Math.abs(dy) ? (dx > 0 ? RIGHT : LEFT) : (dy > 0 ? DOWN : UP));
  swipe = { x: t.clientX, y: t.clientY };
  e.preventDefault();
}, { passive: false });

canvas.addEventListener('touchend', () => { swipe = null; });

canvas.addEventListener('pointerdown', () => {
  pageSound.start();
  restartOnInput();
});

// ---- The pad -------------------------------------------------------------------------------

// The direction of a point on the pad, by the larger of its offsets from the centre.
const PAD_DIRECTIONS = [['up', UP], ['left', LEFT], ['right', RIGHT], ['down-key', DOWN]];
let padHeld = null;

function padDirection(e) {
  const r = dpad.getBoundingClientRect();
  const dx = (e.clientX - r.left) / r.width * 2 - 1;
  const dy = (e.clientY - r.top) / r.height * 2 - 1;
  if (Math.max(Math.abs(dx), Math.abs(dy)) < PAD_DEAD_ZONE) return null;
  if (Math.abs(dx) > Math.abs(dy)) return dx > 0 ? 'right' : 'left';
  return dy > 0 ? 'down-key' : 'up';
}

function holdPad(direction) {
  if (direction === padHeld) return;
  padHeld = direction;
  for (const [name, stroke] of PAD_DIRECTIONS) {
    dpad.querySelector('.' + name).classList.toggle('held', name === direction);
    if (name === direction) steer(stroke);
  }
}

dpad.addEventListener('pointerdown', (e) => {
  e.preventDefault();
  pageSound.start();
  if (restartOnInput()) return;
  dpad.setPointerCapture(e.pointerId);
  holdPad(padDirection(e));
});
// Sliding the thumb to another arm steers that way, without lifting it.
dpad.addEventListener('pointermove', (e) => {
  if (padHeld !== null || dpad.hasPointerCapture(e.pointerId)) holdPad(padDirection(e));
});
for (const type of ['pointerup', 'pointercancel']) dpad.addEventListener(type, () => holdPad(null));
// From a keyboard or a screen reader an arm is pressed as a button (a click with no pointer).
for (const [name, stroke] of PAD_DIRECTIONS) {
  dpad.querySelector('.' + name).addEventListener('click', (e) => {
    if (e.detail === 0) steer(stroke);
  });
}

// ---- Keys, steering choice, hint -----------------------------------------------------------

for (const button of touchKeys.querySelectorAll('button')) {
  const ch = button.textContent.charCodeAt(0);
  const stroke = [{ 0x31: 0x02, 0x32: 0x03, 0x71: 0x10 }[ch], ch];
  const press = () => {
    pageSound.start();
    if (!restartOnInput()) sendKey(stroke);
  };
  button.addEventListener('pointerdown', (e) => {
    e.preventDefault();
    press();
  });
  button.addEventListener('click', (e) => {
    if (e.detail === 0) press();
  });
}

function showSteering() {
  dpad.hidden = !touchScreen || settings.steering !== 'pad';
  steeringButton.setAttribute('aria-pressed', String(settings.steering === 'pad'));
}

steeringButton.addEventListener('click', () => {
  changeSettings({ steering: settings.steering === 'pad' ? 'swipes' : 'pad' });
  showSteering();
});

function hideHint() {
  if (hint.dataset.touch !== 'shown') return;
  hint.dataset.touch = '';
  hint.hidden = true;
  changeSettings({ hintSeen: true });
}

if (touchScreen) {
  document.body.classList.add('touch');
  touchKeys.hidden = false;
  if (!settings.hintSeen && hint.hidden) {  // the sign may be telling already that the game cannot load
    hint.dataset.touch = 'shown';
    if (settings.steering === 'swipes') hint.querySelector('span').firstChild.textContent = 'Swipe on the picture to steer.';
    hint.hidden = false;
    setTimeout(hideHint, HINT_MS);
  }
} else {
  steeringButton.hidden = true;
}
showSteering();
// The hint is for the first game: it goes when one begins.
runEvents.addEventListener('game', hideHint);
