// The page's replay viewer in headless Chromium: seeks forwards and backwards, steps and jumps
// end in the states the recorded game went through (its checks, taken playing straight
// through), the marks of the level-13 game, and the keys and the bar that drive it.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { REPLAY_MATCHED, openPage, repo, servedSite } from './support.mjs';

const served = servedSite();
const level13 = fs.readFileSync(path.join(repo, 'tests/replays/level_13.vrp'), 'utf8');
const checks = new Map([...level13.matchAll(/^check (\d+) ([0-9a-f]{16})$/gm)].map((m) => [Number(m[1]), m[2]]));
const [, finalRetrace, finalHash] = /^final (\d+) ([0-9a-f]{16})$/m.exec(level13).map((x, i) => (i === 1 ? Number(x) : x));

// Periods picked by a fixed sequence of draws, the same on every run.
function draws(count, seed, below) {
  const out = [];
  let x = seed;
  for (let i = 0; i < count; ++i) {
    x = (x * 1103515245 + 12345) % 2147483648;
    out.push(x % below);
  }
  return out;
}

async function watchLevel13() {
  const opened = await openPage(served.browser, served.url, { contextOptions: { viewport: { width: 1000, height: 760 } } });
  const { page } = opened;
  await page.waitForFunction(() => vormix.status().running === 1);
  await page.evaluate((text) => { vormix.playReplay(text, false); }, level13);
  await page.waitForFunction(() => vormix.viewer.final() > 0 && vormix.status().running === 1);
  return opened;
}

const seek = (page, retrace) => page.evaluate((r) => vormix.viewer.seek(r), retrace);
const act = (page, name) => page.evaluate((n) => vormix.viewer.act(n), name);
const shown = (page) => page.evaluate(() => ({ retrace: vormix.status().retrace, hash: vormix.viewer.hash(), paused: vormix.paused() }));

describe('the replay viewer', () => {
  test('a seek, forwards or backwards, ends in the state the recorded game was in there', async (t) => {
    const { context, page, errors } = await watchLevel13();
    // Forwards and backwards in turn, over checks drawn from the whole game.
    const periods = [...checks.keys()];
    const picked = draws(6, 26, periods.length).map((i) => periods[i]).sort((a, b) => a - b);
    const order = [picked[2], picked[0], picked[4], picked[1], picked[5], picked[3]];
    for (const retrace of order) {
      const end = await seek(page, retrace);
      assert.ok(end.retrace >= retrace && end.retrace < retrace + 10);
      assert.equal(end.hash, checks.get(retrace), `the state at display period ${retrace}`);
      assert.deepEqual(await shown(page), { retrace: end.retrace, hash: checks.get(retrace), paused: true });
    }
    // The far end, from the start: the whole game played again unpaced.
    await seek(page, 1);
    const far = await seek(page, finalRetrace - 1);
    await seek(page, 1);
    const again = await page.evaluate((r) => vormix.viewer.seek(r).then(() => vormix.viewer.lastSeekMs()), finalRetrace - 1);
    t.diagnostic(`seek to display period ${finalRetrace - 1} of ${finalRetrace}: ${far.ms.toFixed(0)} ms, then ${again.toFixed(0)} ms`);
    // Past the last period the run ends, as recorded.
    const end = await seek(page, finalRetrace);
    assert.deepEqual([end.retrace, end.hash], [finalRetrace, finalHash]);
    assert.equal((await page.evaluate(() => vormix.lastEnd())).how, REPLAY_MATCHED);
    // A seek after the end plays the replay again.
    const back = await seek(page, 600);
    assert.equal(back.hash, checks.get(600));
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a run after another starts at real-time pace, not unpaced through the last one\'s length', async () => {
    const { context, page, errors } = await watchLevel13();
    await page.waitForFunction(() => vormix.status().retrace > 300);
    await page.evaluate(() => document.getElementById('play-yourself').click());
    await page.waitForFunction(() => vormix.status().running === 1 && vormix.status().retrace < 300);
    await page.waitForTimeout(1000);
    const at = (await page.evaluate(() => vormix.status())).retrace;
    assert.ok(at > 30 && at < 120, `the live run at display period ${at} a second after it began`);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('steps on and back come to the same states as seeks there', async () => {
    const { context, page, errors } = await watchLevel13();
    for (const start of draws(3, 7, finalRetrace - 1000).map((r) => r + 500)) {
      await seek(page, start);
      const visited = [await shown(page)];
      for (let i = 0; i < 3; ++i) {
        await act(page, 'step+');
        visited.push(await shown(page));
      }
      for (let i = 1; i < visited.length; ++i) assert.ok(visited[i].retrace > visited[i - 1].retrace, 'each step on is later');
      // A step back from each lands between it and the one before, and a step on comes back.
      for (let i = visited.length - 1; i > 0; --i) {
        await seek(page, visited[i].retrace);
        await act(page, 'step-');
        const back = (await shown(page)).retrace;
        assert.ok(back >= visited[i - 1].retrace && back < visited[i].retrace, `a step back from ${visited[i].retrace}: ${back}`);
        await act(page, 'step+');
        assert.deepEqual(await shown(page), visited[i], `the state after a step back and on, near ${start}`);
      }
      // A seek straight to the last: the same state.
      await seek(page, 1);
      await seek(page, visited[3].retrace);
      assert.deepEqual(await shown(page), visited[3]);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the level-13 game has its thirteen levels and three lives lost marked, and the keys jump to them', async () => {
    const { context, page, errors } = await watchLevel13();
    await seek(page, finalRetrace - 1);
    const marks = await page.evaluate(() => vormix.viewer.marks());
    assert.deepEqual(marks.filter((m) => m.kind === 0).map((m) => m.level), [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13]);
    assert.deepEqual(marks.filter((m) => m.kind === 1).map((m) => m.level), [7, 11, 11]);
    assert.equal(await page.locator('#seek-marks i').count(), 16);
    await seek(page, 1);
    await page.focus('#screen');
    const press = async (key) => {
      const before = await page.evaluate(() => vormix.viewer.lastSeekMs());
      await page.keyboard.press(key);
      await page.waitForFunction((b) => vormix.viewer.lastSeekMs() !== b && vormix.paused(), before);
      return (await shown(page)).retrace;
    };
    // End from the start: each mark in turn, a period or two after it at most.
    for (const m of marks.slice(0, 4)) {
      const at = await press('End');
      assert.ok(at >= m.retrace && at < m.retrace + 4, `End to ${m.retrace}: ${at}`);
    }
    const at = (await shown(page)).retrace;
    const home = await press('Home');
    assert.ok(home >= marks[2].retrace && home < marks[2].retrace + 4, `Home back to ${marks[2].retrace}: ${home}`);
    const down = await press('PageDown');
    assert.ok(down >= home + 300 && down < home + 305);
    assert.ok((await press('PageUp')) <= down - 300);
    const on = await press('.');
    assert.ok((await press(',')) < on);
    assert.ok(at > home);
    // Speeds, from the slowest to the fastest, and the bar.
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    await page.keyboard.press('-');
    assert.equal(await page.evaluate(() => vormix.speed()), 0.25);
    for (let i = 0; i < 6; ++i) await page.keyboard.press('=');
    assert.equal(await page.evaluate(() => vormix.speed()), 8);
    await page.evaluate(() => {
      const bar = document.getElementById('seek');
      bar.value = '3000';
      bar.dispatchEvent(new Event('input'));
      bar.dispatchEvent(new Event('change'));
    });
    await page.waitForFunction(() => vormix.paused() && vormix.status().retrace >= 3000);
    assert.equal((await shown(page)).hash, checks.get(3000));
    // The check at 3000 was taken at the first step of virtual time from then: 3002.
    await page.waitForTimeout(100);
    assert.match(await page.locator('#seek-at').textContent(), new RegExp(`^3002 / ${finalRetrace} \u00b7 0:50\\.0 / 20:14\\.7$`));
    await page.screenshot({ path: path.join(process.env.VORMIX_SCREENSHOTS || '/tmp', 'vormix-viewer.png') });
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('the input display', () => {
  const onePlayer = fs.readFileSync(path.join(repo, 'tests/replays/one_player.vrp'), 'utf8');
  // The keys the replay gives in each display period (those due at its start), as the machine takes them.
  const keysAt = new Map();
  for (const [, r, scan, ch] of onePlayer.matchAll(/^key (\d+) ([0-9a-f]{2}) ([0-9a-f]{2})$/gm)) {
    if (!keysAt.has(Number(r))) keysAt.set(Number(r), []);
    keysAt.get(Number(r)).push([parseInt(scan, 16), parseInt(ch, 16)]);
  }
  // Full yellow in the display's cell for an arrow (column, row of a 4-wide grid).
  const litCell = (page, col, row) => page.evaluate(([c, r]) => {
    const overlay = document.getElementById('input-shown');
    const cell = overlay.width / 4;
    const d = overlay.getContext('2d').getImageData(c * cell, r * cell, cell, cell).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] > 250 && d[i + 1] > 250 && d[i + 2] < 100 && d[i + 3] > 250) ++n;
    return n;
  }, [col, row]);
  const ARROW_CELLS = { 0x48: [1, 0], 0x4b: [0, 1], 0x50: [1, 1], 0x4d: [2, 1] };

  test('shows the keys the machine took in the period shown, and the stick', async () => {
    const { context, page, errors } = await openPage(served.browser, served.url);
    await page.waitForFunction(() => vormix.status().running === 1);
    await page.evaluate(() => document.getElementById('input-display').click());
    await page.evaluate((text) => { vormix.playReplay(text, false); }, onePlayer);
    await page.waitForFunction(() => vormix.viewer.final() > 0 && vormix.status().running === 1);
    const periods = [...keysAt.keys()];
    for (const r of draws(6, 3, periods.length).map((i) => periods[i])) {
      await seek(page, r);
      await page.waitForTimeout(50);  // a frame of the display drawn
      const shownInput = await page.evaluate(() => vormix.inputShown());
      assert.equal(shownInput.retrace, r);
      assert.deepEqual(shownInput.keys, keysAt.get(r), `the keys at display period ${r}`);
      for (const [scan] of keysAt.get(r)) {
        if (ARROW_CELLS[scan]) assert.ok((await litCell(page, ...ARROW_CELLS[scan])) > 0, `the arrow ${scan} lit at ${r}`);
      }
      if (r === periods[draws(1, 3, periods.length)[0]]) {
        await page.screenshot({ path: path.join(process.env.VORMIX_SCREENSHOTS || '/tmp', 'vormix-input-display.png') });
      }
    }
    // A period with no key for a while: nothing lit.
    const quiet = [...Array(18000).keys()].find((r) => r > 2000 && [...Array(10).keys()].every((d) => !keysAt.has(r - d)));
    await seek(page, quiet);
    await page.waitForTimeout(50);
    assert.deepEqual((await page.evaluate(() => vormix.inputShown())).keys, []);
    for (const cell of Object.values(ARROW_CELLS)) assert.equal(await litCell(page, ...cell), 0);
    await context.close();

    // A live run's stick, as the machine takes it; the setting kept.
    const live = await openPage(served.browser, served.url, { context: await served.browser.newContext() });
    await live.page.evaluate(() => localStorage.setItem('vormix-man/settings', JSON.stringify({ inputDisplay: true })));
    await live.page.reload();
    await live.page.waitForFunction(() => vormix.status().running === 1 && vormix.status().retrace > 10);
    assert.equal(await live.page.isVisible('#input-shown'), true);
    await live.page.evaluate(() => Module._vormix_stick(120, 480));
    await live.page.waitForFunction(() => JSON.stringify(vormix.inputShown().stick) === '[120,480]');
    assert.deepEqual(errors, []);
    assert.deepEqual(live.errors, []);
    await live.context.close();
  });
});
