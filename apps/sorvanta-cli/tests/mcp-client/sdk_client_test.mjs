// Drives `sorvanta-cli mcp` with the official MCP TypeScript SDK client: the handshake, the tool
// catalogue (every input schema checked by a JSON Schema 2020-12 validator), an edit saved to a
// file, the resources, tool errors and the cancellation of a long call.
//
// Usage: node sdk_client_test.mjs <path to sorvanta-cli>. Exits 77 (skipped) when the SDK has
// not been installed (scripts/install-deps.sh installs it).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

const SKIP = 77;
let sdk;
try {
  sdk = {
    client: await import('@modelcontextprotocol/sdk/client/index.js'),
    stdio: await import('@modelcontextprotocol/sdk/client/stdio.js'),
    types: await import('@modelcontextprotocol/sdk/types.js'),
    ajv: (await import('ajv/dist/2020.js')).default,
  };
} catch (error) {
  console.log(`SKIP: the MCP SDK client is not installed (${error.code ?? error.message}); ` +
              'run scripts/install-deps.sh');
  process.exit(SKIP);
}

const cli = process.argv[2];
assert.ok(cli && fs.existsSync(cli), 'pass the path of sorvanta-cli');

// A PNG of one colour, written with the standard library only.
function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}
function chunk(type, data) {
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  out.write(type, 4, 'latin1');
  data.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + data.length)), 8 + data.length);
  return out;
}
function png(width, height, rgb) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bits
  header[9] = 2; // RGB
  const row = Buffer.alloc(1 + width * 3);
  for (let x = 0; x < width; x++) row.set(rgb, 1 + x * 3);
  const raw = Buffer.concat(Array(height).fill(row));
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', header),
                        chunk('IDAT', zlib.deflateSync(raw, {level: 1})),
                        chunk('IEND', Buffer.alloc(0))]);
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'sorvanta-mcp-sdk-'));
const inDir = path.join(work, 'in');
const outDir = path.join(work, 'out');
fs.mkdirSync(inDir);
fs.mkdirSync(outDir);
fs.writeFileSync(path.join(inDir, 'small.png'), png(32, 16, [200, 40, 10]));
fs.writeFileSync(path.join(inDir, 'large.png'), png(6000, 6000, [10, 90, 200]));
fs.writeFileSync(path.join(work, 'secret.png'), png(4, 4, [0, 0, 0]));

const transport = new sdk.stdio.StdioClientTransport({
  command: cli,
  args: ['mcp', '--automation-read-root', inDir, '--automation-write-root', outDir],
  stderr: 'inherit',
});
const client = new sdk.client.Client({name: 'sorvanta-sdk-test', version: '1.0.0'});
const clientErrors = [];
client.onerror = (error) => clientErrors.push(error);

const textOf = (result) => result.content.filter((b) => b.type === 'text').map((b) => b.text).join('\n');
const checks = [];
async function check(name, body) {
  try {
    await body();
    checks.push([name, 'ok']);
  } catch (error) {
    checks.push([name, `FAILED: ${error.stack ?? error}`]);
  }
}

try {
  await client.connect(transport);

  await check('initialize', async () => {
    assert.deepEqual(client.getServerVersion(), {name: 'Sorvanta', version: '0.10.0'});
    assert.deepEqual(client.getServerCapabilities(), {resources: {}, tools: {}});
    assert.ok(client.getInstructions().includes('lumivandre://document'));
  });

  await check('tools/list with valid JSON Schemas', async () => {
    const {tools} = await client.listTools();
    assert.equal(tools.length, 25);
    const names = tools.map((t) => t.name);
    assert.deepEqual(names, [...names].sort());
    const ajv = new sdk.ajv({strict: false, validateFormats: false});
    for (const tool of tools) {
      assert.ok(ajv.validateSchema(tool.inputSchema), `${tool.name}: ${ajv.errorsText()}`);
      ajv.compile(tool.inputSchema);
      assert.equal(tool.inputSchema.type, 'object');
      assert.equal(tool.inputSchema.additionalProperties, false);
      assert.ok(tool.annotations && tool.title, tool.name);
    }
    const save = tools.find((t) => t.name === 'doc_save');
    const validate = ajv.compile(save.inputSchema);
    assert.ok(validate({path: 'a.png', quality: 80}));
    assert.ok(!validate({path: 'a.png', bogus: 1}));
  });

  await check('command_run edits a document that doc_save writes', async () => {
    const opened = await client.callTool({name: 'doc_open', arguments: {path: 'small.png'}});
    assert.equal(opened.isError, false, textOf(opened));
    assert.equal(JSON.parse(textOf(opened)).width, 32);
    const edited = await client.callTool({name: 'command_run', arguments: {id: 'channel.new'}});
    assert.equal(edited.isError, false, textOf(edited));
    const inspected = JSON.parse(textOf(await client.callTool({name: 'doc_inspect', arguments: {}})));
    assert.ok(JSON.stringify(inspected).includes('"channels"') || inspected.width === 32);
    const saved = await client.callTool({name: 'doc_save', arguments: {path: 'edited.png'}});
    assert.equal(saved.isError, false, textOf(saved));
    const bytes = fs.readFileSync(path.join(outDir, 'edited.png'));
    assert.deepEqual([...bytes.subarray(1, 4)], [0x50, 0x4e, 0x47]);
    const preview = await client.callTool({name: 'render_preview', arguments: {max_side: 8}});
    assert.equal(preview.content[0].type, 'image');
    assert.equal(preview.content[0].mimeType, 'image/png');
  });

  await check('resources/list and resources/read', async () => {
    const {resources} = await client.listResources();
    assert.deepEqual(resources.map((r) => r.uri), ['lumivandre://document', 'lumivandre://commands']);
    const document = await client.readResource({uri: 'lumivandre://document'});
    assert.equal(document.contents[0].mimeType, 'application/json');
    assert.equal(JSON.parse(document.contents[0].text).width, 32);
    const commands = await client.readResource({uri: 'lumivandre://commands'});
    assert.ok(JSON.parse(commands.contents[0].text).some((c) => c.id === 'channel.new'));
    await assert.rejects(client.readResource({uri: 'lumivandre://nothing'}),
                         (e) => e instanceof sdk.types.McpError && e.code === -32002);
  });

  await check('failing calls', async () => {
    const unknown = await client.callTool({name: 'command_run', arguments: {id: 'no.such.command'}});
    assert.equal(unknown.isError, true);
    assert.equal(textOf(unknown), 'unknown command `no.such.command`');
    const outside = await client.callTool({name: 'doc_open', arguments: {path: '../secret.png'}});
    assert.equal(outside.isError, true);
    assert.match(textOf(outside), /parent traversal is not allowed/);
    const absolute = await client.callTool({name: 'doc_open', arguments: {path: path.join(work, 'secret.png')}});
    assert.match(textOf(absolute), /absolute paths must be inside the automation root/);
    const missing = await client.callTool({name: 'doc_open', arguments: {}});
    assert.equal(textOf(missing), 'failed to deserialize parameters: missing field `path`');
    await assert.rejects(client.callTool({name: 'no_such_tool', arguments: {}}),
                         (e) => e instanceof sdk.types.McpError && e.code === -32602);
    await assert.rejects(client.callTool({name: 'session_list', arguments: {extra: 1}}),
                         (e) => e.code === -32602 && /unknown argument `extra` for session_list/.test(e.message));
  });

  await check('cancelling a long call', async () => {
    const controller = new AbortController();
    const started = Date.now();
    const call = client.callTool({name: 'doc_open', arguments: {path: 'large.png'}}, undefined,
                                 {signal: controller.signal});
    setTimeout(() => controller.abort('enough'), 20);
    await assert.rejects(call);
    assert.ok(Date.now() - started < 5000);
    // The session goes on; the abandoned call's reply, if it finished, is never sent.
    const listed = JSON.parse(textOf(await client.callTool({name: 'session_list', arguments: {}})));
    assert.ok(Array.isArray(listed.documents));
    assert.deepEqual(clientErrors.map(String), []);
  });
} finally {
  await client.close().catch(() => {});
  fs.rmSync(work, {recursive: true, force: true});
}

let failed = 0;
for (const [name, outcome] of checks) {
  console.log(`${outcome === 'ok' ? 'ok  ' : 'FAIL'} ${name}${outcome === 'ok' ? '' : `\n${outcome}`}`);
  if (outcome !== 'ok') failed++;
}
process.exit(failed ? 1 : 0);
