// What the browser tests share: velkor-web started as a child on a free
// port with its job folders in a fresh folder, Debian's chromium driven
// headless with a fresh profile, and velkor run directly for comparison.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, readFileSync, writeFileSync, readdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const WORKED = '100 200\n4\n0.9\n1\n0.04\nn\n12\n3\n0.005 100\n0\n';

export function chromium_path() {
  if (process.env.VELKOR_CHROMIUM) return process.env.VELKOR_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      try { execFileSync('test', ['-x', join(dir, name)]); return join(dir, name); } catch { /* next */ }
    }
  }
  return null;
}

export async function start() {
  const tmp = mkdtempSync(join(tmpdir(), 'velkor-browser-'));
  const jobs = join(tmp, 'jobs');
  execFileSync('mkdir', [jobs]);
  const server = spawn(process.env.VELKOR_WEB, ['--listen', '127.0.0.1:0'], {
    env: { ...process.env, TMPDIR: jobs }, stdio: ['ignore', 'pipe', 'inherit'],
  });
  const address = await new Promise((ok, fail) => {
    let text = '';
    server.stdout.on('data', (d) => { text += d; if (text.includes('\n')) ok(text.trim()); });
    server.on('exit', (code) => fail(new Error(`velkor-web ended with ${code}`)));
  });
  const context = await chromium.launchPersistentContext(join(tmp, 'profile'), {
    executablePath: chromium_path(),
    headless: true,
    acceptDownloads: true,
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
  const page = context.pages()[0] || await context.newPage();
  const problems = [];
  page.on('pageerror', (e) => problems.push(e.message));
  page.on('console', (m) => { if (m.type() === 'error') problems.push(m.text()); });
  await page.goto(address);
  return {
    page, address, tmp, problems,
    async stop() {
      await context.close();
      const ended = new Promise((ok) => server.on('exit', ok));
      server.kill('SIGTERM');
      await ended;
      const left = readdirSync(jobs);
      rmSync(tmp, { recursive: true, force: true });
      return left;
    },
  };
}

// velkor run directly on ANSWERS in a fresh folder: its report.
export function velkor_report(tmp, answers) {
  const dir = mkdtempSync(join(tmp, 'direct-'));
  writeFileSync(join(dir, 'a.answers'), answers);
  execFileSync(process.env.VELKOR_EXE, ['a.answers'], { cwd: dir, stdio: 'ignore' });
  return readFileSync(join(dir, 'velkor.out'), 'utf8');
}

// velkor-nec run directly on REPORT: its standard output.
export function velkor_nec(tmp, report, args = []) {
  const dir = mkdtempSync(join(tmp, 'direct-'));
  writeFileSync(join(dir, 'velkor.out'), report);
  return execFileSync(process.env.VELKOR_NEC_EXE, ['velkor.out', ...args],
    { cwd: dir, stdio: ['ignore', 'pipe', 'ignore'] }).toString();
}

// Waits until COND (async, true when met) holds, at most MS milliseconds.
export async function until(cond, ms = 60000) {
  const end = Date.now() + ms;
  while (!(await cond())) {
    if (Date.now() > end) throw new Error(`not met within ${ms} ms: ${cond}`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

// The section of the page named NAME ("Design", "Simulate", ...).
export const section = (page, name) => page.getByRole('region', { name, exact: true });

// The Design section filled as a user fills it for the worked example.
export async function design_worked(page) {
  const d = section(page, 'Design');
  await d.getByLabel('Lower Frequency (MHz)').fill('100');
  await d.getByLabel('Upper Frequency (MHz)').fill('200');
  await d.getByLabel('Units').selectOption({ label: '4 m' });
  await d.getByLabel('Scaling Factor (.LT. 1)').fill('0.9');
  await d.getByLabel('Give', { exact: true }).selectOption({ label: '(1) Spacing Constant' });
  await d.getByLabel('Spacing Constant', { exact: true }).fill('0.04');
  await d.getByLabel('Enter Lower and Upper Truncation Constants?').selectOption('n');
  await d.getByLabel('Number of Elements', { exact: true }).fill('12');
  await d.getByLabel('Task', { exact: true }).selectOption({ label: '3 Antenna Impedance' });
  await d.getByLabel('Element Radius', { exact: true }).fill('0.005');
  await d.getByLabel('Feed Impedance', { exact: true }).fill('100');
  await d.getByLabel('Feed Impedance', { exact: true }).press('Tab');
  await d.getByRole('button', { name: 'Design', exact: true }).click();
  await d.getByLabel('Report', { exact: true }).filter({ hasText: 'Total Length' }).waitFor();
}
