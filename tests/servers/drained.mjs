// Waiting until a response of a test server can take more text.

/**
 * Resolves once `res` can take more: on its "drain" event, when it closes, or once everything
 * written has left the process. Node 24's ServerResponse can miss its "drain" after the reader
 * stopped reading for a while (everything flushed, `writableNeedDrain` left at true), which would
 * hold a streamed answer for ever; so the socket's own state is looked at as well.
 */
export function drained(res) {
  return new Promise((resolve) => {
    const done = () => {
      clearInterval(poll);
      res.off("drain", done);
      res.off("close", done);
      resolve();
    };
    const poll = setInterval(() => {
      if (res.destroyed || (res.writableLength === 0 && !res.socket?.writableNeedDrain)) done();
    }, 20);
    res.on("drain", done);
    res.on("close", done);
  });
}
