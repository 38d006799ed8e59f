// Runs one browser test file (node's own test runner), or says it is
// skipped (status 77) when node's package or chromium is missing.
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';

const file = process.argv[2];
if (!existsSync(new URL('./node_modules/playwright-core/package.json', import.meta.url))) {
  console.log('skipped: playwright-core is not installed (scripts/deps runs npm ci)');
  process.exit(77);
}
const { chromium_path } = await import('./lib.mjs');
if (!chromium_path()) {
  console.log('skipped: no chromium on the PATH (scripts/deps installs it)');
  process.exit(77);
}
const r = spawnSync(process.execPath, ['--test', file], { stdio: 'inherit' });
process.exit(r.status ?? 1);
