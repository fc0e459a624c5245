// The page's speaker through WebAudio, behind a small interface the rest of the page uses:
//   pageSound.start()            on a user gesture: opens (or resumes) the audio context
//   pageSound.play(changes)      speaker changes [{ dueMs, on, divisor }], dueMs the
//                                performance.now() time at which the change is due
//   pageSound.setVolume(v)       0 .. 1, 1 the full level (the default)
//   pageSound.setMuted(muted)    silence without stopping the sound's clock
//   pageSound.pause(reason)      suspends the sound while any reason holds ('user' if none given),
//   pageSound.resume(reason)     e.g. 'hidden' for a hidden tab and 'user' for a pause button
//   pageSound.latency()          the delays from the changes' moments to the audio graph, for tests
'use strict';

const pageSound = (() => {
  const PIT_HZ = 1193182;
  // Speaker changes sound this long after their moment on the clock: a change is known at most
  // one display period after it, and the audio thread needs a few milliseconds more.
  const LEAD_MS = 22;
  const PEAK = 0.15;
  // Volume and mute changes glide over a few milliseconds, without a click.
  const GLIDE_S = 0.005;

  const sound = {
    context: null, gain: null, oscillator: null, waves: new Map(), latency: [], offset: null, offsetAt: 0,
    volume: 1, muted: false, holds: new Set(),
  };

  function level() {
    return sound.muted ? 0 : PEAK * sound.volume;
  }

  function applyLevel() {
    if (sound.gain) sound.gain.gain.setTargetAtTime(level(), sound.context.currentTime, GLIDE_S);
  }

  function start() {
    if (sound.context) {
      if (sound.holds.size === 0 && sound.context.state === 'suspended') sound.context.resume();
      return;
    }
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return;
    sound.context = new AudioContextClass({ latencyHint: 'interactive' });
    sound.gain = sound.context.createGain();
    sound.gain.gain.value = level();
    sound.gain.connect(sound.context.destination);
    if (sound.holds.size === 0) sound.context.resume();
    else sound.context.suspend();
  }

  function pause(reason = 'user') {
    sound.holds.add(reason);
    if (sound.context) sound.context.suspend();
  }

  function resume(reason = 'user') {
    sound.holds.delete(reason);
    if (!sound.context || sound.holds.size > 0) return;
    sound.offset = null;
    sound.context.resume();
  }

  function setVolume(volume) {
    sound.volume = Math.max(0, Math.min(1, Number(volume) || 0));
    applyLevel();
  }

  function setMuted(muted) {
    sound.muted = !!muted;
    applyLevel();
  }

  // A square wave of the divisor's frequency made of its odd harmonics below the Nyquist
  // frequency: no aliasing, however high the note.
  function squareWave(divisor) {
    let wave = sound.waves.get(divisor);
    if (wave) return wave;
    const frequency = PIT_HZ / (divisor || 65536);
    const harmonics = Math.max(1, Math.floor(sound.context.sampleRate / 2 / frequency));
    const real = new Float32Array(harmonics + 1);
    const imag = new Float32Array(harmonics + 1);
    for (let n = 1; n <= harmonics; n += 2) imag[n] = 4 / (Math.PI * n);
    wave = sound.context.createPeriodicWave(real, imag);
    sound.waves.set(divisor, wave);
    return wave;
  }

  // The audio context's time at performance time `ms`. The context clock moves in steps of its
  // render quantum; the latest pairing of the two clocks that is furthest ahead is the truest.
  function contextTimeAt(ms) {
    const now = performance.now();
    const offset = sound.context.currentTime - now / 1000;
    if (sound.offset === null || offset > sound.offset || now - sound.offsetAt > 2000) {
      sound.offset = offset;
      sound.offsetAt = now;
    }
    return ms / 1000 + sound.offset;
  }

  function play(changes) {
    const c = sound.context;
    if (!c || c.state !== 'running') return;
    for (const change of changes) {
      const wanted = contextTimeAt(change.dueMs + LEAD_MS);
      const when = Math.max(wanted, c.currentTime);
      // From the change's moment on the clock to its first sample entering the audio graph.
      if (sound.latency.length < 10000) sound.latency.push(LEAD_MS + (when - wanted) * 1000);
      if (sound.oscillator) {
        sound.oscillator.stop(when);
        sound.oscillator = null;
      }
      const frequency = PIT_HZ / (change.divisor || 65536);
      if (!change.on || frequency >= c.sampleRate / 2) continue;
      const oscillator = new OscillatorNode(c, { frequency, periodicWave: squareWave(change.divisor) });
      oscillator.connect(sound.gain);
      oscillator.start(when);
      sound.oscillator = oscillator;
    }
  }

  function latency() {
    const l = sound.latency;
    const c = sound.context;
    const sorted = l.slice().sort((a, b) => a - b);
    return {
      changes: l.length,
      meanMs: l.reduce((a, b) => a + b, 0) / Math.max(1, l.length),
      medianMs: sorted[Math.floor(sorted.length / 2)] || 0,
      p95Ms: sorted[Math.floor(sorted.length * 0.95)] || 0,
      maxMs: sorted[sorted.length - 1] || 0,
      baseLatencyMs: c ? (c.baseLatency || 0) * 1000 : null,
      outputLatencyMs: c ? (c.outputLatency || 0) * 1000 : null,
      state: c ? c.state : 'none',
    };
  }

  return { start, play, setVolume, setMuted, pause, resume, latency };
})();
