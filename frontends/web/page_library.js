// The imports of the WebAssembly program (frontends/web/page_bridge.h). Each hands over to the
// page object (page.js) that the page puts on Module before the program loads.
mergeInto(LibraryManager.library, {
  vormix_next_launch: function (launch) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.nextLaunch(function (l) {
        var at = launch >> 2;
        HEAP32[at] = l.seed;
        HEAP32[at + 1] = l.stop;
        HEAP32[at + 2] = l.fast;
        HEAP32[at + 3] = l.replay ? l.replay.length : 0;
        HEAP32[at + 4] = l.seek || 0;
        HEAP32[at + 5] = l.before ? 1 : 0;
        HEAP32[at + 6] = l.practice ? l.practice.level : 0;
        HEAP32[at + 7] = l.practice ? l.practice.lives : 0;
        HEAP32[at + 8] = l.takeOver || 0;
        wakeUp();
      });
    });
  },
  vormix_wait_frame: function (cycles) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.waitFrame(cycles, wakeUp);
    });
  },
  vormix_yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      Module.page.yieldBriefly(wakeUp);
    });
  },
  vormix_take_replay: function (text, size) {
    HEAPU8.set(Module.page.takeReplay().subarray(0, size), text);
  },
  vormix_gamepad_at_start: function () {
    Module.page.gamepadAtStart();
  },
  vormix_present: function (rgba, width, height) {
    Module.page.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  vormix_sound: function (changes, count) {
    var list = [];
    for (var i = 0; i < count; ++i) {
      var at = changes + 16 * i;
      list.push({ cycles: HEAPF64[at >> 3], divisor: HEAPU32[(at + 8) >> 2], on: HEAPU32[(at + 12) >> 2] });
    }
    Module.page.sound(list);
  },
  vormix_storage_load__deps: ['$FS'],
  vormix_storage_load: function (directory) {
    var bytes = Module.page.storageRead();
    if (bytes === undefined) return -1;
    if (bytes === null) return 0;
    FS.writeFile(UTF8ToString(directory) + '/VORMIX.EXE', bytes);
    return 1;
  },
  vormix_storage_save__deps: ['$FS'],
  vormix_storage_save: function (directory) {
    var bytes;
    try {
      bytes = FS.readFile(UTF8ToString(directory) + '/VORMIX.EXE');
    } catch (e) {
      return;
    }
    Module.page.storageWrite(bytes);
  },
  vormix_seek_reached: function (retrace) {
    Module.page.seekReached(retrace);
  },
  vormix_mark: function (kind, retrace, level) {
    Module.page.mark(kind, retrace, level);
  },
  vormix_input: function (retrace, kind, scan, ch, x, y) {
    Module.page.input(retrace, kind, scan, ch, x, y);
  },
  vormix_run_ended: function (retrace, hash, how, error, recording, screen) {
    Module.page.runEnded(retrace, UTF8ToString(hash), how, UTF8ToString(error), UTF8ToString(recording),
                         UTF8ToString(screen));
  },
});
