// The web sites the extension is tried on: one HTTPS server (a certificate of the development CA for
// every test host name) and one plain HTTP server, both on loopback. Pages come from ../pages; a page
// named in a query "?frame=URL" is framed in /framed.html. Forms post to /welcome, which says what
// arrived so that a test sees the form was sent.

import { createServer as createHttps } from 'node:https';
import { createServer as createHttp } from 'node:http';
import { readFile } from 'node:fs/promises';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, normalize } from 'node:path';

export const HOSTS = ['login.test.example', 'sub.login.test.example', 'another.example'];

// A leaf certificate for the test hosts, signed by the development CA; made afresh for each run.
function leafCertificate(caDir) {
  const dir = mkdtempSync(join(tmpdir(), 'tamrel-pages-'));
  const file = (name) => join(dir, name);
  writeFileSync(file('ext.cnf'), `subjectAltName=${HOSTS.map((h) => `DNS:${h}`).join(',')}\nbasicConstraints=CA:FALSE\n`);
  const run = (...args) => execFileSync('openssl', args, { stdio: ['ignore', 'ignore', 'pipe'] });
  run('req', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes', '-subj', '/CN=login.test.example',
    '-keyout', file('key.pem'), '-out', file('csr.pem'));
  run('x509', '-req', '-in', file('csr.pem'), '-CA', join(caDir, 'ca.pem'), '-CAkey', join(caDir, 'ca.key'),
    '-CAcreateserial', '-CAserial', file('ca.srl'), '-days', '2', '-extfile', file('ext.cnf'), '-out', file('cert.pem'));
  // Chromium trusts this leaf by the hash of its public key, so the CA never enters a certificate store.
  const spki = execFileSync('sh', ['-c',
    `openssl x509 -in '${file('cert.pem')}' -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | base64`]).toString().trim();
  const result = { key: readFileSync(file('key.pem')), cert: readFileSync(file('cert.pem')), spki };
  rmSync(dir, { recursive: true, force: true });
  return result;
}

function handler(pagesDir) {
  return async (request, response) => {
    const url = new URL(request.url, 'https://placeholder');
    if (url.pathname === '/welcome') {
      let body = '';
      for await (const chunk of request) body += chunk;
      const fields = new URLSearchParams(body);
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(`<!doctype html><title>Welcome</title><p id="sent">${escape(fields.get('username') ?? '')}</p>`);
      return;
    }
    const path = normalize(url.pathname === '/' ? '/login.html' : url.pathname);
    if (path.includes('..')) {
      response.writeHead(404).end();
      return;
    }
    try {
      const page = await readFile(join(pagesDir, path));
      response.writeHead(200, { 'content-type': 'text/html; charset=utf-8' });
      response.end(page);
    } catch {
      response.writeHead(404).end('not found');
    }
  };
}

function escape(text) {
  return text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
}

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

export async function startPageServer({ caDir, pagesDir }) {
  const tls = leafCertificate(caDir);
  const secure = createHttps({ key: tls.key, cert: tls.cert }, handler(pagesDir));
  const plain = createHttp(handler(pagesDir));
  const httpsPort = await listen(secure);
  const httpPort = await listen(plain);
  return {
    spki: tls.spki,
    httpsPort,
    httpPort,
    https: (host, path) => `https://${host}:${httpsPort}${path}`,
    http: (host, path) => `http://${host}:${httpPort}${path}`,
    close: () => Promise.all([secure, plain].map((s) => new Promise((r) => s.close(r)))),
  };
}
