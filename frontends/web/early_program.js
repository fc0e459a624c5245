// Put before emscripten's runtime (--pre-js): when the page has compiled the program already
// (index.html), the runtime instantiates that module instead of fetching and compiling its own.
// Should the early compile have failed, the runtime's own way is taken.
if (typeof window !== 'undefined' && window['VORMIX_PROGRAM']) {
  Module['instantiateWasm'] = function (imports, receive) {
    window['VORMIX_PROGRAM']
      .then(function (module) {
        return WebAssembly.instantiate(module, imports).then(function (instance) {
          receive(instance, module);
        });
      }, function () {
        return fetch('vormix.wasm', { credentials: 'same-origin' })
          .then(function (response) { return response.arrayBuffer(); })
          .then(function (bytes) { return WebAssembly.instantiate(bytes, imports); })
          .then(function (result) { receive(result.instance, result.module); });
      })
      .catch(function (e) { abort(e); });
    return {};
  };
}
