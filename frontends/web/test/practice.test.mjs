// A practice run's tools in headless Chromium: going back with Backspace held, recorded so that
// the native program plays the record to its end; slow motion at its rate by the page's clock;
// frame advance; the viewer's take-over; and the scanlines over the picture.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import {
  PHASE_GAME, PHASE_TITLE, openPage, repo, runNative, servedSite, status, temporaryDirectory, waitFor, waitForPhase,
} from './support.mjs';

const served = servedSite();
const shots = process.env.VORMIX_SCREENSHOTS || '/tmp';

// The route of the page tests' practice run from its first display periods (seed 7).
const ROUTE = [[5, 'ArrowLeft'], [110, 'ArrowDown'], [134, 'ArrowRight'], [226, 'ArrowDown'], [253, 'ArrowRight'],
  [306, 'ArrowLeft']];

async function startPractice(page, level = 1, lives = 3) {
  await waitForPhase(page, PHASE_TITLE);
  await page.click('#menu-button');
  await page.fill('#practice-level', String(level));
  await page.fill('#practice-lives', String(lives));
  await page.click('#practice');
  await waitForPhase(page, PHASE_GAME);
}

async function steer(page, route, from = 0) {
  for (const [at, key] of route) {
    await waitFor(page, (r) => vormix.status().retrace >= r, from + at);
    await page.keyboard.press(key);
  }
}

// Ends the run and plays its record natively: the recording and how the native program ended.
async function endAndPlay(page, name) {
  await page.evaluate(() => vormix.end());
  await waitFor(page, () => vormix.status().running === 0);
  const recording = await page.evaluate(() => vormix.recording());
  const file = path.join(temporaryDirectory('vormix-web-practice-'), name);
  fs.writeFileSync(file, recording);
  return { recording, played: runNative(['--play', file]) };
}

const storedProgram = (page) => page.evaluate(() => localStorage.getItem('vormix-man/VORMIX.EXE'));

// The tab hidden and shown again: where a game's best score is kept at once.
async function hideAndShow(page) {
  for (const state of ['hidden', 'visible']) {
    await page.evaluate((s) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
      document.dispatchEvent(new Event('visibilitychange'));
    }, state);
  }
}

// Holds Backspace until the run has stood at least `periods` before where it stood, then lets go;
// resolves with the period the hold began in, and the one the run stood at once live again.
async function rewind(page, periods) {
  const from = (await status(page)).retrace;
  await page.keyboard.down('Backspace');
  await waitFor(page, (f) => vormix.practice.target() <= f, from - periods);
  await page.keyboard.up('Backspace');
  await waitFor(page, () => vormix.practice.standing() && !vormix.paused() && vormix.status().running === 1);
  return { from, to: (await status(page)).retrace };
}

describe('practice', () => {
  test('going back with Backspace held is recorded, and the native program plays the record to its end', async (t) => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    const before = await storedProgram(page);
    await startPractice(page, 2, 3);
    const start = (await status(page)).retrace;
    await steer(page, ROUTE, start);
    await waitFor(page, () => vormix.status().score > 10);
    const scored = (await status(page)).score;
    const first = await rewind(page, 150);
    assert.ok(first.to < first.from - 100, `back from ${first.from} to ${first.to}`);
    assert.ok((await status(page)).score < scored, 'the score of the time gone back is undone');
    // The run goes on as the player's: steered again, then back a little once more.
    await steer(page, [[20, 'ArrowLeft'], [60, 'ArrowDown']], first.to);
    await waitFor(page, (r) => vormix.status().retrace > r, first.to + 200);
    const second = await rewind(page, 30);
    await hideAndShow(page);
    await page.screenshot({ path: path.join(shots, 'vormix-practice-rewind.png') });
    await page.keyboard.press('ArrowRight');
    await waitFor(page, (r) => vormix.status().retrace > r, second.to + 120);

    const { recording, played } = await endAndPlay(page, 'rewound.vrp');
    const rewinds = [...recording.matchAll(/^rewind (\d+) (\d+) (\d+)$/gm)].map((m) => m.slice(1).map(Number));
    t.diagnostic(`rewinds: ${JSON.stringify(rewinds)}; held from ${first.from} and ${second.from}`);
    assert.equal(rewinds.length, 2);
    assert.match(recording, /^VORMIX-REPLAY 3\n[^]*\npractice 2 3\n/);
    for (const [[at, to], hold] of rewinds.map((b, i) => [b, [first, second][i]])) {
      assert.ok(at >= hold.from && at < hold.from + 3 && to <= hold.to && to >= hold.from - 600, `rewind ${at} ${to} for ${JSON.stringify(hold)}`);
    }
    assert.equal(played.status, 0, played.stderr);
    assert.equal(await storedProgram(page), before, 'a practice never keeps a best score');
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('slow motion runs the game at 1/2x and 1/4x by the page\'s clock, and back at 1x', async (t) => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await startPractice(page);
    // The display periods the machine went through against those the clock's time gives at
    // full speed, over the same frames.
    const rate = async () => {
      for (;;) {
        const [r0] = await page.evaluate(() => { vormix.resetPacing(); return [vormix.status().retrace]; });
        await page.waitForTimeout(1500);
        const [r1, p] = await page.evaluate(() => [vormix.status().retrace, vormix.pacing()]);
        if (p.gaps > 0 && p.frames < 30) continue;  // a stalled browser: measured again
        const fullSpeed = (p.spanMs * 60) / 1000;
        // The machine is a frame or two ahead at the start, the first frame after the reset.
        assert.ok(Math.abs(r1 - r0 - p.retraces) <= 4, `the machine went ${r1 - r0} periods, the clock ${p.retraces}`);
        return p.retraces / fullSpeed;
      }
    };
    const figures = {};
    for (const [key, speed] of [['Minus', 0.5], ['Minus', 0.25], ['Minus', 0.25], ['Equal', 0.5], ['Equal', 1]]) {
      await page.keyboard.press(key);
      assert.equal(await page.evaluate(() => vormix.speed()), speed);
      figures[speed] = await rate();
      assert.ok(Math.abs(figures[speed] / speed - 1) < 0.1, `at ${speed}x the game ran at ${figures[speed].toFixed(3)}x`);
    }
    t.diagnostic(`rates: ${JSON.stringify(figures)}`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('frame advance pauses, then plays exactly one display period a press', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await startPractice(page);
    // In play, where the game looks at every display period (the level's tune before it waits on
    // the timer: nothing happens in the periods between its ticks).
    await waitFor(page, () => vormix.status().retrace > 400);
    await page.keyboard.press('Period');
    await waitFor(page, () => vormix.paused());
    await page.waitForTimeout(200);  // the machine stands at the next frame
    let at = (await status(page)).retrace;
    const states = new Set([await page.evaluate(() => vormix.viewer.hash())]);
    for (let i = 0; i < 5; ++i) {
      await page.keyboard.press('Period');
      await waitFor(page, () => vormix.practice.standing() && vormix.paused());
      await page.waitForTimeout(100);
      const now = await status(page);
      assert.equal(now.retrace, at + 1, `press ${i + 1}`);
      states.add(await page.evaluate(() => vormix.viewer.hash()));
      at = now.retrace;
    }
    assert.equal(states.size, 6, 'each period a state of its own');
    // The game's keys wait for the pause to end; P ends it.
    await page.keyboard.press('p');
    await waitFor(page, (a) => vormix.status().retrace > a + 30, at);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the viewer\'s take-over keeps the replay\'s input to the period shown, and its record is a practice run\'s', async () => {
    const replay = fs.readFileSync(path.join(repo, 'tests/replays/one_player.vrp'), 'utf8');
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    const before = await storedProgram(page);
    await page.evaluate((text) => { vormix.playReplay(text, false); }, replay);
    await waitFor(page, () => vormix.viewer.final() > 0 && vormix.status().running === 1);
    const shown = await page.evaluate(() => vormix.viewer.seek(1500));
    await page.focus('#screen');
    await page.keyboard.press('F6');
    await waitFor(page, (r) => vormix.status().running === 1 && !vormix.paused() && vormix.status().retrace > r + 30,
      shown.retrace);
    assert.equal(await page.isVisible('#seek-box'), false, 'no viewer over a practice run');
    await page.keyboard.press('ArrowUp');
    await waitFor(page, (r) => vormix.status().retrace > r + 60, shown.retrace);
    await hideAndShow(page);
    const { recording, played } = await endAndPlay(page, 'taken-over.vrp');
    assert.match(recording, /\npractice 1 3\n/);
    const events = (text, below) => text.split('\n').filter((l) => /^(key|stick|break) /.test(l) &&
      Number(l.split(' ')[1].split('+')[0]) < below);
    assert.deepEqual(events(recording, shown.retrace), events(replay, shown.retrace));
    assert.ok(events(recording, Infinity).length > events(replay, shown.retrace).length, 'the player\'s key is recorded');
    assert.equal(played.status, 0, played.stderr);
    assert.equal(await storedProgram(page), before);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

// The brightness of each row of a PNG (decoded by the browser), over the pixels where `lit` is.
function rowLight(page, png) {
  return page.evaluate(async (url) => {
    const picture = new Image();
    picture.src = url;
    await picture.decode();
    const c = document.createElement('canvas');
    c.width = picture.width;
    c.height = picture.height;
    const g = c.getContext('2d');
    g.drawImage(picture, 0, 0);
    const d = g.getImageData(0, 0, c.width, c.height).data;
    const rows = [];
    for (let y = 0; y < c.height; ++y) {
      let sum = 0;
      for (let x = 0; x < c.width; ++x) sum += d[(y * c.width + x) * 4] + d[(y * c.width + x) * 4 + 1] + d[(y * c.width + x) * 4 + 2];
      rows.push(sum);
    }
    return rows;
  }, 'data:image/png;base64,' + png.toString('base64'));
}

describe('scanlines', () => {
  const toggle = (page) => page.evaluate(() => document.getElementById('picture').click());
  // The picture with and without them: each row's share of its light.
  async function shares(page) {
    const frame = page.locator('#frame');
    const sharp = await rowLight(page, await frame.screenshot());
    await toggle(page);
    const lined = await rowLight(page, await frame.screenshot());
    await toggle(page);
    return sharp.map((s, i) => lined[i] / s);
  }
  // The dark gaps: runs of rows at less than half the light.
  const gaps = (share) => share.filter((s, i) => s < 0.5 && !(share[i - 1] < 0.5)).length;
  const gamePixels = (page) => page.evaluate(() => Array.from(document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 200).data).join());

  test('darken the rows under each of the 200 lines as the window does, at any size and in fullscreen', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7&stop=240`,
      { contextOptions: { viewport: { width: 800, height: 680 } } });
    await waitFor(page, () => vormix.status().running === 0 && vormix.lastEnd() !== null);
    const pixels = await gamePixels(page);
    await page.click('#menu-button');
    await page.click('#picture');
    assert.equal(await page.getAttribute('#picture', 'aria-pressed'), 'true');
    await page.click('#menu-button');
    await page.locator('#frame').screenshot({ path: path.join(shots, 'vormix-scanlines.png') });
    assert.equal(await gamePixels(page), pixels, 'the game\'s own pixels, for videos, are untouched');
    await toggle(page);
    // Over a white picture, 800 x 600: three rows a line, lit, dimmer, dark (the window's 1, 0.85, 0.25).
    await page.evaluate(() => {
      const c = document.getElementById('screen').getContext('2d');
      c.fillStyle = '#fff';
      c.fillRect(0, 0, 320, 200);
    });
    assert.deepEqual(await page.evaluate(() => [frame.clientWidth, frame.clientHeight]), [800, 600]);
    // The element's picture may start a row into the screenshot: the lines from the first gap's.
    const share = await shares(page);
    const top = share.findIndex((s) => s < 0.5) - 2;
    assert.ok(top >= 0 && top + 600 <= share.length, `the picture's rows from ${top} of ${share.length}`);
    for (const [phase, expected] of [[0, 1], [1, 0.85], [2, 0.25]]) {
      const of = share.slice(top, top + 600).filter((s, i) => i % 3 === phase);
      const off = of.map((s, i) => [i, s]).filter(([, s]) => !(Math.abs(s - expected) < 0.02));
      assert.deepEqual(off, [], `row ${phase} of each line at ${expected} of its light (${share.length} rows from ${top})`);
    }
    assert.equal(gaps(share), 200);
    // Smaller (two rows a line) and in fullscreen: still a gap under each line.
    await page.setViewportSize({ width: 534, height: 640 });
    await waitFor(page, () => frame.clientHeight === 400);
    await page.evaluate(() => { document.getElementById('closing').hidden = true; });  // the run's text, given at this size
    assert.equal(gaps(await shares(page)), 200);
    await page.setViewportSize({ width: 1000, height: 760 });
    await page.focus('#screen');
    await page.keyboard.press('f');
    await waitFor(page, () => document.fullscreenElement !== null && frame.clientHeight === 750);
    assert.equal(gaps(await shares(page)), 200);
    assert.deepEqual(errors, []);
    await context.close();
  });
});
