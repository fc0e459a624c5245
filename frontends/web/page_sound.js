// The page's speaker through WebAudio, behind a small interface the rest of the page uses:
//   pageSound.prepare()          at load: makes the audio context (suspended until a gesture)
//                                and loads the synth into it, so that the first tune plays whole
//   pageSound.start()            on a user gesture: resumes the audio context
//   pageSound.starting()         true while that resume is under way (at most START_WAIT_MS):
//                                the page holds the game meanwhile, so no change is lost
//   pageSound.play(changes)      speaker changes [{ dueMs, on, divisor }], dueMs the
//                                performance.now() time at which the change is due
//   pageSound.setVolume(v)       0 .. 1, 1 the full level (the default)
//   pageSound.setMuted(muted)    silence without stopping the sound's clock
//   pageSound.pause(reason)      suspends the sound while any reason holds ('user' if none given),
//   pageSound.resume(reason)     e.g. 'hidden' for a hidden tab and 'user' for a pause button
//   pageSound.latency()          the delays from the changes' moments to the audio graph, and the
//                                changes lost before the sound could play, for tests
//   pageSound.capture(), .captured()   for tests: the samples that reach the audio destination
//   pageSound.setSound(kind)     'clean' (the default) or 'speaker': through a small speaker's cone
//   pageSound.stream()           the sound as heard, as a MediaStream for a video (null: none)
//   pageSound.cone(context)      the speaker's filter in an audio context: { input, output }
// The speaker's sound is made on the audio thread by the window's own synth (speaker.wasm in
// the AudioWorklet of speaker_worklet.js): a band-limited square wave with the same fades, each
// change sounding at the audio frame of its moment on the clock, LEAD_MS later.
'use strict';

const pageSound = (() => {
  const SAMPLE_RATE = 48000;  // the synth's rate
  // Speaker changes sound this long after their moment on the clock: a change is known at most
  // one display period after it, and the audio thread needs a few milliseconds more.
  const LEAD_MS = 22;
  const PEAK = 0.15;
  // Volume and mute changes glide over a few milliseconds, without a click.
  const GLIDE_S = 0.005;
  // A pause lets the fade out play before the audio clock stops.
  const PAUSE_FADE_MS = 20;
  // The longest the game waits for the audio context to start after a gesture; a context that
  // takes longer plays on from where the game is by then.
  const START_WAIT_MS = 500;

  const sound = {
    ready: null, dropped: 0, context: null, gain: null, speaker: null, tap: null, latency: [], offset: null, offsetAt: 0,
    volume: 1, muted: false, holds: new Set(), suspendTimer: null, capture: null, kind: 'clean', cone: null,
    stream: null, startedAt: null,
  };
  // The speaker's cone, as the window makes it: three of the audio cookbook's biquads at the
  // figures of frontends/common/speaker_cone.h (why these: there), and the gain that leaves 1 kHz
  // as loud as the clean sound. A BiquadFilterNode is such a biquad; its low- and high-pass Q is
  // given in dB.
  const CONE = [['highpass', 400, 0.9, 0], ['peaking', 2500, 1.4, 6], ['lowpass', 7000, 0.707, 0]];

  function cone(context) {
    const stages = CONE.map(([type, frequency, q, gain]) =>
      new BiquadFilterNode(context, { type, frequency, gain, Q: type === 'peaking' ? q : 20 * Math.log10(q) }));
    let atOneKilohertz = 1;
    const magnitude = new Float32Array(1);
    for (const stage of stages) {
      stage.getFrequencyResponse(new Float32Array([1000]), magnitude, new Float32Array(1));
      atOneKilohertz *= magnitude[0];
    }
    const output = new GainNode(context, { gain: 1 / atOneKilohertz });
    stages.reduce((a, b) => a.connect(b)).connect(output);
    return { input: stages[0], output };
  }

  function route() {
    if (!sound.speaker) return;
    sound.speaker.disconnect();
    if (sound.kind === 'speaker') {
      if (!sound.cone) {
        sound.cone = cone(sound.context);
        sound.cone.output.connect(sound.gain);
      }
      sound.speaker.connect(sound.cone.input);
    } else {
      sound.speaker.connect(sound.gain);
    }
  }

  function setSound(kind) {
    sound.kind = kind === 'speaker' ? 'speaker' : 'clean';
    route();
  }

  function stream() {
    if (!sound.tap) return null;
    if (!sound.stream) {
      sound.stream = sound.context.createMediaStreamDestination();
      sound.tap.connect(sound.stream);
    }
    return sound.stream.stream;
  }
  // The single-file page carries the synth and the audio thread's script inline; the script is
  // given as a data: URL, which a page opened from disk may load (a blob: URL it may not).
  const inline = typeof window.VORMIX_SPEAKER_WASM === 'string';
  const speakerBytes = () => inline
    ? Promise.resolve(Uint8Array.from(atob(window.VORMIX_SPEAKER_WASM), (c) => c.charCodeAt(0)).buffer)
    : fetch('speaker.wasm').then((r) => {
      if (!r.ok) throw new Error('speaker.wasm: ' + r.status);
      return r.arrayBuffer();
    });
  const workletUrl = () => inline
    ? 'data:text/javascript;charset=utf-8,' + encodeURIComponent(window.VORMIX_SPEAKER_WORKLET)
    : 'speaker_worklet.js';
  let failureTold = false;

  function level() {
    return sound.muted ? 0 : PEAK * sound.volume;
  }

  function applyLevel() {
    if (sound.gain) sound.gain.gain.setTargetAtTime(level(), sound.context.currentTime, GLIDE_S);
  }

  async function connect(context) {
    const [bytes] = await Promise.all([speakerBytes(), context.audioWorklet.addModule(workletUrl())]);
    sound.speaker = new AudioWorkletNode(context, 'vormix-speaker', {
      numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [1], processorOptions: { wasm: bytes },
    });
    sound.tap = new AudioWorkletNode(context, 'vormix-tap', { numberOfInputs: 1, numberOfOutputs: 1, outputChannelCount: [1] });
    sound.tap.port.onmessage = (e) => {
      if (sound.capture) sound.capture.push(e.data);
    };
    sound.gain.connect(sound.tap).connect(context.destination);
    route();
  }

  // The page is told once when the sound cannot play; the game goes on silent.
  function failed(why) {
    console.warn('no sound: ' + why);
    if (failureTold) return;
    failureTold = true;
    say('This browser cannot play the game\'s sound here: the game goes on without it.');
  }

  // Resolves when the synth is ready, or the sound has failed.
  function prepare() {
    if (sound.ready) return sound.ready;
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass || !window.AudioWorkletNode) {
      failed('no AudioWorklet');
      return (sound.ready = Promise.resolve());
    }
    try {
      sound.context = new AudioContextClass({ latencyHint: 'interactive', sampleRate: SAMPLE_RATE });
    } catch (e) {
      failed(e.message);
      return (sound.ready = Promise.resolve());
    }
    sound.gain = sound.context.createGain();
    sound.gain.gain.value = level();
    if (sound.holds.size > 0) sound.context.suspend();
    return (sound.ready = connect(sound.context).catch((e) => failed(e.message)));
  }

  function start() {
    prepare();
    if (!sound.context || sound.holds.size > 0 || sound.context.state !== 'suspended') return;
    if (sound.startedAt === null) sound.startedAt = performance.now();
    sound.context.resume().finally(() => { sound.startedAt = null; });
  }

  function starting() {
    if (sound.startedAt === null || sound.holds.size > 0) return false;
    if (sound.context.state === 'running' || performance.now() - sound.startedAt > START_WAIT_MS) {
      sound.startedAt = null;
      return false;
    }
    return true;
  }

  function pause(reason = 'user') {
    const first = sound.holds.size === 0;
    sound.holds.add(reason);
    if (!sound.context || !first) return;
    if (sound.speaker) sound.speaker.port.postMessage({ pause: true });
    clearTimeout(sound.suspendTimer);
    sound.suspendTimer = setTimeout(() => {
      if (sound.holds.size > 0) sound.context.suspend();
    }, PAUSE_FADE_MS);
  }

  function resume(reason = 'user') {
    if (!sound.holds.delete(reason) || sound.holds.size > 0 || !sound.context) return;
    clearTimeout(sound.suspendTimer);
    sound.offset = null;
    if (sound.speaker) sound.speaker.port.postMessage({ resume: true });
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
    if (!c || c.state !== 'running' || !sound.speaker || sound.holds.size > 0) {
      // Lost, unless a pause holds the sound.
      if (sound.holds.size === 0) sound.dropped += changes.length;
      return;
    }
    const list = [];
    for (const change of changes) {
      const wanted = contextTimeAt(change.dueMs + LEAD_MS);
      const when = Math.max(wanted, c.currentTime);
      // From the change's moment on the clock to its first sample entering the audio graph.
      if (sound.latency.length < 10000) sound.latency.push(LEAD_MS + (when - wanted) * 1000);
      list.push({ frame: when * c.sampleRate, on: change.on, divisor: change.divisor });
    }
    if (list.length > 0) sound.speaker.port.postMessage({ changes: list });
  }

  function latency() {
    const l = sound.latency;
    const c = sound.context;
    const sorted = l.slice().sort((a, b) => a - b);
    return {
      changes: l.length,
      dropped: sound.dropped,  // changes that came while the sound could not play them
      meanMs: l.reduce((a, b) => a + b, 0) / Math.max(1, l.length),
      medianMs: sorted[Math.floor(sorted.length / 2)] || 0,
      p95Ms: sorted[Math.floor(sorted.length * 0.95)] || 0,
      maxMs: sorted[sorted.length - 1] || 0,
      baseLatencyMs: c ? (c.baseLatency || 0) * 1000 : null,
      outputLatencyMs: c ? (c.outputLatency || 0) * 1000 : null,
      state: c ? c.state : 'none',
      sampleRate: c ? c.sampleRate : null,
      ready: !!sound.speaker,
    };
  }

  // For tests: what reaches the audio destination from now on, until captured() takes it.
  function capture() {
    sound.capture = [];
    if (sound.tap) sound.tap.port.postMessage({ record: true });
  }

  function captured() {
    if (sound.tap) sound.tap.port.postMessage({ record: false });
    const blocks = sound.capture || [];
    sound.capture = null;
    const samples = new Float32Array(blocks.reduce((n, b) => n + b.length, 0));
    let at = 0;
    for (const b of blocks) {
      samples.set(b, at);
      at += b.length;
    }
    return { rate: sound.context ? sound.context.sampleRate : 0, samples };
  }

  return { prepare, start, starting, play, setVolume, setMuted, pause, resume, latency, capture, captured, setSound, stream, cone };
})();
