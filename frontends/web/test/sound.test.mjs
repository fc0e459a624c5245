// The page's sound in headless Chromium, captured where it enters the audio destination and
// checked by the same program as the window's (tools/sound_check): over 40 s of a demonstration
// game and of a game with every tune, both played by replays the native program recorded.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';

import { pathToFileURL } from 'node:url';

import { PHASE_GAME, PHASE_TITLE, REPLAY_MATCHED, openPage, repo, runNative, servedSite, site, status,
  temporaryDirectory, waitFor, waitForPhase } from './support.mjs';

const soundCheck = process.env.VORMIX_SOUND_CHECK || path.join(repo, 'build/release/sound_check');
const LEVEL_START_B4 = 2416;
const BONUS_G5 = 1522;
const DEATH_C3 = 9122;
// The level-start tune and a little more, in display periods from the start of a game.
const TUNE_RETRACES = 360;

const served = servedSite();
const dir = temporaryDirectory('vormix-web-sound-');

after(() => {
  fs.rmSync(dir, { recursive: true, force: true });
});

// The keys of a golden game up to display period `last`, as a --keys script.
function goldenKeys(name, last) {
  const names = { 0x48: 'up', 0x50: 'down', 0x4b: 'left', 0x4d: 'right' };
  const keys = [];
  for (const line of fs.readFileSync(path.join(repo, 'tests/replays', name + '.vrp'), 'utf8').split('\n')) {
    const m = /^key (\d+) ([0-9a-f]{2}) ([0-9a-f]{2})/.exec(line);
    if (!m || Number(m[1]) > last) continue;
    const scan = parseInt(m[2], 16);
    keys.push(`${m[1]}:${names[scan] || String.fromCharCode(parseInt(m[3], 16))}`);
  }
  return keys.join(',');
}

function record(name, args) {
  const file = path.join(dir, name + '.vrp');
  const made = runNative([...args, '--record', file]);
  assert.equal(made.status, 0, made.stderr);
  return fs.readFileSync(file, 'utf8');
}

// Samples as a 32-bit float WAV file, checked by the sound check program.
function check(samples, rate, name) {
  const file = path.join(dir, name + '.wav');
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + samples.byteLength, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(3, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 4, 28);
  header.writeUInt16LE(4, 32);
  header.writeUInt16LE(32, 34);
  header.write('data', 36);
  header.writeUInt32LE(samples.byteLength, 40);
  fs.writeFileSync(file, Buffer.concat([header, Buffer.from(samples.buffer, samples.byteOffset, samples.byteLength)]));
  const run = spawnSync(soundCheck, [file], { encoding: 'utf8' });
  assert.equal(run.status, 0, `${soundCheck}: ${run.error || run.stderr}`);
  return JSON.parse(run.stdout);
}

// Plays a replay in real time with the sound on; what reached the audio destination meanwhile.
async function hear(page, text) {
  // A user gesture lets the sound start; Shift alone is no key for the game.
  if ((await page.evaluate(() => vormix.soundLatency().state)) !== 'running') await page.keyboard.press('Shift');
  await waitFor(page, () => vormix.soundLatency().ready && vormix.soundLatency().state === 'running');
  await page.evaluate(() => pageSound.capture());
  const end = await page.evaluate((s) => vormix.playReplay(s, false), text);
  assert.equal(end.how, REPLAY_MATCHED, end.error);
  const { rate, data } = await page.evaluate(() => {
    const heard = pageSound.captured();
    const bytes = new Uint8Array(heard.samples.buffer);
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { rate: heard.rate, data: btoa(binary) };
  });
  const buffer = Buffer.from(data, 'base64');
  return { rate, samples: new Float32Array(buffer.buffer, buffer.byteOffset, buffer.byteLength / 4) };
}

function expectClean(r, what) {
  const report = `${what}: ${JSON.stringify(r)}`;
  assert.ok(r.starts > 20, report);
  assert.ok(r.worst_jump <= 0.25, `a step to or from silence; ${report}`);
  assert.ok(r.shortest_fade_ms >= 1, `a fade shorter than 1 ms; ${report}`);
  assert.ok(r.worst_change_ratio >= 0.98, `a short half-period at a change of pitch; ${report}`);
  assert.ok(Math.abs(r.worst_pitch_cents) <= 5, report);
  assert.ok(r.pitched_notes > 50, report);
  assert.ok(r.worst_non_harmonic_db <= -60, report);
  assert.ok(r.spectral_notes > 20, report);
}

describe('sound', () => {
  test('a demonstration game and a game with every tune sound without a click, in tune and clean', async (t) => {
    const games = [
      ['demonstration', record('demo', ['--seed', '5', '--start', '0', '--frames', '2400'])],
      ['game', record('game', ['--seed', '3', '--keys', goldenKeys('two_players', 2400), '--frames', '2400'])],
    ];
    for (const [name, text] of games) {
      const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=1`);
      await waitForPhase(page, PHASE_TITLE);
      const { rate, samples } = await hear(page, text);
      assert.equal(rate, 48000);
      const r = check(samples, rate, name);
      t.diagnostic(`${name}: ${JSON.stringify(r)}`);
      expectClean(r, name);
      if (name === 'game') {
        for (const divisor of [LEVEL_START_B4, BONUS_G5, DEATH_C3]) assert.ok(r.divisors.includes(divisor), `${divisor}`);
      }
      const latency = await page.evaluate(() => vormix.soundLatency());
      t.diagnostic(`${name}: sound delay ${latency.medianMs.toFixed(1)} ms median, ${latency.maxMs.toFixed(1)} ms at ` +
        `most, over ${latency.changes} changes`);
      assert.ok(latency.medianMs < 30);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('volume, mute and pause fade the sound rather than cut it', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=1`);
    await waitForPhase(page, PHASE_TITLE);
    const text = record('short', ['--seed', '3', '--keys', goldenKeys('two_players', 600), '--frames', '600']);
    await page.keyboard.press('Shift');
    await waitFor(page, () => vormix.soundLatency().ready && vormix.soundLatency().state === 'running');
    await page.evaluate(() => pageSound.capture());
    const ended = page.evaluate((s) => vormix.playReplay(s, false), text);
    // The level-start tune plays from the start of the game: change the level in the middle of it.
    for (const step of [() => pageSound.setVolume(0.3), () => pageSound.setMuted(true), () => pageSound.setMuted(false),
      () => pageSound.setVolume(1), () => pageSound.pause(), () => pageSound.resume()]) {
      await page.waitForTimeout(700);
      await page.evaluate(step);
    }
    await ended;
    const { rate, samples } = await page.evaluate(() => {
      const heard = pageSound.captured();
      return { rate: heard.rate, samples: Array.from(heard.samples) };
    });
    let peak = 0;
    let jump = 0;
    for (let i = 1; i < samples.length; ++i) {
      peak = Math.max(peak, Math.abs(samples[i]));
      // A step to or from silence
      if (samples[i - 1] === 0 || samples[i] === 0) jump = Math.max(jump, Math.abs(samples[i] - samples[i - 1]));
    }
    assert.equal(rate, 48000);
    assert.ok(peak > 0.1, `${peak}`);
    assert.ok(jump <= peak / 4, `a step of ${jump} to or from silence, the peak ${peak}`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('vormix-man.html opened from disk plays the first game\'s opening tune whole, the sound held until a key', async (t) => {
    // As a player's browser has it (headless Chromium lets any page play): an audio context
    // stands suspended until the page has had a gesture, and a busy machine's audio device takes
    // a while to start (the fault was the first notes lost to a resume of some 30 ms).
    const gestureFirst = () => {
      const Context = window.AudioContext;
      window.AudioContext = class extends Context {
        constructor(options) {
          super(options);
          if (!navigator.userActivation.hasBeenActive) super.suspend();
        }

        resume() {
          if (!navigator.userActivation.hasBeenActive) return Promise.resolve();
          return new Promise((started) => setTimeout(started, 120)).then(() => super.resume());
        }
      };
    };
    const file = path.join(dir, 'vormix-man.html');
    fs.copyFileSync(path.join(site, 'vormix-man.html'), file);
    const { context, page, errors } = await openPage(served.browser, `${pathToFileURL(file).href}?seed=7`, { init: gestureFirst });
    const warnings = [];
    page.on('console', (m) => { if (/no sound/.test(m.text())) warnings.push(m.text()); });
    await waitForPhase(page, PHASE_TITLE);
    await waitFor(page, () => vormix.soundLatency().ready && vormix.soundLatency().state === 'suspended');
    // Every speaker change of the first game's start reaches the synth: none is lost while the
    // sound starts up (the fault was half the level-start tune lost to a synth still loading).
    await page.evaluate(() => pageSound.capture());
    const before = await page.evaluate(() => vormix.soundLatency());
    await page.keyboard.press('1');
    await waitForPhase(page, PHASE_GAME, 5000);
    await waitFor(page, (r) => vormix.status().retrace >= r, (await status(page)).retrace + TUNE_RETRACES);
    const { rate, data } = await page.evaluate(() => {
      const heard = pageSound.captured();
      const bytes = new Uint8Array(heard.samples.buffer);
      let binary = '';
      for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
      return { rate: heard.rate, data: btoa(binary) };
    });
    const after = await page.evaluate(() => vormix.soundLatency());
    const buffer = Buffer.from(data, 'base64');
    const r = check(new Float32Array(buffer.buffer, buffer.byteOffset, buffer.byteLength / 4), rate, 'from-disk');
    t.diagnostic(`from disk: ${after.changes - before.changes} speaker changes played, ${after.dropped - before.dropped} lost; ` +
      JSON.stringify(r));
    assert.equal(after.dropped - before.dropped, 0, 'no change of the tune lost');
    assert.ok(after.changes > before.changes, 'the tune played');
    assert.ok(r.divisors.includes(LEVEL_START_B4), JSON.stringify(r.divisors));
    assert.ok(r.worst_jump <= 0.25 && Math.abs(r.worst_pitch_cents) <= 5 && r.worst_non_harmonic_db <= -60, JSON.stringify(r));
    assert.deepEqual(warnings, []);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a sound that cannot start is told in the page, once; the game plays on', async () => {
    const init = () => {
      AudioWorklet.prototype.addModule = () => Promise.reject(new DOMException('refused', 'AbortError'));
      window.told = [];
      document.addEventListener('DOMContentLoaded', () => {
        const line = document.getElementById('notice');
        new MutationObserver(() => window.told.push(line.textContent)).observe(line, { childList: true, characterData: true, subtree: true });
      });
    };
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`, { init });
    await waitForPhase(page, PHASE_TITLE);
    await page.keyboard.press('1');
    await waitForPhase(page, PHASE_GAME, 5000);
    await page.keyboard.press('ArrowLeft');
    await page.keyboard.press('ArrowUp');
    const told = await page.evaluate(() => window.told.filter((t) => /cannot play the game's sound/.test(t)));
    assert.equal(told.length, 1, JSON.stringify(told));
    assert.deepEqual(errors, []);
    await context.close();
  });
});
