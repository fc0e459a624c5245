// The page by keyboard alone and through a screen reader's eyes: the focus, the order of the
// controls and their rings, the page's own keys and their panel, names, roles and pressed
// states, reduced motion, and an accessibility audit (axe-core) of every layout.
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { describe, test } from 'node:test';

import { DIR_LEFT, PHASE_GAME, PHASE_TITLE, openPage, servedSite, status, waitFor, waitForPhase } from './support.mjs';

const axePath = createRequire(import.meta.url).resolve('axe-core/axe.min.js');
const PHONE = { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true };
const PHONE_LANDSCAPE = { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true };

const served = servedSite();

const focused = (page) => page.evaluate(() => document.activeElement.id || document.activeElement.tagName);

// The controls a keyboard user can reach, in document order: shown and not taken out of the
// Tab order.
function reachableControls(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll('button, input, a[href], [tabindex]'))
    .filter((e) => e.tabIndex >= 0 && e.getClientRects().length > 0 && !e.closest('[hidden]'))
    .map((e) => e.id || e.textContent.trim()));
}

// Presses Tab until the focus is back on the picture; the ids it stopped on, with the focus
// ring each showed.
async function tabRound(page) {
  const stops = [];
  for (let i = 0; i < 40; ++i) {
    await page.keyboard.press('Tab');
    const stop = await page.evaluate(() => {
      const e = document.activeElement;
      const style = getComputedStyle(e);
      return { id: e === document.body ? 'BODY' : e.id || e.textContent.trim(), ring: style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) >= 2 };
    });
    if (stop.id === 'screen') return stops;
    if (stop.id !== 'BODY') stops.push(stop);
  }
  throw new Error('Tab never came back to the picture: ' + JSON.stringify(stops));
}

async function audit(page) {
  await page.addScriptTag({ path: axePath });
  const result = await page.evaluate(() => axe.run(document, { resultTypes: ['violations'] }));
  return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(' ')).join(', ')})`);
}

describe('by keyboard alone', () => {
  test('Tab reaches every control with a ring, the volume takes the arrows, Escape closes the menu, a game starts and is steered', async () => {
    const { context, page, errors } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await focused(page), 'screen', 'the picture has the focus at load');

    const controls = await reachableControls(page);
    const stops = await tabRound(page);
    assert.deepEqual(stops.map((s) => s.id), controls.filter((c) => c !== 'screen'), 'every control, in order');
    for (const stop of stops) assert.ok(stop.ring, `${stop.id} shows a focus ring`);
    assert.deepEqual(await page.evaluate(() => vormix.sentKeys()), [], 'Tab never reached the game');

    // The volume by its keys; none reaches the game.
    await page.focus('#volume');
    for (const [key, value] of [['ArrowLeft', '99'], ['PageDown', '89'], ['Home', '0'], ['End', '100'], ['ArrowDown', '99']]) {
      await page.keyboard.press(key);
      assert.equal(await page.inputValue('#volume'), value, key);
    }
    assert.deepEqual(await page.evaluate(() => vormix.sentKeys()), []);

    // The menu opens from its button; its items are reachable; Escape closes it.
    for (const [button, panel, first] of [['#menu-button', '#menu', 'replay-open'], ['#help-button', '#help', null]]) {
      await page.focus(button);
      await page.keyboard.press('Enter');
      assert.equal(await page.locator(panel).isVisible(), true, panel);
      assert.equal(await page.getAttribute(button, 'aria-expanded'), 'true');
      if (first) {
        await page.keyboard.press('Tab');
        assert.equal(await focused(page), first, 'the menu\'s first item is next');
      }
      await page.keyboard.press('Escape');
      assert.equal(await page.locator(panel).isVisible(), false, `Escape closes ${panel}`);
      assert.equal(await page.getAttribute(button, 'aria-expanded'), 'false');
      assert.equal(await focused(page), 'screen', 'and the keys go back to the game');
    }

    // The page's own keys, on the picture: the game never sees them.
    for (const [key, selector] of [['m', '#mute'], ['p', '#pause']]) {
      await page.keyboard.press(key);
      assert.equal(await page.getAttribute(selector, 'aria-pressed'), 'true', key);
      await page.keyboard.press(key);
      assert.equal(await page.getAttribute(selector, 'aria-pressed'), 'false', key);
    }
    await page.keyboard.press('f');
    await waitFor(page, () => document.fullscreenElement?.id === 'box', undefined, 5000);
    await page.keyboard.press('f');
    await waitFor(page, () => document.fullscreenElement === null, undefined, 5000);
    assert.deepEqual(await page.evaluate(() => vormix.sentKeys()), []);

    await page.keyboard.press('1');
    await waitForPhase(page, PHASE_GAME, 5000);
    await page.keyboard.press('ArrowLeft');
    await waitFor(page, (d) => vormix.status().heroWish === d || vormix.status().heroDir === d, DIR_LEFT);
    assert.deepEqual(await page.evaluate(() => vormix.sentKeys()), [[0x02, 0x31], [0x4b, 0]]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test('after a click on a button the keys are the game\'s again; a button pressed by keyboard keeps them', async () => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    await page.click('#pause');
    await page.click('#pause');
    assert.equal(await focused(page), 'screen');
    await page.keyboard.press('Space');
    assert.deepEqual(await page.evaluate(() => vormix.sentKeys()), [[0x39, 0x20]], 'Space went to the game');
    assert.equal(await page.evaluate(() => vormix.paused()), false, 'and did not press Pause again');

    await page.focus('#pause');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => vormix.paused()), true);
    assert.equal(await focused(page), 'pause');
    await page.keyboard.press('Space');
    assert.equal(await page.evaluate(() => vormix.paused()), false);
    assert.equal((await page.evaluate(() => vormix.sentKeys())).length, 1);

    // A click on the picture gives it the keys back from any control.
    await page.focus('#volume');
    await page.click('#screen');
    assert.equal(await focused(page), 'screen');
    await context.close();
  });

  test('the keys panel lists the page\'s own keys', async () => {
    const { context, page } = await openPage(served.browser, served.url);
    await page.click('#help-button');
    const text = await page.locator('#help').innerText();
    for (const key of ['P, Pause', 'M', 'F', 'Tab', 'Escape', 'Arrows']) assert.match(text, new RegExp(`^${key}\\b`, 'm'), key);
    await context.close();
  });
});

describe('for screen readers', () => {
  test('the picture, the pad and the controls have names and roles; toggles keep their label and change aria-pressed', async () => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`, { contextOptions: PHONE });
    await waitForPhase(page, PHASE_TITLE);
    assert.equal(await page.getByRole('img', { name: 'The game\'s screen' }).count(), 1);
    for (const name of ['Up', 'Down', 'Left', 'Right', 'Menu', 'Keys', 'Pause', 'Mute', 'Fullscreen', '1', '2', 'q']) {
      assert.equal(await page.getByRole('button', { name, exact: true }).count(), 1, name);
    }
    assert.equal(await page.getByRole('slider', { name: 'Volume' }).count(), 1);
    for (const selector of ['#pause', '#mute']) {
      const before = await page.locator(selector).textContent();
      await page.click(selector);
      assert.equal(await page.getAttribute(selector, 'aria-pressed'), 'true', selector);
      assert.equal(await page.locator(selector).textContent(), before, `${selector} keeps its label`);
      await page.click(selector);
      assert.equal(await page.getAttribute(selector, 'aria-pressed'), 'false', selector);
    }
    await context.close();
  });

  test('the accessibility audit finds nothing serious, on a desktop and a phone, with the menu and the keys open', async () => {
    for (const contextOptions of [{ viewport: { width: 1280, height: 720 } }, PHONE, PHONE_LANDSCAPE]) {
      const { context, page } = await openPage(served.browser, `${served.url}?seed=7`, { contextOptions });
      await waitForPhase(page, PHASE_TITLE);
      const size = JSON.stringify(contextOptions.viewport);
      assert.deepEqual(await audit(page), [], size);
      await page.click('#menu-button');
      assert.deepEqual(await audit(page), [], `${size}, the menu open`);
      await page.click('#help-button');
      assert.deepEqual(await audit(page), [], `${size}, the keys open`);
      await context.close();
    }
  });

  test('the signs over the picture appear without motion when the player asks for less', async () => {
    for (const [reducedMotion, animation] of [['reduce', 'none'], ['no-preference', 'appear']]) {
      const { context, page } = await openPage(served.browser, served.url, { contextOptions: { reducedMotion } });
      await page.evaluate(() => tell('A sign.'));
      const shown = await page.locator('#message > div').evaluate((e) => getComputedStyle(e).animationName);
      assert.equal(shown, animation, reducedMotion);
      await context.close();
    }
  });
});

describe('the game\'s keys', () => {
  test('a key on a control never reaches the game; keys on the picture do', async () => {
    const { context, page } = await openPage(served.browser, `${served.url}?seed=7`);
    await waitForPhase(page, PHASE_TITLE);
    const cases = [
      // [where the focus is, keys pressed, keys the game gets]
      ['#volume', ['ArrowUp', 'ArrowDown', 'PageUp', 'Home', 'End'], []],
      ['#menu-button', ['ArrowLeft', 'x'], []],
      ['#screen', ['ArrowUp', 'x'], [[0x48, 0], [0x2d, 0x78]]],
    ];
    for (const [selector, keys, sent] of cases) {
      const before = (await page.evaluate(() => vormix.sentKeys())).length;
      await page.focus(selector);
      for (const key of keys) await page.keyboard.press(key);
      assert.deepEqual((await page.evaluate(() => vormix.sentKeys())).slice(before), sent, selector);
    }
    assert.equal((await status(page)).running, 1);
    await context.close();
  });
});
