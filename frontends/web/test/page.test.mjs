// The browser build in headless Chromium: the picture against the native program's, input,
// the high score in the browser's storage, replays, and the figures of the page.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, describe, test } from 'node:test';
import zlib from 'node:zlib';

import {
  cachedFiles, DIR_LEFT, PHASE_GAME, PHASE_TITLE, REPLAY_MATCHED, REPLAY_REFUSED, RUN_ENDED, RUN_STOPPED, openPage,
  playUntilScore, repo, runNative, servedSite, site, status, storedHighScore, temporaryDirectory, waitFor,
  waitForPhase,
} from './support.mjs';

const served = servedSite();

// The canvas's pixels against a PNG, decoded by the browser itself: the count that differ.
function differingPixels(page, png) {
  return page.evaluate(async (dataUrl) => {
    const picture = new Image();
    picture.src = dataUrl;
    await picture.decode();
    const canvas = document.getElementById('screen');
    const scratch = document.createElement('canvas');
    scratch.width = picture.width;
    scratch.height = picture.height;
    const c = scratch.getContext('2d');
    c.drawImage(picture, 0, 0);
    const expected = c.getImageData(0, 0, picture.width, picture.height).data;
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    if (canvas.width !== picture.width || canvas.height !== picture.height) return -1;
    let differ = 0;
    for (let i = 0; i < expected.length; i += 4) {
      if (expected[i] !== shown[i] || expected[i + 1] !== shown[i + 1] || expected[i + 2] !== shown[i + 2]) ++differ;
    }
    return differ;
  }, 'data:image/png;base64,' + png.toString('base64'));
}

describe('the picture', () => {
  test('the title appears without a click, pixel for pixel as the native program shows it', async () => {
    const dir = temporaryDirectory('vormix-web-shot-');
    for (const frames of [90, 240]) {
      const shot = path.join(dir, `title-${frames}.png`);
      assert.equal(runNative(['--seed', '7', '--frames', String(frames), '--screenshot', shot]).status, 0);
      const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7&stop=${frames}`);
      await waitFor(page, () => vormix.lastEnd() !== null);
      const end = await page.evaluate(() => vormix.lastEnd());
      assert.equal(end.how, RUN_STOPPED);
      assert.equal(end.retrace, frames);
      assert.equal(await differingPixels(page, fs.readFileSync(shot)), 0, `picture at display period ${frames}`);
      assert.deepEqual(errors, []);
      await context.close();
    }
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the canvas is shown at 4:3 with sharp pixels, scaled to the window, and goes fullscreen', async () => {
    for (const viewport of [{ width: 1280, height: 720 }, { width: 500, height: 900 }]) {
      const { context, page } = await openPage(served.browser, served.url, { contextOptions: { viewport } });
      await waitForPhase(page, PHASE_TITLE);
      const box = await page.locator('#screen').boundingBox();
      assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.01, `aspect ${box.width}x${box.height}`);
      assert.ok(box.width <= viewport.width && box.height <= viewport.height);
      assert.ok(box.width >= viewport.width - 1 || box.height >= viewport.height - 60, 'fills the window');
      assert.equal(await page.locator('#screen').evaluate((c) => getComputedStyle(c).imageRendering), 'pixelated');
      await page.click('#fullscreen');
      await waitFor(page, () => document.fullscreenElement?.id === 'box', undefined, 5000);
      await context.close();
    }
  });

  test('the page names the version the native program gives', async () => {
    const native = runNative(['--version']);
    assert.equal(native.status, 0, native.stderr);
    const [, version] = /^vormix (\S+)\n/.exec(native.stdout);
    const { context, page } = await openPage(served.browser, served.url);
    assert.equal(await page.locator('#version').textContent(), `VORMIX MAN ${version}`);
    await context.close();
  });
});

describe('input', () => {
  test('keys give the PC scan codes and characters the desktop program gives', async () => {
    const { context, page } = await openPage(served.browser, served.url);
    const cases = [
      // [KeyboardEvent fields, expected stroke]
      [{ code: 'ArrowUp', key: 'ArrowUp' }, [0x48, 0]],
      [{ code: 'ArrowLeft', key: 'ArrowLeft' }, [0x4b, 0]],
      [{ code: 'Numpad8', key: '8' }, [0x48, 0x38]],
      [{ code: 'Numpad2', key: 'ArrowDown' }, [0x50, 0]],
      [{ code: 'Numpad6', key: '6' }, [0x4d, 0x36]],
      [{ code: 'KeyW', key: 'w' }, [0x48, 0]],
      [{ code: 'KeyD', key: 'D', shiftKey: true }, [0x4d, 0]],
      [{ code: 'KeyZ', key: 'w' }, [0x48, 0]],  // the letter counts, not the place (AZERTY)
      [{ code: 'KeyQ', key: 'q' }, [0x10, 0x71]],
      [{ code: 'KeyQ', key: 'Q', shiftKey: true }, [0x10, 0x51]],
      [{ code: 'KeyA', key: 'q' }, [0x10, 0x71]],
      [{ code: 'Digit1', key: '1' }, [0x02, 0x31]],
      [{ code: 'Digit2', key: '"', shiftKey: true }, [0x03, 0x40]],  // US layout by position
      [{ code: 'Enter', key: 'Enter' }, [0x1c, 13]],
      [{ code: 'NumpadEnter', key: 'Enter' }, [0x1c, 13]],
      [{ code: 'Escape', key: 'Escape' }, [0x01, 27]],
      [{ code: 'Space', key: ' ' }, [0x39, 0x20]],
      [{ code: 'Backspace', key: 'Backspace' }, [0x0e, 8]],
      [{ code: 'Tab', key: 'Tab', shiftKey: true }, [0x0f, 0]],
      [{ code: 'F1', key: 'F1' }, [0x3b, 0]],
      [{ code: 'F10', key: 'F10', shiftKey: true }, [0x5d, 0]],
      [{ code: 'F2', key: 'F2', altKey: true }, [0x69, 0]],
      [{ code: 'KeyX', key: 'x', ctrlKey: true }, [0x2d, 0x18]],
      [{ code: 'KeyX', key: 'x', altKey: true }, [0x2d, 0]],
      [{ code: 'Delete', key: 'Delete' }, [0x53, 0]],
      [{ code: 'KeyC', key: 'c', ctrlKey: true }, 'break'],
      [{ code: 'Pause', key: 'Pause', ctrlKey: true }, 'break'],
      [{ code: 'F11', key: 'F11' }, null],
      [{ code: 'ShiftLeft', key: 'Shift', shiftKey: true }, null],
      [{ code: 'KeyV', key: 'v', metaKey: true }, null],
    ];
    const got = await page.evaluate((list) => list.map(([e]) =>
      vormix.keyStroke({ shiftKey: false, ctrlKey: false, altKey: false, metaKey: false, ...e })), cases);
    cases.forEach(([e, want], i) => assert.deepEqual(got[i], want, JSON.stringify(e)));
    await context.close();
  });

  test('real key presses reach the machine, and the arrow keys do not scroll the page', async () => {
    const { context, page } = await openPage(served.browser, served.url);
    await waitForPhase(page, PHASE_TITLE);
    await page.evaluate(() => {
      window.prevented = {};
      window.addEventListener('keydown', (e) => { window.prevented[e.code] = e.defaultPrevented; });
    });
    // Page Up, not Page Down: the title reads Page Down's scan code 0x51 as "Q" and quits, and
    // the keys after it would then restart the program instead of reaching it.
    for (const key of ['ArrowDown', 'ArrowUp', 'PageUp', 'Space', 'Numpad4', 'Alt+KeyX']) await page.keyboard.press(key);
    const prevented = await page.evaluate(() => window.prevented);
    for (const code of ['ArrowDown', 'ArrowUp', 'PageUp', 'Space', 'Numpad4']) assert.equal(prevented[code], true, code);
    assert.equal(prevented.KeyX, false, 'Alt+X stays the browser\'s too');
    const sent = await page.evaluate(() => vormix.sentKeys());
    assert.deepEqual(sent.slice(0, 4), [[0x50, 0], [0x48, 0], [0x49, 0], [0x39, 0x20]]);
    assert.equal(sent[4][0], 0x4b);
    assert.deepEqual(sent[5], [0x2d, 0]);
    await context.close();
  });

  test('a key starts a game', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=3`);
    await waitForPhase(page, PHASE_TITLE);
    await page.keyboard.press('1');
    await waitForPhase(page, PHASE_GAME, 5000);
    // The audio context's resume settles a moment after the key: wait for it, within bounds.
    await page.waitForFunction(() => vormix.soundLatency().state === 'running', null, { timeout: 2000 }).catch(() => {});
    assert.equal((await page.evaluate(() => vormix.soundLatency())).state, 'running', 'the key started the sound');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a gamepad\'s Start starts a game and its d-pad steers', async () => {
    const init = () => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      window.fakePad = { connected: true, index: 0, id: 'test pad', mapping: 'standard', axes: [0, 0, 0, 0], buttons };
      navigator.getGamepads = () => [window.fakePad];
    };
    const { context, page } = await openPage(served.browser, served.url, { init });
    await waitForPhase(page, PHASE_TITLE);
    const press = async (button) => {
      await page.evaluate((b) => { fakePad.buttons[b].pressed = true; }, button);
      await page.waitForTimeout(100);
      await page.evaluate((b) => { fakePad.buttons[b].pressed = false; }, button);
      await page.waitForTimeout(100);
    };
    await press(9);
    await waitForPhase(page, PHASE_GAME, 5000);
    await press(14);
    await press(12);
    await page.evaluate(() => { fakePad.axes[0] = 1; });
    await page.waitForTimeout(100);
    const sent = await page.evaluate(() => vormix.sentKeys());
    assert.deepEqual(sent, [[0x02, 0x31], [0x4b, 0], [0x48, 0]]);
    await context.close();
  });

  test('a gamepad that appears during a run steers with its stick from the game chosen next', async () => {
    // Browsers show a gamepad only once a button is pressed on it: here Start, at the title.
    const init = () => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      window.fakePad = { connected: true, index: 0, id: 'test pad', mapping: 'standard', axes: [0, 0, 0, 0], buttons };
      window.padShown = false;
      navigator.getGamepads = () => (window.padShown ? [window.fakePad] : [null]);
    };
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`, { init });
    await waitForPhase(page, PHASE_TITLE);
    const runs = (await status(page)).runs;
    await page.evaluate(() => {
      fakePad.buttons[9].pressed = true;
      padShown = true;
      const e = new Event('gamepadconnected');
      e.gamepad = fakePad;
      window.dispatchEvent(e);
    });
    await page.waitForTimeout(100);
    await page.evaluate(() => { fakePad.buttons[9].pressed = false; });
    // The program started again, with the stick on its game port, and the game began.
    await waitForPhase(page, PHASE_GAME, 10000);
    assert.equal((await status(page)).runs, runs + 1);
    await page.evaluate(() => { fakePad.axes[0] = -1; });
    await waitFor(page, (d) => vormix.status().heroWish === d, DIR_LEFT, 5000);
    assert.deepEqual(await page.evaluate(() => vormix.sentKeys()), [[0x02, 0x31]], 'the stick steered, no key');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('on a touch screen the buttons give "1", "2" and "q", and swipes steer', async () => {
    const { context, page } = await openPage(served.browser, served.url, { contextOptions: { hasTouch: true, isMobile: true } });
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await page.locator('#touch-keys').isVisible(), true);
    await page.locator('#touch-keys button', { hasText: '1' }).tap();
    await waitForPhase(page, PHASE_GAME, 5000);
    // Two swipes, left then up.
    await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const touch = (x, y) => new Touch({ identifier: 1, target: canvas, clientX: x, clientY: y });
      const fire = (type, x, y) => canvas.dispatchEvent(new TouchEvent(type, {
        cancelable: true, bubbles: true, touches: type === 'touchend' ? [] : [touch(x, y)], changedTouches: [touch(x, y)],
      }));
      fire('touchstart', 200, 200);
      fire('touchmove', 150, 205);
      fire('touchmove', 148, 150);
      fire('touchend', 148, 150);
    });
    const sent = await page.evaluate(() => vormix.sentKeys());
    assert.deepEqual(sent, [[0x02, 0x31], [0x4b, 0], [0x48, 0]]);
    await context.close();
  });
});

describe('the high score in the browser\'s storage', () => {
  test('VORMIX.EXE is made on the first visit, and a game that raises the high score and quits keeps it after a reload', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await storedHighScore(page), 10, 'a fresh VORMIX.EXE');
    const fresh = await page.evaluate(() => localStorage.getItem('vormix-man/VORMIX.EXE'));
    assert.ok(fresh.startsWith('4d5a'), 'a DOS program');

    const score = await playUntilScore(page, 10);
    await page.keyboard.press('q');
    await waitForPhase(page, PHASE_TITLE);
    const final = (await status(page)).highScore;
    assert.ok(final >= score);
    assert.equal(await storedHighScore(page), 10, 'the game writes the word only when it ends');
    await page.keyboard.press('q');
    await waitFor(page, () => vormix.lastEnd() !== null);
    assert.equal((await page.evaluate(() => vormix.lastEnd())).how, RUN_ENDED);
    assert.deepEqual(await closingNotice(page), { width: 640, height: 200, panel: '0000aa', shadow: 'aa0000' });
    assert.equal(await storedHighScore(page), final);
    assert.equal((await page.evaluate(() => localStorage.getItem('vormix-man/VORMIX.EXE'))).length, fresh.length);

    await page.reload();
    await waitForPhase(page, PHASE_TITLE);
    assert.equal((await status(page)).highScore, final);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a hidden tab or one closed in the middle of a game keeps the best score; the game goes on', async () => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    const score = await playUntilScore(page, 10);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.ok((await storedHighScore(page)) >= score, 'kept when hidden');
    assert.equal((await status(page)).phase, PHASE_GAME, 'the game goes on');

    const hidden = await storedHighScore(page);
    const later = await playOn(page, hidden);
    assert.ok(later > hidden, 'the game scored on after the tab came back');
    await page.close({ runBeforeUnload: true });
    const next = await context.newPage();
    await next.goto(`${served.url}?seed=7`);
    await waitForPhase(next, PHASE_TITLE);
    assert.ok((await status(next)).highScore >= later, 'kept when closed');
    await context.close();
  });

  test('a practice run from the menu starts at its level, and its score never reaches the stored best', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await storedHighScore(page), 10);
    const before = await page.evaluate(() => localStorage.getItem('vormix-man/VORMIX.EXE'));
    await page.click('#menu-button');
    await page.fill('#practice-level', '3');
    await page.fill('#practice-lives', '4');
    await page.click('#practice');
    // The game starts with the run: the route of playUntilScore from its first display periods,
    // each key early enough that up to six periods' delay still meet the turn.
    await waitForPhase(page, PHASE_GAME);
    for (const [at, key] of [[5, 'ArrowLeft'], [110, 'ArrowDown'], [134, 'ArrowRight'], [226, 'ArrowDown'],
      [253, 'ArrowRight'], [306, 'ArrowLeft']]) {
      await waitFor(page, (r) => vormix.status().retrace >= r, at);
      await page.keyboard.press(key);
    }
    await waitFor(page, () => vormix.status().score > 10);
    // A hidden tab keeps the best of a game, not of a practice.
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    assert.equal(await storedHighScore(page), 10);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'visible' });
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.keyboard.press('q');
    await waitForPhase(page, PHASE_TITLE);
    assert.ok((await status(page)).highScore > 10, 'the game itself saw a new best');
    await page.keyboard.press('q');
    // The practice's own end (the live run it replaced has ended before it began).
    await waitFor(page, () => vormix.status().running === 0);
    assert.equal(await page.evaluate(() => localStorage.getItem('vormix-man/VORMIX.EXE')), before);
    assert.match(await page.evaluate(() => document.getElementById('closing').textContent), /practice run/);

    // Its recording is marked, and the native program plays it to the page's end.
    const recording = await page.evaluate(() => vormix.recording());
    assert.match(recording, /\nhigh-score 10\npractice 3 4\n/);
    const file = path.join(temporaryDirectory('vormix-web-practice-'), 'practice.vrp');
    fs.writeFileSync(file, recording);
    const played = runNative(['--play', file]);
    assert.equal(played.status, 0, played.stderr);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a higher score that another tab kept is never written over with a lower one', async () => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    const other = await context.newPage();
    await other.goto(`${served.url}?seed=8`);
    await waitForPhase(other, PHASE_TITLE);
    await other.evaluate(() => {
      const hex = localStorage.getItem('vormix-man/VORMIX.EXE');
      localStorage.setItem('vormix-man/VORMIX.EXE', hex.slice(0, -4) + 'f401');  // 500: 5000 points
    });
    // Storage reaches the other tab a moment later: the page is to act on what it can see.
    await waitFor(page, () => (localStorage.getItem('vormix-man/VORMIX.EXE') || '').endsWith('f401'));
    await page.bringToFront();
    await page.keyboard.press('q');  // this tab ends with its 10
    await waitFor(page, () => vormix.lastEnd() !== null);
    assert.equal(await storedHighScore(page), 500);
    await context.close();
  });

  test('when the browser refuses storage, the game runs and says once that scores will not be kept', async () => {
    const init = () => {
      Object.defineProperty(window, 'localStorage', { get: () => { throw new DOMException('refused', 'SecurityError'); } });
      window.notices = [];
      document.addEventListener('DOMContentLoaded', () => {
        const line = document.getElementById('storage-notice');
        new MutationObserver(() => window.notices.push(line.textContent))
          .observe(line, { subtree: true, childList: true, characterData: true });
      });
    };
    const { context, page, errors } = await openPage(served.browser, served.url, { init });
    await waitForPhase(page, PHASE_TITLE);
    await page.keyboard.press('q');
    await waitFor(page, () => vormix.lastEnd() !== null);
    await page.keyboard.press('Space');  // and again: a second run
    await waitForPhase(page, PHASE_TITLE);
    const notices = await page.evaluate(() => window.notices.filter((n) => /scores will not be kept/.test(n)));
    assert.equal(notices.length, 1, JSON.stringify(notices));
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// The text screen left on the canvas: its size and two colours of the closing notice, the blue
// panel (column 3, row 2) and its red shadow (column 72, row 3).
function closingNotice(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const c = canvas.getContext('2d');
    const colour = (col, row) => Array.from(c.getImageData((col - 1) * 8 + 4, (row - 1) * 8 + 4, 1, 1).data.slice(0, 3),
      (v) => v.toString(16).padStart(2, '0')).join('');
    return { width: canvas.width, height: canvas.height, panel: colour(3, 2), shadow: colour(72, 3) };
  });
}

// Plays on until the score has grown past `score`, or for a few seconds.
async function playOn(page, score) {
  await page.waitForFunction((s) => vormix.status().score > s, score, { timeout: 8000 }).catch(() => {});
  return (await status(page)).score;
}

describe('replays', () => {
  const dir = temporaryDirectory('vormix-web-replay-');
  const recorded = path.join(dir, 'recorded.vrp');

  test('a replay recorded natively ends in the page on the same state hash', async () => {
    // A one-player game with turns and a Ctrl+Break of its own making: the recorder stamps what
    // the machine took, the page plays that back.
    const keys = '101:1,103:left,212:down,236:right,328:down,355:right,408:left,700:up,900:q,1000:2,1400:q,1500:q';
    const made = runNative(['--seed', '7', '--keys', keys, '--frames', '2400', '--record', recorded]);
    assert.equal(made.status, 0, made.stderr);
    const text = fs.readFileSync(recorded, 'utf8');
    const [, retrace, hash] = /final (\d+) ([0-9a-f]{16})/.exec(text);
    assert.equal(runNative(['--play', recorded]).status, 0);

    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=1`);
    await waitForPhase(page, PHASE_TITLE);
    // Unpaced, taking over from a live run.
    const end = await page.evaluate((s) => vormix.playReplay(s, true), text);
    assert.deepEqual(end, { retrace: Number(retrace), hash, how: REPLAY_MATCHED, error: '' });
    assert.match(await page.locator('#notice').textContent(), new RegExp(`ended as recorded, in state ${hash}`));

    // Paced, as a player watches it: a short one, with keys the page itself would send.
    const short = path.join(dir, 'short.vrp');
    assert.equal(runNative(['--seed', '9', '--keys', '30:1,60:left,200:up,260:q', '--frames', '320', '--record', short]).status, 0);
    const shortText = fs.readFileSync(short, 'utf8');
    const [, shortRetrace, shortHash] = /final (\d+) ([0-9a-f]{16})/.exec(shortText);
    const started = Date.now();
    const paced = await page.evaluate((s) => vormix.playReplay(s, false), shortText);
    assert.deepEqual(paced, { retrace: Number(shortRetrace), hash: shortHash, how: REPLAY_MATCHED, error: '' });
    assert.ok(Date.now() - started > 4000, 'in real time');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the golden replays of the test suite end in the page as recorded', async (t) => {
    const goldenDir = path.join(repo, 'tests/replays');
    const golden = fs.existsSync(goldenDir) ? fs.readdirSync(goldenDir).filter((f) => f.endsWith('.vrp')) : [];
    if (golden.length === 0) {
      t.skip('no golden replays in tests/replays');
      return;
    }
    const { context, page } = await openPage(served.browser, `${served.url}?seed=1`);
    await waitForPhase(page, PHASE_TITLE);
    for (const name of golden) {
      const text = fs.readFileSync(path.join(goldenDir, name), 'utf8');
      const end = await page.evaluate((s) => vormix.playReplay(s, true), text);
      assert.equal(end.how, REPLAY_MATCHED, `${name}: ${end.error}`);
      t.diagnostic(`${name}: retrace ${end.retrace}, state ${end.hash}`);
    }
    await context.close();
  });

  test('a replay the page stops before its end is told as stopped, not as one that differs', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=1`);
    await waitForPhase(page, PHASE_TITLE);
    const runs = (await status(page)).runs;
    // Far longer than the test waits for: only the stop ends it.
    const endless = 'VORMIX-REPLAY 1\nseed 4242\nstart title\nhigh-score 0\nfinal 30000000 0000000000000000\n';
    const ended = page.evaluate((s) => vormix.playReplay(s, false), endless);
    await waitFor(page, (n) => vormix.status().runs > n && vormix.status().running && vormix.status().retrace > 30, runs);
    await page.evaluate(() => vormix.end());
    const end = await ended;
    assert.equal(end.how, RUN_STOPPED, end.error);
    assert.ok(end.retrace > 30 && end.retrace < 30000000, `stopped at ${end.retrace}`);
    assert.match(await page.locator('#notice').textContent(), new RegExp(`Stopped at display period ${end.retrace}\\.`));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a replay named in the address plays at once; a broken one is refused with its reason', async () => {
    fs.copyFileSync(recorded, path.join(site, 'test-recorded.vrp'));
    try {
      const { context, page } = await openPage(served.browser, `${served.url}?replay=test-recorded.vrp&fast`);
      await waitFor(page, () => vormix.lastEnd() !== null);
      assert.equal((await page.evaluate(() => vormix.lastEnd())).how, REPLAY_MATCHED);
      const text = fs.readFileSync(recorded, 'utf8').replace(/^VORMIX-REPLAY \d+/, 'VORMIX-REPLAY 9');
      const end = await page.evaluate((s) => vormix.playReplay(s, true), text);
      assert.equal(end.how, REPLAY_REFUSED);
      assert.match(end.error, /version 9/);
      assert.match(await page.locator('#notice').textContent(), /not a replay the page can play/);
      await context.close();
    } finally {
      fs.rmSync(path.join(site, 'test-recorded.vrp'), { force: true });
    }
  });

  after(() => fs.rmSync(dir, { recursive: true, force: true }));
});

describe('figures', () => {
  test('the whole download, every file the service worker caches, is at most 80 KB gzipped; the single file 92 KB', (t) => {
    const files = cachedFiles();
    assert.ok(files.includes('vormix.wasm') && files.includes('index.html'), files.join(' '));
    const gzipped = (name) => zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length;
    let total = 0;
    for (const name of files) {
      t.diagnostic(`${name}: ${gzipped(name)} bytes gzipped`);
      total += gzipped(name);
    }
    t.diagnostic(`download: ${total} bytes gzipped (${(total / 1024).toFixed(1)} KiB)`);
    assert.ok(total <= 80 * 1024, `${total} bytes`);
    const single = gzipped('vormix-man.html');
    t.diagnostic(`vormix-man.html: ${single} bytes gzipped (${(single / 1024).toFixed(1)} KiB)`);
    assert.ok(single <= 92 * 1024, `${single} bytes`);
  });

  test('navigation to the first title picture, frame pacing over 10 s, sound latency', async (t) => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitFor(page, () => vormix.firstTitlePictureMs() !== null);
    const first = await page.evaluate(() => vormix.firstTitlePictureMs());
    t.diagnostic(`navigation to the first title picture: ${first.toFixed(1)} ms`);
    assert.ok(first < 3000);

    await page.keyboard.press('1');
    await page.evaluate(() => vormix.resetPacing());
    await page.waitForTimeout(10000);
    const pacing = await page.evaluate(() => vormix.pacing());
    t.diagnostic(`frame pacing over ${(pacing.spanMs / 1000).toFixed(2)} s: ${pacing.frames} animation frames, ` +
      `${pacing.retraces} display periods, interval ${pacing.meanMs.toFixed(3)} ms mean, ` +
      `${pacing.sdMs.toFixed(3)} ms standard deviation, ${pacing.worstDeviationMs.toFixed(3)} ms worst deviation ` +
      `(callbacks: ${pacing.callbacks.sdMs.toFixed(3)} ms standard deviation, ` +
      `${pacing.callbacks.worstDeviationMs.toFixed(3)} ms worst deviation), ` +
      `display periods per frame ${JSON.stringify(pacing.steps)}, gaps skipped ${pacing.gaps}`);
    // 60 display periods a second, whatever the frames did.
    assert.ok(Math.abs(pacing.retraces / (pacing.spanMs / 1000) - 60) < 1, JSON.stringify(pacing));
    const sound = await page.evaluate(() => vormix.soundLatency());
    t.diagnostic(`sound: ${sound.changes} speaker changes, from their moment to the audio graph ` +
      `${sound.medianMs.toFixed(1)} ms median, ${sound.p95Ms.toFixed(1)} ms 95th percentile, ` +
      `${sound.maxMs.toFixed(1)} ms at most; the audio device adds ${sound.baseLatencyMs} + ${sound.outputLatencyMs} ms`);
    assert.ok(sound.changes > 0, 'the level-start tune played');
    assert.ok(sound.medianMs <= 30);
    await context.close();
  });

  test('60 display periods a second whatever the display\'s rate', async () => {
    for (const hz of [30, 75, 144]) {
      // Animation frames at another rate, with their own time stamps as a display would give.
      const init = (rate) => {
        window.requestAnimationFrame = (callback) => setTimeout(() => callback(performance.now()), 1000 / rate);
      };
      const { context, page } = await openPage(served.browser, `${served.url}?seed=7`, { init: [init, hz] });
      await waitForPhase(page, PHASE_TITLE);
      await page.evaluate(() => vormix.resetPacing());
      await page.waitForTimeout(2000);
      const pacing = await page.evaluate(() => vormix.pacing());
      const rate = pacing.retraces / (pacing.spanMs / 1000);
      assert.ok(Math.abs(rate - 60) < 2, `${hz} Hz: ${rate} display periods a second`);
      await context.close();
    }
  });

  test('a stalled tab goes on where it stood, without a burst of catching up', async () => {
    // A hidden tab gets no animation frames at all; on its return, as after this stall, the next
    // frame comes long after the last one.
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    await page.waitForTimeout(200);
    const before = (await status(page)).retrace;
    await page.evaluate(() => {
      const start = performance.now();
      while (performance.now() - start < 1500);
    });
    await page.waitForTimeout(200);
    const after = (await status(page)).retrace;
    // 1.7 s would be about 100 display periods; the stall is skipped over.
    assert.ok(after - before < 30 && after > before, `${before} -> ${after}`);
    assert.equal((await page.evaluate(() => vormix.pacing())).gaps, 1);
    await context.close();
  });
});
