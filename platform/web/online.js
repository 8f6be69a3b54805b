// The page's connection for online play (platform/web/web.h, WEB_Net*): a
// WebSocket to the relay, which makes or joins a room and then passes the
// two sides' messages (binary: the game's datagrams; text: the relay's own
// words and the two pages' signalling). Once the room is paired between two
// pages, the one that made it offers a data channel of their own
// (unreliable, unordered, as the game's datagrams expect), signalled
// through the relay; while it is open the datagrams go through it, else
// through the relay. A window on the other side never answers the offer,
// so a page and a window stay on the relay.
mergeInto(LibraryManager.library, {
  $WebNet: {
    kOpening: 0, kRoomMade: 1, kPaired: 2, kClosed: 3, kFailed: 4,
    kMostQueued: 1024, // datagrams waiting for the program; beyond, they are lost
    kMostSignal: 4096, // the relay's largest message
    socket: null,
    peer: null, // the RTCPeerConnection
    channel: null, // the data channel while open
    status: 0,
    text: '',
    queue: [],
    waiter: null,
    direct: false,
    relay: '',

    // Wakes a waiting program once the event that called this is done.
    wake: function () {
      var waiter = WebNet.waiter;
      if (!waiter) return;
      WebNet.waiter = null;
      Promise.resolve().then(waiter);
    },

    setStatus: function (status, text) {
      if (WebNet.status >= WebNet.kClosed) return;
      WebNet.status = status;
      if (text !== undefined) WebNet.text = text;
      WebNet.wake();
    },

    push: function (data) {
      if (!(data instanceof ArrayBuffer) || WebNet.queue.length >= WebNet.kMostQueued) return;
      WebNet.queue.push(new Uint8Array(data));
      WebNet.wake();
    },

    signal: function (message) {
      var text = JSON.stringify(message);
      var socket = WebNet.socket;
      if (socket && socket.readyState === 1 && text.length <= WebNet.kMostSignal) socket.send(text);
    },

    showVia: function () {
      if (Module.onOnlineVia) Module.onOnlineVia(WebNet.channel ? 'direct' : 'relay');
    },

    // The relay's words: the room, the pairing, the other side's leave, an
    // error; and the other page's signalling.
    onText: function (text) {
      var m;
      try { m = JSON.parse(text); } catch (e) { return; }
      if (m === null || typeof m !== 'object') return;
      if (typeof m.error === 'string') {
        WebNet.setStatus(WebNet.kFailed, 'the relay says: ' + m.error);
      } else if (typeof m.room === 'string' && WebNet.status === WebNet.kOpening) {
        WebNet.setStatus(WebNet.kRoomMade, m.room);
      } else if (typeof m.joined === 'string' && WebNet.status === WebNet.kOpening) {
        WebNet.setStatus(WebNet.kPaired);
      } else if (m.peer === 'joined' && WebNet.status === WebNet.kRoomMade) {
        WebNet.setStatus(WebNet.kPaired);
        WebNet.offer();
      } else if (m.peer === 'left') {
        WebNet.setStatus(WebNet.kClosed);
      } else if (typeof m.rtc === 'string' && WebNet.status === WebNet.kPaired) {
        WebNet.onSignal(m);
      }
    },

    // ---- the data channel between two pages ----

    makePeer: function () {
      if (!WebNet.direct || WebNet.peer || typeof RTCPeerConnection !== 'function') return null;
      var peer = new RTCPeerConnection({ iceServers: [] });
      WebNet.peer = peer;
      peer.onicecandidate = function (e) {
        if (e.candidate) WebNet.signal({ rtc: 'ice', candidate: e.candidate.toJSON() });
      };
      peer.ondatachannel = function (e) { WebNet.takeChannel(e.channel); };
      return peer;
    },

    takeChannel: function (channel) {
      channel.binaryType = 'arraybuffer';
      channel.onopen = function () {
        if (WebNet.peer === null) return;
        WebNet.channel = channel;
        WebNet.showVia();
      };
      channel.onclose = function () {
        if (WebNet.channel !== channel) return;
        WebNet.channel = null;
        WebNet.showVia();
      };
      channel.onmessage = function (e) { WebNet.push(e.data); };
    },

    dropPeer: function () {
      var peer = WebNet.peer;
      WebNet.peer = null;
      WebNet.channel = null;
      if (peer) peer.close();
    },

    offer: function () {
      var peer = WebNet.makePeer();
      if (!peer) return;
      WebNet.takeChannel(peer.createDataChannel('duel', { ordered: false, maxRetransmits: 0 }));
      peer.createOffer()
        .then(function (offer) { return peer.setLocalDescription(offer); })
        .then(function () { WebNet.signal({ rtc: 'offer', sdp: peer.localDescription.sdp }); })
        .catch(function () { WebNet.dropPeer(); });
    },

    // The other page's offer, answer and candidates; what fails leaves the
    // datagrams on the relay.
    onSignal: function (m) {
      var fail = function () { WebNet.dropPeer(); };
      if (m.rtc === 'offer' && typeof m.sdp === 'string') {
        var peer = WebNet.makePeer();
        if (!peer) return;
        peer.setRemoteDescription({ type: 'offer', sdp: m.sdp })
          .then(function () { return peer.createAnswer(); })
          .then(function (answer) { return peer.setLocalDescription(answer); })
          .then(function () { WebNet.signal({ rtc: 'answer', sdp: peer.localDescription.sdp }); })
          .catch(fail);
      } else if (m.rtc === 'answer' && typeof m.sdp === 'string' && WebNet.peer) {
        WebNet.peer.setRemoteDescription({ type: 'answer', sdp: m.sdp }).catch(fail);
      } else if (m.rtc === 'ice' && m.candidate && typeof m.candidate === 'object' && WebNet.peer) {
        WebNet.peer.addIceCandidate(m.candidate).catch(function () {});
      }
    },
  },

  WEB_NetOpen__deps: ['$WebNet'],
  WEB_NetOpen: function (host, port, join, code, direct) {
    var scheme = location.protocol === 'https:' ? 'wss://' : 'ws://';
    var name = UTF8ToString(host);
    if (name.indexOf(':') >= 0) name = '[' + name + ']';
    WebNet.relay = name + ':' + port;
    WebNet.status = WebNet.kOpening;
    WebNet.text = '';
    WebNet.queue = [];
    WebNet.direct = direct !== 0;
    var first = join ? JSON.stringify({ join: UTF8ToString(code) }) : '{"make":true}';
    var socket;
    try {
      socket = new WebSocket(scheme + WebNet.relay + '/relay');
    } catch (e) {
      WebNet.setStatus(WebNet.kFailed, 'cannot reach the relay at ' + WebNet.relay);
      return;
    }
    WebNet.socket = socket;
    socket.binaryType = 'arraybuffer';
    socket.onopen = function () { socket.send(first); };
    socket.onmessage = function (e) {
      if (WebNet.socket !== socket) return;
      if (typeof e.data === 'string') WebNet.onText(e.data);
      else if (WebNet.status === WebNet.kPaired) WebNet.push(e.data);
    };
    socket.onclose = function () {
      if (WebNet.socket !== socket) return;
      if (WebNet.status < WebNet.kPaired) {
        WebNet.setStatus(WebNet.kFailed, 'cannot reach the relay at ' + WebNet.relay);
      } else {
        WebNet.setStatus(WebNet.kClosed);
      }
    };
    WebNet.showVia();
  },

  WEB_NetStatus__deps: ['$WebNet'],
  WEB_NetStatus: function () { return WebNet.status; },

  WEB_NetText__deps: ['$WebNet'],
  WEB_NetText: function (out, size) {
    return stringToUTF8(WebNet.text.slice(0, 200), out, size);
  },

  WEB_NetSend__deps: ['$WebNet'],
  WEB_NetSend: function (bytes, length) {
    var data = HEAPU8.slice(bytes, bytes + length);
    var channel = WebNet.channel;
    if (channel && channel.readyState === 'open') {
      try {
        channel.send(data);
        return;
      } catch (e) {
        // A channel that fails leaves the datagrams to the relay.
      }
    }
    var socket = WebNet.socket;
    if (socket && socket.readyState === 1 && WebNet.status === WebNet.kPaired) socket.send(data);
  },

  WEB_NetTake__deps: ['$WebNet'],
  WEB_NetTake: function (out, size) {
    while (WebNet.queue.length > 0) {
      var datagram = WebNet.queue.shift();
      if (datagram.length > size) continue;
      HEAPU8.set(datagram, out);
      return datagram.length;
    }
    return -1;
  },

  // Wakes on what comes from now on: the program takes what waits before
  // it waits (WEB_NetTake), and its sleeps leave the queue to the session.
  WEB_NetWait__deps: ['$WebNet', '$Asyncify'],
  WEB_NetWait: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var done = false;
      var finish = function () {
        if (done) return;
        done = true;
        clearTimeout(timer);
        if (WebNet.waiter === finish) WebNet.waiter = null;
        wakeUp();
      };
      var timer = setTimeout(finish, ms);
      WebNet.waiter = finish;
    });
  },

  WEB_NetDirect__deps: ['$WebNet'],
  WEB_NetDirect: function () { return WebNet.channel ? 1 : 0; },

  WEB_NetClose__deps: ['$WebNet'],
  WEB_NetClose: function () {
    WebNet.dropPeer();
    var socket = WebNet.socket;
    WebNet.socket = null;
    WebNet.queue = [];
    if (WebNet.status < WebNet.kClosed) WebNet.status = WebNet.kClosed;
    if (socket) socket.close(1000);
    WebNet.showVia();
  },

  WEB_OnlineState: function (json, length) {
    if (Module.onOnline) Module.onOnline(JSON.parse(UTF8ToString(json, length)));
  },
});
