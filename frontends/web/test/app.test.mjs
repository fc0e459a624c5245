// The page as an app in headless Chromium: offline and installable, the single file from disk,
// a phone's layout and touch pad, pause and sound controls, and games shared by a link.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';
import { pathToFileURL } from 'node:url';
import zlib from 'node:zlib';

import {
  DIR_LEFT, DIR_UP, PHASE_GAME, PHASE_TITLE, REPLAY_DIFFERS, REPLAY_MATCHED, RUN_ENDED, cachedFiles,
  launchPersistentBrowser, openPage, playUntilScore, repo, serve, servedSite, site, status, temporaryDirectory,
  waitFor, waitForPhase,
} from './support.mjs';

const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const PHONE_LANDSCAPE = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true };
const LONG_MS = 240000;  // a whole replay, unpaced or at 8x, on a slow machine

const served = servedSite();

function cacheNames(page) {
  return page.evaluate(() => caches.keys());
}

async function controlledByServiceWorker(page) {
  await page.evaluate(() => navigator.serviceWorker.ready);
  await waitFor(page, () => navigator.serviceWorker.controller !== null);
}

// A PNG's width and height, from its header.
function pngSize(file) {
  const bytes = fs.readFileSync(file);
  assert.equal(bytes.subarray(1, 4).toString('ascii'), 'PNG', file);
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

function golden(name) {
  const text = fs.readFileSync(path.join(repo, 'tests/replays', name), 'utf8');
  const [, retrace, hash] = /^final (\d+) ([0-9a-f]{16})$/m.exec(text);
  return { text, retrace: Number(retrace), hash };
}

// The largest sample value reaching the audio destination over `ms`, through a tap that the
// init script below puts beside every connection to it.
function audioPeak(page, ms) {
  return page.evaluate(async (span) => {
    const data = new Float32Array(2048);
    let peak = 0;
    const end = performance.now() + span;
    while (performance.now() < end) {
      if (window.audioTap) {
        window.audioTap.getFloatTimeDomainData(data);
        for (const v of data) peak = Math.max(peak, Math.abs(v));
      }
      await new Promise((r) => setTimeout(r, 20));
    }
    return peak;
  }, ms);
}

function tapAudioDestination() {
  const connect = AudioNode.prototype.connect;
  AudioNode.prototype.connect = function (target, ...rest) {
    if (target instanceof AudioDestinationNode) {
      if (!window.audioTap) {
        window.audioTap = target.context.createAnalyser();
        window.audioTap.fftSize = 2048;
      }
      connect.call(this, window.audioTap);
    }
    return connect.call(this, target, ...rest);
  };
}

describe('offline and installable', () => {
  test('after one visit every file is cached and the page reloads and plays with the server gone', async (t) => {
    const own = await serve(site);
    const { context, page, errors } = await openPage(served.browser, `${own.url}?seed=7`);
    await controlledByServiceWorker(page);
    const names = await cacheNames(page);
    assert.equal(names.length, 1);
    assert.match(names[0], /^vormix-man-\d+\.\d+\.\d+-[0-9a-f]{12}$/);
    const cached = await page.evaluate(async (name) => (await (await caches.open(name)).keys()).map((r) => new URL(r.url).pathname), names[0]);
    assert.deepEqual(cached.sort(), cachedFiles().map((f) => '/' + f).sort(), 'one entry for each file');

    // The first visit sent each file once: the page's own requests filled the cache.
    const sent = {};
    for (const name of own.requests) sent[name] = (sent[name] || 0) + 1;
    t.diagnostic(`first visit: ${own.requests.length} requests, ${Object.keys(sent).length} files`);
    assert.deepEqual(Object.entries(sent).filter(([, n]) => n > 1), [], 'no file twice');
    assert.equal(sent['/index.html'], undefined, 'the page, loaded as /, is not fetched again as /index.html');
    for (const file of cachedFiles().filter((f) => f !== 'index.html')) assert.equal(sent['/' + file], 1, file);

    await page.click('#menu-button');
    assert.equal(await page.locator('#one-file').isVisible(), true, 'the one-file game is offered online');
    await own.close();
    await context.setOffline(true);
    await page.reload();
    await waitForPhase(page, PHASE_TITLE);
    await page.click('#menu-button');
    assert.equal(await page.locator('#one-file').isVisible(), false, 'and not offline, where it cannot be fetched');
    await page.keyboard.press('Escape');
    await page.keyboard.press('1');
    await waitForPhase(page, PHASE_GAME, 5000);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('a new version replaces the old cache at the next visit, and the old one is deleted', async () => {
    const dir = temporaryDirectory('vormix-web-site-');
    fs.cpSync(site, dir, { recursive: true });
    const own = await serve(dir);
    const { context, page } = await openPage(served.browser, own.url);
    await controlledByServiceWorker(page);
    const [old] = await cacheNames(page);
    const worker = path.join(dir, 'service_worker.js');
    fs.writeFileSync(worker, fs.readFileSync(worker, 'utf8').replace(old, 'vormix-man-9.9.9-000000000000'));
    await page.reload();
    await waitForPhase(page, PHASE_TITLE);
    let names = [];
    for (let i = 0; i < 100; ++i) {
      names = await cacheNames(page);
      if (names.length === 1 && names[0] !== old) break;
      await page.waitForTimeout(200);
    }
    assert.deepEqual(names, ['vormix-man-9.9.9-000000000000']);
    await page.locator('#update').waitFor({ state: 'visible', timeout: 10000 });
    assert.match(await page.locator('#update').textContent(), /A new version is ready: Reload/);
    await context.close();
    await own.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('Chromium finds the page installable; the icons are the hero at their declared sizes', async () => {
    const profile = temporaryDirectory('vormix-web-profile-');
    const context = await launchPersistentBrowser(profile);
    const page = context.pages()[0] || (await context.newPage());
    await page.goto(served.url);
    await controlledByServiceWorker(page);
    const cdp = await context.newCDPSession(page);
    const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const { errors } = await cdp.send('Page.getAppManifest');
    assert.deepEqual(errors, []);

    const manifest = JSON.parse(fs.readFileSync(path.join(site, 'manifest.webmanifest'), 'utf8'));
    assert.equal(manifest.display, 'standalone');
    assert.equal(manifest.orientation, undefined, 'the phone decides which way up');
    const sizes = manifest.icons.map((i) => i.sizes);
    for (const wanted of ['192x192', '512x512']) assert.ok(sizes.includes(wanted), wanted);
    for (const icon of manifest.icons) assert.equal(pngSize(path.join(site, icon.src)).join('x'), icon.sizes, icon.src);

    // The 192-pixel icon is the 16-pixel hero at 12 times: yellow, outlined in black, mouth open
    // to the right, on a transparent ground.
    const pixels = await page.evaluate(async () => {
      const picture = new Image();
      picture.src = 'icon-192.png';
      await picture.decode();
      const c = document.createElement('canvas').getContext('2d');
      c.canvas.width = c.canvas.height = 192;
      c.drawImage(picture, 0, 0);
      const at = (x, y) => Array.from(c.getImageData(x * 12 + 6, y * 12 + 6, 1, 1).data);
      return { corner: at(0, 0), middle: at(6, 8), mouth: at(14, 8) };
    });
    assert.deepEqual(pixels.middle, [255, 255, 85, 255]);
    assert.equal(pixels.corner[3], 0);
    assert.equal(pixels.mouth[3], 0, 'the mouth is open to the right');
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  });
});

describe('from a file', () => {
  test('vormix-man.html alone, opened from disk, shows the title and starts a game', async () => {
    const dir = temporaryDirectory('vormix-web-single-');
    const file = path.join(dir, 'vormix-man.html');
    fs.copyFileSync(path.join(site, 'vormix-man.html'), file);
    const { context, page, errors } = await openPage(served.browser, `${pathToFileURL(file).href}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    await page.keyboard.press('1');
    await waitForPhase(page, PHASE_GAME, 5000);
    assert.equal(await page.locator('a[href="vormix-man.html"]').isVisible(), false, 'no offer of itself');
    assert.deepEqual(errors, []);
    await context.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });

  test('the normal page opened from disk says in one line what to do', async () => {
    const { context, page, errors } = await openPage(served.browser, pathToFileURL(path.join(site, 'index.html')).href);
    const sign = page.locator('#hint');
    await sign.waitFor({ state: 'visible', timeout: 5000 });
    assert.match(await sign.textContent(), /open vormix-man\.html/);
    assert.deepEqual(errors, []);
    await context.close();
  });
});

describe('on a phone', () => {
  test('in portrait the picture spans the width at the top, the pad below it steers the hero', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`, { contextOptions: PHONE });
    await waitForPhase(page, PHASE_TITLE);
    const picture = await page.locator('#screen').boundingBox();
    assert.deepEqual([picture.x, picture.y, picture.width], [0, 0, 390]);
    assert.ok(Math.abs(picture.width / picture.height - 4 / 3) < 0.01);
    const pad = await page.locator('#dpad').boundingBox();
    assert.ok(pad.y >= picture.y + picture.height, 'the pad is below the picture');
    assert.ok(pad.width >= 150 && pad.height >= 150, `a pad for a thumb: ${pad.width}x${pad.height}`);
    assert.equal(await page.locator('#hint').isVisible(), true, 'the first visit has a hint');

    await page.locator('#touch-keys button', { hasText: '1' }).tap();
    await waitForPhase(page, PHASE_GAME, 5000);
    await page.locator('#hint').waitFor({ state: 'hidden', timeout: 2000 });  // gone as the game begins
    const arm = async (name) => {
      const box = await page.locator(`#dpad .${name}`).boundingBox();
      await page.touchscreen.tap(box.x + box.width / 2, box.y + box.height / 2);
    };
    await arm('left');
    await waitFor(page, (d) => vormix.status().heroWish === d || vormix.status().heroDir === d, DIR_LEFT);
    const x = (await status(page)).heroX;
    await waitFor(page, (x0) => vormix.status().heroX < x0, x);
    await arm('up');
    await waitFor(page, (d) => vormix.status().heroWish === d || vormix.status().heroDir === d, DIR_UP);
    assert.equal(await page.locator('#hint').isVisible(), false, 'the hint went with the first steer');

    // The hint is not shown again; the pad can be put away for swipes alone, and stays so.
    await page.click('#menu-button');
    await page.click('#steering');
    assert.equal(await page.locator('#dpad').isVisible(), false);
    await page.reload();
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await page.locator('#hint').isVisible(), false);
    assert.equal(await page.locator('#dpad').isVisible(), false);
    assert.equal(await page.locator('#touch-keys').isVisible(), true);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('every control is at least 44 pixels a side, no empty band is left, and the layout turns with the phone', async (t) => {
    const controls = (page) => page.evaluate(() => Array.from(document.querySelectorAll('button, input, a[href]'))
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => { const r = e.getBoundingClientRect(); return { name: e.id || e.textContent.trim(), width: r.width, height: r.height }; }));
    const { context, page } = await openPage(served.browser, served.url, { contextOptions: PHONE });
    await waitForPhase(page, PHASE_TITLE);
    for (const [name, viewport] of [['portrait', PHONE.viewport], ['landscape', PHONE_LANDSCAPE.viewport], ['portrait', PHONE.viewport]]) {
      await page.setViewportSize(viewport);  // the phone turned
      await page.waitForTimeout(100);
      for (const open of [false, true]) {
        if (open) await page.click('#menu-button');
        const shown = await controls(page);
        const small = shown.filter((c) => c.width < 44 || c.height < 44);
        assert.deepEqual(small, [], `${name}${open ? ', the menu open' : ''}`);
        if (!open) continue;
        const menu = await page.locator('#menu').boundingBox();
        assert.ok(menu.x >= 0 && menu.y >= 0 && menu.x + menu.width <= viewport.width, `${name}: the menu in the window`);
        await page.click('#menu-button');
      }
      const boxes = {};
      for (const id of ['screen', 'dpad', 'touch-keys', 'bar']) boxes[id] = await page.locator('#' + id).boundingBox();
      if (name === 'portrait') {
        // From the top: the picture, the pad, the keys, the bar, with no band wider than a key between them.
        const order = ['screen', 'dpad', 'touch-keys', 'bar'].map((id) => boxes[id]);
        const bands = order.slice(1).map((b, i) => b.y - (order[i].y + order[i].height));
        bands.push(viewport.height - (boxes.bar.y + boxes.bar.height));
        t.diagnostic(`portrait: pad ${boxes.dpad.width} px, empty bands ${bands.map((b) => b.toFixed(0)).join(', ')} px`);
        assert.ok(bands.every((b) => b >= 0 && b <= 48), JSON.stringify(bands));
        assert.ok(boxes.dpad.width >= 280, `a pad across most of the width: ${boxes.dpad.width}`);
        assert.deepEqual([boxes.screen.y, boxes.screen.width], [0, viewport.width]);
      } else {
        assert.deepEqual([boxes.screen.y, boxes.screen.height], [0, viewport.height]);
        assert.ok(boxes.dpad.x >= 8, `the pad clear of the edge: ${boxes.dpad.x}`);
        assert.ok(boxes.dpad.x + boxes.dpad.width <= boxes.screen.x && boxes['touch-keys'].x >= boxes.screen.x + boxes.screen.width);
      }
    }
    await context.close();
  });

  test('a notch\'s safe area is left clear', async () => {
    const { context, page } = await openPage(served.browser, served.url, { contextOptions: PHONE_LANDSCAPE });
    await waitForPhase(page, PHASE_TITLE);
    const cdp = await context.newCDPSession(page);
    await cdp.send('Emulation.setSafeAreaInsetsOverride', { insets: { left: 44, right: 34, top: 0, bottom: 21 } });
    await page.waitForTimeout(100);
    const { width, height } = PHONE_LANDSCAPE.viewport;
    // Every control whole and inside the safe area, none over another.
    const boxes = await page.evaluate(() => Array.from(document.querySelectorAll('#screen, button, input, a[href]'))
      .filter((e) => e.getClientRects().length > 0)
      .map((e) => { const r = e.getBoundingClientRect(); return { id: e.id || e.textContent.trim(), x: r.x, y: r.y, right: r.right, bottom: r.bottom }; }));
    for (const box of boxes) {
      assert.ok(box.x >= 44 && box.right <= width - 34 && box.y >= 0 && box.bottom <= height - 21, JSON.stringify(box));
      const over = boxes.find((b) => b !== box && b.x < box.right - 1 && box.x < b.right - 1 && b.y < box.bottom - 1 && box.y < b.bottom - 1);
      assert.equal(over, undefined, `${box.id} under ${over?.id}`);
    }
    await context.close();
  });

  test('in landscape the picture fills the height, between the pad and the keys', async () => {
    const { context, page } = await openPage(served.browser, served.url, { contextOptions: PHONE_LANDSCAPE });
    await waitForPhase(page, PHASE_TITLE);
    const picture = await page.locator('#screen').boundingBox();
    const pad = await page.locator('#dpad').boundingBox();
    const keys = await page.locator('#touch-keys').boundingBox();
    assert.deepEqual([picture.y, picture.height], [0, 390]);
    assert.ok(pad.x + pad.width <= picture.x && keys.x >= picture.x + picture.width, 'pad left, keys right');
    await context.close();
  });

  test('the closing notice is given as text large enough to read, and a tap plays again', async () => {
    for (const [contextOptions, shown] of [[PHONE, true], [{ viewport: { width: 1280, height: 960 } }, false]]) {
      const { context, page } = await openPage(served.browser, served.url, { contextOptions });
      await waitForPhase(page, PHASE_TITLE);
      await page.keyboard.press('q');
      await waitFor(page, () => vormix.lastEnd() !== null);
      assert.equal((await page.evaluate(() => vormix.lastEnd())).how, RUN_ENDED);
      const notice = page.locator('#closing');
      assert.equal(await notice.isVisible(), shown, JSON.stringify(contextOptions.viewport));
      if (shown) {
        assert.match(await notice.textContent(), /THANK YOU FOR PLAYING VORMIX MAN/);
        assert.match(await notice.textContent(), /by the VORMIX team/);
        const fontPx = await notice.evaluate((e) => parseFloat(getComputedStyle(e).fontSize));
        assert.ok(fontPx >= 14, `${fontPx} px`);
        await notice.tap();
        await waitFor(page, () => vormix.status().running === 1);
        assert.equal(await notice.isVisible(), false);
      }
      await context.close();
    }
  });
});

describe('pause and sound', () => {
  test('P, the Pause key and the button stop the machine, with "PAUSED" over the picture only', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    for (const [pause, goOn] of [['p', 'P'], ['Pause', 'Pause'], ['#pause', '#pause']]) {
      const act = (how) => (how.startsWith('#') ? page.click(how) : page.keyboard.press(how));
      await act(pause);
      assert.equal(await page.evaluate(() => vormix.paused()), true, pause);
      assert.equal(await page.locator('#paused').textContent(), 'PAUSED');
      assert.equal(await page.locator('#paused').isVisible(), true);
      const stopped = await status(page);
      const picture = await page.evaluate(() => document.getElementById('screen').toDataURL());
      const keys = (await page.evaluate(() => vormix.sentKeys())).length;
      await page.keyboard.press('ArrowLeft');
      await page.waitForTimeout(1000);
      const later = await status(page);
      assert.equal(later.cycles, stopped.cycles, 'the clock stands still');
      assert.equal(await page.evaluate(() => document.getElementById('screen').toDataURL()), picture,
        'nothing drawn into the picture');
      assert.equal((await page.evaluate(() => vormix.sentKeys())).length, keys, 'keys wait for the end of the pause');
      await act(goOn);
      assert.equal(await page.locator('#paused').isVisible(), false);
      await waitFor(page, (c) => vormix.status().cycles > c, stopped.cycles);
    }
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('mute silences the audio destination; mute and volume are kept for the next visit', async () => {
    for (const muted of [false, true]) {
      const { context, page } = await openPage(served.browser, `${served.url}?seed=7`, { init: tapAudioDestination });
      await waitForPhase(page, PHASE_TITLE);
      if (muted) await page.click('#mute');
      await page.locator('#volume').fill('60');
      await page.keyboard.press('Escape');  // from the slider back to the game
      await page.keyboard.press('1');  // the level-start tune
      await waitForPhase(page, PHASE_GAME, 5000);
      const peak = await audioPeak(page, 2500);
      assert.ok((await page.evaluate(() => vormix.soundLatency())).changes > 0, 'the speaker played');
      if (muted) assert.equal(peak, 0);
      else assert.ok(peak > 0.01, `peak ${peak}`);
      await page.reload();
      await waitForPhase(page, PHASE_TITLE);
      assert.equal(await page.locator('#mute').getAttribute('aria-pressed'), String(muted));
      assert.equal(await page.locator('#volume').inputValue(), '60');
      await context.close();
    }
  });
});

describe('games shared by a link', () => {
  test('a game played in the page, shared, plays back from its link to the same state', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await page.locator('#share').isVisible(), false, 'nothing to share before a game');
    await playUntilScore(page, 10);
    assert.equal(await page.locator('#share').isVisible(), true);
    // In the middle of a game Share asks first; "Keep playing" goes on with it.
    await page.click('#share');
    assert.equal(await page.locator('#ask').isVisible(), true);
    assert.equal(await page.evaluate(() => vormix.paused()), true, 'the game waits for the answer');
    await page.click('#ask-no');
    assert.equal(await page.evaluate(() => vormix.paused()), false);
    assert.equal((await status(page)).phase, PHASE_GAME, 'the game goes on');
    await page.click('#share');
    await page.click('#ask-yes');
    await waitFor(page, () => document.getElementById('share-link').value.includes('#replay='));
    const played = await page.evaluate(() => vormix.lastEnd());
    assert.equal(played.how, RUN_ENDED, 'sharing ended the run');
    const link = await page.inputValue('#share-link');
    assert.ok(link.startsWith(`${served.url}?seed=7#replay=`), link);

    const watcher = await context.newPage();
    watcher.on('pageerror', (e) => errors.push(e.message));
    await watcher.goto(link.replace('?seed=7', '?seed=7&fast'));
    await waitFor(watcher, () => vormix.lastEnd() !== null, undefined, LONG_MS);
    const end = await watcher.evaluate(() => vormix.lastEnd());
    assert.deepEqual(end, { retrace: played.retrace, hash: played.hash, how: REPLAY_MATCHED, error: '' });
    assert.match(await watcher.locator('#notice').textContent(), /ended as recorded/);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('the golden games that fit in a link play back from it to the recorded state, one of them at 8x', async (t) => {
    const { context, page } = await openPage(served.browser, served.url);
    await waitForPhase(page, PHASE_TITLE);
    for (const [name, paced] of [['attract_demo.vrp', false], ['one_player.vrp', false], ['two_players.vrp', true]]) {
      const game = golden(name);
      const shared = await page.evaluate((text) => vormix.shareReplay(text), game.text);
      assert.ok(shared.link, `${name}: a link`);
      t.diagnostic(`${name}: ${game.text.length} bytes, ${shared.bytes} packed, a link of ${shared.link.length} characters`);
      const watcher = await context.newPage();
      await watcher.goto(paced ? shared.link : shared.link.replace('/#', '/?fast#'));
      if (paced) {
        await waitFor(watcher, () => vormix.status().running === 1);
        assert.equal(await watcher.locator('#replay-bar').isVisible(), true);
        await watcher.click('#replay-bar button[data-speed="8"]');
        assert.equal(await watcher.evaluate(() => vormix.speed()), 8);
        const [start, startMs] = [(await status(watcher)).retrace, Date.now()];
        await watcher.waitForTimeout(2000);
        const rate = ((await status(watcher)).retrace - start) / ((Date.now() - startMs) / 1000);
        t.diagnostic(`${name} at 8x: ${rate.toFixed(0)} display periods a second`);
        assert.ok(rate > 90, `faster than real time: ${rate}`);
      }
      await waitFor(watcher, () => vormix.lastEnd() !== null, undefined, LONG_MS);
      const end = await watcher.evaluate(() => vormix.lastEnd());
      assert.deepEqual(end, { retrace: game.retrace, hash: game.hash, how: REPLAY_MATCHED, error: '' }, name);
      await watcher.close();
    }
    await context.close();
  });

  test('the level-13 game, too long for a link, is offered as a file that plays back to the recorded state', async () => {
    const game = golden('level_13.vrp');
    const { context, page } = await openPage(served.browser, `${served.url}?fast`);
    await waitForPhase(page, PHASE_TITLE);
    const download = page.waitForEvent('download');
    const shared = await page.evaluate((text) => vormix.shareReplay(text), game.text);
    assert.ok(shared.bytes > 32 * 1024 && !shared.link, JSON.stringify(shared));
    const file = await (await download).path();
    assert.equal(fs.readFileSync(file, 'utf8'), game.text);
    assert.match(await page.locator('#notice').textContent(), /too long for a link/);
    await page.click('#menu-button');
    await page.setInputFiles('#replay-file', file);
    // The live run at the title ends first; then the replay's end.
    await waitFor(page, () => vormix.lastEnd()?.how >= 2, undefined, LONG_MS);
    const end = await page.evaluate(() => vormix.lastEnd());
    assert.deepEqual(end, { retrace: game.retrace, hash: game.hash, how: REPLAY_MATCHED, error: '' });
    await context.close();
  });

  test('a shared game that does not end in its recorded state is told so', async () => {
    const game = golden('attract_demo.vrp');
    const wrong = game.text.replace(game.hash, '0123456789abcdef');
    const { context, page } = await openPage(served.browser, `${served.url}?fast`);
    await waitForPhase(page, PHASE_TITLE);
    const { link } = await page.evaluate((text) => vormix.shareReplay(text), wrong);
    const watcher = await context.newPage();
    await watcher.goto(link);
    await waitFor(watcher, () => vormix.lastEnd() !== null, undefined, LONG_MS);
    const end = await watcher.evaluate(() => vormix.lastEnd());
    assert.equal(end.how, REPLAY_DIFFERS);
    assert.equal(end.hash, game.hash);
    assert.match(await watcher.locator('#notice').textContent(), /did not end as recorded: .*0123456789abcdef/);
    await context.close();
  });

  test('a link that holds no game is told over the picture in the page\'s words, the link goes, and the game plays', async () => {
    const cases = [
      ['#replay=not*base64', /^This link is damaged: it holds characters no link to a game has\.$/],
      ['#replay=AAAA', /^This link is damaged: the game in it cannot be unpacked\.$/],
      ['#replay=AAAAA', /^This link is damaged: it is cut short\.$/],
      ['#replay=' + 'A'.repeat(70000), /^This link is longer than any link to a game the page makes/],
      ['#replay=' + base64url(zlib.deflateSync('not a replay\n')), /^This is not a replay the page can play: .+\.$/],
    ];
    for (const [fragment, words] of cases) {
      const { context, page, errors } = await openPage(served.browser, served.url + fragment);
      await waitForPhase(page, PHASE_TITLE);
      const what = fragment.slice(0, 30);
      assert.equal(await page.locator('#message').isVisible(), true, `${what}: told over the picture`);
      assert.match(await page.locator('#message-text').textContent(), words, what);
      assert.equal(await page.evaluate(() => location.hash), '', `${what}: the link is gone, a reload plays the game`);
      assert.equal(await page.locator('#replay-bar').isVisible(), false, what);
      await page.keyboard.press('1');  // closes the message, and starts a game
      await waitForPhase(page, PHASE_GAME, 5000);
      assert.equal(await page.locator('#message').isVisible(), false);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('a deflate bomb in a link is refused in under a second, with no task over 100 ms, in a few MB', async (t) => {
    // Long tasks; when the script that reads links came and when the refusal was shown, in the
    // page's time (the browser's own handling of a megabyte of address is not the page's).
    const watch = () => {
      window.longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.longTasks.push({ at: e.startTime, ms: e.duration });
      }).observe({ type: 'longtask', buffered: true });
      new MutationObserver((changes) => {
        for (const c of changes) {
          for (const n of c.addedNodes) if (n.nodeName === 'SCRIPT' && /page_share\.js$/.test(n.src || n.dataset.src)) window.linkReadFrom = performance.now();
          if (c.target.id === 'message' && !c.target.hidden) window.refusedAt ??= performance.now();
        }
      }).observe(document, { childList: true, subtree: true, attributes: true, attributeFilter: ['hidden'] });
    };
    const refusal = async (page, since) => {
      await page.waitForFunction(() => window.refusedAt !== undefined, undefined, { timeout: 30000 });
      return page.evaluate((from) => ({
        ms: window.refusedAt - (from ?? window.linkReadFrom),
        longest: Math.max(0, ...longTasks.filter((l) => l.at + l.ms > (from ?? window.linkReadFrom) && l.at < window.refusedAt).map((l) => l.ms)),
      }), since);
    };
    // 1 GiB that the length alone refuses, and 40 MiB in a link short enough to be unpacked.
    for (const [name, size] of [['1 GiB', 1 << 30], ['40 MiB', 40 << 20]]) {
      const link = '#replay=' + base64url(await deflateZeros(size));
      const opened = await openPage(served.browser, served.url + link, { init: watch });
      const atOpen = await refusal(opened.page);
      t.diagnostic(`${name} in ${link.length} characters, opened: refused ${atOpen.ms.toFixed(0)} ms after the page began to ` +
        `read it, longest task ${atOpen.longest.toFixed(0)} ms`);
      assert.ok(atOpen.ms < 1000 && atOpen.longest <= 100, `${name}: ${JSON.stringify(atOpen)}`);
      await opened.context.close();

      // Set into a page already playing, with the renderers' memory watched meanwhile.
      const { context, page, errors } = await openPage(served.browser, served.url, { init: watch });
      await waitForPhase(page, PHASE_TITLE);
      await page.waitForTimeout(1000);  // the page settled, its memory with it
      const memory = await watchRendererMemory(served.browser);
      const since = await page.evaluate((l) => { const at = performance.now(); location.hash = l; return at; }, link);
      const inPage = await refusal(page, since);
      const grewMb = (await memory.stop()) / (1 << 20);
      t.diagnostic(`${name} set into a playing page: refused in ${inPage.ms.toFixed(0)} ms, longest task ` +
        `${inPage.longest.toFixed(0)} ms, the renderers grew by ${grewMb.toFixed(1)} MB at most`);
      assert.ok(inPage.ms < 1000 && inPage.longest <= 100, `${name}: ${JSON.stringify(inPage)}`);
      assert.ok(grewMb < 64, `${name}: ${grewMb} MB`);
      assert.match(await page.locator('#message-text').textContent(), size > 1 << 28 ? /longer than any link/ : /unpacks to more/);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test('a replay named in the address that cannot be fetched is told, and the game plays', async () => {
    for (const [name, words] of [['missing.vrp', /"missing\.vrp" .* was not loaded: the server answered 404/],
      ['http://127.0.0.1:9/game.vrp', /was not loaded: it could not be fetched\.$/]]) {
      const { context, page } = await openPage(served.browser, `${served.url}?replay=${encodeURIComponent(name)}`);
      await waitForPhase(page, PHASE_TITLE);
      assert.match(await page.locator('#message-text').textContent(), words, name);
      await page.keyboard.press('1');
      await waitForPhase(page, PHASE_GAME, 5000);
      await context.close();
    }
  });

  test('after a game, Share makes the link without asking; while a shared game plays, "Play yourself" hands over the game', async () => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    await playUntilScore(page, 10);
    await page.keyboard.press('q');  // the game ends; the title is back
    await waitForPhase(page, PHASE_TITLE);
    await page.click('#share');
    await waitFor(page, () => document.getElementById('share-link').value.includes('#replay='));
    assert.equal(await page.locator('#ask').isVisible(), false, 'no question after the game');
    const link = await page.inputValue('#share-link');

    const watcher = await context.newPage();
    await watcher.goto(link);
    await waitFor(watcher, () => vormix.status().running === 1 && vormix.status().phase === 2);
    await watcher.keyboard.press('ArrowUp');
    assert.deepEqual(await watcher.evaluate(() => vormix.sentKeys()), [], 'the replay takes no keys');
    await watcher.click('#play-yourself');
    await waitForPhase(watcher, PHASE_TITLE);
    assert.equal(await watcher.locator('#replay-bar').isVisible(), false);
    assert.equal(await watcher.evaluate(() => location.hash), '');
    await watcher.keyboard.press('1');
    await waitForPhase(watcher, PHASE_GAME, 5000);
    assert.deepEqual(await watcher.evaluate(() => vormix.sentKeys()), [[0x02, 0x31]], 'the game is the watcher\'s');
    await context.close();
  });
});

function base64url(bytes) {
  return Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// `size` zero bytes, deflated as they stream (the whole never held at once).
function deflateZeros(size) {
  return new Promise((resolve, reject) => {
    const deflater = zlib.createDeflate({ level: 9 });
    const out = [];
    deflater.on('data', (c) => out.push(c));
    deflater.on('end', () => resolve(Buffer.concat(out)));
    deflater.on('error', reject);
    const chunk = Buffer.alloc(1 << 20);
    let left = size;
    const write = () => {
      while (left > 0) {
        const n = Math.min(left, chunk.length);
        left -= n;
        if (!deflater.write(chunk.subarray(0, n))) {
          deflater.once('drain', write);
          return;
        }
      }
      deflater.end();
    };
    write();
  });
}

// The largest growth of the browser's renderer processes' resident memory (read from /proc)
// until stop() is called, sampled every 10 ms from outside the page.
async function watchRendererMemory(browser) {
  const cdp = await browser.newBrowserCDPSession();
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  await cdp.detach();
  const pids = processInfo.filter((p) => p.type === 'renderer').map((p) => p.id);
  const resident = () => pids.reduce((sum, pid) => {
    try {
      return sum + Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) * 1024;
    } catch {
      return sum;  // a renderer that has gone
    }
  }, 0);
  const base = resident();
  let peak = 0;
  const timer = setInterval(() => { peak = Math.max(peak, resident() - base); }, 10);
  return {
    stop: async () => {
      await new Promise((r) => setTimeout(r, 200));  // what the last steps left behind
      clearInterval(timer);
      return Math.max(peak, resident() - base);
    },
  };
}

describe('figures', () => {
  test('navigation to the first title picture at a phone\'s size', async (t) => {
    for (const [name, contextOptions] of [['the page', PHONE], ['vormix-man.html', PHONE]]) {
      const url = name === 'the page' ? served.url : `${served.url}vormix-man.html`;
      const { context, page } = await openPage(served.browser, url, { contextOptions });
      await waitFor(page, () => vormix.firstTitlePictureMs() !== null);
      const first = await page.evaluate(() => vormix.firstTitlePictureMs());
      t.diagnostic(`${name} at 390x844: ${first.toFixed(1)} ms to the first title picture`);
      assert.ok(first < 5000);
      await context.close();
    }
  });
});
