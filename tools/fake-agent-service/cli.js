#!/usr/bin/env node
// A stand-in for the local agent service, started the way the shell starts the real one:
//   node cli.js serve --dataDir <dir> --login-shell-path
// It listens on 127.0.0.1 (a free port), writes <dir>/endpoint.json and <dir>/auth/token, prints
// "ready <port>" on stdout, and serves:
//   GET  /v1/admin/routes          the route manifest of the current epoch
//   *    /v1/...                   relayed calls: 409 with x-relay-epoch-current on a stale epoch,
//                                  else an echo of the method, path, query and headers it received
//   WS   /v1/stream                the control stream: answers register and ping, keeps every frame
//   POST /test/send                pushes the body, as one text frame, to every open stream
//   POST /test/drop                drops every open stream at once (no close handshake)
//   POST /test/refuse?count=N      refuses the next N stream upgrades with 503
//   POST /test/epoch               moves to the next epoch (a new manifest)
//   POST /test/conflict?always=1   answers every relayed call with 409 from now on
//   GET  /test/frames              every text frame received on the streams, in order
//   GET  /test/requests            every relayed call and manifest fetch, in order
// Every request needs the bearer token. Anything it cannot parse is refused, never a crash.
"use strict";

const crypto = require("crypto");
const fs = require("fs");
const http = require("http");
const path = require("path");
const { WebSocketServer } = require("ws");

function fail(message) {
  process.stderr.write(`fake-agent-service: ${message}\n`);
  process.exit(2);
}

const args = process.argv.slice(2);
if (args[0] !== "serve") fail("usage: cli.js serve --dataDir <dir> --login-shell-path");
const dirAt = args.indexOf("--dataDir");
if (dirAt < 0 || !args[dirAt + 1]) fail("--dataDir is required");
const dataDir = args[dirAt + 1];
if (!args.includes("--login-shell-path")) fail("--login-shell-path is required");

const serviceId = "svc-" + crypto.randomBytes(6).toString("hex");
const token = crypto.randomBytes(32).toString("hex");
let epoch = 1;
let alwaysConflict = false;
let refuseStreams = 0;
const frames = [];
const requests = [];
const sockets = new Set();

function manifest() {
  return {
    epoch,
    routes: [
      { method: "GET", pathPattern: "/v1/tasks/:taskId", exposure: "renderer" },
      { method: "GET", pathPattern: "/v1/tasks/active", exposure: "shell" },
      { method: "POST", pathPattern: "/v1/tasks/:taskId/messages", exposure: "renderer" },
      { method: "GET", pathPattern: "/v1/tasks/:taskId/views/:callId", exposure: "renderer" },
    ],
  };
}

function send(res, status, body, headers = {}) {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  res.writeHead(status, {
    "Content-Type": "application/json; charset=utf-8",
    "Content-Length": Buffer.byteLength(text),
    "Set-Cookie": "service-session=1",
    ...headers,
  });
  res.end(text);
}

function authorized(req) {
  return req.headers["authorization"] === `Bearer ${token}`;
}

function readBody(req, done) {
  const chunks = [];
  let size = 0;
  req.on("data", (c) => {
    size += c.length;
    if (size <= 1 << 20) chunks.push(c);
  });
  req.on("end", () => done(Buffer.concat(chunks).toString("utf8")));
}

const server = http.createServer((req, res) => {
  let url;
  try {
    url = new URL(req.url, "http://127.0.0.1");
  } catch {
    return send(res, 400, { error: { code: "bad_request", message: "Bad URL." } });
  }
  if (!authorized(req)) return send(res, 401, { error: { code: "unauthorized", message: "No token." } });
  readBody(req, (body) => {
    const p = url.pathname;
    if (p === "/test/send" && req.method === "POST") {
      for (const ws of sockets) ws.send(body);
      return send(res, 200, { sent: sockets.size });
    }
    if (p === "/test/drop" && req.method === "POST") {
      const n = sockets.size;
      for (const ws of sockets) ws.terminate();
      return send(res, 200, { dropped: n });
    }
    if (p === "/test/refuse" && req.method === "POST") {
      refuseStreams = Number(url.searchParams.get("count") || "0") | 0;
      return send(res, 200, { refusing: refuseStreams });
    }
    if (p === "/test/epoch" && req.method === "POST") {
      epoch += 1;
      return send(res, 200, { epoch });
    }
    if (p === "/test/conflict" && req.method === "POST") {
      alwaysConflict = url.searchParams.get("always") === "1";
      return send(res, 200, { alwaysConflict });
    }
    if (p === "/test/frames") return send(res, 200, frames);
    if (p === "/test/requests") return send(res, 200, requests);
    const headers = { ...req.headers };
    requests.push({ method: req.method, path: p, epoch: headers["x-relay-epoch"] ?? null });
    if (p === "/v1/admin/routes" && req.method === "GET") return send(res, 200, manifest());
    if (p.startsWith("/v1/")) {
      if (alwaysConflict || headers["x-relay-epoch"] !== String(epoch)) {
        return send(res, 409, { error: { code: "epoch_conflict", message: "Stale epoch." } },
                    { "x-relay-epoch-current": String(epoch) });
      }
      return send(res, 200, { method: req.method, path: p, query: url.search.slice(1), headers, body },
                  { "Cache-Control": "max-age=5" });
    }
    return send(res, 404, { error: { code: "not_found", message: "No such route." } });
  });
});

const wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 });
server.on("upgrade", (req, socket, head) => {
  socket.on("error", () => socket.destroy());
  let url;
  try {
    url = new URL(req.url, "http://127.0.0.1");
  } catch {
    return socket.destroy();
  }
  if (url.pathname !== "/v1/stream" || !authorized(req)) {
    socket.end("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  if (refuseStreams > 0) {
    refuseStreams -= 1;
    socket.end("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => {
    sockets.add(ws);
    ws.on("close", () => sockets.delete(ws));
    ws.on("error", () => sockets.delete(ws));
    ws.on("message", (data, isBinary) => {
      if (isBinary) return;
      const text = data.toString("utf8");
      frames.push(text);
      let frame;
      try {
        frame = JSON.parse(text);
      } catch {
        return;
      }
      if (frame && frame.type === "ping") ws.send(JSON.stringify({ type: "pong" }));
      if (frame && frame.type === "capability.register") {
        ws.send(JSON.stringify({ type: "capability.registered", clientId: "client-1" }));
      }
    });
  });
});

function writeFiles(port) {
  fs.mkdirSync(path.join(dataDir, "auth"), { recursive: true });
  const endpoint = {
    version: 1,
    serviceId,
    protocolVersion: "1",
    epoch,
    host: "127.0.0.1",
    port,
    url: `http://127.0.0.1:${port}`,
    pid: process.pid,
    startedAt: new Date().toISOString(),
  };
  const tokenFile = { version: 1, serviceId, token, createdAt: new Date().toISOString() };
  fs.writeFileSync(path.join(dataDir, "auth", "token"), JSON.stringify(tokenFile), { mode: 0o600 });
  fs.writeFileSync(path.join(dataDir, "endpoint.json"), JSON.stringify(endpoint));
}

server.listen(0, "127.0.0.1", () => {
  const { port } = server.address();
  writeFiles(port);
  process.stdout.write(`ready ${port}\n`);
});

// The shell ends the service by closing its standard input or by a signal.
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
process.on("SIGTERM", () => process.exit(0));
