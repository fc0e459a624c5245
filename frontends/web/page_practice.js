// A practice run's tools: Backspace held goes back through the last 10 s, - and = play it at 1/2x
// and 1/4x and back, "." pauses and then plays one display period a press; and the viewer's take-
// over, which starts a practice run from the period it shows. The program cannot be put back to an
// earlier moment in a tab: a way back plays the run's record again from its start, unpaced, unheard
// and unseen, to the period gone back to (the program notes the return in the record, as the
// desktop program does), and the run goes on from there.
'use strict';

const practice = (() => {
  const REACH = 600;  // 10 s
  const STEP = 3;     // periods gone back each display period the key is held: 10 s in 3.3 s
  const SPEEDS = [0.25, 0.5, 1];
  const sign = document.querySelector('#paused span');
  // The rewind key's hold: the period it began in, the period gone back to, the record played
  // again; `busy` while a run on the way there has not got there; `expect`: a seek of ours is due.
  const r = { held: false, from: 0, to: 0, since: 0, record: null, busy: false, expect: false, stepping: false };

  const practising = () => runState.live && runState.practice && status().running === 1;

  function showSign() {
    sign.textContent = r.held ? 'REWIND' : 'PAUSED';
    sign.parentElement.hidden = !(pause.on || r.held);
  }

  // Plays `bytes` unseen to period `to`, from where the run is the player's; `rewind`: the bytes
  // are this practice run's own record.
  function takeOver(bytes, to, rewind) {
    setPaused(false);
    launch({ seed: 0, stop: 0, fast: 0, replay: bytes, seek: to, takeOver: rewind ? 2 : 1 });
  }

  // The record a rewind plays again is the ended run's, there once it has ended.
  runEvents.addEventListener('end', () => {
    if (pendingLaunch && pendingLaunch.takeOver === 2 && !pendingLaunch.replay)
      pendingLaunch.replay = r.record = new TextEncoder().encode(runState.recording);
  });
  runEvents.addEventListener('launch', () => {
    r.expect = runState.takeOver > 0;
    r.stepping = false;
    if (!r.expect) r.held = r.busy = false;  // another run, from the menu or a link
  });

  // Each display period the key is held, as far back as it has been held, once the last way back
  // has got there.
  function back() {
    if (!r.held) return;
    const periods = STEP * Math.max(1, Math.round((performance.now() - r.since) / PERIOD_MS));
    const to = Math.max(1, r.from - REACH, r.from - periods);
    if (!r.busy && to < r.to) {
      r.to = to;
      r.busy = true;
      takeOver(r.record, to, true);
      showSign();
    }
    requestAnimationFrame(back);
  }

  function hold() {
    const at = status().retrace;
    if (r.held || r.expect || !practising() || at < 2) return;
    Object.assign(r, { held: true, from: at, to: at, since: performance.now(), record: null });
    back();
  }

  function release() {
    if (!r.held) return;
    r.held = false;
    if (!r.busy) setPaused(false);
    showSign();
  }

  function reached() {
    r.expect = r.busy = false;
    clock.baseMs = null;  // paced again from here
    setPaused(r.held || r.stepping);
    r.stepping = false;
    showSign();
  }
  const viewerReached = Module.page.seekReached;
  Module.page.seekReached = (retrace) => (r.expect ? reached() : viewerReached(retrace));

  // A first press pauses, each further one plays one display period.
  function advance() {
    if (r.held || r.busy || r.expect) return;
    if (!pause.on) {
      setPaused(true);
      return;
    }
    r.expect = r.stepping = true;
    Module._vormix_seek(status().retrace + 1, 0);
    runWhilePaused();
  }

  function changeSpeed(step) {
    const i = SPEEDS.indexOf(clock.speed);
    setSpeed(SPEEDS[Math.max(0, Math.min(SPEEDS.length - 1, (i < 0 ? 2 : i) + step))]);
    say(clock.speed === 1 ? 'Practice at full speed.' : `Practice at ${clock.speed === 0.5 ? '1/2' : '1/4'}x, unheard.`);
  }

  keyHandlers.push((e) => {
    if (e.code === 'Backspace' && (r.held || practising())) {
      if (!e.repeat) hold();
      return true;
    }
    const action = practising() && { Minus: () => changeSpeed(-1), Equal: () => changeSpeed(1), Period: advance }[e.code];
    if (!action) return false;
    if (!e.repeat || (e.code === 'Period' && !r.expect)) action();
    return true;
  });
  window.addEventListener('keyup', (e) => { if (e.code === 'Backspace') release(); });
  window.addEventListener('blur', release);

  return { takeOver, target: () => r.to, standing: () => !r.busy && !r.expect };
})();

vormix.practice = practice;
