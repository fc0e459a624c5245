// The page's settings, kept in the browser's storage: volume, mute, the steering on a touch
// screen, and whether the first-visit hint has been seen. A browser that refuses storage keeps
// them for the visit only (page.js says once that nothing can be stored).
'use strict';

const SETTINGS_KEY = 'vormix-man/settings';
const SETTINGS_DEFAULTS = { volume: 1, muted: false, steering: 'pad', hintSeen: false };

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
