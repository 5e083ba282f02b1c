// Serves `sorvanta-cli mcp` (a stdio server) as a Streamable HTTP endpoint, so that the MCP
// conformance suite, which tests servers over HTTP, can reach it. Each POST carries one
// JSON-RPC message: a request is answered with the server's reply as JSON; a notification or a
// response gets 202. There is no server-sent event stream (GET answers 405).
//
// Usage: node conformance_proxy.mjs <sorvanta-cli> <port> [mcp flags...]
// then:  npx conformance server --url http://127.0.0.1:<port>/mcp
import {spawn} from 'node:child_process';
import http from 'node:http';
import readline from 'node:readline';

const [cli, port, ...flags] = process.argv.slice(2);
const server = spawn(cli, ['mcp', ...flags], {stdio: ['pipe', 'pipe', 'inherit']});
const waiting = new Map(); // JSON text of an id -> HTTP response
readline.createInterface({input: server.stdout}).on('line', (line) => {
  const message = JSON.parse(line);
  const key = JSON.stringify(message.id ?? null);
  const response = waiting.get(key);
  if (!response) return; // notifications: nobody listens without an event stream
  waiting.delete(key);
  response.writeHead(200, {'content-type': 'application/json', 'mcp-session-id': 'sorvanta'});
  response.end(line);
});
server.on('exit', (code) => process.exit(code ?? 1));

http.createServer((request, response) => {
  if (request.method !== 'POST') {
    response.writeHead(405, {allow: 'POST'}).end();
    return;
  }
  let body = '';
  request.on('data', (chunk) => (body += chunk));
  request.on('end', () => {
    let message;
    try {
      message = JSON.parse(body);
    } catch {
      message = null;
    }
    const isRequest = message && typeof message === 'object' && 'method' in message && 'id' in message;
    if (isRequest) waiting.set(JSON.stringify(message.id), response);
    server.stdin.write(body.replace(/\n/g, ' ') + '\n');
    if (!isRequest) response.writeHead(202).end();
  });
}).listen(Number(port), '127.0.0.1');
