// The audio thread's side of the page's sound (page_sound.js is the other): the speaker synth
// (speaker.wasm, the window's own) renders each quantum with the changes due in it, and a tap
// before the audio destination hands what is heard to the page when a test asks for it.
'use strict';

class SpeakerProcessor extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const module = new WebAssembly.Module(options.processorOptions.wasm);
    this.synth = new WebAssembly.Instance(module, {}).exports;
    if (this.synth._initialize) this.synth._initialize();
    this.synth.vormix_synth_amplitude(1);
    this.output = new Float32Array(this.synth.memory.buffer, this.synth.vormix_synth_output(), 128);
    this.port.onmessage = (e) => {
      const m = e.data;
      if (m.changes) for (const c of m.changes) this.synth.vormix_synth_change(c.frame, c.on ? 1 : 0, c.divisor);
      if (m.pause) this.synth.vormix_synth_pause();
      if (m.resume) this.synth.vormix_synth_resume();
    };
  }

  process(inputs, outputs) {
    const channel = outputs[0][0];
    this.synth.vormix_synth_render(currentFrame, channel.length);
    channel.set(this.output.subarray(0, channel.length));
    return true;
  }
}

class TapProcessor extends AudioWorkletProcessor {
  constructor() {
    super();
    this.recording = false;
    this.port.onmessage = (e) => {
      this.recording = e.data.record;
    };
  }

  process(inputs, outputs) {
    const input = inputs[0];
    const output = outputs[0];
    for (let c = 0; c < output.length; ++c) {
      if (input[c]) output[c].set(input[c]);
      else output[c].fill(0);
    }
    if (this.recording) this.port.postMessage(input[0] ? input[0].slice() : new Float32Array(output[0].length));
    return true;
  }
}

registerProcessor('vormix-speaker', SpeakerProcessor);
registerProcessor('vormix-tap', TapProcessor);
