// What the page gives the program (platform/web/web.h): its clock, its
// sleeps through Asyncify, and the program's text and end, handed to the
// page's script (page.js) through the Module object.
mergeInto(LibraryManager.library, {
  WEB_Now: function () {
    return performance.now();
  },

  // Module.wakeEarly() ends the sleep at once: a hidden page's timers run
  // late (once a second), and a page shown again goes on without waiting.
  WEB_Sleep__deps: ['$Asyncify'],
  WEB_Sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var timer = setTimeout(function () {
        Module.wakeEarly = null;
        wakeUp();
      }, ms);
      Module.wakeEarly = function () {
        Module.wakeEarly = null;
        clearTimeout(timer);
        setTimeout(wakeUp, 0);
      };
    });
  },

  // A message to the page itself runs after the events already waiting,
  // without the minimum delay that browsers give nested timers.
  WEB_Yield__deps: ['$Asyncify'],
  WEB_Yield: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      if (!Module.yieldChannel) {
        Module.yieldChannel = new MessageChannel();
        Module.yieldWaiters = [];
        Module.yieldChannel.port1.onmessage = function () {
          Module.yieldWaiters.shift()();
        };
      }
      Module.yieldWaiters.push(wakeUp);
      Module.yieldChannel.port2.postMessage(0);
    });
  },

  WEB_Console: function (text, length) {
    var bytes = HEAPU8.subarray(text, text + length);
    if (Module.onConsole) Module.onConsole(String.fromCharCode.apply(null, bytes));
  },

  WEB_RecordState: function (line, length) {
    if (Module.onStateLine) Module.onStateLine(UTF8ToString(line, length));
  },

  WEB_ReplayReady: function (why) {
    if (Module.onReplay) Module.onReplay(why);
  },

  WEB_Pilots: function (json, length) {
    if (Module.onPilots) Module.onPilots(JSON.parse(UTF8ToString(json, length)));
  },

  WEB_Ended: function (status) {
    if (Module.onEnded) Module.onEnded(status);
  },
});
