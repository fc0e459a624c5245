// The page's settings, kept in the browser's storage: volume, mute, the steering on a touch
// screen, whether the first-visit hint has been seen, the input display, the sound (the clean
// square wave, or through a small speaker's cone) and the picture (sharp, or with scanlines). A
// browser that refuses storage keeps them for the visit only (page.js says once that nothing can
// be stored).
'use strict';

const SETTINGS_KEY = 'vormix-man/settings';
const SETTINGS_DEFAULTS = { volume: 1, muted: false, steering: 'pad', hintSeen: false, inputDisplay: false, sound: 'clean', picture: 'sharp' };

function readSettings() {
  let stored = {};
  try {
    stored = JSON.parse(window.localStorage.getItem(SETTINGS_KEY) || '{}') || {};
  } catch (e) {
    stored = {};
  }
  const s = { ...SETTINGS_DEFAULTS };
  if (typeof stored.volume === 'number' && stored.volume >= 0 && stored.volume <= 1) s.volume = stored.volume;
  if (typeof stored.muted === 'boolean') s.muted = stored.muted;
  if (stored.steering === 'pad' || stored.steering === 'swipes') s.steering = stored.steering;
  if (typeof stored.hintSeen === 'boolean') s.hintSeen = stored.hintSeen;
  if (typeof stored.inputDisplay === 'boolean') s.inputDisplay = stored.inputDisplay;
  if (stored.sound === 'clean' || stored.sound === 'speaker') s.sound = stored.sound;
  if (stored.picture === 'sharp' || stored.picture === 'scanlines') s.picture = stored.picture;
  return s;
}

const settings = readSettings();

function changeSettings(changes) {
  Object.assign(settings, changes);
  try {
    window.localStorage.setItem(SETTINGS_KEY, JSON.stringify(settings));
  } catch (e) {
    // Kept for this visit only.
  }
}
