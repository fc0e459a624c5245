// The input display: over a corner of the picture (never in it), the keys and the stick the
// machine took in each display period, as the machine delivered them; a key stays lit a few
// periods, fading, so that the eye catches it. A page setting, off at first. The video
// (page_video.js) draws the same.
'use strict';

const inputDisplay = (() => {
  const KIND_KEY = 0;
  const KIND_STICK = 1;
  const KIND_BREAK = 2;
  const LIT_PERIODS = 8;
  const KEEP = 256;
  const ARROWS = [[0x48, 1, 0, '\u25b2'], [0x4b, 0, 1, '\u25c0'], [0x50, 1, 1, '\u25bc'], [0x4d, 2, 1, '\u25b6']];
  const NAMES = { 0x01: 'Esc', 0x0e: 'Bksp', 0x0f: 'Tab', 0x1c: 'Enter', 0x39: 'Space' };
  const button = document.getElementById('input-display');
  const overlay = document.getElementById('input-shown');
  const context = overlay.getContext('2d');
  const log = [];  // { retrace, kind, scan, ch, x, y }, the latest last
  let stick = null;

  function received(retrace, kind, scan, ch, x, y) {
    log.push({ retrace, kind, scan, ch, x, y });
    if (log.length > KEEP) log.shift();
    if (kind === KIND_STICK) stick = [x, y];
  }

  function keyName(scan, ch) {
    if (NAMES[scan]) return NAMES[scan];
    if (scan >= 0x3b && scan <= 0x44) return 'F' + (scan - 0x3a);
    if (ch > 0x20 && ch < 0x7f) return String.fromCharCode(ch).toUpperCase();
    return scan.toString(16).padStart(2, '0');
  }

  // What the display shows at display period `retrace`: the keys taken in it, the stick's place.
  function at(retrace) {
    const keys = log.filter((e) => e.retrace === retrace && e.kind === KIND_KEY).map((e) => [e.scan, e.ch]);
    const brk = log.some((e) => e.retrace === retrace && e.kind === KIND_BREAK);
    return { retrace, keys, brk, stick };
  }

  // Draws the display into a box of `size` (its width; two thirds as high) at x, y.
  function draw(c, x, y, size, retrace) {
    const cell = size / 4;
    c.save();
    c.fillStyle = 'rgba(0, 0, 0, 0.6)';
    c.fillRect(x, y, size, cell * 2.7);
    c.font = `bold ${Math.round(cell * 0.8)}px monospace`;
    c.textAlign = 'center';
    c.textBaseline = 'middle';
    const age = (test) => {
      for (let i = log.length - 1; i >= 0; --i) {
        const d = retrace - log[i].retrace;
        if (d >= LIT_PERIODS) break;
        if (d >= 0 && test(log[i])) return d;
      }
      return null;
    };
    const lit = (a) => (a === null ? 'rgba(255, 255, 255, 0.25)' : `rgba(255, 255, 85, ${1 - a / LIT_PERIODS})`);
    for (const [scan, col, row, glyph] of ARROWS) {
      c.fillStyle = lit(age((e) => e.kind === KIND_KEY && e.scan === scan));
      c.fillText(glyph, x + cell * (col + 0.5), y + cell * (row + 0.6));
    }
    const other = log.findLast((e) => retrace - e.retrace < LIT_PERIODS && retrace >= e.retrace &&
      (e.kind === KIND_BREAK || (e.kind === KIND_KEY && !ARROWS.some((a) => a[0] === e.scan))));
    if (other) {
      c.fillStyle = lit(retrace - other.retrace);
      c.fillText(other.kind === KIND_BREAK ? 'Brk' : keyName(other.scan, other.ch), x + cell * 1.5, y + cell * 2.2);
    }
    if (stick) {
      // The stick's counts from 0 to 600 across the box's last column.
      const px = x + cell * 3 + (cell * 0.9 * Math.min(600, stick[0])) / 600;
      const py = y + cell * 0.2 + (cell * 1.8 * Math.min(600, stick[1])) / 600;
      c.strokeStyle = 'rgba(255, 255, 255, 0.4)';
      c.strokeRect(x + cell * 3, y + cell * 0.2, cell * 0.9, cell * 1.8);
      c.fillStyle = '#ff5';
      c.fillRect(px - 2, py - 2, 4, 4);
    }
    c.restore();
  }

  function frameLoop() {
    if (!settings.inputDisplay) return;
    context.clearRect(0, 0, overlay.width, overlay.height);
    draw(context, 0, 0, overlay.width, status().retrace);
    requestAnimationFrame(frameLoop);
  }

  function show() {
    overlay.hidden = !settings.inputDisplay;
    button.setAttribute('aria-pressed', String(settings.inputDisplay));
    if (settings.inputDisplay) requestAnimationFrame(frameLoop);
  }
  button.addEventListener('click', () => {
    changeSettings({ inputDisplay: !settings.inputDisplay });
    show();
  });
  show();

  runEvents.addEventListener('launch', () => {
    log.length = 0;
    stick = null;
  });
  Module.page.input = received;
  return { at, draw, shown: () => settings.inputDisplay };
})();

vormix.inputShown = () => inputDisplay.at(vormix.status().retrace);
