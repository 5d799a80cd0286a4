// An independent WebSocket peer for the realtime session tests, built on the `ws`
// package. It listens on a free loopback port, takes one JSON command per line on
// stdin and reports one JSON event per line on stdout.
'use strict';
const { WebSocketServer } = require('ws');
const readline = require('readline');

let refuse = false;
let current = null;
const report = (event) => process.stdout.write(JSON.stringify(event) + '\n');

const server = new WebSocketServer({
  host: '127.0.0.1',
  port: 0,
  verifyClient: (info, done) => (refuse ? done(false, 401, 'Unauthorized') : done(true)),
});
server.on('listening', () => report({ event: 'listening', port: server.address().port }));
server.on('connection', (socket, request) => {
  current = socket;
  const authorization = [];
  for (let i = 0; i < request.rawHeaders.length; i += 2) {
    if (request.rawHeaders[i].toLowerCase() === 'authorization') authorization.push(request.rawHeaders[i + 1]);
  }
  report({ event: 'connection', authorization, path: request.url });
  socket.on('message', (data, isBinary) =>
    report({ event: isBinary ? 'binary' : 'text', data: Buffer.from(data).toString('base64') }));
  socket.on('close', (code) => report({ event: 'close', code }));
});

const commands = {
  binary: (c) => current.send(Buffer.from(c.data, 'base64'), { binary: true }),
  text: (c) => current.send(c.data),
  close: (c) => current.close(c.code),
  terminate: () => current.terminate(),
  refuse: (c) => { refuse = c.value; },
};
readline.createInterface({ input: process.stdin })
  .on('line', (line) => {
    const command = JSON.parse(line);
    commands[command.do](command);
    report({ event: 'done', do: command.do });
  })
  .on('close', () => process.exit(0));
