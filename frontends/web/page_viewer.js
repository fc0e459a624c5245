// The replay viewer: for any replay the page plays (a shared link, a file, the board's games),
// speeds from 1/4x to 8x, a step on or back by one display period, a seek by the bar or by
// keys, a jump to each level begun and each life lost, and the period and game time shown.
// The program cannot be put back to an earlier moment in a tab, so a seek backwards plays the
// replay again from its start, unpaced, to the period wanted; a seek forwards goes on unpaced
// from where it stands. A seek ends paused at the first step of virtual time at or after the
// start of its period, the moment a replay's checks are taken at.
'use strict';

const viewer = (() => {
  const SPEEDS = [0.25, 0.5, 1, 2, 4, 8];
  const SEEK_STEP = 300;  // PageUp and PageDown: 5 s of game time
  const MARK_LEVEL = 0;
  const box = document.getElementById('seek-box');
  const bar = document.getElementById('seek');
  const at = document.getElementById('seek-at');
  const markLine = document.getElementById('seek-marks');
  // The replay under view, its length, the marks found so far, and the seek under way.
  // `reachedCycles`: where the last seek (but one to the step before a period) stopped.
  const v = {
    bytes: null, final: 0, marks: [], seeking: null, before: false, waiters: [], reachedCycles: -1, dragging: false,
    lastSeekMs: 0, looping: false,
  };

  // The state hash of the run under way, from the program's C string.
  function stateHash() {
    const heap = Module.HEAPU8;
    const start = Module._vormix_state_hash();
    return new TextDecoder().decode(heap.subarray(start, heap.indexOf(0, start)));
  }

  const time = (retrace) => {
    const s = retrace / 60;
    return `${Math.floor(s / 60)}:${(s % 60).toFixed(1).padStart(4, '0')}`;
  };

  function watching() {
    return v.bytes !== null && !runState.live;
  }

  function show() {
    box.hidden = !watching();
    if (box.hidden) return;
    const now = current();
    if (!v.dragging) bar.value = String(now);
    const shown = v.dragging ? Number(bar.value) : now;
    at.textContent = `${shown} / ${v.final} \u00b7 ${time(shown)} / ${time(v.final)}`;
  }

  function frameLoop() {
    show();
    v.looping = !box.hidden;
    if (v.looping) requestAnimationFrame(frameLoop);
  }

  function drawMarks() {
    markLine.replaceChildren(...v.marks.map((m) => {
      const tick = document.createElement('i');
      tick.style.left = `${(100 * m.retrace) / Math.max(1, v.final)}%`;
      if (m.kind !== MARK_LEVEL) tick.className = 'life';
      tick.title = m.kind === MARK_LEVEL ? `level ${m.level}` : `life lost on level ${m.level}`;
      return tick;
    }));
  }

  runEvents.addEventListener('launch', () => {
    if (runState.live) {
      v.bytes = null;
      box.hidden = true;
      return;
    }
    if (replayBytes !== v.bytes) {
      v.bytes = replayBytes;
      const text = new TextDecoder().decode(v.bytes.subarray(Math.max(0, v.bytes.length - 4096)));
      const final = /^final (\d+) /m.exec(text);
      v.final = final ? Number(final[1]) : 0;
      bar.max = String(v.final);
      v.marks = [];
      drawMarks();
    }
    box.hidden = false;
    if (!v.looping) frameLoop();
  });
  runEvents.addEventListener('refused', () => {
    v.bytes = null;
    box.hidden = true;
  });

  // A seek that ends with the run (one past its end) is over too.
  runEvents.addEventListener('end', () => {
    if (v.seeking !== null && lastEnd.how !== RUN_STOPPED) finish(lastEnd.retrace, lastEnd.hash);
  });

  function finish(retrace, hash) {
    v.lastSeekMs = performance.now() - v.seeking;
    v.seeking = null;
    const result = { retrace, hash, ms: v.lastSeekMs };
    for (const resolve of v.waiters.splice(0)) resolve(result);
  }

  function reached(retrace) {
    clock.baseMs = null;  // paced again from here, when the pause ends
    setPaused(true);
    v.reachedCycles = v.before ? -1 : status().cycles;
    finish(retrace, stateHash());
  }

  function mark(kind, retrace, level) {
    if (!watching() || v.marks.some((m) => m.retrace === retrace && m.kind === kind)) return;
    v.marks.push({ kind, retrace, level });
    v.marks.sort((a, b) => a.retrace - b.retrace);
    drawMarks();
  }

  // To display period `retrace` (or the next mark after it stands, with `toMark`; or the last
  // step of virtual time before that period, with `before`); resolves with where it stopped, the
  // state hash there and how long it took.
  function seek(retrace, toMark = false, before = false) {
    if (v.bytes === null) return Promise.resolve(null);
    const target = Math.max(1, Math.min(v.final, Math.round(retrace)));
    const done = new Promise((resolve) => v.waiters.push(resolve));
    v.seeking = performance.now();
    v.before = before;
    const s = status();
    // Forwards from here, or from the first step of this period when that is where it stands.
    const here = s.cycles === v.reachedCycles && target === s.retrace;
    if (s.running && !runState.live && !before && (toMark || target > s.retrace || here)) {
      Module._vormix_seek(toMark ? v.final : target, toMark ? 1 : 0);
      runWhilePaused();
    } else {
      setPaused(false);
      launch({ seed: 0, stop: 0, fast: 0, replay: v.bytes, seek: target, before });
    }
    return done;
  }

  function current() {
    return status().running ? status().retrace : lastEnd ? lastEnd.retrace : 0;
  }

  function jump(direction) {
    const now = current();
    if (direction > 0) {
      const next = v.marks.find((m) => m.retrace > now);
      return next ? seek(next.retrace) : seek(now, true);
    }
    const before = v.marks.filter((m) => m.retrace < now).pop();
    return seek(before ? before.retrace : 1);
  }

  function changeSpeed(step) {
    const i = SPEEDS.indexOf(clock.speed);
    setSpeed(SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, (i < 0 ? 2 : i) + step))]);
    showSpeed();
  }

  const ACTIONS = {
    // Back to the step before the period shown began: the one a step on from there comes back to.
    'step-': () => seek(current(), false, true),
    'step+': () => seek(current() + 1),
    'seek-': () => seek(current() - SEEK_STEP),
    'seek+': () => seek(current() + SEEK_STEP),
    'mark-': () => jump(-1),
    'mark+': () => jump(1),
    slower: () => changeSpeed(-1),
    faster: () => changeSpeed(1),
    // A practice from the moment shown: from the period it stands at the start of, else the next.
    take: () => {
      const s = status();
      if (s.running) practice.takeOver(v.bytes, Math.min(v.final, s.cycles === v.reachedCycles ? s.retrace : s.retrace + 1));
    },
  };
  const KEYS = {
    ',': 'step-', '.': 'step+', PageUp: 'seek-', PageDown: 'seek+', Home: 'mark-', End: 'mark+', '-': 'slower',
    '=': 'faster', F6: 'take',
  };

  keyHandlers.push((e) => {
    const action = watching() && !replayBar.hidden && KEYS[e.key];
    if (!action) return false;
    // A held step key steps on as each step ends; other keys act once a press.
    if (!e.repeat || (action.startsWith('step') && v.seeking === null)) ACTIONS[action]();
    return true;
  });
  for (const b of document.querySelectorAll('[data-view]')) b.addEventListener('click', () => ACTIONS[b.dataset.view]());
  bar.addEventListener('input', () => { v.dragging = true; });
  bar.addEventListener('change', () => {
    v.dragging = false;
    seek(Number(bar.value));
  });

  Object.assign(Module.page, { seekReached: reached, mark });
  return {
    seek, jump, step: (n) => seek(current() + n), marks: () => v.marks.slice(), final: () => v.final,
    lastSeekMs: () => v.lastSeekMs, hash: stateHash, act: (name) => ACTIONS[name](),
  };
})();

vormix.viewer = viewer;
