// A static file server for the page's folder on 127.0.0.1. As a program:
//   node tests/web/serve.mjs DIR [PORT]   (prints the address, serves until stopped)
// For the page's tests, options.breakOff maps a path ('/starduel.data') to a
// byte count: the file is announced whole but the connection is dropped
// after that many bytes, as a download that breaks off.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.json': 'application/json',
};

export function startServer(dir, port = 0, options = {}) {
  const breakOff = options.breakOff || {};
  const root = resolve(dir);
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = normalize(join(root, path.endsWith('/') ? path + 'index.html' : path));
    if (file !== root && !file.startsWith(root + sep)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-cache',
      });
      if (path in breakOff) {
        response.write(body.subarray(0, breakOff[path]), () => response.destroy());
        return;
      }
      response.end(body);
    } catch {
      response.writeHead(404).end('not found');
    }
  });
  return new Promise((resolvePromise, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      resolvePromise({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [dir = 'build-web', port = '8070'] = process.argv.slice(2);
  const { url } = await startServer(dir, Number(port));
  console.log(`Starduel in the browser: ${url}  (serving ${resolve(dir)}; Ctrl+C stops)`);
}
